#pragma once

#include <QMessageBox>

// A modal box whose text is shown as written. File names, replies and
// entries may hold angle brackets, quotes and ampersands, which a box left
// to guess its text's format takes for markup: a name with "<b>" in it
// would be shown in bold, the tag gone.
class ZqPlainBox
{
public:
    static QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                           const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};
