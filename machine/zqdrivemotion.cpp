/*
 * Prepares, starts, stops and finishes ordinary moves of a drive, alone or in an interpolated
 * group. Moving takes two stages: a preparation checks the request and stores the target with
 * DRF_ACTIV, then startMotion() sends it to the main axis. When motion ends, setFinished()
 * compares target and position and reports either finished or paused, the latter keeping the
 * target for a later start. Preparation, start and end share the flags and next-target fields
 * under mutexDrive. Stop, pause and speed changes are passed to all drives of an active
 * interpolation, while reset() drops everything pending on one drive.
 */
#include "zqdrive.h"

#include "zqioput.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTextStream>
#include <QTimer>
#include <cmath>

// A refused preparation on an idle drive also drops an older prepared move,
// so that no later start can run a target nobody asked for any more.
int ZqDrive::refuse()
{
    if (!mainBusy()) {
        flags.set(DRF_ACTIV | DRF_VEL, false);
        nextPositionCount = positionCount;
        nextPositionRest = positionRest;
    }
    return -1;
}

// Returns 1 when a move is prepared, 0 when there is nothing to start and -1 when refused. The
// caller holds mutexDrive. With track, a new target is accepted while the drive is still moving.
int ZqDrive::movAbs(double p, bool track)
{
    if (!std::isfinite(p)) {
        message(tr("Incorrect position to move.") + QString(": %1").arg(p, 0, 'g'), -1);
        refuse();
        return 0;
    }
    const double now = position();
    if (p != now) {
        if (mainBusy() && !track) {
            message(tr("Unfinished previous move"), -1);
            return -1;
        }
    } else if (!track) {
        emit finished();
        return 0;
    }
    // Only moves leading further out are refused, so a drive beyond a limit can return. With
    // minPos 0 and position -5, a target of -3 passes and -8 does not.
    if (flags.get(DRF_TRUPOS) && !flags.get(DRF_INF)
        && ((p < minPos && p < now) || (p > maxPos && p > now))) {
        message(tr("Error soft limit"), -1);
        return refuse();
    }
    // The axis moves in whole counts and the remainder is kept apart. With stepSize 0.01, a target
    // of 1.234 gives count 123 and rest 0.004.
    const qint64 count = toCount(p, dim.stepSize);
    const double rest = p - count * dim.stepSize;
    // The target lies within the present count, so only the remainder changes and no motion is
    // needed.
    if (count == positionCount) {
        positionRest = rest;
        nextPositionCount = count;
        nextPositionRest = rest;
        flags.set(DRF_ACTIV, false);
        return 0;
    }
    if (calcForStartMotion() < 0)
        return refuse();
    // Only an accepted preparation replaces the previous target.
    flags.set(DRF_VEL, false);
    nextPositionCount = count;
    nextPositionRest = rest;
    flags.set(DRF_PLUSDIR, positionCount < nextPositionCount);
    flags.set(DRF_ACTIV, true);
    flags.set(DRF_TRACK, track);
    return 1;
}

int ZqDrive::movRel(double distance, bool track)
{
    // During a positioning move the distance is added to the target, not to the place passed just
    // now: on the way to 100, +10 gives 110. A continuous move has no target, so the position
    // serves as base.
    const bool running = mainBusy() && !flags.get(DRF_VEL);
    const double base = running ? nextPosition() : position();
    return movAbs(base + distance, track);
}

int ZqDrive::movVel(bool plus, bool track)
{
    if (mainBusy() && !track) {
        message(tr("Unfinished previous move"), -1);
        return -1;
    }
    if (calcForStartMotion() < 0)
        return refuse();
    flags.set(DRF_TRACK, track);
    flags.set(DRF_VELPLUS, plus);
    flags.set(DRF_ACTIV | DRF_VEL, true);
    return 1;
}

// The locking entry to movAbs(). The lock is released on return, so startMotion(), which takes it
// again, can follow directly.
int ZqDrive::setMovAbs(double p, bool track)
{
    QMutexLocker lock(&mutexDrive);
    return movAbs(p, track);
}

int ZqDrive::setMovRel(double d, bool track)
{
    QMutexLocker lock(&mutexDrive);
    return movRel(d, track);
}

int ZqDrive::setVel(bool plus, bool track)
{
    QMutexLocker lock(&mutexDrive);
    return movVel(plus, track);
}

