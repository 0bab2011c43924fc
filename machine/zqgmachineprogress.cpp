// What the planner and the machine script report back during a run: the
// element in execution with the tool's wear, the planner's state, finished
// M-code calls with the end of the program and its run time, and the step
// that feeds the planner again or closes the run list.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqdrive.h"
#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <optional>
#include "zqgmachinelocker.h"

namespace {
enum : int { plannerStop = 0, plannerRun = 1, plannerPause = 2 };

QString programName(const ZqGProgram *program)
{
    return program ? QFileInfo(program->getFileName()).baseName() : QString();
}
} // namespace

void ZqGMachine::connectRun(ZqModulePlanner *mp)
{
    connect(mp, &ZqModulePlanner::changedCurIdElement, this, &ZqGMachine::setCurIdElementPlanner,
            Qt::DirectConnection);
    connect(mp, &ZqModulePlanner::changedStatus, this, &ZqGMachine::updateStatusMPlanner, Qt::DirectConnection);
    if (MScript)
        connect(MScript, &ZqEVScript::complete, this, &ZqGMachine::setCompleteMScript,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Machine thread. The cutting distance since the last report wears the
// current tool: what the elements before this one still had to go, and
// this one's progress; rapid moves and moves with the spindle off do not.
void ZqGMachine::setCurIdElementPlanner(uint uid, float kcomplete)
{
    Q_ASSERT(QThread::currentThread() == (motDevice ? motDevice->thread() : getMachineThread()));
    ZqElementTraj current;
    double wear = 0;
    {
        ZqGMachineLocker lock(&sentMutex);
        int i = 0;
        while (i < sentList.size() && sentList.at(i).idPlanner != uid)
            ++i;
        if (i == sentList.size())
            return;
        const float k0 = sentList.at(i).progress;
        sentList[i].progress = kcomplete;
        current = sentList.at(i);
        const auto cuts = [this](const ZqElementTraj &e) { return e.F != -1 && spindleState != 0; };
        for (int j = 0; j < i; ++j)
            if (cuts(sentList.at(j)))
                wear += (1 - sentList.at(j).progress) * sentList.at(j).movDistance;
        if (cuts(current))
            wear += current.movDistance * (kcomplete - k0);
        if (kcomplete == 1)
            sentList.erase(sentList.begin(), sentList.begin() + i + 1);
        else if (i > 0)
            sentList.erase(sentList.begin(), sentList.begin() + i);
        updateMotionClock();
    }
    if (wear != 0) {
        int tool;
        {
            // The current tool is the interpreter's state, which lines
            // translated in the GUI thread change under the lines' lock.
            ZqGMachineLocker list(&listMutex);
            tool = m_GCode.getCurTool();
        }
        // The row has the table's own lock; the table signals after it.
        m_GCode.addValueTool(tool, QStringLiteral("distWear"), wear);
    }
    // An M-code of the line now executing may run before the buffer drains.
    if (executingLineSeq.exchange(current.lineSeq) != current.lineSeq)
        QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    if (runGProgramFlag && !isRunMScript() && m_GProgram) {
        m_GProgram->setLastMovElement(current);
        ZqGMachineLocker lock(&sentMutex);
        if (int(current.index) != runExecutedLine)
            runLineMovingMs = motionClock.elapsedMs();
        runExecutedLine = int(current.index);
        if (runBaseLine < 0)
            runBaseLine = runExecutedLine;
    }
}

// Machine thread.
void ZqGMachine::updateStatusMPlanner(int status)
{
    Q_ASSERT(QThread::currentThread() == (motDevice ? motDevice->thread() : getMachineThread()));
    qCDebug(lcMachine) << "ZqGMachine::updateStatusMPlanner" << status;
    movPlanner = status == plannerRun;
    {
        ZqGMachineLocker lock(&sentMutex);
        plannerStatus = status;
        updateMotionClock();
    }
    // A pause point belongs to one pause.
    ZqModulePlanner *mp = planner();
    if (movPlanner && mp)
        mp->clearPointReceived(ZqModulePlanner::point_pause);
    // A resumed run moves the axes without a new element.
    if (movPlanner) {
        QMutexLocker lock(&restMutex);
        plannerMovedAxes = true;
    }
    // The controller applied the positions declared before the run started:
    // a drive waiting for their echo follows the planner's moves.
    if (movPlanner)
        for (ZqDrive *d : qAsConst(driveList))
            d->positionApplied();
    if (status == plannerStop)
        plannerStopped();
    else if (status == plannerPause)
        plannerPaused();
    qCDebug(lcMachine) << "ZqGMachine::updateStatusMPlanner m_runList" << movPlanner;
    updateBusy();
    updatePosible();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// The interpreter goes back to the state of the first element still in the
// controller and continues from where the machine stands once the drives
// have read their positions at rest.
void ZqGMachine::plannerStopped()
{
    qCDebug(lcMachine) << "Script set context when stop";
    std::optional<ZqGCodeData> context;
    {
        ZqGMachineLocker lock(&sentMutex);
        if (!sentList.isEmpty())
            context = sentList.first().gcodeData;
    }
    setContext(context);
    noteRest();
    restPointWait = true;
    // Our own stop has dropped its run already; a run started since then is not this stop's.
    const bool ours = stopUnconfirmed.exchange(false);
    if (startAfterStop.exchange(false))
        QTimer::singleShot(0, this, &ZqGMachine::startMovPlanner);
    if (!isRunMScript()) {
        if (!ours && runGProgramFlag && !isEmptyMotion()) {
            if (stoppedByInput())
                stopMov();
            else
                endUnaskedStop();
        }
        if (stopRequested) {
            stopRequested = false;
            runMScript(QStringLiteral("STOP()"));
        }
    }
    ZqModulePlanner *mp = planner();
    if (mp && mp->getAutoOffSOut() != 0)
        setStateSpindle(0, 0);
    ZqGMachineLocker lock(&sentMutex);
    sentList.clear();
    updateMotionClock();
}

// The controller stops the planner by itself for its stop input (the
// operator's button) and for the safe probe (whose warning says so): an
// ordinary stop of the run. An input whose report comes only after the
// stop's is not seen here, and that stop is told as unexplained.
bool ZqGMachine::stoppedByInput() const
{
    const ZqModulePlanner *mp = planner();
    return mp && ((!mp->isIgnoreStop() && getInStop()) || (isSafeProbe() && getInProbe()));
}

// The controller stopped a run no one asked to stop. A known cause (an
// emergency stop, a limit, a reset, an error report) has ended the run with
// its own message before this reaches the GUI thread; an unexplained stop,
// such as the controller's own link time-out, is told as an error.
void ZqGMachine::endUnaskedStop()
{
    if (handedToGuiThread("endUnaskedStop", [this] { endUnaskedStop(); }))
        return;
    if (runGProgramFlag && !heartbeatLapse)
        setMessage(this, tr("The controller stopped the run by itself."), -1);
}

// The interpreter's modal state from `context`, its own without one.
void ZqGMachine::setContext(const std::optional<ZqGCodeData> &context)
{
    // Lines waiting for the stop report are translated in another thread.
    ZqGMachineLocker list(&listMutex);
    m_GCode.setContextList(ZqGCode(context ? *context : m_GCode.getData()).getContextGCodeList());
    m_GCode.resetNModalGCode();
}

void ZqGMachine::plannerPaused()
{
    notePause();
    pause = true;
    emit changedPause(true);
    if (runGProgramFlag && m_GProgram) {
        emit sendMessage(this,
                         tr("Program set pause: \"%1\" line: %2")
                             .arg(programName(m_GProgram), QString::number(m_GProgram->getLastMovElement())),
                         1);
        pauseSpindleState = spindleState;
        ZqGMachineLocker list(&listMutex);
        m_GCodePause = m_GCode.getData();
    }
    if (!isRunMScript())
        runMScript(QStringLiteral("PAUSE()"));
}

void ZqGMachine::setFinished()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(lcMachine) << "ZqGMachine::setFinished() actDrive"
                       << "emptyMotion" << isEmptyMotion() << "runProgram" << runGProgramFlag << "auto" << autoOn
                       << "ready" << ready;
    if (!ready)
        return;
    bool closeRunList = false;
    {
        ZqGMachineLocker lock(&mutexFinished);
        feedInPlannerThread();
        if (autoOn) {
            updateAuto();
        } else if (isEmptyMotion() && readyRunList && !isRunMScript() && !ZqDrive::isActivDrives()
                   && !runGProgramFlag) {
            stopMovPlanner();
            readyRunList = false;
            closeRunList = true;
        }
    }
    if (closeRunList)
        emit changedReadyRunList(false);
    if (!autoOn)
        updatePosible();
    updateBusy();
}

void ZqGMachine::setCompleteMScript(const QString &call)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(lcMachine) << "ZqGMachine::setCompleteScript" << call;
    if (call.isNull())
        return;
    if (call == QLatin1String("CONTINUE()")) {
        continueMovList();
    } else if (call == QLatin1String("PAUSE()")) {
        pauseInMScript = false;
    } else if (call == curMScriptText) {
        {
            ZqGMachineLocker lock(&listMutex);
            curMScriptText.clear();
        }
        const bool end = call == QLatin1String("M2()") || call == QLatin1String("M30()");
        if (end && runGProgramFlag)
            endProgram(call == QLatin1String("M30()"));
        if (end)
            QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    }
    if (isRunMScript())
        return;
    if (waitMScriptContinue) {
        waitMScriptContinue = false;
        QTimer::singleShot(0, this, &ZqGMachine::startMovPlanner);
    }
    setSafeProbe(safeProbe && actSafeProbe != 0);
    updateBusy();
    updatePosible();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// Hours do not wrap: a run of a day and more reads "25:03:10".
QString ZqGMachine::runTimeText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ZqGMachine::endProgram(bool rewind)
{
    qint64 ms;
    {
        ZqGMachineLocker lock(&sentMutex);
        ms = runTimer.isValid() ? runTimer.elapsed() : 0;
        runGProgramFlag = false;
    }
    leaveRunModes();
    if (!m_GProgram)
        return;
    if (rewind)
        m_GProgram->setActivElement(0);
    emit sendMessage(this, programName(m_GProgram) + tr("time: ") + runTimeText(ms), 1);
}
