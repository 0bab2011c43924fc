#include "zqpaththinner.h"

#include <cmath>

namespace {

bool isFinite(const ZqShowPointProgram2 &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool samePlace(const ZqShowPointProgram2 &a, const ZqShowPointProgram2 &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.type == b.type;
}

// Squared distance of p from the segment a-b.
double distance2(const ZqShowPointProgram2 &p, const ZqShowPointProgram2 &a, const ZqShowPointProgram2 &b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    const double wx = double(p.x) - a.x, wy = double(p.y) - a.y, wz = double(p.z) - a.z;
    const double length2 = dx * dx + dy * dy + dz * dz;
    double t = length2 > 0 ? (wx * dx + wy * dy + wz * dz) / length2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = wx - t * dx, ey = wy - t * dy, ez = wz - t * dz;
    return ex * ex + ey * ey + ez * ez;
}

} // namespace

void ZqPathThinner::reset()
{
    on = false;
    held = false;
    tolerance = 0;
    skipped.clear();
}

void ZqPathThinner::thin(const ZqShowPointProgram2 &p, QVector<ZqShowPointProgram2> &out)
{
    if (!held) {
        tail = p;
        held = true;
        return;
    }
    // The joint that opens a line repeats the point before it: the earlier
    // line keeps its vertex.
    if (samePlace(p, tail))
        return;
    if (!out.isEmpty() && skips(out.last(), p)) {
        skipped.append(tail);
    } else {
        out.append(tail);
        skipped.clear();
    }
    tail = p;
}

void ZqPathThinner::flush(QVector<ZqShowPointProgram2> &out)
{
    if (held)
        out.append(tail);
    held = false;
    skipped.clear();
}

// The held point, and those left out before it, lie near the segment from
// the anchor to the next point, all of one move type.
bool ZqPathThinner::skips(const ZqShowPointProgram2 &anchor, const ZqShowPointProgram2 &next) const
{
    if (tail.type != anchor.type || next.type != anchor.type || skipped.size() >= maxSkipped)
        return false;
    if (!isFinite(anchor) || !isFinite(tail) || !isFinite(next))
        return false;
    const double limit = double(tolerance) * tolerance;
    if (distance2(tail, anchor, next) > limit)
        return false;
    for (const ZqShowPointProgram2 &s : skipped)
        if (distance2(s, anchor, next) > limit)
            return false;
    return true;
}
