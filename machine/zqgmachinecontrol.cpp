// Stopping: reset, stop and the automatic mode; what manual motion and
// program editing may do now.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqdrive.h"
#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqioput.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"
#include "zqspindle.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

#include <optional>
#include <utility>
#include "zqgmachinelocker.h"

namespace {
// The planner's run state as the controller reports it.
enum PlannerState { plannerStop = 0, plannerRun = 1, plannerPause = 2, plannerEditable = 5 };
}

bool ZqGMachine::isEmptyMotion() const
{
    ZqGMachineLocker traj(&trajMutex);
    ZqGMachineLocker list(&listMutex);
    return isEmptyMotionLocked();
}

// trajMutex held.
bool ZqGMachine::isEmptyMotionWithList() const
{
    ZqGMachineLocker list(&listMutex);
    return isEmptyMotionLocked();
}

// trajMutex and listMutex held.
bool ZqGMachine::isEmptyMotionLocked() const
{
    ZqModulePlanner *mp = planner();
    if (!mp)
        return true;
    // Lines not yet read (commands, a start's prelude, a sub-program) and the
    // element held back for joining are motion to come.
    if (!MillTraj.isEmpty() || !GList.isEmpty() || !commandLines.isEmpty() || !preRunLines.isEmpty() || !mp->isEmpty())
        return false;
    return !runGProgramFlag || (m_GProgram && m_iProgram == m_GProgram->getRunLineCount());
}

// The link's time-out declared the controller lost: one error, and the run
// or motion under way ends here (the controller stops itself on its own
// time-out); what was queued is dropped, so nothing moves when it answers.
void ZqGMachine::controllerLost()
{
    if (linkLost.exchange(true))
        return;
    if (homingHeld.exchange(false))
        tellMessage(tr("Homing was not started: the controller does not answer."), 0);
    const QString text = tr("The controller does not answer.");
    if (runGProgramFlag || readyRunList || busy || pause || isAuto())
        setMessage(this, text, -1);
    else
        tellMessage(text, -1);
    updateBusy();
}

void ZqGMachine::controllerAnswers()
{
    if (!linkLost.exchange(false))
        return;
    updateBusy();
    updatePosible();
}

// Machine thread, as the controller's reset is reported and before its
// settings go back: the outputs the spindle drives come back off, whatever
// they were when the controller lost them.
void ZqGMachine::holdSpindleOutputsOff()
{
    const auto *spindles = static_cast<const ZqModuleSpindle *>(module(ZqModule::typeMSpindle));
    for (const ZqSpindle *spindle : {plannerSpindle(), spindles ? spindles->getSpindle(0) : nullptr}) {
        if (!spindle)
            continue;
        for (int role = ZqSpindle::outSpindle_ENB; role <= ZqSpindle::outSpindle_RE; ++role) {
            if (ZqIOPut *out = spindle->getOutput(ZqSpindle::typeOutputSpindle(role)))
                out->setOffAfterReset(true);
        }
    }
}

// Machine thread, as the controller's reset is reported: its counters
// started again where the axes stood, so no drive knows its place. The
// operator hears it before the reset's own message; the machine goes off,
// so the next switch-on enables every axis of the restarted controller.
void ZqGMachine::loseHome()
{
    tellMessage(positionsLostText(), -1);
    QMetaObject::invokeMethod(this, [this] {
        for (ZqDrive *d : qAsConst(driveList))
            d->loseHome();
        --homesToClear;
        if (isEnable())
            setEnable(false);
    }, Qt::QueuedConnection);
}

// Machine thread, from the controller's last reports: while the planner
// runs, its elements blend and every drive may be moving; otherwise the
// drives that move by themselves (a jog, homing).
QVector<ZqDrive *> ZqGMachine::drivesInMotion() const
{
    const ZqModulePlanner *mp = planner();
    const bool planning = mp && mp->getStatus() == plannerRun;
    QVector<ZqDrive *> moving;
    for (ZqDrive *d : driveList)
        if (planning || d->isActiv() || d->isMotion())
            moving << d;
    return moving;
}