int ZqDrive::setCorMov(double c)
{
    QMutexLocker lock(&mutexDrive);
    if (mainBusy() || c == 0)
        return -1;
    // A move prepared but not yet started has its target shifted, for example from 50 to 50.2 with
    // c = 0.2. Otherwise the correction becomes a relative move of its own.
    return flags.get(DRF_ACTIV) ? movAbs(nextPosition() + c, false) : movRel(c, false);
}

int ZqDrive::addMov(double c)
{
    return setCorMov(c);
}

int ZqDrive::setMovToHome()
{
    return setMovAbs(homePosition, false);
}

int ZqDrive::setMovToORG()
{
    return setMovAbs(orgPosition, false);
}

bool ZqDrive::runMovAbs(double pos, double v, bool track)
{
    return setMovAbs(pos, track) == 1 && startMotion(float(v));
}

bool ZqDrive::runMovRel(double pos, double v, bool track)
{
    // The wait comes first because the distance is counted from the position at the time of
    // preparation.
    return waitPositionAtRest() && setMovRel(pos, track) == 1 && startMotion(float(v));
}

bool ZqDrive::runMovVel(double v, bool track)
{
    // Speed 0 means stop: a continuous move at zero speed would never end.
    if (!std::isfinite(v))
        return false;
    if (v == 0) {
        stopMov();
        return false;
    }
    return setVel(v > 0, track) == 1 && startMotion(float(std::fabs(v)));
}

void ZqDrive::stopMov()
{
    // Marks the move as manual, so that setFinished() gives up the remaining distance and emits
    // finished instead of paused.
    flags.set(DRF_MANUAL, true);
    startStop();
}

void ZqDrive::addSyhData(double distance)
{
    if (ZqAxis *a = mainAxis())
        a->addSyhData(toAxisCount(distance, dim.stepSize));
}

// False means that nothing was prepared, or that the drive is busy and the preparation was not a
// tracking one. True means the request was dealt with, not that the axis moves: an alarm, a failed
// wait and a target already reached return it too. A negative speed keeps the previous Vmov.
bool ZqDrive::startMotion(float speed)
{
    QMutexLocker lock(&mutexDrive);
    ZqAxis *a = mainAxis();
    if (!flags.get(DRF_ACTIV) || !a || (mainBusy() && !flags.get(DRF_TRACK)))
        return false;
    // Latches left from an earlier move must not be taken for edges met during this one.
    for (ZqAxis *x : qAsConst(axisList))
        x->clearFlagLatch();
    flags.set(DRF_RESETSTOP, false);
    if (a->getInput(ZqAxis::AXIS_inALM)->isNow()) {
        message(tr("Drive controller has an error. Reset alarm.") + tr("Check input number:")
                    + getInputListStr(ZqAxis::AXIS_inALM, true, false) + " (inALM)",
                -31);
        return true;
    }
    if (speed >= 0)
        Vmov = speed;
    const float feed = float(Vmov / dim.stepSize);
    if (flags.get(DRF_VEL)) {
        if (waitForStartMotion() < 0) {
            message(tr("Error when preparing for movement (vellocity mode)"), -32);
            return true;
        }
        startPosition = position();
        quint8 mode = flags.get(DRF_VELPLUS) ? ZqAxis::movePlus : 0;
        if (flags.get(DRF_TRACK))
            mode |= ZqAxis::moveTrack;
        a->movVel(mode, feed);
        flags.set(DRF_TRACK, false);
        waitAfterStartMotion();
        return true;
    }
    if (positionCount == nextPositionCount) {
        emit finished();
        return true;
    }
    if (waitForStartMotion() < 0) {
        message(tr("Error when preparing for movement (position mode)"), -32);
        return true;
    }
    startPosition = position();
    a->movPos(flags.get(DRF_TRACK) ? ZqAxis::moveAbsolute | ZqAxis::moveTrack : ZqAxis::moveAbsolute,
              qint32(nextPositionCount), feed);
    // Tracking holds for a single start; changing the target of the running move again needs a new
    // preparation with track.
    flags.set(DRF_TRACK, false);
    positionRest = nextPositionRest;
    waitAfterStartMotion();
    return true;
}

