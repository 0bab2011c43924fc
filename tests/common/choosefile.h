#pragma once

// Answers an open file dialog as the operator does: the name typed into its
// name field, then accepted.
//
// Not selectFile(): once the name field has the focus, which comes with the
// window's activation whenever the platform delivers it, selectFile() leaves
// the field as it stands; accept() without a name then keeps the dialog open
// and its exec() never returns. A name the dialog refuses all the same
// rejects it, so the caller fails instead of hanging. True when the dialog
// took the name.
//
// Only the toolkit's own dialog has the field: a test that answers one sets
// Qt::AA_DontUseNativeDialogs before the dialog is made.

#include <QFileDialog>
#include <QLineEdit>
#include <QtGlobal>

inline bool chooseFile(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        qWarning("chooseFile: not the toolkit's own file dialog");
        dialog->reject();
        return false;
    }
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
    if (dialog->isVisible()) {
        qWarning("chooseFile: the dialog refused %s", qPrintable(path));
        dialog->reject();
        return false;
    }
    return true;
}
