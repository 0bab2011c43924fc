// Geometry of one trajectory element: sampling through the kinematic model,
// lengths and directions, middle points and arc conversion.
#include "zqelementtraj.h"
#include "zqlogprogram.h"

#include <cmath>

#include "zqcalc.h"
#include "zqgcode.h"
#include "zqgmodel.h"

namespace {

constexpr double twoPi = 6.283185307179586;

// Rotary coordinates are left out, so two frames that differ in a, b or c alone are at distance 0.
double dist3(const Zq6DPoint &a, const Zq6DPoint &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Zq6DPoint frameOf(ZqGModel *model, const ZqGPoint &p)
{
    const ZqFrame f = model->getFrame(p);
    return Zq6DPoint(f.x, f.y, f.z, f.a, f.b, f.c);
}

ZqGPoint withXYZ(ZqGPoint p, double x, double y, double z)
{
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// A segment count from a real number: NaN gives 0, and the count is capped
// so no tolerance or radius can exhaust memory.
int boundedCount(double n)
{
    if (!(n > 0))
        return 0;
    // The cap is applied while the value is still a double, because converting a double beyond the
    // int range is undefined.
    return int(std::min(n, double(ZqElementTraj::maxArcSegments)));
}

// Segments needed for a chord deviation d on radius r over |sweep|; 0 when
// no finite step exists. The single-precision step is kept for the usual
// cases; a step that rounds to 0 there is retried in double, and the count
// is capped so a huge radius cannot exhaust memory.
int arcSegments(double r, double d, double sweep)
{
    if (!(r > 0) || !(d > 0) || !std::isfinite(sweep))
        return 0;
    // A step angle t with r * cos(t) = r - d. For r = 10 and d = 0.02 this is acos(0.998), about
    // 0.0633 rad, so a quarter turn of 1.5708 gives floor(24.8) + 1 = 25 segments. A chord over
    // the full step deviates by roughly d / 4, since its sagitta depends on half the angle.
    double step = std::acos(float((r - d) / r));
    if (!(step > 0))
        step = std::acos((r - d) / r);
    if (!(step > 0))
        return 0;
    // The added 1 rounds the step down to fit the sweep, and gives a sweep of 0 one segment.
    return boundedCount(std::floor(std::fabs(sweep) / step) + 1);
}

// The line from p0 to end in steps of at most delta through a model that is
// not the identity, which may turn the rotary coordinates of both ends;
// false, with nothing sampled or changed, for the identity.
bool sampleThroughModel(ZqGModel *model, ZqGPoint &p0, ZqGPoint &end, double delta, QVector<Zq6DPoint> &out)
{
    const ZqGModelData modelData = model->getData();
    if (modelData.identity)
        return false;
    model->addRotaryPosition(p0, end);
    // A fifth of the move is a probe for how far the tool point travels. The loop below keeps v *
    // m equal to the whole move, so d * m estimates the whole path length.
    ZqGPoint v = (end - p0) / 5;
    double m = 5;
    const double ZqGPoint::*rot[] = {&ZqGPoint::a, &ZqGPoint::b, &ZqGPoint::c};
    for (int i = 0; i < 3; ++i) {
        const double k = v.*rot[i];
        if (modelData.axis[ZqGModelData::axisA + i].rotary && k > delta) {
            // A large rotary part would make the straight distance between the probe's ends a poor
            // measure of the curved path, so the probe is cut to one unit of that axis. A part of
            // 10 turns m from 5 into 50 and divides v by 10; the next axis is read from the
            // shortened v.
            m *= k;
            v = v / k;
        }
    }
    const double d = dist3(frameOf(model, p0 + v), frameOf(model, p0));
    // n counts the points between the ends. With d = 0.3, m = 50 and delta = 0.5 it is 30, giving
    // 31 steps and 32 points; 0 leaves just the two ends.
    const int n = boundedCount(std::floor(d * m / delta));
    const ZqGPoint step = (end - p0) / (n + 1);
    out.reserve(n + 2);
    for (int j = 0; j <= n; ++j)
        out.append(frameOf(model, p0 + step * j));
    // The end is taken as it is, not as p0 + step * (n + 1), so rounding cannot shift it.
    out.append(frameOf(model, end));
    return true;
}

} // namespace

// The arc turned into its own plane: x and y lie in the plane and z runs along its normal. It
// holds start, centre and end, the radii at both ends and their angles in radians. The sweep is
// signed, positive for ccw and negative otherwise.
struct ZqElementTraj::ArcFrame
{
    ZqGPoint S, C, E;
    double rs = 0, re = 0, aS = 0, aE = 0;
    double sweep() const { return aE - aS; }
};

ZqElementTraj::ArcFrame ZqElementTraj::arcFrame(bool sameEndIsFull) const
{
    ArcFrame f;
    f.S = ZqGCode::convertPlane(startPoint, plane, true);
    f.C = ZqGCode::convertPlane(centerPoint, plane, true);
    f.E = ZqGCode::convertPlane(endPoint, plane, true);
    f.rs = std::hypot(f.S.x - f.C.x, f.S.y - f.C.y);
    f.re = std::hypot(f.E.x - f.C.x, f.E.y - f.C.y);
    f.aS = std::atan2(f.S.y - f.C.y, f.S.x - f.C.x);
    f.aE = std::atan2(f.E.y - f.C.y, f.E.x - f.C.x);
    if (sameEndIsFull && f.S.x == f.E.x && f.S.y == f.E.y)
        f.aE = f.aS;
    // The end angle is moved by one turn where needed so that it lies beyond the start in the
    // direction of travel. From angle 0 to 1.5708 the sweep is 1.5708 for ccw and -4.7124 for the
    // other direction. Equal angles become a whole turn, so the sweep is not 0 and callers may
    // divide by it.
    if (ccw) {
        if (f.aE <= f.aS)
            f.aE += twoPi;
    } else if (f.aE >= f.aS) {
        f.aE -= twoPi;
    }
    return f;
}

// The frame of an arc with valid points and non-zero radii, its distances
// filled in; false otherwise.
bool ZqElementTraj::convertibleArc(ArcFrame &f)
{
    if (type != typeArc || !startPoint.isValid() || !centerPoint.isValid() || !endPoint.isValid())
        return false;
    f = arcFrame(true);
    if (f.rs == 0 || f.re == 0) {
        qCDebug(lcProgram) << "error radius" << f.rs << f.re;
        return false;
    }
    fillArcDistances(f);
    return true;
}

void ZqElementTraj::fillArcDistances(const ArcFrame &f)
{
    R = (f.rs + f.re) / 2;
    // The length uses the start radius because the sampled points lie on it. A quarter turn of
    // radius 10 rising by 5 gives 15.708 in the plane, 5 along the normal and 16.485 in all.
    movDistancePlane = float(std::fabs(f.rs * f.sweep()));
    movDistanceNormal = float(std::fabs(f.E.z - f.S.z));
    movDistance = float(std::hypot(movDistancePlane, movDistanceNormal));
}

// Reads movDistance and movDistancePlane, so fillArcDistances must run first; convertibleArc sees
// to that for its callers.
void ZqElementTraj::fillArcDirections(const ArcFrame &f)
{
    const double k = ccw ? -1 : 1;
    const double dz = f.E.z - f.S.z;
    const bool isHelix = dz != 0 && movDistance > 0;
    auto tangent = [&](const ZqGPoint &p, ZqGPoint dir) {
        const double r = std::hypot(p.x - f.C.x, p.y - f.C.y);
        const double ux = r > 0 ? (p.x - f.C.x) / r : 0;
        const double uy = r > 0 ? (p.y - f.C.y) / r : 0;
        // The unit radius turned by a quarter turn towards the travel: at (1, 0) from the centre
        // ccw gives (0, 1) and the other direction (0, -1).
        dir.x = k * uy;
        dir.y = -k * ux;
        dir.z = 0;
        // On a helix the tangent is split between plane and normal in proportion to the lengths:
        // 15.708 / 16.485 = 0.953 in the plane and 5 / 16.485 = 0.303 along z, which keeps the
        // sign of dz.
        if (isHelix) {
            dir.x *= movDistancePlane / movDistance;
            dir.y *= movDistancePlane / movDistance;
            dir.z = dz / movDistance;
        }
        return ZqGCode::convertPlane(dir.normalize(), plane, false);
    };
    startDirection = tangent(f.S, startDirection);
    endDirection = tangent(f.E, endDirection);
}

// Points 0..n-1 on the start radius, then the end; each carried through the
// model with the other axes interpolated linearly.
QVector<Zq6DPoint> ZqElementTraj::arcFrames(const ArcFrame &f, ZqGModel *model, double a0, double sweep, double z0,
                                          double dz, int n) const
{
    ZqGPoint s = f.S;
    ZqGPoint e = f.E;
    // The model works on copies, so the element keeps its own rotary coordinates. n must be at
    // least 1, as the loop divides by it.
    model->addRotaryPosition(s, e);
    QVector<Zq6DPoint> out;
    out.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        ZqGPoint g = s + (e - s) * (double(i) / n);
        if (i < n)
            g = withXYZ(g, f.C.x + f.rs * std::cos(a0 + i * sweep / n), f.C.y + f.rs * std::sin(a0 + i * sweep / n),
                        z0 + i * dz / n);
        else
            g = withXYZ(g, f.E.x, f.E.y, f.E.z);
        out.append(frameOf(model, ZqGCode::convertPlane(g, plane, false)));
    }
    return out;
}

QVector<Zq6DPoint> ZqElementTraj::calcPoints(bool *ok, ZqGModel *model, double delta, double start)
{
    // The samplers write true to ok on success and leave it untouched otherwise, so the caller
    // must set it to false beforehand. start is the fraction of the element already passed.
    switch (type) {
    case typeLine:
        return calcLinePoints(ok, model, delta, start);
    case typeArc:
        return calcArcPoints(ok, model, delta, start);
    case typeULine:
        return calcULinePoints(ok, model, delta, start);
    case typeScript:
        return calcMCodePoints(ok, model);
    default:
        return {};
    }
}

QVector<Zq6DPoint> ZqElementTraj::calcArcPoints(bool *ok, ZqGModel *model, double delta, double start)
{
    ArcFrame f;
    if (!convertibleArc(f))
        return {};
    if (!(delta > 0.02))
        delta = 0.02;
    const double dz = f.E.z - f.S.z;
    double a0 = f.aS;
    double sweep = f.sweep();
    if (start > 0) {
        // On a ccw sweep of 1.2 from angle 0, a start of 0.25 gives a0 = 0.3 and leaves 0.9. A
        // start at or past the end leaves a sweep of 0.
        a0 = f.aS + sweep * start;
        sweep = (ccw ? f.aE > a0 : f.aE < a0) ? f.aE - a0 : 0;
    }
    // Limiting the deviation to the radius keeps the cosine between 0 and 1, so a step is at most
    // a quarter turn. The lower bound of 1 protects the divisions by n.
    const int n = std::max(arcSegments(f.rs, std::min(delta, f.rs), sweep), 1);
    const double axial = dz - start * dz;
    helix = axial / n != 0;
    fillArcDirections(f);
    if (ok)
        *ok = true;
    return arcFrames(f, model, a0, sweep, f.S.z + start * dz, axial, n);
}

QVector<Zq6DPoint> ZqElementTraj::calcLinePoints(bool *ok, ZqGModel *model, double delta, double start)
{
    if (type != typeLine || !startPoint.isValid() || !endPoint.isValid())
        return {};
    ZqGPoint p0 = start > 0 ? startPoint + (endPoint - startPoint) * start : startPoint;
    const Zq6DPoint first = frameOf(model, startPoint);
    const Zq6DPoint last = frameOf(model, endPoint);
    // Measured between the tool points of the whole line, whatever start is. When both ends give
    // the same tool point it is 0 and the line is not sampled in between.
    movDistance = float(dist3(first, last));
    QVector<Zq6DPoint> out;
    // endPoint itself is passed, so a rotary turn made by the model stays in the element and
    // enters the direction below. startPoint is not changed, because p0 is a copy.
    const bool sampled = movDistance != 0 && delta > 0 && sampleThroughModel(model, p0, endPoint, delta, out);
    // Sized once: a line is mostly its two ends.
    if (!sampled && start > 0)
        out = {frameOf(model, p0), frameOf(model, endPoint)};
    else if (!sampled)
        out = {first, last};
    startDirection = endDirection = (endPoint - startPoint).normalize();
    if (ok)
        *ok = true;
    return out;
}

QVector<Zq6DPoint> ZqElementTraj::calcULinePoints(bool *ok, ZqGModel *model, double, double start)
{
    if (type != typeULine)
        return {};
    const float s[3] = {float(startPoint.x), float(startPoint.y), float(startPoint.z)};
    const double m[3] = {midPoint.x, midPoint.y, midPoint.z};
    const double e[3] = {endPoint.x, endPoint.y, endPoint.z};
    float b1[3], b2[3];
    for (int i = 0; i < 3; ++i) {
        // Coefficients of the parabola s + b1 * u + b2 * u * u that passes the middle point at u =
        // 0.5 and the end at u = 1. For s = 0, m = 3, e = 4 they are 8 and -4: u = 0.5 gives 4 - 1
        // = 3 and u = 1 gives 4.
        b1[i] = float(-3 * s[i] + 4 * m[i] - e[i]);
        b2[i] = float(2 * s[i] - 4 * m[i] + 2 * e[i]);
    }
    const bool useModel = !model->getData().identity;
    auto toPoint = [&](double x, double y, double z) {
        return useModel ? frameOf(model, withXYZ(startPoint, x, y, z)) : Zq6DPoint(x, y, z, 0, 0, 0);
    };
    QVector<Zq6DPoint> out;
    // The parameter step is fixed, so delta has no effect here. u gathers float rounding, which is
    // why the exact end is appended after the loop.
    for (float u = start > 0 ? float(start) : 0.f; u < 1; u += 0.05f)
        out.append(toPoint(s[0] + b1[0] * u + b2[0] * u * u, s[1] + b1[1] * u + b2[1] * u * u,
                           s[2] + b1[2] * u + b2[2] * u * u));
    out.append(toPoint(e[0], e[1], e[2]));
    // The length is the sum of the sampled chords, so with start above 0 it covers just the rest
    // of the curve.
    float length = 0;
    for (int i = 1; i < out.size(); ++i)
        length += float(dist3(out[i - 1], out[i]));
    movDistance = length;
    // Directions are the derivative b1 + 2 * b2 * u taken at u = 0 and u = 1.
    startDirection = withXYZ(startDirection, b1[0], b1[1], b1[2]).normalize();
    endDirection = withXYZ(endDirection, 2 * b2[0] + b1[0], 2 * b2[1] + b1[1], 2 * b2[2] + b1[2]).normalize();
    if (ok)
        *ok = true;
    return out;
}

QVector<Zq6DPoint> ZqElementTraj::calcMCodePoints(bool *ok, ZqGModel *model)
{
    if (ok)
        *ok = true;
    return {frameOf(model, point)};
}

// Every piece is appended so the chain stays continuous whatever the feed; a
// piece whose tool point does not move keeps the line's own feed.
QVector<ZqElementTraj> ZqElementTraj::calcModelPoints(bool *ok, ZqGModel *model, double delta)
{
    if (type != typeLine || F == -1 || inverseTime)
        return {*this};
    if (!(delta > 0))
        delta = 0.5;
    const ZqGPoint whole = endPoint - startPoint;
    const double d = dist3(frameOf(model, startPoint + whole / 5), frameOf(model, startPoint));
    const int n = boundedCount(std::floor(d * 5 / delta) + 1);
    // The count is at least 1 for a real distance; 0 comes from a NaN distance, and the line is
    // then returned whole.
    if (n < 1)
        return {*this};
    const ZqGPoint step = whole / n;
    const double s3 = step.x * step.x + step.y * step.y + step.z * step.z;
    const double s6 = s3 + step.a * step.a + step.b * step.b + step.c * step.c;
    // Without linear motion, or without a rotary part that changes the step length, the line is
    // returned as one piece with its own feed.
    if (s3 == 0 || std::sqrt(s6 / s3) == 1)
        return {*this};
    const double L = std::sqrt(s6);
    QVector<ZqElementTraj> out;
    ZqGPoint prev = startPoint;
    for (int j = 1; j <= n; ++j) {
        const ZqGPoint cur = j == n ? endPoint : startPoint + step * j;
        const double seg = dist3(frameOf(model, cur), frameOf(model, prev));
        ZqElementTraj piece = *this;
        piece.setLine(prev, cur);
        if (F > 0 && seg > 0)
            piece.F = F * L / seg;
        out.append(piece);
        prev = cur;
    }
    if (ok)
        *ok = true;
    return out;
}

ZqGPoint ZqElementTraj::getMiddlePoint(float k) const
{
    switch (type) {
    case typeLine:
        return startPoint + (endPoint - startPoint) * k;
    case typeArc: {
        const ArcFrame f = arcFrame(false);
        const double a = f.aS + f.sweep() * k;
        // The mean radius balances arcs whose start and end radii differ slightly: 10 and 10.02
        // give 10.01.
        const double r = (f.rs + f.re) / 2;
        const ZqGPoint g = withXYZ(f.S + (f.E - f.S) * k, f.C.x + r * std::cos(a), f.C.y + r * std::sin(a),
                                   f.S.z + (f.E.z - f.S.z) * k);
        return ZqGCode::convertPlane(g, plane, false);
    }
    case typeULine:
        return startPoint;
    case typeSubProgram:
        return ZqGPoint();
    default:
        return point;
    }
}

double ZqElementTraj::calcKOffset(const ZqGPoint &p) const
{
    if (type == typeLine)
        return (p - startPoint).getR() / (endPoint - startPoint).getR();
    if (type != typeArc)
        return 0;
    const ArcFrame f = arcFrame(false);
    const ZqGPoint q = ZqGCode::convertPlane(p, plane, true);
    qCDebug(lcProgram) << "calc Arc Koffset Rs=" << f.rs << " Re=" << f.re << " Rc=" << std::hypot(q.x - f.C.x, q.y - f.C.y);
    double a = std::atan2(q.y - f.C.y, q.x - f.C.x);
    // The angle is moved past the start in the travel direction, as arcFrame does for the end; a
    // point beyond the end gives 0. For a clockwise arc from 0 to -1.5708, an angle of -0.7854
    // gives 0.5, while 0.7854 becomes -5.4978 and gives 0. The distance from the centre does not
    // matter.
    if (ccw) {
        if (a <= f.aS)
            a += twoPi;
        if (f.aE < a)
            return 0;
    } else {
        if (a >= f.aS)
            a -= twoPi;
        if (f.aE > a)
            return 0;
    }
    return std::fabs((a - f.aS) / f.sweep());
}

QVector<ZqElementTraj> ZqElementTraj::convertArcToLines(double delta)
{
    ArcFrame f;
    if (!convertibleArc(f))
        return {*this};
    fillArcDirections(f);
    const int n = arcSegments(f.rs, std::min(delta, f.rs), f.sweep());
    // A delta that is zero, negative or NaN ends here with the arc unchanged, though its distances
    // and directions are already filled in.
    if (n < 1)
        return {*this};
    const double dz = f.E.z - f.S.z;
    helix = dz / n != 0;
    QVector<ZqElementTraj> out;
    out.reserve(n);
    ZqGPoint prev = getStartPoint();
    for (int i = 1; i <= n; ++i) {
        ZqGPoint g = getEndPoint();
        // Inner points lie on the start radius and the last piece takes the real end, so a
        // different end radius is absorbed there. Each piece starts where the one before ended.
        if (i < n) {
            const double a = f.aS + i * f.sweep() / n;
            g = ZqGCode::convertPlane(withXYZ(f.S + (f.E - f.S) * (double(i) / n), f.C.x + f.rs * std::cos(a),
                                              f.C.y + f.rs * std::sin(a), f.S.z + i * dz / n),
                                      plane, false);
        }
        ZqElementTraj piece = *this;
        piece.setLine(prev, g);
        out.append(piece);
        prev = g;
    }
    return out;
}

QVector<ZqElementTraj> ZqElementTraj::convertArcToLineArcLine(double delta)
{
    ArcFrame f;
    if (!convertibleArc(f))
        return {*this};
    const double sweep = f.sweep();
    const double dz = f.E.z - f.S.z;
    helix = dz / sweep != 0;
    const double theta = std::acos((f.rs - std::min(delta, f.rs)) / f.rs);
    if (!(theta > 0))
        return {*this};
    // At most a third of the sweep goes to each line, so the arc between them keeps at least a
    // third. With radius 10, delta 0.02 and a quarter turn, t is 0.0633 and the middle arc keeps
    // about 1.444 rad.
    double t = std::min(std::fabs(sweep) / 3, theta);
    if (!ccw)
        t = -t;
    // Both the change per radian and param carry the sign of the sweep, so their product runs from
    // start to end in either direction.
    const ZqGPoint perRad = (f.E - f.S) / sweep;
    auto at = [&](double angle, double param) {
        return ZqGCode::convertPlane(withXYZ(f.S + perRad * param, f.C.x + f.rs * std::cos(angle),
                                             f.C.y + f.rs * std::sin(angle), f.S.z + param * dz / sweep),
                                     plane, false);
    };
    const ZqGPoint p1 = at(f.aS + t, t);
    const ZqGPoint p2 = at(f.aE - t, sweep - t);
    ZqElementTraj first = *this, middle = *this, last = *this;
    first.setLine(getStartPoint(), p1);
    // The middle arc keeps the centre, since p1 and p2 both lie on the start radius; the last line
    // takes up a difference to the end radius.
    middle.setArc(p1, centerPoint, p2, ccw, plane);
    last.setLine(p2, getEndPoint());
    return {first, middle, last};
}
