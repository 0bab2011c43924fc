/*
 * Loads a modal dialog from the machine and three of its controller modules, and writes the
 * controls back when the operator accepts. The constructor looks the modules up and fills the
 * controls; a module that is absent is skipped both then and on saving. accept() first asks
 * whether a field, the percent list or an added page refuses, and goes on to saveDataMill() and
 * the pages' own accept() when none does. The save steps share the list of refused settings, and
 * those that can require a restart report it through their return value.
 */
#include "zqeditmillwidget.h"

#include "taviro.h"
#include "zqgdrive.h"
#include "zqgmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"
#include "zqnumbertext.h"
#include "zqrefusedfield.h"
#include "zqrefusedwrites.h"
#include "zqsettingspage.h"

#include <QKeyEvent>
#include <QMessageBox>

ZqEditMillWidget::ZqEditMillWidget(ZqGMachine *machine, QWidget *parent) : QDialog(parent), machine(machine)
{
    ui.setupUi(this);
    // The lookups must come before fillMachine() and fillInputs(), which read these pointers. Each
    // cast relies on the type constant naming the matching class. Without a device all three stay
    // null.
    if (const Taviro *device = machine->getDevice()) {
        axes = static_cast<ZqModuleAxis *>(device->getModule(ZqModule::typeMAxis));
        planner = static_cast<ZqModulePlanner *>(device->getModule(ZqModule::typeMPlanner));
        connection = static_cast<ZqModuleConnect *>(device->getModule(ZqModule::typeMConnect));
    }
    fillMachine();
    fillInputs();
    connect(ui.pbVerError, &QPushButton::clicked, this, &ZqEditMillWidget::onVerifyError);
    ui.tabWidget->setCurrentIndex(0);
    setModal(true);
}

// Each row shows the input its role uses; index 0 is no input.
void ZqEditMillWidget::fillInputs()
{
    ZqModule *io = machine->getDevice() ? machine->getDevice()->getModule(ZqModule::typeMIOPut) : nullptr;
    const struct
    {
        ZqEditIOWidget *row;
        const char *label;
        int index;
    } rows[] = {
        {ui.editInEMG, "InEMGStop", axes ? axes->getInput(ZqModuleAxis::inMAXIS_EMGStop)->getIndex() : 0},
        {ui.editInSD, "InSDStop", axes ? axes->getInput(ZqModuleAxis::inMAXIS_SDStop)->getIndex() : 0},
        {ui.editInProbe, "InProbe", planner ? planner->getInput(ZqModulePlanner::inPlanner_probe)->getIndex() : 0},
        {ui.editInStart, "InStart", planner ? planner->getInput(ZqModulePlanner::inPlanner_start)->getIndex() : 0},
        {ui.editInPause, "InPause", planner ? planner->getInput(ZqModulePlanner::inPlanner_pause)->getIndex() : 0},
        {ui.editInStop, "InStop", planner ? planner->getInput(ZqModulePlanner::inPlanner_stop)->getIndex() : 0},
    };
    for (const auto &r : rows) {
        // The row is bound to its module before it gets its number, since an index above the spin
        // box's range would show as the minimum.
        r.row->setModule(io, true);
        r.row->setLabel(QLatin1String(r.label));
        r.row->setValue(r.index);
        r.row->setCheckable(true);
        r.row->setChecked(r.index != 0);
    }
}

void ZqEditMillWidget::fillMachine()
{
    // The position in this list is the stored code: 0 is no, 1 is SDstop, 2 is EMGStop.
    // saveDataMill() writes currentIndex() straight back, so reordering the entries would change
    // what is saved.
    ui.cbActSafeProbe->addItems(QStringLiteral("no,SDstop,EMGStop").split(QLatin1Char(',')));
    ui.cbActSafeProbe->setCurrentIndex(machine->getActSafeProbe());
    ui.leStrFindDrivePos->setText(machine->getFindDrivePosStr());
    if (planner) {
        // The factor is held as a fraction and shown as a percentage: 0.25 appears as 25, and
        // saveMachine() hands the fraction back.
        pauseFeed.show(ui.sbPerFpause, double(planner->getKFpause()), 100);
        ui.cbWaitAxis->setChecked(planner->isWaitAxis());
        ui.cbWaitSFastElemnt->setChecked(planner->isWaitSFastElement());
        smoothAngle.show(ui.sbSmoothAng, double(planner->getSmoothAng()));
    }
    if (connection) {
        ui.sbHeartMs->setValue(connection->getTimeHeart());
        ui.sbTimeoutMs->setValue(connection->getTimeoutConnect());
    }
    ui.cbHPause->setChecked(machine->isPauseHeightOn());
    pauseHeight.show(ui.sbHPause, machine->getPauseHeight());
    ui.sbHPause->setEnabled(ui.cbHPause->isChecked());
    backlashFeed.show(ui.sbFbls, machine->getFeedVBacklash());
    ui.cbChangeXYDir->setChecked(machine->getChangedXYDir());
    ui.cbAutoStart->setChecked(machine->isAutoStartGCode());
    ui.cbAutoSetSafeProbe->setChecked(machine->isEnableAutoSafeProbe());
    ui.cbUseMPG->setChecked(machine->isUseMPG());
    // The type code is the index into this array, so the order must follow the machine's codes. A
    // code outside 0 to 2 leaves the buttons as they are.
    QRadioButton *types[] = {ui.rbMill, ui.rbTurn, ui.rbPlasma};
    const int type = machine->getGCode()->state().typeCode;
    if (type >= 0 && type < 3)
        types[type]->setChecked(true);
    // The loaded text is kept so that saveDrives() can return at once when the field still holds
    // it.
    drivesText = machine->getDrivesStr(QStringLiteral(","));
    ui.leDrivesStr->setText(drivesText);
    ui.cbUseGModel->setChecked(machine->isUseGModel());
    percentText = machine->getPercentManualStr();
    ui.lePercentManual->setText(percentText);
    startFeed.show(ui.sbFeedZG1, machine->getFeedG1StartAt());
    startDist.show(ui.sbDistZG1, machine->getDistG1StartAt());
    ui.cbEnG28Z->setChecked(machine->isEnableG28StartAt());
}

