// Backlash compensated in the path itself: every move runs shifted by the
// offset the last motion left in force, and a reversal first takes it up.
#include "zqgcorrection.h"
#include "zqlogmachine.h"

#include <cmath>

#include "zqgdrive.h"
#include "zqgmodel.h"

namespace {

constexpr const char axisLetters[] = "XYZABCUVW";
constexpr int axisCount = 9;
constexpr double ZqGPoint::*axes[axisCount] = {&ZqGPoint::x, &ZqGPoint::y, &ZqGPoint::z,
                                                &ZqGPoint::a, &ZqGPoint::b, &ZqGPoint::c,
                                                &ZqGPoint::u, &ZqGPoint::v, &ZqGPoint::w};

// A component this far below the move's own size is rounding, not motion: a
// line along X in a rotated work system carries a Y of 1e-15.
constexpr double still = 1e-9;

bool isRapid(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeLine && e.F == -1;
}

// Direction of a move: a line's own, an arc's tangents at start and end added.
ZqGPoint direction(ZqElementTraj &e, ZqGModel *model)
{
    if (e.type == ZqElementTraj::typeLine)
        return e.endPoint - e.startPoint;
    if (e.movDistance == 0)
        e.calcPoints(nullptr, model, 0);
    return e.startDirection + e.endDirection;
}

bool moves(const ZqGPoint &dir, int k, double size)
{
    return std::fabs(dir.*axes[k]) > still * size;
}

void shift(ZqElementTraj &e, const ZqGPoint &offset)
{
    if (offset.isNull())
        return;
    if (e.type == ZqElementTraj::typeLine) {
        e.setLine(e.startPoint + offset, e.endPoint + offset);
        return;
    }
    e.startPoint = e.startPoint + offset;
    e.centerPoint = e.centerPoint + offset;
    e.endPoint = e.endPoint + offset;
    e.resetMovDistance();
}

} // namespace

// Stored half backlash per axis letter X .. W, for the axes that have a G-drive.
struct ZqGCorrection::Backlash
{
    bool present[axisCount] = {};
    double value[axisCount] = {};

    ZqGPoint offsetAfter(const ZqGPoint &current, const ZqGPoint &dir) const
    {
        ZqGPoint next = current;
        const double size = dir.getR();
        for (int k = 0; k < axisCount; ++k)
            if (present[k] && moves(dir, k, size))
                next.*axes[k] = dir.*axes[k] > 0 ? value[k] : -value[k];
        return next;
    }
};

ZqGCorrection::Backlash ZqGCorrection::backlashAxes() const
{
    Backlash b;
    for (int k = 0; k < axisCount; ++k) {
        if (const ZqGDrive *d = getDrive(axisLetters[k])) {
            b.present[k] = true;
            b.value[k] = d->getHalfBacklash();
        }
    }
    return b;
}

void ZqGCorrection::addBacklash(QList<ZqElementTraj> &batch, QList<ZqElementTraj> &queue)
{
    const Backlash b = backlashAxes();
    const bool fromQueue = !queue.isEmpty();
    if (fromQueue)
        batch.prepend(queue.takeLast());
    for (int i = fromQueue ? 1 : 0; i < batch.size(); ++i) {
        ZqElementTraj &e = batch[i];
        if (e.type != ZqElementTraj::typeLine && e.type != ZqElementTraj::typeArc)
            continue;
        const ZqGPoint next = b.offsetAfter(backlashOffset, direction(e, model));
        ZqGPoint delta = next - backlashOffset;
        if (isRapid(e)) {
            // The rapid move itself takes the change up.
            e.setLine(e.startPoint + backlashOffset, e.endPoint + next);
        } else {
            if (!delta.isNull()) {
                const ZqGPoint absorbed = i > 0 ? absorbInPrevious(batch[i - 1], delta) : ZqGPoint();
                if (!delta.isNull()) {
                    const ZqGPoint start = batch[i].startPoint;
                    batch.insert(i, takeUp(batch[i], start + backlashOffset + absorbed, start + next));
                    ++i;
                }
            }
            shift(batch[i], next);
        }
        backlashOffset = next;
    }
    if (fromQueue)
        queue.append(batch.takeFirst());
}

// A G111 line before a reversal takes up the axes it does not move itself,
// by ending that much further; its feed grows with its length so it keeps
// its time. Rapid and zero-length lines absorb nothing.
ZqGPoint ZqGCorrection::absorbInPrevious(ZqElementTraj &previous, ZqGPoint &delta)
{
    if (previous.type != ZqElementTraj::typeLine || !previous.backlash || previous.F < 0)
        return ZqGPoint();
    const ZqGPoint S = previous.startPoint;
    const ZqGPoint E = previous.endPoint;
    const ZqGPoint dir = E - S;
    const double length = dir.getR();
    if (!(length > 0))
        return ZqGPoint();
    ZqGPoint absorbed;
    for (int k = 0; k < axisCount; ++k) {
        if (!moves(dir, k, length) && delta.*axes[k] != 0) {
            absorbed.*axes[k] = delta.*axes[k];
            delta.*axes[k] = 0;
        }
    }
    if (absorbed.isNull())
        return absorbed;
    qCDebug(lcMachine) << "release preview backlash";
    previous.setLine(S, E + absorbed);
    // Inverse time already fixes the time of the move.
    if (!previous.inverseTime)
        previous.F *= (E + absorbed - S).getR() / length;
    previous.calcPoints(nullptr, model, 0);
    return absorbed;
}

ZqElementTraj ZqGCorrection::takeUp(const ZqElementTraj &e, const ZqGPoint &from, const ZqGPoint &to)
{
    ZqElementTraj up = e;
    up.exactStop = true;
    up.setLine(from, to);
    if (feedVBacklash != 0) {
        up.F = feedVBacklash;
        up.inverseTime = false;
    }
    up.calcPoints(nullptr, model, 0);
    return up;
}
