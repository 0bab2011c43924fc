// Where motion starts after motion: the drives' positions follow the axis
// poll, behind the planner's report that it came to rest. Reports come in
// order over the link, so a position read after the rest was noted was taken
// at rest; commands, program runs and probing steps take their start point
// from the drives only then.
#include "zqgmachine.h"

#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

namespace {
constexpr int plannerPause = 2;
// The axes are polled every 30 ms, and a second after a reconnection.
constexpr int settleMs = 3000;
constexpr int settleRetryMs = 5;
// A controller heard within this time answers; one silent for longer is
// late (a host or controller held up), and the link's time-out judges it.
constexpr int answeringMs = 1000;
}

// Device's thread: anything the controller sent.
void ZqGMachine::noteAnswer()
{
    const qint64 now = answerClock.elapsed();
    if (now - lastAnswerMs >= answeringMs)
        answeringSinceMs = now;
    lastAnswerMs = now;
    silenceNoted = false;
}

// How long the controller has answered, without a silence, since fromMs;
// 0 while it is silent.
qint64 ZqGMachine::answeredSince(qint64 fromMs) const
{
    const qint64 now = answerClock.elapsed();
    if (now - lastAnswerMs >= answeringMs)
        return 0;
    return now - std::max(fromMs, answeringSinceMs.load());
}

QList<ZqGDrive *> ZqGMachine::polledDrives() const
{
    QList<ZqGDrive *> drives = getGDrives();
    drives.erase(std::remove_if(drives.begin(), drives.end(), [](ZqGDrive *d) { return !d->mainAxis(); }),
                 drives.end());
    return drives;
}

// restMutex held.
void ZqGMachine::noteRestLocked(const QList<ZqGDrive *> &drives)
{
    restNoted = true;
    restReads.clear();
    for (ZqGDrive *d : drives)
        restReads << d->getPositionReads();
    restNotedMs = answerClock.elapsed();
}

// Thread of the device: the planner's report that it emptied or stopped.
void ZqGMachine::noteRest()
{
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    if (!restNoted)
        noteRestLocked(drives);
}

void ZqGMachine::noteMotion()
{
    QMutexLocker lock(&restMutex);
    restNoted = false;
    plannerMovedAxes = true;
    startCounts.clear();
}

// Whether a jog may start from the drive's position. After the planner moved
// the axes, a read may still be one taken in motion; jogs are taken only while
// the planner reports rest, so reads that come after the first jog asked were
// taken at rest.
bool ZqGMachine::readAtRest(const ZqDrive *d)
{
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    if (plannerMovedAxes) {
        plannerMovedAxes = false;
        jogRestReads.clear();
        for (const ZqGDrive *g : drives)
            jogRestReads << g->getPositionReads();
    }
    for (int i = 0; i < drives.size() && i < jogRestReads.size(); ++i)
        if (drives[i] == d)
            return drives[i]->getPositionReads() != jogRestReads[i];
    return true;
}

// Called once motion has stopped by the planner's reports; a rest not noted
// yet is noted now. An axis still moving (a stop after a reset) counts its
// reads from its own rest. The wait ends unsettled once the controller has
// answered for the bound without the positions: one that is silent (held up
// with its host, or the host held up) is late, and the link's time-out
// judges it.
ZqGMachine::Rest ZqGMachine::drivesAtRest()
{
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    if (!restNoted || restReads.size() != drives.size())
        noteRestLocked(drives);
    bool settled = true;
    for (int i = 0; i < drives.size(); ++i) {
        if (drives[i]->isMotion()) {
            restReads[i] = drives[i]->getPositionReads();
            settled = false;
        } else if (drives[i]->getPositionReads() == restReads[i]) {
            settled = false;
        }
    }
    if (settled)
        return Rest::settled;
    if (answeredSince(restNotedMs) >= settleMs) {
        restNoted = false;
        return Rest::expired;
    }
    if (!settleRetry.exchange(true))
        QTimer::singleShot(settleRetryMs, this, &ZqGMachine::retryAtRest);
    return Rest::waiting;
}

void ZqGMachine::retryAtRest()
{
    settleRetry = false;
    updateAuto();
    if (!restPointWait) {
        // Another refill took the rest point first: the start held for it still goes.
        if (startAfterRest.exchange(false))
            startMovPlanner();
        return;
    }
    int size;
    {
        ZqGMachineLocker traj(&trajMutex);
        ZqGMachineLocker list(&listMutex);
        if (refillMovGList() == 0)
            return;
        size = MillTraj.size();
    }
    ZqGMachineLocker::whenReleased([this, size] { emit changedTrajSize(size); });
    if (startAfterRest.exchange(false))
        startMovPlanner();
    else if (movPlanner && !pause)
        updateMovPlanner();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    updateBusy();
}

