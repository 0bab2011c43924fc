// Corners between straight moves blended within the program's G64 P
// tolerance, so the planner need not stop at each one.
#include "zqgcorrection.h"

#include <algorithm>
#include <cmath>

#include "zqcalc.h"

namespace {

constexpr double radPerDeg = 0.017453292519943295;

Zq3DPoint xyz(const ZqGPoint &p)
{
    return p.to3D();
}

ZqGPoint withXYZ(ZqGPoint p, const Zq3DPoint &q)
{
    p.x = q.x;
    p.y = q.y;
    p.z = q.z;
    return p;
}

Zq3DPoint operator+(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return Zq3DPoint(p.x + q.x, p.y + q.y, p.z + q.z);
}

Zq3DPoint operator-(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return Zq3DPoint(p.x - q.x, p.y - q.y, p.z - q.z);
}

Zq3DPoint operator*(const Zq3DPoint &p, double k)
{
    return Zq3DPoint(p.x * k, p.y * k, p.z * k);
}

double length(const Zq3DPoint &p)
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

bool smoothable(const ZqElementTraj &first, const ZqElementTraj &second)
{
    return first.type == ZqElementTraj::typeLine && second.type == ZqElementTraj::typeLine && first.F != -1
        && second.F != -1 && !first.exactStop && !second.exactStop && second.smoothP != 0
        && first.endPoint.a == second.endPoint.a && first.endPoint.b == second.endPoint.b
        && first.endPoint.c == second.endPoint.c;
}

// The blend of one corner C: A on the first line, B on the second, both L
// from C, and Q the curve's middle, h from C towards the inside.
struct Corner
{
    Zq3DPoint A, Q, B;

    // The parabola through A (t = 0), Q (t = 0.5) and B (t = 1).
    Zq3DPoint at(double t) const
    {
        return A + (Q * 4 - A * 3 - B) * t + (A * 2 - Q * 4 + B * 2) * (t * t);
    }
};

// False where the pair has no corner to blend: a line that does not move in
// space, or an angle too small to matter.
bool corner(const ZqElementTraj &first, const ZqElementTraj &second, Corner &k)
{
    const Zq3DPoint d1 = xyz(first.endPoint) - xyz(first.startPoint);
    const Zq3DPoint d2 = xyz(second.endPoint) - xyz(second.startPoint);
    const double len1 = length(d1);
    const double len2 = length(d2);
    if (!(len1 > 0) || !(len2 > 0))
        return false;
    const Zq3DPoint u1 = d1 * (1 / len1);
    const Zq3DPoint u2 = d2 * (1 / len2);
    const double half = calcAngleGrd(u1, u2) / 2;
    if (!(half > 0.1))
        return false;
    const double s = std::sin(half * radPerDeg);
    const double L = std::min(2 * second.smoothP / s, 0.5 * std::min(0.95 * len1, len2));
    if (!(L > 0))
        return false;
    const double h = s * L * 0.5;
    const Zq3DPoint C = xyz(first.endPoint);
    k.A = C - u1 * L;
    k.B = xyz(second.startPoint) + u2 * L;
    const Zq3DPoint m = (k.A + k.B) * 0.5 - C;
    k.Q = C + m * (h / length(m));
    return true;
}

} // namespace

void ZqGCorrection::addSmooth(QList<ZqElementTraj> &batch, QList<ZqElementTraj> &queue, bool uLine)
{
    const bool fromQueue = !queue.isEmpty();
    if (fromQueue)
        batch.prepend(queue.takeLast());
    for (int i = 1; i < batch.size(); ++i)
        if (smoothable(batch[i - 1], batch[i]))
            i += blendCorner(batch, i, uLine);
    if (fromQueue) {
        ZqElementTraj first = batch.takeFirst();
        first.calcPoints(nullptr, model, 0);
        queue.append(first);
    }
}

// Shortens the pair (i - 1, i) and inserts the blend before i; the number of
// elements inserted.
int ZqGCorrection::blendCorner(QList<ZqElementTraj> &batch, int i, bool uLine)
{
    Corner k;
    if (!corner(batch[i - 1], batch[i], k))
        return 0;
    ZqElementTraj &first = batch[i - 1];
    ZqElementTraj &second = batch[i];
    const ZqGPoint A9 = withXYZ(first.endPoint, k.A);
    const ZqGPoint B9 = withXYZ(second.startPoint, k.B);
    QList<ZqElementTraj> blend;
    if (uLine) {
        ZqElementTraj curve = second;
        // Q lies as far from A as from B, which is all the curve asks for.
        curve.setULine(A9, withXYZ(B9, k.Q), B9);
        curve.index = first.index;
        blend << curve;
    } else {
        ZqGPoint from = A9;
        for (int n = 1; n <= parabolaSegments; ++n) {
            const ZqGPoint to = n < parabolaSegments ? withXYZ(A9, k.at(double(n) / parabolaSegments)) : B9;
            ZqElementTraj segment = second;
            segment.setLine(from, to);
            blend << segment;
            from = to;
        }
    }
    for (ZqElementTraj &e : blend) {
        e.F = first.F;
        e.calcPoints(nullptr, model, 0);
    }
    first.setEndPoint(A9);
    second.setStartPoint(B9);
    for (int n = 0; n < blend.size(); ++n)
        batch.insert(i + n, blend[n]);
    return blend.size();
}