// Machine thread, at the first time-out of the link since the controller
// last answered: what moved then is what its heartbeat's lapse stopped.
void ZqGMachine::noteSilence()
{
    if (std::exchange(silenceNoted, true))
        return;
    movingAtSilence = drivesInMotion();
    silenceKept = true;
}

// Machine thread, as the controller tells that it let this program go (or
// that another program took it since) and before its settings go back: it
// stopped the machine hard by its heartbeat's time-out actions. The outputs
// the spindle drives stay off, and the machine goes off with the
// controller. A heartbeat this program answered late is the reason told;
// otherwise the device tells that the controller lost the link.
void ZqGMachine::controllerLetGo()
{
    holdSpindleOutputsOff();
    const QVector<ZqDrive *> moving = std::exchange(silenceKept, false) ? movingAtSilence : drivesInMotion();
    movingAtSilence.clear();
    const ZqModuleConnect *link = motDevice->getModuleConnect();
    const QString text = link && link->missedHeartMs() > 0
        ? tr("The controller stopped the machine: this program did not answer its heartbeat for %1 ms.")
              .arg(link->getTimeHeart())
        : QString();
    // After the device's own message, which follows this signal.
    QMetaObject::invokeMethod(motDevice, [this, text, moving] {
        QMetaObject::invokeMethod(this, [this, text, moving] { stoppedWithoutProgram(text, moving); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

// The controller stopped the machine without this program: its axes and
// planner at once, the spindle and the outputs too. The machine goes off
// with it; drives stopped hard in a move may have lost steps, so their home
// is no longer trusted. `text` tells why, unless the device told it.
void ZqGMachine::stoppedWithoutProgram(QString text, const QVector<ZqDrive *> &moving)
{
    if (!isEnable())
        return;
    if (!moving.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += tr("The axes stopped hard while moving: home them before the next run.");
    }
    if (!text.isEmpty())
        setMessage(this, text, -1);
    // Their jog or homing ended with the controller's stop: they are not
    // left moving, nor homed.
    for (ZqDrive *d : moving) {
        d->reset();
        d->loseHome();
    }
    setEnable(false);
}

// Whatever the machine script's RESET() does or whether it runs at all: the
// spindle stops and the outputs the M-codes drive (coolant, a spindle relay)
// go back to off.
void ZqGMachine::commandPowerOff()
{
    setStateSpindle(0, 0);
    if (motDevice)
        motDevice->setHeldOutputsOff();
}

// The controller is at work again, and the machine's reset for its reset,
// queued before this, has run.
void ZqGMachine::controllerRestored()
{
    controllerResetPending = false;
    updatePosible();
    if (homingHeld.exchange(false))
        goDrivesFind();
}

// The settings going back after a reset end at the controller's answer to a
// check this program asked: homing asked meanwhile waits for that answer
// rather than being refused for a wait of the program's own. A controller
// lost or another program's, or any other refusal, is told as before.
bool ZqGMachine::goDrivesFind()
{
    if (controllerResetPending && !linkLost && !controllerInUse && isPossiblyManual() && !isAuto()) {
        homingHeld = true;
        // Back meanwhile (a script's call, from its own thread): not left held.
        if (controllerResetPending || !homingHeld.exchange(false))
            return true;
    }
    return ZqMachine::goDrivesFind();
}

ZqGMachine::RunClock ZqGMachine::getRunClock() const
{
    ZqGMachineLocker lock(&sentMutex);
    return {m_iProgram, runStartLine, runTimer.isValid() ? runTimer.elapsed() : 0, motionClock.elapsedMs(),
            runExecutedLine, runBaseLine, runLineMovingMs};
}

void ZqGMachine::restartRunClock()
{
    ZqGMachineLocker lock(&sentMutex);
    runTimer.restart();
    motionClock.restart();
    runBaseLine = runExecutedLine;
    runLineMovingMs = 0;
    updateMotionClock();
}

// sentMutex held.
void ZqGMachine::updateMotionClock()
{
    motionClock.setMoving(plannerStatus == plannerRun && !sentList.isEmpty());
}

void ZqGMachine::reset()
{
    if (handedToGuiThread("reset", [this] { reset(); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::reset()";
    if (runGProgramFlag && m_GProgram) {
        // Before its first line moved, a run has no element to name.
        const qint32 element = qint32(m_GProgram->getLastMovElement());
        tellMessage(tr("The machine has been reset") + QStringLiteral(", program: \"")
                        + QFileInfo(m_GProgram->getFileName()).baseName() + QLatin1Char('"')
                        + (element < 0 ? QString() : QStringLiteral(" element: %1").arg(element)),
                    1);
    }
    {
        ZqGMachineLocker lock(&trajMutex);
        MillTraj.clear();
    }
    runGProgramFlag = false;
    movPlanner = false;
    startAfterStop = false;
    waitMScriptContinue = false;
    continueList = false;
    stopRequested = false;
    pauseInMScript = false;
    m_GCode.clearPush();
    {
        ZqGMachineLocker lock(&sentMutex);
        sentList.clear();
        updateMotionClock();
    }
    stopMov();
    {
        ZqGMachineLocker lock(&listMutex);
        GList.clear();
        curMScriptText.clear();
    }
    leaveRunModes();
    m_iProgram = 0;
    commandPowerOff();
    if (MScript) {
        MScript->reset();
        if (MScript->isEnable())
            MScript->runFunction(QStringLiteral("RESET()"), false);
    }
    pause = false;
    ZqGMachineLocker::whenReleased([this] { emit changedPause(false); });
    readyRunList = false;
    ZqGMachineLocker::whenReleased([this] { emit changedReadyRunList(false); });
    updateBusy();
    updatePosible();
}

void ZqGMachine::stopMov()
{
    if (handedToGuiThread("stopMov", [this] { stopMov(); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::stopMov() MillTraj.size()=" << MillTraj.size();
    returnMove.stop();
    dropHeldJogs();
    stopMovPlanner();
    SDStop();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// listMutex held. A lathe's T word asks for its tool when its line runs: one
// read ahead of a stop asked nothing, and the tool in place stays the one the
// next line compares with, or that line would ask again for a change no one
// wanted any more.
void ZqGMachine::dropToolRequest()
{
    ZqGCodeState &s = m_GCode.state();
    if (s.typeCode != typeTurn)
        return;
    m_GCode.setT(m_GCode.getCurTool());
    s.offsetTurnTool = s.offsetTool;
}

// A program run ended by its end, a stop, a reset, an error or switching
// off leaves none of its modes behind (compensation, offsets, rotation,
// incremental): the interpreter is back in the operator's set-up the run
// started from, as the next run starts from it, and a command typed next
// moves where it says. A run refused before it moved leaves it exactly as
// the start found it. Nothing while a start reads its lines.
void ZqGMachine::leaveRunModes()
{
    ZqGMachineLocker list(&listMutex);
    leaveRunModesLocked();
}

void ZqGMachine::leaveRunModesLocked()
{
    if (startingRun)
        return;
    m_GCode.returnToSetUp(std::exchange(runUnmoved, false));
    runEntry.reset();
    runCornerHeld = false;
    m_GCode.resetNModalGCode();
}

void ZqGMachine::stopMovPlanner()
{
    {
        ZqGMachineLocker lock(&trajMutex);
        qCDebug(lcMachine) << "ZqGMachine::stopMovPlanner() MillTraj.size()=" << MillTraj.size();
        // The planner's stop report then runs the machine script's STOP().
        ZqGMachineLocker list(&listMutex);
        if (runGProgramFlag && !isEmptyMotionLocked())
            stopRequested = true;
        // At once for a feeding pass in the planner's thread: nothing left
        // to read or send, and no run to read it for.
        MillTraj.clear();
        GList.clear();
        preRunLines.clear();
        commandLines.clear();
        pause = false;
        runGProgramFlag = false;
        // Nothing more goes to a stopping planner: its run report, stale until
        // the stop is reported, would feed elements the stop then strands.
        movPlanner = false;
    }
    ZqGMachineLocker::whenReleased([this] { emit changedTrajSize(0); });
    resetAuto();
    if (!isRunMScript())
        listenToPlannerInputs();
    {
        ZqGMachineLocker lock(&listMutex);
        dropToolRequest();
    }
    std::optional<ZqGCodeData> executing;
    {
        ZqGMachineLocker lock(&sentMutex);
        if (!sentList.isEmpty())
            executing = sentList.first().gcodeData;
        sentList.clear();
        updateMotionClock();
    }
    // The modal state is the one of the element where motion stops, not of
    // the lines read ahead of it.
    if (executing)
        setContext(executing);
    leaveRunModes();
    if (ZqModulePlanner *mp = planner()) {
        if (mp->getStatus() != plannerStop)
            stopUnconfirmed = true;
        mp->stopMov();
    }
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// The planner's pause and stop inputs act again (a script may have had them ignored).
void ZqGMachine::listenToPlannerInputs()
{
    ZqModulePlanner *mp = planner();
    if (mp && isEnable()) {
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_pause, 0);
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_stop, 0);
    }
}

void ZqGMachine::setAuto()
{
    ZqMPG *wheel = getMPG();
    if (wheel && useMPG)
        wheel->setEnable(false);
    autoOn = true;
    ZqGMachineLocker::whenReleased([this] { emit changedAuto(true); });
    m_GCode.push();
    updateBusy();
}

void ZqGMachine::resetAuto()
{
    ZqMPG *wheel = getMPG();
    if (wheel && useMPG && isEnable())
        wheel->setEnable(true);
    // Only an automatic operation pushed a state; a script's own push stays.
    const bool wasAuto = autoOn;
    autoOn = false;
    autoKind = 0;
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    ZqGMachineLocker::whenReleased([this] { emit changedAuto(false); });
    if (wasAuto)
        m_GCode.pop(false);
    updateBusy();
    updatePosible();
}

bool ZqGMachine::isPossiblyManual()
{
    // The move back to the pause point has the drives.
    if (returnMove.isRunning())
        return false;
    ZqModulePlanner *mp = planner();
    if (mp && mp->getStatus() != plannerStop && mp->getStatus() != plannerPause)
        return false;
    return isEnable();
}

bool ZqGMachine::isPossiblyEditModeRun() const
{
    ZqModulePlanner *mp = planner();
    if (!mp)
        return true;
    const int state = mp->getStatus();
    return state == plannerStop || state == plannerPause || state == plannerEditable;
}

void ZqGMachine::updatePosible()
{
    if (!isPossiblyManual()) {
        tellPossible(false);
        return;
    }
    bool on = false;
    if (safeProbe && actSafeProbe != 0)
        on = true;
    else if (autoSetSafeProbe)
        on = autoSafeProbe;
    setSafeProbe(on);
    autoSafeProbe = false;
    tellPossible(true);
}

void ZqGMachine::tellPossible(bool manual)
{
    ZqGMachineLocker::whenReleased([this, manual, editable = isPossiblyEditModeRun()] {
        emit changedPossibleManual(manual);
        emit changedPossibleEditModeRun(editable);
    });
}

void ZqGMachine::setSafeProbe(bool on)
{
    safeProbe = on;
    // Probing sets the probe action itself.
    if (isAuto() && autoKind == autoProbe)
        return;
    if (ZqModulePlanner *mp = planner())
        mp->setActInProbe(quint8(on ? actSafeProbe : 0));
}

void ZqGMachine::setEnableAutoSafeProbe(bool en)
{
    autoSetSafeProbe = en;
    if (en && (!safeProbe || actSafeProbe == 0))
        autoSafeProbe = true;
}

void ZqGMachine::updateInput()
{
    auto *axes = static_cast<ZqModuleAxis *>(module(ZqModule::typeMAxis));
    ZqIOPut *emg = axes ? axes->getInput(ZqModuleAxis::inMAXIS_EMGStop) : nullptr;
    if (emg && emg->isChanged())
        ZqGMachineLocker::whenReleased([this] { emit changedEMG(true); });
}

void ZqGMachine::updateInProbe(bool rising)
{
    if (rising && safeProbe && runGProgramFlag && !(isAuto() && autoKind == autoProbe))
        tellMessage(tr("Warning! Detect safe inProbe"), 0);
}

void ZqGMachine::setEmptyElementPlanner()
{
    ZqGMachineLocker lock(&sentMutex);
    sentList.clear();
    updateMotionClock();
}