int ZqEditMillWidget::inputOf(const ZqEditIOWidget *row) const
{
    // isChecked() is also false for a row without a module, so such a row gives 0 whatever its
    // spin box shows.
    return row->isChecked() ? row->value() : 0;
}

bool ZqEditMillWidget::saveDataMill()
{
    refused.clear();
    machine->setActSafeProbe(ui.cbActSafeProbe->currentIndex());
    machine->setPauseHeight(pauseHeight.value());
    saveInputs();
    if (planner) {
        check(planner->setWaitAxis(ui.cbWaitAxis->isChecked()), ui.cbWaitAxis->text());
        check(planner->setWaitSFastElement(ui.cbWaitSFastElemnt->isChecked()), ui.cbWaitSFastElemnt->text());
        check(planner->setSmoothAng(float(smoothAngle.value())),
              tr("Smooth angle %1").arg(smoothAngle.value()));
    }
    // Both times go in with one call because they are checked against each other. After a refusal
    // the message reads the module again to show the pair still in force.
    if (connection && !connection->setTimersConnect(quint16(ui.sbTimeoutMs->value()), quint16(ui.sbHeartMs->value())))
        refused << tr("Timeout connect %1 ms is below heart connect %2 ms: both kept at %3 ms and %4 ms.")
                       .arg(ui.sbTimeoutMs->value())
                       .arg(ui.sbHeartMs->value())
                       .arg(connection->getTimeoutConnect())
                       .arg(connection->getTimeHeart());
    saveMachine();
    bool restart = saveDrives();
    // The call stands left of the || so that it runs even when saveDrives() has returned true; the
    // other way round, the type and the X/Y swap would then not be saved.
    restart = saveTypeAndDirection() || restart;
    machine->setUseGModel(ui.cbUseGModel->isChecked());
    // The list is written with fewer digits than it holds: only a new text goes back.
    if (ui.lePercentManual->text() != percentText)
        check(machine->setPercentManualStr(ui.lePercentManual->text()),
              tr("Percent manual \"%1\"").arg(ui.lePercentManual->text()));
    machine->setFeedG1StartAt(startFeed.value());
    machine->setDistG1StartAt(startDist.value());
    machine->setEnableG28StartAt(ui.cbEnG28Z->isChecked());
    return restart;
}

// A row that is not checked binds no input (index 0).
void ZqEditMillWidget::saveInputs()
{
    // The message names the number that was tried, for example "InProbe 5", or "InProbe 0" for an
    // unchecked row.
    const auto bound = [this](bool ok, const ZqEditIOWidget *row) {
        check(ok, tr("%1 %2").arg(row->ui.label->text()).arg(inputOf(row)));
    };
    if (axes) {
        bound(axes->setInEMGStop(inputOf(ui.editInEMG)), ui.editInEMG);
        bound(axes->setInSDStop(inputOf(ui.editInSD)), ui.editInSD);
    }
    if (planner) {
        bound(planner->setInProbe(inputOf(ui.editInProbe)), ui.editInProbe);
        bound(planner->setInStart(inputOf(ui.editInStart)), ui.editInStart);
        bound(planner->setInPause(inputOf(ui.editInPause)), ui.editInPause);
        bound(planner->setInStop(inputOf(ui.editInStop)), ui.editInStop);
    }
}

