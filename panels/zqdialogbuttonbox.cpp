/*
 * Notes the last button the box reports as clicked and looks it up in buttonList, which the code
 * adding buttons must fill itself.
 */
#include "zqdialogbuttonbox.h"

#include <QPushButton>

ZqDialogButtonBox::ZqDialogButtonBox(QWidget *parent)
    : QDialogButtonBox(parent)
{
    connect(this, &QDialogButtonBox::clicked, this, &ZqDialogButtonBox::clickedButton);
}

int ZqDialogButtonBox::clickedIndex() const
{
    return buttonList.indexOf(qobject_cast<QPushButton *>(lastClicked.data()));
}

void ZqDialogButtonBox::clickedButton(QAbstractButton *button)
{
    lastClicked = button;
}
