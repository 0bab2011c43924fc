// Jogging by hand: the manual speed steps, the jog of a G-code letter, the
// hand wheel bound to one drive, the touch move; feed and spindle overrides.
#include "zqgmachine_p.h"

#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

// The list is meant to be ascending; another order is followed as it stands.
void ZqGMachine::plusPercentManual()
{
    if (handedToGuiThread("plusPercentManual", [this] { plusPercentManual(); }))
        return;
    const double p = getPercentManual();
    const int i = percentManualList.indexOf(p);
    if (i >= 0) {
        if (i + 1 < percentManualList.size())
            setPercentManual(percentManualList.at(i + 1));
        return;
    }
    for (double v : qAsConst(percentManualList)) {
        if (v > p) {
            setPercentManual(v);
            return;
        }
    }
}

void ZqGMachine::minusPercentManual()
{
    if (handedToGuiThread("minusPercentManual", [this] { minusPercentManual(); }))
        return;
    const double p = getPercentManual();
    const int i = percentManualList.indexOf(p);
    if (i >= 0) {
        if (i > 0)
            setPercentManual(percentManualList.at(i - 1));
        return;
    }
    for (int j = percentManualList.size() - 1; j >= 0; --j) {
        if (percentManualList.at(j) < p) {
            setPercentManual(percentManualList.at(j));
            return;
        }
    }
}

void ZqGMachine::setPercentF(double per)
{
    if (per >= 0 && per <= 300) {
        percentF = float(per);
        emit changedPercentSpeed(percentF);
    }
    if (ZqModulePlanner *mp = planner())
        mp->setKF(percentF / 100);
}

void ZqGMachine::setPercentS(double per)
{
    if (per >= 0.1 && per <= 300) {
        percentS = float(per);
        emit changedPercentSOut(percentS);
    }
    if (ZqModulePlanner *mp = planner())
        mp->setKSOut(percentS / 100);
}

// A letter without a G-drive gives no drive name: nothing moves.
bool ZqGMachine::goGDriveManual(const QString &nameDrive, double IncDec, float step)
{
    return inGuiThread("goGDriveManual", [=] { return goDriveManual(getNameGDrive(nameDrive), IncDec, step, false); });
}

namespace {
// The axes are polled every 30 ms, and a second after a reconnection.
constexpr int jogReadMs = 3000;
constexpr int jogRetryMs = 5;
enum : int { plannerStop = 0, plannerPause = 2 };
} // namespace

// A step goes from the drive's position; a continuous jog goes to a limit
// and starts at once, so no release can come before it. A drive's new
// request replaces the step it holds; 0 stops it.
void ZqGMachine::jogDrive(ZqDrive *d, double IncDec, double step, bool track)
{
    if (handedToGuiThread("goDriveManual", [=] { jogDrive(d, IncDec, step, track); }))
        return;
    heldJogs.erase(std::remove_if(heldJogs.begin(), heldJogs.end(), [d](const HeldJog &j) { return j.drive == d; }),
                   heldJogs.end());
    if (IncDec == 0 || step == 0 || readAtRest(d)) {
        ZqMachine::jogDrive(d, IncDec, step, track);
        return;
    }
    qCDebug(lcMachine) << "jog of" << d->getName() << "waits for its position at rest";
    heldJogs.append({d, IncDec, step, track, QDeadlineTimer(jogReadMs)});
    if (!std::exchange(jogRetryPosted, true))
        QTimer::singleShot(jogRetryMs, this, &ZqGMachine::retryHeldJogs);
}

// A jog let go is asked again: the machine may have changed while it waited.
void ZqGMachine::retryHeldJogs()
{
    jogRetryPosted = false;
    const QList<HeldJog> held = std::exchange(heldJogs, {});
    QList<HeldJog> waiting;
    for (const HeldJog &j : held) {
        if (readAtRest(j.drive))
            goDriveManual(j.drive->getName(), j.IncDec, j.step, j.track);
        else if (j.deadline.hasExpired())
            reportNoReadAtRest(j.drive, tr("the jog"));
        else
            waiting << j;
    }
    heldJogs = waiting + heldJogs;
    if (!heldJogs.isEmpty() && !std::exchange(jogRetryPosted, true))
        QTimer::singleShot(jogRetryMs, this, &ZqGMachine::retryHeldJogs);
}

// Blocks the caller, a script's thread: the reads are counted in the device
// thread. While the planner runs, its own checks hold the drive.
bool ZqGMachine::waitReadAtRest(const ZqDrive *d)
{
    const ZqModulePlanner *mp = planner();
    if (mp && mp->getStatus() != plannerStop && mp->getStatus() != plannerPause)
        return true;
    const QDeadlineTimer deadline(jogReadMs);
    while (!readAtRest(d)) {
        if (deadline.hasExpired()) {
            reportNoReadAtRest(d, tr("the move"));
            return false;
        }
        QThread::msleep(jogRetryMs);
    }
    return true;
}

void ZqGMachine::reportNoReadAtRest(const ZqDrive *d, const QString &move)
{
    postMessage(tr("The drive %1 did not report its position at rest: %2 was not started.").arg(d->getName(), move),
                -1);
}

void ZqGMachine::dropHeldJogs()
{
    heldJogs.clear();
}

bool ZqGMachine::setDriveManualWhell(const QString &nameDrive, int indexX, bool vmode)
{
    ZqMPG *wheel = getMPG();
    if (!wheel)
        return false;
    ZqGDrive *d = nameDrive.isEmpty() ? nullptr : getDrive(nameDrive, false);
    // A drive without a controller axis has nothing to bind: disengaged.
    if (!d || d->getGName().isEmpty() || !d->mainAxis())
        return wheel->setIndexAxis(0);
    if (!isEnable())
        return false;
    d->setMainPad();
    d->setKSpeed(1);
    d->setVmov(0);
    wheel->setVmode(vmode);
    wheel->setIndexAxis(uchar(d->mainAxis()->getIndex() + 1));
    return wheel->setIndexX(uchar(indexX));
}

void ZqGMachine::goDriveTouch(const QString &nameDrive, int type, float speed)
{
    qCDebug(lcMachine) << "ZqGMachine::goDriveTouch" << nameDrive << type << speed;
    if (!verifyReadyAutoMotion())
        return;
    ZqGDrive *d = getDrive(nameDrive, true);
    if (!d)
        return;
    d->reset();
    d->setMovTouch(type, speed, false);
    d->startTask();
}

// Not a number is the smallest error, as below the range.
void ZqGMachine::setErrorArc(double error)
{
    errorArc = error > 10 ? 10 : (error >= 0.01 ? error : 0.01);
}
