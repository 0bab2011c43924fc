/*
 * Brings the axes back to their pause counts in up to three legs, one after another. startLeg()
 * sets the drives moving that are off their target and starts the poll; check() then watches their
 * reports and movement on each timeout, and goes on to the next leg, waits or gives up. `leg`
 * decides which targets the helpers see, and Idle has none.
 */
#include "zqpausereturn.h"

#include "zqdrive.h"
#include "zqlogmachine.h"

#include <algorithm>

namespace {
constexpr int pollMs = 20;

// Relies on the enum listing the legs in the order they run; after In comes Idle.
ZqPauseReturn::Leg after(ZqPauseReturn::Leg l)
{
    return l == ZqPauseReturn::Leg::In ? ZqPauseReturn::Leg::Idle : ZqPauseReturn::Leg(int(l) + 1);
}
} // namespace

ZqPauseReturn::ZqPauseReturn(QObject *parent) : QObject(parent)
{
    poll.setInterval(pollMs);
    connect(&poll, &QTimer::timeout, this, &ZqPauseReturn::check);
}

void ZqPauseReturn::start(const Target &tool, const QList<Target> &others, double k)
{
    out = in = Target();
    // Up to the higher of where the tool axis stands and where it paused.
    if (tool.drive && tool.count > tool.drive->getPositionCount())
        out = tool;
    else if (tool.drive)
        in = tool;
    across = others;
    fraction = k;
    startLeg(Leg::Out);
}

QList<ZqPauseReturn::Target> ZqPauseReturn::targets(Leg l) const
{
    QList<Target> list;
    if (l == Leg::Out && out.drive)
        list << out;
    else if (l == Leg::Across)
        list = across;
    else if (l == Leg::In && in.drive)
        list << in;
    return list;
}

bool ZqPauseReturn::reached(const Target &t)
{
    return qAbs(t.drive->getPositionCount() - t.count) <= 1;
}

// Legs with nothing to move are passed over.
void ZqPauseReturn::startLeg(Leg next)
{
    for (leg = next; leg != Leg::Idle; leg = after(leg)) {
        QList<Target> list = targets(leg);
        list.erase(std::remove_if(list.begin(), list.end(), reached), list.end());
        if (list.isEmpty())
            continue;
        qCDebug(lcMachine) << "ZqPauseReturn leg" << leg.load();
        for (const Target &t : qAsConst(list)) {
            // The sign sets the direction and the length goes in separately. Count 2000 at step
            // size 0.01 is 20; from position 25 that is -5, so a distance of 5 at -fraction.
            const double distance = t.count * t.drive->getStepSize() - t.drive->position();
            t.drive->setVmov(0);
            t.drive->startMovManual(distance > 0 ? fraction : -fraction, qAbs(distance), false);
        }
        lastReads = reads();
        sinceRead.start();
        sinceRest.invalidate();
        poll.start();
        emit changedLeg(leg);
        return;
    }
    poll.stop();
    emit changedLeg(leg);
    emit arrived();
}

quint32 ZqPauseReturn::reads() const
{
    // Only compared for a change, so an overflow does no harm. A report from one drive changes the
    // sum: silence means none of the leg's drives was read.
    quint32 n = 0;
    for (const Target &t : targets(leg))
        n += t.drive->getPositionReads();
    return n;
}

void ZqPauseReturn::check()
{
    // A poll that comes after the move ended starts no leg.
    if (leg == Leg::Idle)
        return;
    const QList<Target> list = targets(leg);
    const quint32 now = reads();
    if (now != lastReads) {
        lastReads = now;
        sinceRead.start();
    } else if (sinceRead.hasExpired(silenceMs)) {
        halt();
        fail(tr("The move back to the pause point was stopped: the controller does not report the axes."));
        return;
    }
    for (const Target &t : list)
        if (t.drive->isActiv())
            return;
    if (std::all_of(list.cbegin(), list.cend(), reached)) {
        startLeg(after(leg));
        return;
    }
    // The first poll that finds the drives at rest but off target only starts the wait, as their
    // last counts may still be on the way.
    if (!sinceRest.isValid()) {
        sinceRest.start();
        return;
    }
    if (!sinceRest.hasExpired(settleMs))
        return;
    for (const Target &t : list)
        if (!reached(t)) {
            fail(tr("The move back to the pause point stopped before it: %1 stands off it.").arg(t.drive->getName()));
            return;
        }
}

void ZqPauseReturn::stop()
{
    if (leg == Leg::Idle)
        return;
    halt();
    emit changedLeg(leg);
}

void ZqPauseReturn::halt()
{
    // Must run before `leg` becomes Idle, or the list would be empty and no drive would be
    // stopped.
    for (const Target &t : targets(leg))
        t.drive->startStop();
    poll.stop();
    leg = Leg::Idle;
}

// Stops no drive itself: check() has either called halt() before or seen them all at rest.
void ZqPauseReturn::fail(const QString &text)
{
    poll.stop();
    leg = Leg::Idle;
    emit changedLeg(leg);
    emit failed(text);
}
