// The configuration dialogs the Edit, Other and Help menus open, with what
// each edit needs before and after it.

#include "veskar.h"

#include "taviro.h"
#include "zqdatatableeditwidget.h"
#include "zqdatatablemodel.h"
#include "zqdrivewidget.h"
#include "zqeditgcode.h"
#include "zqeditmillwidget.h"
#include "zqenterstring.h"
#include "zqgdrive.h"
#include "zqgdrivewidget.h"
#include "zqgmachine.h"
#include "zqgmodelwidget.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqmodulespindle.h"
#include "zqpaths.h"
#include "zqspindlewidget.h"
#include "zqvisualwidget.h"

#include <QFileDialog>
#include <QMessageBox>

// The settings of the Edit menu change what a running machine works with
// (drives, model, controller, scripts, output tasks): they open only while
// it is off, as the menu itself is greyed while it is on. The greying comes
// queued from the machine's thread, so each launcher checks again.
bool Veskar::refusedWhileOn(const QString &what)
{
    if (!machine->isEnable())
        return false;
    qCDebug(lcApp) << "refused while on:" << what;
    emit sendMessage(tr("%1: switch the machine off to change its settings.").arg(what));
    return true;
}

// Tools that talk to the controller's devices wait for the machine to rest.
bool Veskar::refusedWhileActive(const QString &what)
{
    if (!machineActive())
        return false;
    qCDebug(lcApp) << "refused while active:" << what;
    emit sendMessage(tr("%1: not while the machine runs.").arg(what));
    return true;
}

void Veskar::showRestartNotice()
{
    QMessageBox::information(this, tr("Attention"), tr("Please restart Veskar"), QMessageBox::Ok);
    close();
}

// The drive dialog with the G-drive page as its "other" tab, speeds per
// minute. The dialog writes the drive on its own OK (and stays open on a
// refused write), so it is not written a second time here; the step, the
// model and the view then follow the new dimensions, and the configuration
// keeps them. Cancelled, nothing is saved.
void Veskar::onEditDrive(const QString &nameDrive)
{
    if (refusedWhileOn(tr("Drive") + QLatin1Char(' ') + nameDrive))
        return;
    ZqGDrive *drive = machine->getDrive(nameDrive, false);
    if (!drive)
        return;
    ZqDriveWidget dialog(drive);
    dialog.setFminutes(true);
    auto *page = new ZqGDriveWidget(drive);
    dialog.getTabWidget()->addTab(page, tr("other"));
    page->setUnit(dialog.getUnit());
    connect(&dialog, &ZqDriveWidget::changedUnit, page, &ZqGDriveWidget::setUnit);
    if (dialog.exec() != QDialog::Accepted)
        return;
    machine->updateMainDimXYZ();
    machine->updateGModel();
    visual->updateViewGModel();
    machine->saveConfig();
}

// A controller without a spindle module shows no spindle page.
void Veskar::onEditVeskar()
{
    if (refusedWhileOn(QStringLiteral("Veskar")))
        return;
    ZqEditMillWidget dialog(machine, this);
    dialog.setLoadLastProgram(loadLastProgram);
    Taviro *device = machine->getDevice();
    auto *spindles = device ? static_cast<ZqModuleSpindle *>(device->getModule(ZqModule::typeMSpindle)) : nullptr;
    if (ZqSpindle *spindle = spindles ? spindles->getSpindle(0) : nullptr) {
        auto *page = new ZqSpindleWidget(spindle, &dialog);
        dialog.ui.tabWidget->addTab(page, tr("Spindle"));
        dialog.tabDialogs << page;
    }
    auto *gcode = new ZqEditGCode(machine, &dialog);
    dialog.ui.tabWidget->addTab(gcode, tr("GCode"));
    dialog.tabDialogs << gcode;
    dialog.show();
    if (dialog.exec() != QDialog::Accepted)
        return;
    loadLastProgram = dialog.isLoadLastProgram();
    if (dialog.isNeedClose())
        showRestartNotice();
}

void Veskar::onEditGModel()
{
    if (refusedWhileOn(QStringLiteral("GModel")))
        return;
    ZqGModelWidget dialog(machine->getGModel(), this);
    dialog.show();
    if (dialog.exec() != QDialog::Accepted)
        return;
    machine->updateGModel();
    visual->updateViewGModel();
    qCDebug(lcApp) << "updateGModel";
}

void Veskar::onEditM6XTable()
{
    if (refusedWhileOn(QStringLiteral("M6XTable")))
        return;
    ZqDataTableEditWidget editor(machine->getM6XDataList(), this);
    editor.setWindowTitle(tr("Edit pair GCode <<=>> Device"));
    editor.model->setHeaders(QStringLiteral("type,gcode,device"));
    editor.model->setDefDecimals(0);
    editor.model->numKeys = QStringList{QStringLiteral("gcode"), QStringLiteral("device")};
    editor.setCBDelegateColumns(0, QStringLiteral("dout,aout"));
    editor.show();
    if (editor.exec() == QDialog::Accepted)
        machine->setM6XDataList(editor.dataList());
}

// Cancelling the comment still writes the bundle, with what the entry holds.
void Veskar::onSaveDebugFile()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Save File Device"),
                                                          ZqPaths::programFile(QStringLiteral("debug/")),
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return;
    ZqEnterString comment(this);
    comment.ui.label->setText(tr("Enter comment:"));
    comment.show();
    comment.exec();
    ZqLog::saveDebugFile(dir, QStringLiteral("title:") + windowTitle(), comment.ui.lineEdit->text());
}
