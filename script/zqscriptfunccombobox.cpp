/*
 * Sets the flag, then signals, then lets the base class act, so listeners already find isShown()
 * up to date.
 */
#include "zqscriptfunccombobox.h"

ZqScriptFuncComboBox::ZqScriptFuncComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void ZqScriptFuncComboBox::showPopup()
{
    shown = true;
    emit changedShow(true);
    QComboBox::showPopup();
}

void ZqScriptFuncComboBox::hidePopup()
{
    shown = false;
    emit changedShow(false);
    QComboBox::hidePopup();
}