// trajMutex and listMutex held, before a line is translated. The start point
// is the drives' once they read their positions at rest; 0 while they have
// not, -1 when they did not in time or a drive moves on its own (a jog, a
// drive's sequence): nothing of the waiting lines moves.
int ZqGMachine::takeRestPoint()
{
    if (!restPointWait)
        return 1;
    if (ZqDrive::isActivDrives()) {
        dropRestLines(driveMovesText(), 0);
        return -1;
    }
    // Where our own stop ends is known once the planner reports it.
    if (stopUnconfirmed)
        return 0;
    switch (drivesAtRest()) {
    case Rest::waiting:
        return 0;
    case Rest::expired:
        dropRestLines(tr("The axes did not report their positions at rest."), -1);
        return -1;
    case Rest::settled:
        break;
    }
    restPointWait = false;
    updateCurPointGCode();
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    startCounts.clear();
    for (ZqGDrive *d : drives)
        startCounts << d->getPositionCount();
    return 1;
}

// trajMutex and listMutex held.
void ZqGMachine::dropRestLines(const QString &message, int code)
{
    restPointWait = false;
    startAfterRest = false;
    commandLines.clear();
    GList.clear();
    preRunLines.clear();
    runGProgramFlag = false;
    postMessage(message, code);
}

QString ZqGMachine::driveMovesText()
{
    return tr("Cannot start move while a drive is moving.");
}

// Fills the send queue; false while its lines wait for the drives at rest.
bool ZqGMachine::readFromRest()
{
    return updateMovGList() != 0;
}

// Before a fresh start: the waiting elements go from the point taken when
// their first line was read; a jog since then has left it.
bool ZqGMachine::movedSinceStartPoint()
{
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    if (startCounts.size() != drives.size())
        return false;
    for (int i = 0; i < drives.size(); ++i)
        if (qAbs(drives[i]->getPositionCount() - startCounts[i]) > 1)
            return true;
    return false;
}

