#include "zqpathlod.h"

#include <cmath>

namespace {

float cross(const QVector2D &a, const QVector2D &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

void ZqPathLod::reset(const QMatrix4x4 &m)
{
    toPixels = m;
    kept.clear();
    count = 0;
    open = true;
    reach = 0;
}

QVector2D ZqPathLod::pixel(const ZqShowPointProgram2 &p) const
{
    const QMatrix4x4 &m = toPixels;
    return QVector2D(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                     m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3));
}

QVector<quint32> ZqPathLod::indices() const
{
    QVector<quint32> all = kept;
    if (count > 0 && all.last() != quint32(count - 1))
        all.append(quint32(count - 1));
    return all;
}

void ZqPathLod::extend(const ZqShowPointProgram2 *points, int size)
{
    for (int i = count; i < size; ++i) {
        const ZqShowPointProgram2 &p = points[i];
        const QVector2D at = pixel(p);
        // A new move type, and a point that is nowhere, start afresh.
        if (i == 0 || p.type != lastType || !std::isfinite(at.x()) || !std::isfinite(at.y())) {
            if (i > 0 && kept.last() != quint32(i - 1))
                keep(i - 1, last);
            keep(i, at);
        } else {
            take(i, at);
        }
        lastType = p.type;
        last = at;
    }
    count = size;
}

void ZqPathLod::keep(int i, const QVector2D &at)
{
    kept.append(quint32(i));
    anchor = at;
    open = true;
    reach = 0;
}

void ZqPathLod::take(int i, const QVector2D &at)
{
    QVector2D q = at - anchor;
    float d = q.length();
    // Any segment from the anchor passes near a vertex this close to it.
    if (d <= tolerance)
        return;
    if (fits(q, d)) {
        narrow(q, d);
        return;
    }
    keep(i - 1, last);
    q = at - anchor;
    d = q.length();
    if (d > tolerance)
        narrow(q, d);
}

// In the cone, and not back behind the farthest vertex skipped.
bool ZqPathLod::fits(const QVector2D &q, float d) const
{
    if (d < reach - tolerance)
        return false;
    return open || (cross(right, q) >= 0 && cross(q, left) >= 0);
}

// The directions from the anchor that pass within the tolerance of q lie
// between its two tangents to the circle about q.
void ZqPathLod::narrow(const QVector2D &q, float d)
{
    const float l = std::sqrt(d * d - tolerance * tolerance);
    const QVector2D perp(-q.y(), q.x());
    const QVector2D ccw = q * l + perp * tolerance;
    const QVector2D cw = q * l - perp * tolerance;
    if (open) {
        left = ccw;
        right = cw;
        open = false;
    } else {
        if (cross(left, ccw) < 0)
            left = ccw;
        if (cross(right, cw) > 0)
            right = cw;
    }
    reach = qMax(reach, d);
}
