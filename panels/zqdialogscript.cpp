// DIALOG: the object, its standard dialogs and close().
#include "zqdialogscript.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "zqenternum.h"
#include "zqenterstring.h"
#include "zqlogpanels.h"

ZqDialogScript::ZqDialogScript(QWidget *parent)
    : QObject(parent)
    , imageFolder(QCoreApplication::applicationDirPath())
    , hideMethodCount(QObject::staticMetaObject.methodCount())
    , dialogParent(parent)
{
}

void ZqDialogScript::setWidgetEventFilter(QWidget *w)
{
    filterWidget = w;
    installEventFilter(w);
}

// Applied to every dialog of this object except the file choosers.
void ZqDialogScript::scale(QWidget *dialog) const
{
    QFont font = dialog->font();
    if (font.pointSize() <= 0) // a font sized in pixels keeps its size
        return;
    font.setPointSizeF(font.pointSize() * scaleFont);
    dialog->setFont(font);
}

// Frameless, scaled, and tied to close() while it runs.
int ZqDialogScript::run(QDialog *dialog)
{
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    scale(dialog);
    const QPointer<QDialog> outer = running;
    running = dialog;
    const int result = dialog->exec();
    running = outer;
    return result;
}

void ZqDialogScript::close()
{
    if (!running)
        return;
    running->close();
    // A question with the script's own buttons has none that a close request
    // presses, so it ignores the request: it ends without a clicked button.
    if (running && running->isVisible())
        running->reject();
}

void ZqDialogScript::setScaleFont(double scale)
{
    if (scale > 0 && scale < 10)
        scaleFont = scale;
}

// An empty separator would split a list into single characters.
void ZqDialogScript::setSplit(const QString &_split)
{
    if (_split.isEmpty()) {
        qCDebug(lcPanels) << "ZqDialogScript::setSplit: an empty separator is ignored";
        return;
    }
    split = _split;
}

int ZqDialogScript::message(const QString &txt)
{
    QMessageBox box(QMessageBox::Information, tr("Message: "), txt, QMessageBox::Ok, dialogParent);
    okFlag = false;
    if (run(&box) == 0)
        return 0;
    okFlag = true;
    return 1;
}

int ZqDialogScript::question(const QString &txt, const QString &strButtons)
{
    QMessageBox box(dialogParent);
    box.setText(txt);
    QList<QPushButton *> buttons;
    if (strButtons.isEmpty()) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        for (const QString &text : strButtons.split(split, Qt::KeepEmptyParts, Qt::CaseSensitive))
            buttons << box.addButton(text, QMessageBox::ActionRole);
    }
    run(&box);
    QAbstractButton *clicked = box.clickedButton();
    if (buttons.isEmpty()) {
        okFlag = clicked && clicked == box.button(QMessageBox::Yes);
        return okFlag ? 1 : 0;
    }
    const int index = buttons.indexOf(qobject_cast<QPushButton *>(clicked));
    okFlag = index >= 0;
    return qMax(index, 0);
}

// The value is set while the box still has its own three decimals, so the
// default is rounded to those first and then shown with `decimals`.
double ZqDialogScript::enterNum(const QString &txt, double defNum, int decimals)
{
    ZqEnterNum dialog(dialogParent);
    QDoubleSpinBox *spin = dialog.ui.doubleSpinBox;
    spin->setMinimum(defMin);
    spin->setMaximum(defMax);
    spin->setValue(defNum);
    spin->setDecimals(decimals);
    dialog.ui.label->setText(txt);
    okFlag = false;
    lastNum = defNum;
    if (run(&dialog) == QDialog::Accepted) {
        okFlag = true;
        lastNum = spin->value();
    }
    return lastNum;
}

QString ZqDialogScript::enterString(const QString &txt, const QString &defStr)
{
    ZqEnterString dialog(dialogParent);
    dialog.ui.label->setText(txt);
    dialog.ui.lineEdit->setText(defStr);
    okFlag = false;
    lastString = defStr;
    if (run(&dialog) == QDialog::Accepted) {
        okFlag = true;
        lastString = dialog.ui.lineEdit->text();
    }
    return lastString;
}

QString ZqDialogScript::enterSaveFile(const QString &txt, const QString &lastFile, const QString &mask)
{
    lastString = QFileDialog::getSaveFileName(dialogParent, txt, lastFile, mask);
    okFlag = !lastString.isEmpty();
    return lastString;
}

QString ZqDialogScript::enterLoadFile(const QString &txt, const QString &lastFile, const QString &mask)
{
    lastString = QFileDialog::getOpenFileName(dialogParent, txt, lastFile, mask);
    okFlag = !lastString.isEmpty();
    return lastString;
}