// Every line and element waiting to start, with an error that says why.
void ZqGMachine::dropHeldStart(const QString &message)
{
    {
        ZqGMachineLocker traj(&trajMutex);
        ZqGMachineLocker list(&listMutex);
        MillTraj.clear();
        dropRestLines(message, -1);
    }
    ZqGMachineLocker::whenReleased([this] { emit changedTrajSize(0); });
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// Machine thread: the planner reported its pause and, before it, the point
// where it paused.
void ZqGMachine::notePause()
{
    const QList<ZqGDrive *> drives = polledDrives();
    QMutexLocker lock(&restMutex);
    pauseReads.clear();
    for (ZqGDrive *d : drives)
        pauseReads << d->getPositionReads();
}

// A drive read since the pause report that stands off the planner's pause
// point was moved (a jog, the hand wheel, a script): the paused elements go
// from that point. A drive not read since then was not compared; a jog
// spans several reads. Without a pause point nothing can be said.
bool ZqGMachine::movedDuringPause()
{
    ZqModulePlanner *mp = planner();
    if (!mp || mp->getStatus() != plannerPause || !mp->isPointReceived(ZqModulePlanner::point_pause))
        return false;
    const QList<ZqGDrive *> drives = polledDrives();
    // With the pause lift on, the controller holds Z at the lift height and
    // brings it back itself.
    const ZqDrive *z = pauseHeightOn ? getDrive(QStringLiteral("Z")) : nullptr;
    QMutexLocker lock(&restMutex);
    if (pauseReads.size() != drives.size())
        return false;
    for (int i = 0; i < drives.size(); ++i) {
        qint32 paused = 0;
        if (drives[i]->getPositionReads() == pauseReads[i]
            || !mp->getPoint(ZqModulePlanner::point_pause, drives[i]->mainAxis()->getIndex(), &paused))
            continue;
        const qint64 at = drives[i]->getPositionCount();
        const bool lifted = drives[i] == z && qAbs(at - qint64(pauseHeight / z->getStepSize())) <= 1;
        if (qAbs(at - paused) > 1 && !lifted)
            return true;
    }
    return false;
}

QString ZqGMachine::PauseReturn::text() const
{
    const QString n = QString::number(shown, 'f', 3);
    return n.startsWith(QLatin1Char('-')) ? n : QLatin1Char('+') + n;
}

// Z held at the pause lift is not off the point: the controller brings it
// back itself.
QList<ZqGMachine::PauseReturn> ZqGMachine::getPauseReturn()
{
    ZqModulePlanner *mp = planner();
    if (!isPause() || !mp || mp->getStatus() != plannerPause || !mp->isPointReceived(ZqModulePlanner::point_pause))
        return {};
    const ZqDrive *z = pauseHeightOn ? getDrive(QStringLiteral("Z")) : nullptr;
    // The state the read-outs show, that of the element in progress.
    const bool diameter = getCurGCodeData()->GCode[7];
    QList<PauseReturn> out;
    for (ZqGDrive *d : polledDrives()) {
        qint32 paused = 0;
        if (!mp->getPoint(ZqModulePlanner::point_pause, d->mainAxis()->getIndex(), &paused))
            continue;
        const qint64 at = d->getPositionCount();
        const bool lifted = d == z && qAbs(at - qint64(pauseHeight / z->getStepSize())) <= 1;
        if (qAbs(at - paused) > 1 && !lifted) {
            const double distance = (paused - at) * d->getStepSize();
            const bool onDiameter = diameter && d->getGName() == QLatin1String("X");
            out.append({d, distance, onDiameter ? 2 * distance : distance});
        }
    }
    return out;
}

// Before a paused planner goes on. The machine stays paused; the operator,
// told in a box as Start did nothing, brings the axes back by the moves
// named (the panel shows them beside each axis) or stops the run.
bool ZqGMachine::refuseMovedResume()
{
    if (!movedDuringPause())
        return false;
    QStringList moves;
    for (const PauseReturn &r : getPauseReturn())
        moves << r.drive->getName() + QLatin1Char(' ') + r.text();
    postMessage(tr("The machine moved during the pause: cannot continue from where it paused. "
                   "Move back to the pause point by %1 (shown beside each axis while paused), "
                   "or stop the program.")
                    .arg(moves.join(QStringLiteral(", "))),
                0);
    return true;
}

// The pause point of each drive that stands off it. Z held by the pause lift
// goes back to the lift: from there the controller lowers it itself.
QList<ZqPauseReturn::Target> ZqGMachine::pauseTargets()
{
    const ZqDrive *z = pauseHeightOn ? getDrive(QStringLiteral("Z")) : nullptr;
    QList<ZqPauseReturn::Target> out;
    for (const PauseReturn &r : getPauseReturn()) {
        const double step = r.drive->getStepSize();
        const qint64 count = r.drive == z ? qint64(pauseHeight / step)
                                          : r.drive->getPositionCount() + std::llround(r.distance / step);
        out.append({r.drive, count});
    }
    return out;
}

// Empty when every drive may make its move back: homed, its pause point
// inside its limits and no limit switch on the way.
QString ZqGMachine::returnRefusal(const QList<ZqPauseReturn::Target> &targets) const
{
    for (const ZqPauseReturn::Target &t : targets) {
        const ZqDrive *d = t.drive;
        const double to = t.count * d->getStepSize();
        const bool plus = t.count > d->getPositionCount();
        if (!d->isFlag(DRF_TRUPOS))
            return tr("%1 is not homed").arg(d->getName());
        if (!d->isFlag(DRF_INF) && !d->isDisableSoftLimit() && (to < d->minPosition() || to > d->maxPosition()))
            return tr("the pause point of %1 lies beyond its limits").arg(d->getName());
        if (plus ? d->getInputPEL() : d->getInputMEL())
            return tr("the limit switch of %1 is on").arg(d->getName());
    }
    return QString();
}

// At jog speed; the tool axis (X on a lathe, else Z) away from the part
// first and in last.
void ZqGMachine::returnToPausePoint()
{
    if (returnMove.isRunning() || !verifyReadyMotion())
        return;
    if (ZqDrive::isActivDrives()) {
        postMessage(driveMovesText(), 0);
        return;
    }
    const QList<ZqPauseReturn::Target> targets = pauseTargets();
    const QString why = returnRefusal(targets);
    if (!why.isEmpty()) {
        QStringList moves;
        for (const PauseReturn &r : getPauseReturn())
            moves << r.drive->getName() + QLatin1Char(' ') + r.text();
        postMessage(tr("The machine moved during the pause and cannot go back to the pause point: %1. "
                       "Move back by %2 (shown beside each axis while paused), or stop the program.")
                        .arg(why, moves.join(QStringLiteral(", "))),
                    0);
        return;
    }
    const ZqDrive *toolAxis = getDrive(m_GCode.state().typeCode == typeTurn ? QStringLiteral("X") : QStringLiteral("Z"));
    ZqPauseReturn::Target tool;
    QList<ZqPauseReturn::Target> others;
    for (const ZqPauseReturn::Target &t : targets) {
        if (t.drive == toolAxis)
            tool = t;
        else
            others << t;
    }
    qCDebug(lcMachine) << "ZqGMachine::returnToPausePoint()";
    returnMove.start(tool, others, getPercentManual() / 100);
    updatePosible();
}

void ZqGMachine::returnArrived()
{
    updatePosible();
    setPause(false);
}

void ZqGMachine::returnFailed(const QString &text)
{
    postMessage(text, 0);
    updatePosible();
}
