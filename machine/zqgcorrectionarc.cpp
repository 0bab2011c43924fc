// Arcs cut at the quadrant points where a plane axis reverses, so that
// backlash compensation sees each reversal at an element boundary.
#include "zqgcorrection.h"

#include <cmath>

#include "zqgcode.h"
#include "zqgdrive.h"

namespace {

constexpr double degPerRad = 57.29577951308232;
constexpr double twoPi = 6.283185307179586;

// A value within half a hundredth of 0 counts as 0, so a step that lands on
// a quadrant sees the sign change there and not again in the next step.
double hundredths(double v)
{
    return std::floor(v * 100 + 0.5) / 100;
}

bool signChanged(double now, double before)
{
    return (now >= 0 && before < 0) || (now <= 0 && before > 0);
}

// One arc in its working plane (x, y in the plane, z across it), angles in
// degrees along its direction.
struct WorkArc
{
    ZqGPoint S, C, E;
    double d1 = 0, d2 = 0, R = 0;
    bool ccw = false;

    bool inside(double q) const { return ccw ? q > d1 && q < d2 : q < d1 && q > d2; }

    // The quadrant point of `base` (degrees, period 360) nearest to the step
    // end g, on the circle and on the helix; none when it falls outside the
    // arc, which a step ending just short of the end angle can see.
    void cut(QList<ZqGPoint> &cuts, double base, double g, double dx, double dy) const
    {
        const double q = base + 360 * std::round((g - base) / 360);
        if (!inside(q))
            return;
        ZqGPoint p = C;
        p.x += dx;
        p.y += dy;
        p.z = S.z + (E.z - S.z) * std::fabs(q - d1) / std::fabs(d2 - d1);
        cuts << p;
    }

    // Steps of at most 90 degrees; at most one cut per step, none in the step
    // that reaches the end angle.
    QList<ZqGPoint> cuts(bool cutCos, bool cutSin) const
    {
        QList<ZqGPoint> out;
        double c0 = hundredths(std::cos(d1 / degPerRad));
        double s0 = hundredths(std::sin(d1 / degPerRad));
        for (double g = d1;;) {
            g = ccw ? std::min(g + 90, d2) : std::max(g - 90, d2);
            if (g == d2)
                return out;
            const double c = hundredths(std::cos(g / degPerRad));
            const double s = hundredths(std::sin(g / degPerRad));
            if (cutCos && signChanged(c, c0)) {
                const double sign = ccw == (c0 < 0) ? -1 : 1;
                cut(out, 90 * sign, g, 0, sign * R);
            }
            if (cutSin && signChanged(s, s0)) {
                const double sign = ccw == (s0 < 0) ? 1 : -1;
                cut(out, sign > 0 ? 0 : 180, g, sign * R, 0);
            }
            c0 = c;
            s0 = s;
        }
    }
};

} // namespace

// An axis with backlash needs a cut where it reverses: the plane's second axis
// reverses where the cosine changes sign, the first where the sine does.
void ZqGCorrection::planeFlags(int plane, bool &cutCos, bool &cutSin) const
{
    const char *axes = plane == 17 ? "XY" : plane == 18 ? "ZX" : plane == 19 ? "YZ" : nullptr;
    const ZqGDrive *first = axes ? getGDrive(axes[0]) : nullptr;
    const ZqGDrive *second = axes ? getGDrive(axes[1]) : nullptr;
    cutCos = first && second && second->getHalfBacklash() * 2 != 0;
    cutSin = first && second && first->getHalfBacklash() * 2 != 0;
}

QList<ZqElementTraj> ZqGCorrection::addCirclePoints(const ZqElementTraj &arc) const
{
    if (arc.type != ZqElementTraj::typeArc)
        return {};
    const int plane = arc.plane;
    WorkArc w;
    w.S = ZqGCode::convertPlane(arc.startPoint, plane, true);
    w.C = ZqGCode::convertPlane(arc.centerPoint, plane, true);
    w.E = ZqGCode::convertPlane(arc.endPoint, plane, true);
    w.ccw = arc.ccw;
    const double a1 = std::atan2(w.S.y - w.C.y, w.S.x - w.C.x);
    double a2 = std::atan2(w.E.y - w.C.y, w.E.x - w.C.x);
    w.R = std::hypot(w.E.x - w.C.x, w.E.y - w.C.y);
    if (w.ccw && a2 <= a1)
        a2 += twoPi;
    else if (!w.ccw && a2 >= a1)
        a2 -= twoPi;
    w.d1 = a1 * degPerRad;
    w.d2 = a2 * degPerRad;

    bool cutCos, cutSin;
    planeFlags(plane, cutCos, cutSin);
    if (!std::isfinite(w.d2 - w.d1))
        return {arc};
    // A long arc is cut whatever the drives, so no piece comes near a full turn.
    if (std::fabs(w.d2 - w.d1) > 300)
        cutCos = true;
    const QList<ZqGPoint> cuts = cutCos || cutSin ? w.cuts(cutCos, cutSin) : QList<ZqGPoint>();
    if (cuts.isEmpty())
        return {arc};

    QList<ZqElementTraj> pieces;
    pieces.reserve(cuts.size() + 1);
    ZqGPoint from = arc.startPoint;
    for (int i = 0; i <= cuts.size(); ++i) {
        ZqElementTraj piece = arc;
        piece.resetMovDistance();
        piece.startPoint = from;
        if (i < cuts.size())
            piece.endPoint = ZqGCode::convertPlane(cuts[i], plane, false);
        pieces << piece;
        from = piece.endPoint;
    }
    return pieces;
}