// Auto mode comes before interpolation, and interpolation before a single move. A group with
// nothing left to do still counts as handled, so the drive is not started on its own.
void ZqDrive::startTask()
{
    if (flags.get(DRF_AUTO)) {
        updateAuto();
        return;
    }
    if (startInterp())
        return;
    setPad(pad.getData(QString()), ZqAxis::MPAR_both);
    startMotion(-1);
}

// Makes all idle drives of the group start together and arrive together. The drive with the
// longest way leads, and the others run its profile scaled by their share of the distance.
bool ZqDrive::startInterp()
{
    if (!isInterpActiv())
        return false;
    QList<ZqDrive *> task;
    // Drives without remaining distance are left out, which also keeps every ratio k above zero
    // for the divisions below.
    for (ZqDrive *d : qAsConst(m_driveList))
        if (d->isInterpActiv() && !d->mainBusy() && d->nextPosition() - d->position() != 0)
            task << d;
    if (task.isEmpty())
        return true;
    ZqDrive *leader = task.first();
    float delay = 0;
    for (ZqDrive *d : qAsConst(task)) {
        if (std::fabs(float(d->nextPosition() - d->position()))
            > std::fabs(float(leader->nextPosition() - leader->position())))
            leader = d;
        if (d->mainAxis())
            delay = qMax(delay, d->mainAxis()->getDelaySCurve());
    }
    const double lead = std::fabs(leader->nextPosition() - leader->position());
    dataPad M = leader->pad.getData(QString());
    QList<double> K;
    for (ZqDrive *d : qAsConst(task)) {
        // M collects what the leader may do without any drive exceeding its limits. For ways of
        // 100 and 50, k is 0.5: if the second drive allows a speed of 30 and the leader 100, then
        // 0.5 * 100 is too much and M.Vma drops to 30 / 0.5 = 60.
        const double k = std::fabs(d->nextPosition() - d->position()) / lead;
        K << k;
        dataPad &P = d->padInterp;
        if (std::fabs(P.Aac / k) < std::fabs(M.Aac))
            M.Aac = P.Aac / k;
        if (std::fabs(P.Ade / k) < std::fabs(M.Ade))
            M.Ade = P.Ade / k;
        if (P.Vst < k * M.Vst)
            M.Vst = P.Vst / k;
        // A speed set on the drive tightens its own limit, while a Vmov of 0 sets none.
        if (d->Vmov != 0 && d->Vmov < P.Vma)
            P.Vma = d->Vmov;
        if (k * M.Vma > P.Vma)
            M.Vma = P.Vma / k;
    }
    // Needs a second loop, since M is final only after every drive has been looked at. In the
    // example the drives get 60 and 30 and so need equal time for 100 and 50.
    for (int i = 0; i < task.size(); ++i) {
        ZqDrive *d = task[i];
        const double k = K[i];
        d->padInterp = dataPad{M.Vst * k, M.Vma * k, M.Aac * k, M.Ade * k, d->padInterp.name};
        d->setPad(d->padInterp, ZqAxis::MPAR_both);
        if (d->mainAxis())
            d->mainAxis()->setDelaySCurve(delay, false);
        d->startMotion(0);
    }
    return true;
}

void ZqDrive::setKSpeed(float k)
{
    // Written as a negated range so that NaN is rejected along with values outside 0 to 1.
    if (!(k > 0 && k <= 1))
        return;
    for (ZqDrive *d : jointDrives())
        d->toSetKSpeed(k);
}

void ZqDrive::toSetKSpeed(float k)
{
    if (ZqAxis *a = mainAxis())
        a->setKF(k);
}

// The drives that must act together: the whole group during interpolation, otherwise just this
// one. Changing only one drive of a group would bend the common path.
QList<ZqDrive *> ZqDrive::jointDrives()
{
    if (!isInterpActiv())
        return {this};
    QList<ZqDrive *> list;
    for (ZqDrive *d : qAsConst(m_driveList))
        if (d->isInterpActiv())
            list << d;
    return list;
}

void ZqDrive::toStartAccel()
{
    flags.set(DRF_PAUSE, false);
    for (ZqAxis *a : qAsConst(axisList))
        a->acc();
}

void ZqDrive::toStartPause()
{
    // Manual moves cannot be paused, because their remaining distance is dropped when they end.
    if (flags.get(DRF_MANUAL))
        return;
    flags.set(DRF_PAUSE, true);
    for (ZqAxis *a : qAsConst(axisList))
        a->pause();
}