void ZqEditMillWidget::saveMachine()
{
    // The configuration keeps the backlash feed in single precision.
    const double feed = backlashFeed.changed() ? double(float(backlashFeed.value())) : backlashFeed.value();
    // An edited feed is rounded to float first, so 0.1 goes in as about 0.1000000015; an unedited
    // one is passed just as value() gives it.
    check(machine->setFeedVBacklash(feed), tr("Backlash feed %1").arg(feed));
    machine->setPauseHeightOn(ui.cbHPause->isChecked());
    machine->setUseMPG(ui.cbUseMPG->isChecked());
    machine->setFindDrivePosStr(ui.leStrFindDrivePos->text());
    machine->setAutoStartGCode(ui.cbAutoStart->isChecked());
    machine->setEnableAutoSafeProbe(ui.cbAutoSetSafeProbe->isChecked());
    if (planner)
        check(planner->setKFpause(float(pauseFeed.value())), tr("Speed pause %1 %").arg(pauseFeed.value() * 100));
}

void ZqEditMillWidget::check(bool set, const QString &setting)
{
    if (!set)
        refused << tr("%1: refused.").arg(setting);
}

bool ZqEditMillWidget::saveTypeAndDirection()
{
    bool restart = false;
    if (ui.cbChangeXYDir->isChecked() != machine->getChangedXYDir()) {
        machine->setChangedXYDir(ui.cbChangeXYDir->isChecked());
        restart = true;
    }
    // This is a reference into the program's state, so assigning to it changes the machine type in
    // place. With no button checked, chosen equals type and no restart is asked for.
    int &type = machine->getGCode()->state().typeCode;
    const int chosen = ui.rbMill->isChecked()     ? ZqGMachine::typeMill
                       : ui.rbTurn->isChecked()   ? ZqGMachine::typeTurn
                       : ui.rbPlasma->isChecked() ? ZqGMachine::typePlasma
                                                  : type;
    if (chosen != type) {
        type = chosen;
        restart = true;
    }
    return restart;
}

// A pause height outside the Z drive's travel, where its limits are in use.
QString ZqEditMillWidget::verifyError() const
{
    QString errors;
    // Without a Z drive there is nothing to compare with. A height equal to a limit passes: with a
    // travel of 0 to 50, 50 is accepted and 50.1 is reported.
    const ZqGDrive *z = machine->getDrive(QStringLiteral("Z"), false);
    const double h = ui.sbHPause->value();
    if (ui.cbHPause->isChecked() && z && !z->isFlag(DRF_INF) && (h > z->maxPosition() || h < z->minPosition()))
        errors += tr("Pause height off-axis position") + QLatin1Char('\n');
    return errors;
}

void ZqEditMillWidget::onVerifyError()
{
    QString text = verifyError();
    if (text.isEmpty())
        text = tr("No error!!!");
    QMessageBox::information(this, tr("Verify error"), text, QMessageBox::Ok);
}

QString ZqEditMillWidget::refusal(QWidget **tab) const
{
    const QString percents = ui.lePercentManual->text();
    // An unchanged list is not examined, as saveDataMill() does not write it either. The first bad
    // entry ends the search, so "10,x,y" reports x.
    if (percents != percentText) {
        for (const QString &entry : percents.split(QLatin1Char(','))) {
            const QString problem = ZqNumberText::problem(entry);
            if (!problem.isEmpty()) {
                if (tab)
                    *tab = ui.tab_3;
                return ui.groupBox_7->title() + QStringLiteral(": ") + problem;
            }
        }
    }
    for (QDialog *page : tabDialogs) {
        // A page can refuse by also implementing ZqSettingsPage, hence the cast across from
        // QDialog. Any other page counts as having no objection.
        const auto *settings = dynamic_cast<const ZqSettingsPage *>(page);
        const QString why = settings ? settings->refusal() : QString();
        if (!why.isEmpty()) {
            if (tab)
                *tab = page;
            return ui.tabWidget->tabText(ui.tabWidget->indexOf(page)) + QStringLiteral(": ") + why;
        }
    }
    return QString();
}

// Nothing is written while a field or a page refuses: the operator corrects
// it on the tab shown, or cancels.
void ZqEditMillWidget::accept()
{
    // Its pages too: nothing is written while any field holds a refused entry.
    if (ZqRefusedField::stopsWrite(this))
        return;
    QWidget *tab = nullptr;
    const QString why = refusal(&tab);
    if (!why.isEmpty()) {
        // The tab is set here, because each path in refusal() that returns a text also stores its
        // tab.
        ui.tabWidget->setCurrentWidget(tab);
        ZqRefusedWrites::tell(this, tr("Settings refused"), why + QLatin1Char('\n') + tr("Nothing was written."));
        return;
    }
    needClose = saveDataMill();
    // The pages were asked for refusals before saveDataMill(), since by this point the machine has
    // been written and nothing here takes that back.
    for (QDialog *page : qAsConst(tabDialogs))
        page->accept();
    if (!refused.isEmpty())
        QMessageBox::warning(this, tr("Settings refused"), refused.join(QLatin1Char('\n')), QMessageBox::Ok);
    // The dialog closes even when single settings were refused; refusedSettings() still lists them
    // for the caller.
    QDialog::accept();
}

void ZqEditMillWidget::keyPressEvent(QKeyEvent *event)
{
    // The event is consumed without calling QDialog::keyPressEvent(), which would otherwise turn
    // Return into a click on the default button and Escape into reject().
    event->accept();
}
