// Run control: pause and resume, start, and the end of program reading.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqdrive.h"
#include "zqevscript.h"
#include "zqioput.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleplanner.h"

#include <QTimer>
#include "zqgmachinelocker.h"

// The first stopping input that holds refuses a resume, reported with its
// input number; the machine stays paused.
bool ZqGMachine::refuseResume()
{
    struct Input
    {
        const ZqIOPut *in;
        const char *name;
    };
    QList<Input> inputs;
    if (ZqModulePlanner *mp = planner()) {
        // An input set to be ignored is left out of the list, so it cannot block a resume; the two
        // axis stops below have no such setting here. List order decides which input is named:
        // with inPause and inEMGStop both active, only inPause is reported.
        if (!mp->isIgnorePause())
            inputs.append({mp->getInput(ZqModulePlanner::inPlanner_pause), "inPause"});
        if (!mp->isIgnoreStop())
            inputs.append({mp->getInput(ZqModulePlanner::inPlanner_stop), "inStop"});
    }
    if (auto *axes = static_cast<ZqModuleAxis *>(module(ZqModule::typeMAxis))) {
        inputs.append({axes->getInput(ZqModuleAxis::inMAXIS_SDStop), "inSDStop"});
        inputs.append({axes->getInput(ZqModuleAxis::inMAXIS_EMGStop), "inEMGStop"});
    }
    for (const Input &i : qAsConst(inputs)) {
        if (i.in && i.in->isNow()) {
            tellMessage(tr("Cannot continue move if %1 is activ.").arg(QLatin1String(i.name))
                            + tr("Check input number:") + i.in->getIndexStr(true),
                        1);
            return true;
        }
    }
    return false;
}

void ZqGMachine::setPause(bool en)
{
    // Once handed over, the lambda runs this method again from the top with the same en, so the
    // checks below see the state at that later time.
    if (handedToGuiThread("setPause", [=] { setPause(en); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::setPause()" << en << " runList" << movPlanner << " wait" << pauseInMScript;
    // Pause during the move back stops it; the machine stays paused.
    if (en && returnMove.isRunning()) {
        returnMove.stop();
        updatePosible();
        // The state has not changed, yet it is announced, so listeners that expected the requested
        // value get the real one. It is captured now, not when the locks are released.
        ZqGMachineLocker::whenReleased([this, now = pause.load()] { emit changedPause(now); });
        return;
    }
    updateBusy();
    if (en && !busy)
        return;
    // The order matters: refuseResume() shows a message, so it runs only for a resume and only
    // when no PAUSE() answer is pending.
    if (pauseInMScript || (!en && refuseResume())) {
        ZqGMachineLocker::whenReleased([this, now = pause.load()] { emit changedPause(now); });
        return;
    }
    // After moves during the pause, a resume first drives back to the pause point, and pause stays
    // set meanwhile.
    if (!en && (returnMove.isRunning() || (movedDuringPause() && !pauseTargets().isEmpty()))) {
        returnToPausePoint();
        ZqGMachineLocker::whenReleased([this, now = pause.load()] { emit changedPause(now); });
        return;
    }
    // Repeating the current state skips the motion calls but still signals and queues
    // setFinished().
    if (pause != en) {
        ZqGMachineLocker lock(&runMutex);
        if (en)
            holdMotion();
        else
            resumeMotion();
    }
    pause = en;
    ZqGMachineLocker::whenReleased([this, en] { emit changedPause(en); });
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// A move of the drives alone pauses them; the planner pauses a run and,
// unless a script runs, the machine script's PAUSE() answers.
void ZqGMachine::holdMotion()
{
    ZqModulePlanner *mp = planner();
    if (!mp || mp->isEmpty()) {
        ZqDrive::pauseDrives();
        return;
    }
    if (!isRunMScript()) {
        continueList = true;
        pauseInMScript = true;
    }
    mp->pauseMov();
}

// Undoes holdMotion() according to what was interrupted. It runs under runMutex with pause still
// true, so startMovPlanner() is queued and runs after setPause() has stored false.
void ZqGMachine::resumeMotion()
{
    if (runGProgramFlag && !isRunMScript()) {
        waitMScriptContinue = false;
        qCDebug(lcMachine) << ">>>m_GCodePause M3" << pauseSpindleState << spindleState;
        // The spindle first turns again as it did when the pause began.
        if (pauseSpindleState != spindleState) {
            // For example, 1 before the pause and 0 now gives M3, -1 gives M4, and 0 with the
            // spindle now turning gives M5. The planner is not started on this path.
            runMCode(pauseSpindleState == 0 ? 5 : (pauseSpindleState > 0 ? 3 : 4));
            waitMScriptContinue = true;
        } else {
            QTimer::singleShot(0, this, &ZqGMachine::startMovPlanner);
        }
    } else if (isRunMScript()) {
        continueMovList();
    } else if (continueList) {
        QTimer::singleShot(0, this, &ZqGMachine::startMovPlanner);
    } else {
        ZqDrive::accelDrives();
    }
}

void ZqGMachine::startMov()
{
    if (handedToGuiThread("startMov", [this] { startMov(); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::startMov";
    // Starting while paused is a resume, so the refusals and the move back in setPause() apply
    // here too.
    if (pause)
        setPause(false);
    else if (isEmptyMotion())
        QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    else
        startMovPlanner();
}

void ZqGMachine::stopGProgram()
{
    if (handedToGuiThread("stopGProgram", [this] { stopGProgram(); }))
        return;
    ZqGMachineLocker lock(&sentMutex);
    // Motion already queued is not cancelled here. With the flag down, resumeMotion() no longer
    // restores the spindle.
    runGProgramFlag = false;
}