void ZqDrive::toStartStop()
{
    flags.set(DRF_PAUSE, false);
    for (ZqAxis *a : qAsConst(axisList))
        a->sdStop();
}

void ZqDrive::toStartEMGStop()
{
    resetAuto();
    if (ZqAxis *a = mainAxis())
        a->emgStop();
}

// A late call does no harm: once auto mode has ended, updateFindAuto() returns at once. With this
// drive as receiver, Qt drops the call if the drive is destroyed first.
void ZqDrive::scheduleAuto(int ms)
{
    QTimer::singleShot(ms, this, &ZqDrive::updateAuto);
}

void ZqDrive::startAccel()
{
    for (ZqDrive *d : jointDrives())
        d->toStartAccel();
    // While paused, updateFindAuto() ignored its calls, so a waiting sequence needs this push to
    // go on.
    scheduleAuto(10);
}

void ZqDrive::startPause()
{
    for (ZqDrive *d : jointDrives())
        d->toStartPause();
}

void ZqDrive::startStop()
{
    for (ZqDrive *d : jointDrives())
        d->toStartStop();
}

void ZqDrive::startEMGStop()
{
    // Auto mode ends before the axes are stopped, so no sequence step can answer the end of motion
    // with a new move.
    resetAuto();
    for (ZqDrive *d : jointDrives()) {
        d->resetAuto();
        d->toStartEMGStop();
    }
}

void ZqDrive::accelDrives()
{
    for (ZqDrive *d : getDriveList())
        d->startAccel();
}

void ZqDrive::pauseDrives()
{
    for (ZqDrive *d : getDriveList())
        d->startPause();
}

void ZqDrive::resetDrives()
{
    for (ZqDrive *d : getDriveList())
        d->reset();
}

void ZqDrive::setMainPadDrives()
{
    for (ZqDrive *d : getDriveList())
        d->setMainPad();
}

void ZqDrive::startStopDrives()
{
    for (ZqDrive *d : getDriveList()) {
        if (d->flags.get(DRF_AUTO))
            d->resetAuto();
        // Set before the stop so that setFinished() performs the full reset once the drive has
        // come to rest. An idle drive does not get the flag, as no end of motion would follow to
        // use it up.
        if (d->mainBusy())
            d->flags.set(DRF_RESETSTOP, true);
        d->startStop();
    }
}

bool ZqDrive::isActivDrives()
{
    for (const ZqDrive *d : qAsConst(m_driveList))
        if (d->isActiv())
            return true;
    return false;
}

bool ZqDrive::isMotionDrives()
{
    for (const ZqDrive *d : qAsConst(m_driveList))
        if (d->mainBusy())
            return true;
    return false;
}

// The sign of k gives the direction and its size the share of full speed, 0.5 being 50 percent. A
// step of 0 means moving on until a limit or a stop.
void ZqDrive::startMovManual(double k, double step, bool track)
{
    if (!enable || flags.get(DRF_AUTO) || !std::isfinite(k) || !std::isfinite(step))
        return;
    setPercentManual(float(std::fabs(k) * 100));
    // A repeated command in the running direction only resumes speed, while one in the other
    // direction just stops the drive; reversing takes another command after that.
    if (mainBusy() && !track) {
        if ((k > 0) == flags.get(DRF_PLUSDIR))
            startAccel();
        else
            startStop();
        return;
    }
    if (!mainBusy()) {
        setKSpeed(percentManual / 100);
        setMainPad();
        if (pad.Load("manual"))
            setCurPad();
        flags.set(DRF_MANUAL, true);
    }
    const double d = std::fabs(step);
    const double p = position();
    // Without a valid reference, or on an endless drive, the limits say nothing about the real
    // place, so steps are not cut.
    const bool free = flags.get(DRF_INF) || !flags.get(DRF_TRUPOS);
    int prepared;
    if (d != 0) {
        // A step that reaches past the limit ends on it: with maxPos 100 and position 95, a step
        // of 10 goes to 100.
        if (k > 0)
            prepared = maxPos > p + d || free ? setMovRel(d, track) : setMovAbs(maxPos, track);
        else
            prepared = minPos < p - d || free ? setMovRel(-d, track) : setMovAbs(minPos, track);
    } else if (isDisableSoftLimit()) {
        prepared = setVel(k > 0, track);
    } else if (k > 0) {
        prepared = p < maxPos ? setMovAbs(maxPos, track) : 0;
    } else {
        prepared = p > minPos ? setMovAbs(minPos, track) : 0;
    }
    if (prepared == 1)
        startMotion(-1);
}

