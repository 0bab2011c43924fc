/*
 * Only builds the form; callers reach its widgets through ui.
 */
#include "zqenterstring.h"

ZqEnterString::ZqEnterString(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
}
