// Whether motion or a program run may start: the machine on, no stopping
// input active, no drive in alarm, no probe touching in safe-probe mode.
#include "zqgmachine.h"

#include "taviro.h"
#include "zqdrive.h"
#include "zqgprogram.h"
#include "zqioput.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleplanner.h"
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

bool ZqGMachine::refuseMotion(const QString &role, const QString &inputs)
{
    tellMessage(tr("Cannot start move if %1 is activ.").arg(role) + tr("Check input number:") + inputs, 0);
    return false;
}

// A controller that does not answer, that another program uses, or whose
// settings go back to it after its reset, takes no motion: it would be lost
// in the reset, dropped, or run by itself when the controller answers again.
// True when refused, reported.
bool ZqGMachine::refuseWithoutController()
{
    if (linkLost) {
        tellMessage(tr("Nothing was started: the controller does not answer."), 0);
        return true;
    }
    if (controllerInUse) {
        tellMessage(tr("Nothing was started: the controller is in use by another program."), 0);
        return true;
    }
    if (controllerResetPending) {
        tellMessage(tr("Nothing was started: the controller is set up again after its reset."), 0);
        return true;
    }
    return false;
}

QString ZqGMachine::positionsLostText()
{
    return tr("The controller restarted: its positions are lost. Switch on and home.");
}

// Commands and programs wait for the drives' positions after a controller
// restart or a hard stop of moving drives; jogging and homing do not. The
// drives' homes count once the restart has cleared them: until then they
// are the old ones. True when refused, reported.
bool ZqGMachine::refuseWithoutHome()
{
    QStringList lost;
    for (const ZqDrive *d : qAsConst(driveList))
        if (d->isHomeLost())
            lost << d->getName();
    if (homesToClear == 0 && lost.isEmpty()) {
        positionsLost = false;
        return false;
    }
    tellMessage(positionsLost ? positionsLostText()
                              : tr("Nothing was started: home first (not homed since a hard stop: %1).")
                                    .arg(lost.join(QStringLiteral(", "))),
                0);
    return true;
}

// The first refusal is the one reported.
bool ZqGMachine::verifyReadyMotion()
{
    if (!isEnable()) {
        tellMessage(tr("Machine is off! Please set on."), 0);
        return false;
    }
    if (refuseWithoutController())
        return false;
    if (auto *axes = static_cast<ZqModuleAxis *>(module(ZqModule::typeMAxis))) {
        const ZqIOPut *emg = axes->getInput(ZqModuleAxis::inMAXIS_EMGStop);
        if (emg->isNow())
            return refuseMotion(QStringLiteral("inEMGStop"), emg->getIndexStr(true));
        const ZqIOPut *sd = axes->getInput(ZqModuleAxis::inMAXIS_SDStop);
        if (sd->isNow())
            return refuseMotion(QStringLiteral("inSDStop"), sd->getIndexStr(true));
    }
    ZqModulePlanner *mp = planner();
    if (mp) {
        const ZqIOPut *in = mp->getInput(ZqModulePlanner::inPlanner_pause);
        if (!mp->isIgnorePause() && in->isNow())
            return refuseMotion(QStringLiteral("inPause"), in->getIndexStr(true));
        in = mp->getInput(ZqModulePlanner::inPlanner_stop);
        if (!mp->isIgnoreStop() && in->isNow())
            return refuseMotion(QStringLiteral("inStop"), in->getIndexStr(true));
    }
    if (checkAlmDrives) {
        for (const ZqDrive *d : qAsConst(driveList))
            if (d->getInput(ZqAxis::AXIS_inALM, false))
                return refuseMotion(QStringLiteral("inALM"), d->getInputListStr(ZqAxis::AXIS_inALM, true, true));
    }
    // Probing touches on purpose.
    if (mp && safeProbe && actSafeProbe != 0 && !(isAuto() && autoKind == autoProbe)) {
        const ZqIOPut *probe = mp->getInput(ZqModulePlanner::inPlanner_probe);
        if (probe->isNow())
            return refuseMotion(QStringLiteral("inProbe"), probe->getIndexStr(true));
    }
    return true;
}

bool ZqGMachine::verifyReadyAutoMotion()
{
    if (!verifyReadyMotion())
        return false;
    if (pause) {
        tellMessage(tr("Cannot start auto move if enabled pause."), 0);
        return false;
    }
    return true;
}

// The errors go to the operator directly: they do not reset the machine.
bool ZqGMachine::isPossiblyRunGProgram()
{
    if (runGProgramFlag) {
        qCDebug(lcMachine) << "ZqGMachine::isPossiblyRunGProgram() >> program is run";
        return false;
    }
    if (!m_GProgram || !m_GProgram->isReadyIndexData()) {
        qCDebug(lcMachine) << "ZqGMachine::isPossiblyRunGProgram() >> no ready index data program";
        return false;
    }
    if (pause) {
        qCDebug(lcMachine) << "ZqGMachine::isPossiblyRunGProgram() >> is pause";
        tellMessage(tr("I can't run the program. Machine is paused"), -1);
        return false;
    }
    for (const ZqDrive *d : qAsConst(driveList)) {
        if (!d->isEnable()) {
            qCDebug(lcMachine) << "ZqGMachine::isPossiblyRunGProgram() >> no ready drive";
            // Off, every drive is: the operator hears what to do.
            const QString todo = isEnable() ? QString() : tr(": switch the machine on.");
            tellMessage(tr("Drive not enable!") + d->getName() + todo, -1);
            return false;
        }
    }
    return !refuseWithoutHome();
}