void ZqDrive::startManualInc(double k)
{
    startMovManual(std::fabs(k), 0, false);
}

void ZqDrive::startManualDec(double k)
{
    startMovManual(-std::fabs(k), 0, false);
}

void ZqDrive::stopManualMov()
{
    startStop();
}

// Values outside the range are ignored and the last percentage stays. Outside auto mode a running
// move changes speed at once; otherwise the value is just stored for the next manual move.
void ZqDrive::setPercentManual(float p)
{
    if (!(p > 0 && p <= 100))
        return;
    percentManual = p;
    if (mainBusy() && !flags.get(DRF_AUTO))
        setKSpeed(p / 100);
}

// Settles the state after motion has ended. If a stop came early, say at count 600 of 1000,
// DRF_ACTIV and the target stay, paused is emitted and a new start covers the rest.
void ZqDrive::setFinished()
{
    if (mainBusy())
        return;
    bool reached;
    {
        QMutexLocker lock(&mutexDrive);
        waitAfterMotion();
        if (flags.get(DRF_MANUAL)) {
            flags.set(DRF_MANUAL, false);
            nextPositionCount = positionCount;
            nextPositionRest = positionRest;
        }
        reached = nextPositionCount == positionCount;
        if (reached)
            flags.set(DRF_ACTIV | DRF_INTERP, false);
    }
    // Emitted after the lock is released, so a connected slot may prepare the next move.
    if (reached)
        emit finished();
    else
        emit paused();
    if (flags.get(DRF_RESETSTOP)) {
        flags.set(DRF_RESETSTOP, false);
        reset();
    }
}

void ZqDrive::reset()
{
    stopSafeTimer();
    // Tested before resetAuto() clears the flag, so autoFinished is emitted only if a sequence was
    // really running.
    if (flags.get(DRF_AUTO))
        emit autoFinished();
    resetAuto();
    {
        QMutexLocker lock(&mutexDrive);
        for (qint64 f : {DRF_ACTIV, DRF_VEL, DRF_RESETSTOP, DRF_TRACK, DRF_AUTO, DRF_INTERP, DRF_MANUAL, DRF_PAUSE})
            flags.set(f, false);
        // Makes target and position equal, so that no remaining distance can be started later.
        nextPositionCount = positionCount;
        nextPositionRest = positionRest;
    }
    if (ZqAxis *a = mainAxis()) {
        a->reset();
        a->setDelaySCurve(a->getDelaySCurve(), true);
        a->setKF(1);
        if (mainBusy())
            a->sendGetDataAxis();
        for (ZqAxis *x : qAsConst(axisList))
            x->setInLatch(0);
    }
    emit finished();
}

void ZqDrive::resetAlarm()
{
    for (ZqAxis *a : qAsConst(axisList))
        a->getOutput(ZqAxis::AXIS_outRALM)->setOutPulse(true, 100);
}

void ZqDrive::setEnable(bool on)
{
    enable = on;
    for (ZqAxis *a : qAsConst(axisList))
        a->setEnable(on);
}

void ZqDrive::setPos0()
{
    setPosition(0);
}

void ZqDrive::updateInALM()
{
    if (!getInput(ZqAxis::AXIS_inALM, false))
        return;
    message(tr("Drive controller error.") + tr("Check input number:")
                + getInputListStr(ZqAxis::AXIS_inALM, true, false) + " (inALM)",
            33);
    // After a controller fault the counts may no longer match the machine; a completed search
    // marks the position as true again.
    setTruPosition(false);
}

QString ZqDrive::getStatus()
{
    QString s;
    QTextStream t(&s);
    const ZqAxis *a = mainAxis();
    t << " Activ-" << (isActiv() ? 1 : 0) << " Motion-" << (mainBusy() ? 1 : 0) << " Wait-" << 0
      << " ModeA-" << (a ? int(a->getMode()) : 0) << " StatusA-" << (a ? int(a->getStatus()) : 0) << Vnow
      << " StartPos=" << startPosition << " NowPos=" << position() << "(" << positionCount.load() << ")"
      << " NextPos=" << nextPosition() << "(" << nextPositionCount << ") ";
    return s;
}
