#include "zqgprogram.h"
#include "zqlogprogram.h"

#include "zqgcode.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

// Cutter radius compensation: the offset path is built in plane coordinates
// (the plane's two axes in x and y) and stored in machine coordinates.

namespace {

constexpr double cornerTolerance = 0.05;
constexpr double entryCosLimit = 0.0001;
constexpr double entryCentreTolerance = 0.028284271247461905;
constexpr long double pi = 3.141592653589793238462643383279502884L;
// A line that a corner cuts back this far behind its start runs backwards:
// far below any step, far above the rounding of an exact fit.
constexpr double reverseTolerance = 1e-9;
// A corner whose cosine or sine lies this near 1 is tangent: rounding puts
// an exact fit a hair either side, by where the part lies on the table.
constexpr double tangentTolerance = 1e-12;

QString trComp(const char *text)
{
    return QCoreApplication::translate("ZqGProgram", text);
}

// The point with x and y replaced: the other coordinates come from base.
ZqGPoint at(const ZqGPoint &base, double x, double y)
{
    ZqGPoint p = base;
    p.x = x;
    p.y = y;
    return p;
}

ZqGPoint polar(const ZqGPoint &base, const ZqGPoint &origin, double radius, double angle)
{
    return at(base, origin.x + radius * std::cos(angle), origin.y + radius * std::sin(angle));
}

double direction(const ZqGPoint &from, const ZqGPoint &to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

double planeDistance(const ZqGPoint &a, const ZqGPoint &b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double turn(double angle, long double by)
{
    return double(angle + by);
}

// One compensated move: the interpreter's values in plane coordinates.
struct Comp
{
    explicit Comp(ZqGCode *c)
        : code(c), side(c->getCompSide()), r(std::fabs(c->getDToolOfst()) / 2), plane(c->getPlane()),
          offsets(c->activeOffsets())
    {
        const ZqGCodeState &s = c->state();
        // Where the tool stands: an entry after an uncompensated move starts
        // at the line's start, in the frame the line left.
        C = toPlane(s.toolStart());
        OP = toPlane(s.lastGPoint);
        P = toPlane(s.curGPoint);
        CEN = toPlane(c->getPointIJK(s.lastGPoint));
        g0 = s.GCode[0];
        g1 = s.GCode[1];
        g2 = s.GCode[2];
        g3 = s.GCode[3];
    }

    ZqGPoint toPlane(const ZqGPoint &p) const { return ZqGCode::convertPlane(p, plane, true); }
    ZqGPoint machine(const ZqGPoint &p) const
    {
        return ZqGCode::offsetPoint(offsets, ZqGCode::convertPlane(p, plane, false), false);
    }
    ZqGPoint program(const ZqGPoint &p) const { return toPlane(ZqGCode::offsetPoint(offsets, p, true)); }
    void setEnd(const ZqGPoint &p) const { code->state().compGPoint = ZqGCode::convertPlane(p, plane, false); }

    ZqElementTraj line(ZqElementTraj e, const ZqGPoint &from, const ZqGPoint &to) const
    {
        e.setLine(machine(from), machine(to));
        return e;
    }
    QString arc(ZqElementTraj &e, const ZqGPoint &from, const ZqGPoint &centre, const ZqGPoint &to,
                bool ccw) const
    {
        return e.setArc(machine(from), machine(centre), machine(to), ccw, plane);
    }
    QString checkProgrammedArc(ZqElementTraj e) const
    {
        return arc(e, OP, CEN, P, g3).isEmpty()
                   ? QString()
                   : ZqGProgram::arcRadiiError(code, planeDistance(CEN, OP), planeDistance(CEN, P));
    }
    // The tool runs inside the programmed arc: left of a counter-clockwise
    // arc or right of a clockwise one.
    bool insideArc() const { return (side == 1 && g3) || (side == -1 && g2); }

    ZqGCode *code;
    int side;
    double r;
    int plane;
    ZqGCode::PointOffsets offsets;
    ZqGPoint C, OP, P, CEN;
    bool g0, g1, g2, g3;
};

// The corner's end of a line cut back from `end` to `cut`: it runs backwards
// from `start` when the cut lies behind the start along the line's way. A
// line with no way in the plane (a plunge) has none to reverse.
bool lineRunsBack(const ZqGPoint &start, const ZqGPoint &end, const ZqGPoint &cut)
{
    const double length = planeDistance(start, end);
    if (length <= reverseTolerance)
        return false;
    const double along = ((cut.x - start.x) * (end.x - start.x) + (cut.y - start.y) * (end.y - start.y)) / length;
    return along < -reverseTolerance;
}

// The line from `from` to `to` runs against the programmed way `angle`.
bool againstWay(const ZqGPoint &from, const ZqGPoint &to, double angle)
{
    return (to.x - from.x) * std::cos(angle) + (to.y - from.y) * std::sin(angle) < -reverseTolerance;
}

// Angle swept from a to b about the centre in the arc's direction, in [0, 2pi).
double sweep(const ZqGPoint &centre, const ZqGPoint &a, const ZqGPoint &b, bool ccw)
{
    const double turned = direction(centre, b) - direction(centre, a);
    const double s = std::fmod(ccw ? turned : -turned, 2 * M_PI);
    return s < 0 ? s + 2 * M_PI : s;
}

// How far round from its start an arc's new end or start `cut` lies, with
// the arc's sweep; false for a full circle, which a corner cannot overrun.
bool arcCut(const ZqGPoint &centre, const ZqGPoint &start, const ZqGPoint &end, const ZqGPoint &cut, bool ccw,
            double *from, double *span)
{
    if (start == end)
        return false;
    *span = sweep(centre, start, end, ccw);
    *from = sweep(centre, start, cut, ccw);
    return true;
}

// What a concave corner leaves of the arc before it.
enum class ArcCut { Shortened, Vanished, RunsBack };

// An arc cut back to end at `cut`: nothing is left of it when the cut lies
// at its start, within rounding (an arc from a point to itself would be a
// full circle), and it runs backwards when the cut lies nearer behind its
// start than beyond its end: what is left would be a circle the other way.
ArcCut cutArcEnd(const ZqGPoint &centre, const ZqGPoint &start, const ZqGPoint &end, const ZqGPoint &cut, bool ccw)
{
    double from, span;
    if (!arcCut(centre, start, end, cut, ccw, &from, &span))
        return ArcCut::Shortened;
    if (std::min(from, 2 * M_PI - from) * planeDistance(centre, start) <= reverseTolerance)
        return ArcCut::Vanished;
    return from > span && 2 * M_PI - from < from - span ? ArcCut::RunsBack : ArcCut::Shortened;
}

// An arc started at `cut` instead of its start runs backwards when the cut
// lies at its end or nearer beyond it than behind its start.
bool arcStartRunsBack(const ZqGPoint &centre, const ZqGPoint &start, const ZqGPoint &end, const ZqGPoint &cut,
                      bool ccw)
{
    double from, span;
    return arcCut(centre, start, end, cut, ccw, &from, &span) && from >= span && from - span < 2 * M_PI - from;
}

const char *const previousRunsBack =
    QT_TRANSLATE_NOOP("ZqGProgram", "The compensated move before this corner would run backwards: the tool cannot "
                                    "reach the corner without gouging");
const char *const moveRunsBack =
    QT_TRANSLATE_NOOP("ZqGProgram", "The compensated move would run backwards: the tool cannot reach its end "
                                    "without gouging");

// The cosine or sine of a corner's angle, made exactly 1 or -1 when the
// corner is tangent within rounding; false when the tool cannot fit it.
bool fitsCorner(double &ratio)
{
    const double size = std::fabs(ratio);
    if (!(size <= 1 + tangentTolerance))
        return false;
    if (size >= 1 - tangentTolerance)
        ratio = std::copysign(1.0, ratio);
    return true;
}

// The element is a line with no way in the plane: a move along the tool's
// axis, after which the corner of the moves in the plane is still open.
bool alongAxis(const ZqElementTraj &e, int plane, const ZqGCode::PointOffsets &offsets)
{
    if (e.type != ZqElementTraj::typeLine)
        return false;
    const ZqGPoint a = ZqGCode::convertPlane(ZqGCode::offsetPoint(offsets, e.startPoint, true), plane, true);
    const ZqGPoint b = ZqGCode::convertPlane(ZqGCode::offsetPoint(offsets, e.endPoint, true), plane, true);
    return a.x == b.x && a.y == b.y;
}

bool isMove(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc;
}

// The open corner's move in the plane where the last line left it, counted
// from the list's end: callers take elements from the front only, or tell
// what they remove (ZqGProgram::removeElements). -1 when it is not there.
int keptCorner(const QVector<ZqElementTraj> &list, int end, int plane, const ZqGCode::PointOffsets &offsets,
               ZqGCode *code)
{
    const ZqGCodeState &s = code->state();
    const int i = list.size() - 1 - s.compCornerBack;
    if (s.compCornerBack < 0 || i < 0 || i >= end)
        return -1;
    code->countCornerLooks(1);
    const ZqElementTraj &e = list[i];
    return isMove(e) && e.index == s.compCornerLine && !alongAxis(e, plane, offsets) ? i : -1;
}

// The previous compensated move in the plane before `end`: the last line or
// arc, past the elements queued after it that stand where it ends, which
// `after` gets: moves along the tool's axis, scripts, dwells and output
// tasks. The corner with the next move in the plane is theirs too. Without a
// move in the plane before them, the last move itself, and `after` stays
// empty. The corner is kept from line to line; the walk back is for a list
// it is not known in.
int previousMove(const QVector<ZqElementTraj> &list, int end, int plane, const ZqGCode::PointOffsets &offsets,
                 ZqGCode *code, QVector<int> *after)
{
    ZqGCodeState &s = code->state();
    const int kept = keptCorner(list, end, plane, offsets, code);
    if (kept >= 0) {
        if (after) {
            code->countCornerLooks(end - 1 - kept);
            for (int i = end - 1; i > kept; --i)
                after->append(i);
        }
        return kept;
    }
    QVector<int> walked;
    int last = -1;
    for (int i = end - 1; i >= 0; --i) {
        code->countCornerLooks(1);
        if (!isMove(list[i])) {
            walked.append(i);
            continue;
        }
        if (last < 0)
            last = i;
        if (!alongAxis(list[i], plane, offsets)) {
            if (end == list.size()) {
                s.compCornerBack = end - 1 - i;
                s.compCornerLine = list[i].index;
            }
            if (after)
                *after = walked;
            return i;
        }
        walked.append(i);
    }
    return last;
}

// Where the previous move ends once a concave corner cuts it back to mid:
// at its own level when moves along the tool's axis came after it.
ZqGPoint cutEnd(const Comp &k, const ZqElementTraj &prev, const ZqGPoint &mid, const QVector<int> &after,
                const QVector<ZqElementTraj> &list)
{
    const bool along = std::any_of(after.cbegin(), after.cend(), [&list](int i) { return isMove(list[i]); });
    if (!along)
        return mid;
    return at(k.program(prev.endPoint), mid.x, mid.y);
}

// What stands where a cut-back move ended follows it to the corner: the
// moves along the tool's axis, and the scripts, dwells and output tasks
// between, each at its own level.
void followCorner(const Comp &k, QVector<ZqElementTraj> &list, const QVector<int> &after, const ZqGPoint &mid)
{
    for (const int i : after) {
        ZqElementTraj &e = list[i];
        if (!isMove(e)) {
            e.point = k.machine(at(k.program(e.point), mid.x, mid.y));
            continue;
        }
        const ZqGPoint start = at(k.program(e.startPoint), mid.x, mid.y);
        e.setLine(k.machine(start), k.machine(at(k.program(e.endPoint), mid.x, mid.y)));
    }
}

// The previous arc rebuilt to end at mid, read back in plane coordinates;
// an arc cut back to its start is left out: the tool stays there.
QString shortenArc(const Comp &k, ZqElementTraj &prev, const ZqGPoint &mid, const QVector<int> &after,
                   const QVector<ZqElementTraj> &list)
{
    const ZqGPoint s0 = k.program(prev.startPoint);
    const ZqGPoint z0 = k.program(prev.centerPoint);
    switch (cutArcEnd(z0, s0, k.program(prev.endPoint), mid, prev.ccw)) {
    case ArcCut::RunsBack:
        return trComp(previousRunsBack);
    case ArcCut::Vanished:
        prev.setEmpty(prev.startPoint);
        return QString();
    case ArcCut::Shortened:
        break;
    }
    return k.arc(prev, s0, z0, cutEnd(k, prev, mid, after, list), prev.ccw);
}

} // namespace

QString ZqGProgram::convert_straight_comp1(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    qCDebug(lcProgram) << "convert_straight_comp1";
    const Comp k(code);
    if (k.side != 1 && k.side != -1)
        return QStringLiteral("error side G41/42");
    if (planeDistance(k.C, k.P) <= k.r)
        qCDebug(lcProgram) << "Length of cutter compensation entry move is not greater than the tool radius";
    const double alpha = direction(k.C, k.P);
    const double theta = turn(alpha, k.side == 1 ? pi / 2 : -pi / 2);
    const ZqGPoint end = polar(k.P, k.P, k.r, theta);
    if (!k.g0 && !k.g1)
        return QStringLiteral("error line comp1");
    list << k.line(tmpl, k.OP, end);
    code->state().compFinished = false;
    k.setEnd(end);
    return QString();
}

QString ZqGProgram::convert_straight_comp2(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    qCDebug(lcProgram) << "convert_straight_comp2";
    const Comp k(code);
    const bool alongOnly = k.P.x == k.OP.x && k.P.y == k.OP.y;
    QVector<int> after;
    const int idx = previousMove(list, list.size(), k.plane, k.offsets, code, alongOnly ? nullptr : &after);
    if (idx < 0)
        return convert_straight_comp1(tmpl, list, code);
    if (alongOnly) {
        // Not in the plane: the tool stays where the offset path left it.
        if (!k.g0 && !k.g1)
            return QStringLiteral("no valid G0/G1");
        const ZqGPoint end = at(k.P, k.C.x, k.C.y);
        list << k.line(tmpl, k.C, end);
        k.setEnd(end);
        return QString();
    }
    double theta = direction(k.OP, k.C);
    double alpha = direction(k.OP, k.P);
    double beta, gamma;
    if (k.side == 1) {
        if (theta < alpha)
            theta = turn(theta, 2 * pi);
        beta = turn(theta - alpha, -pi / 2);
        gamma = M_PI / 2;
    } else if (k.side == -1) {
        if (alpha < theta)
            alpha = turn(alpha, 2 * pi);
        beta = turn(alpha - theta, -pi / 2);
        gamma = -M_PI / 2;
    } else {
        return QStringLiteral("error side G41/42");
    }
    const ZqGPoint end = polar(k.P, k.P, k.r, alpha + gamma);
    ZqGPoint mid = polar(k.OP, k.OP, k.r, alpha + gamma);

    ZqElementTraj prev = list[idx];
    const bool prevArc = prev.type == ZqElementTraj::typeArc;
    const bool againstTool = prevArc && ((k.side == -1 && prev.ccw) || (k.side == 1 && !prev.ccw));
    const bool concave = beta < -cornerTolerance || beta > M_PI + cornerTolerance
        || (beta > M_PI - cornerTolerance && againstTool);
    QVector<ZqElementTraj> added;
    if (!concave && beta > cornerTolerance) {
        if (k.g1) {
            ZqElementTraj corner = tmpl;
            const QString error = k.arc(corner, k.C, k.OP, mid, k.side != 1);
            if (!error.isEmpty())
                return error;
            added << corner;
        } else if (k.g0) {
            added << k.line(tmpl, k.C, mid);
        } else {
            return QStringLiteral("error not G0/G1");
        }
    } else if (concave && !prevArc) {
        const double halfcorner = (M_PI + beta) * 0.5;
        if (halfcorner == 0)
            return trComp("Zero degree inside corner is invalid for cutter compensation");
        const double retreat = k.r / std::tan(halfcorner);
        mid = polar(k.OP, k.C, retreat, theta + gamma);
        if (lineRunsBack(k.program(prev.startPoint), k.C, mid))
            return trComp(previousRunsBack);
        prev.setLine(prev.startPoint, k.machine(cutEnd(k, prev, mid, after, list)));
    } else if (concave) {
        const ZqGPoint z0 = k.program(prev.centerPoint);
        const double oldrad = planeDistance(z0, k.program(prev.endPoint));
        const double base = direction(k.OP, k.P);
        const double thetaA = turn(base, prev.ccw ? pi / 2 : -pi / 2);
        const double phi = direction(k.OP, z0);
        const bool inside = (k.side == 1 && prev.ccw) || (k.side == -1 && !prev.ccw);
        const double u = inside ? oldrad + k.r : oldrad - k.r;
        const double d = u * std::cos(thetaA - phi);
        double l = inside ? (d - k.r) / oldrad : (d + k.r) / oldrad;
        if (!fitsCorner(l))
            return trComp("Arc to straight motion makes a corner the compensated tool can't fit in without gouging");
        const bool plus = (!inside && prev.ccw) || (inside && !prev.ccw);
        const double angle = turn(thetaA, pi) + (plus ? std::acos(l) : -std::acos(l));
        mid = polar(k.OP, z0, oldrad, angle);
        const QString error = shortenArc(k, prev, mid, after, list);
        if (!error.isEmpty())
            return error;
    }
    if (concave && againstWay(mid, end, alpha))
        return trComp(moveRunsBack);
    list[idx] = prev;
    if (concave)
        followCorner(k, list, after, mid);
    list << added << k.line(tmpl, mid, end);
    k.setEnd(end);
    return QString();
}

QString ZqGProgram::convert_arc_comp1(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    const Comp k(code);
    const ZqGPoint &E = k.P;
    const ZqGPoint &Z = k.CEN;
    if (planeDistance(k.C, E) <= k.r)
        qCDebug(lcProgram) << "Radius of cutter compensation entry arc is not greater than the tool radius";
    const QString programmed = k.checkProgrammedArc(tmpl);
    if (!programmed.isEmpty())
        return programmed;
    const double gamma = k.insideArc() ? direction(E, Z) : direction(Z, E);
    code->state().compFinished = false;
    const ZqGPoint end = polar(E, E, k.r, gamma);
    // The centre moves so that the arc runs from where the tool is to the offset end.
    const double b = planeDistance(k.C, end) / 2;
    const double AB = direction(end, Z);
    const double A = direction(end, k.C) - AB;
    if (std::fabs(std::cos(A)) < entryCosLimit)
        return trComp("tool radius not less than arc radius with comp");
    const ZqGPoint centre = polar(k.CEN, end, b / std::cos(A), AB);
    if (std::fabs(planeDistance(centre, end) - planeDistance(centre, k.C)) > entryCentreTolerance)
        return trComp("error in tool radius comp");
    ZqElementTraj e = tmpl;
    const QString error = k.arc(e, k.C, centre, end, k.g3);
    if (!error.isEmpty())
        return error;
    list << e;
    k.setEnd(end);
    return QString();
}

QString ZqGProgram::convert_arc_comp2(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    const Comp k(code);
    const QString programmed = k.checkProgrammedArc(tmpl);
    if (!programmed.isEmpty())
        return programmed;
    QVector<int> after;
    const int idx = previousMove(list, list.size(), k.plane, k.offsets, code, &after);
    if (idx < 0)
        return convert_arc_comp1(tmpl, list, code);
    const double arcR = planeDistance(k.CEN, k.P);
    const double theta = turn(direction(k.OP, k.C), k.side == 1 ? -pi / 2 : pi / 2);
    double delta = direction(k.OP, k.CEN);
    const double alpha = turn(delta, k.g3 ? -pi / 2 : pi / 2);
    double beta = k.side == 1 ? theta - alpha : alpha - theta;
    if (beta > 3 * M_PI / 2)
        beta = turn(beta, -2 * pi);
    else if (beta < -M_PI / 2)
        beta = turn(beta, 2 * pi);
    const bool inside = k.insideArc();
    double gamma;
    if (inside) {
        gamma = direction(k.P, k.CEN);
        if (arcR <= k.r)
            return QStringLiteral("tool radius not less than arc radius with comp");
    } else {
        gamma = direction(k.CEN, k.P);
        delta = turn(delta, pi);
    }
    const ZqGPoint newEnd = polar(k.P, k.P, k.r, gamma);
    const bool concave = beta < -cornerTolerance || beta > M_PI + cornerTolerance
        || (std::fabs(beta - M_PI) < cornerTolerance && !inside);

    ZqElementTraj prev = list[idx];
    const bool prevArc = prev.type == ZqElementTraj::typeArc;
    QVector<ZqElementTraj> added;
    ZqGPoint mid = k.C;
    if (concave && !prevArc) {
        const double cy = arcR * std::sin(beta - M_PI / 2);
        const double dist = inside ? arcR - k.r : arcR + k.r;
        double l = inside ? (cy + k.r) / dist : (cy - k.r) / dist;
        if (!fitsCorner(l))
            return trComp("Arc move in concave corner cannot be reached by the tool without gouging");
        const double s = std::asin(l);
        const double angle = inside ? (k.g3 ? theta + s : theta - s) : turn(theta, pi) + (k.g3 ? -s : s);
        mid = polar(k.OP, k.CEN, dist, angle);
        if (lineRunsBack(k.program(prev.startPoint), k.C, mid))
            return trComp(previousRunsBack);
        prev.setLine(prev.startPoint, k.machine(cutEnd(k, prev, mid, after, list)));
    } else if (concave) {
        const ZqGPoint z0 = k.program(prev.centerPoint);
        const double oldrad = planeDistance(z0, k.program(prev.endPoint));
        const double newrad = inside ? arcR - k.r : arcR + k.r;
        const double cc = planeDistance(z0, k.CEN);
        if (oldrad == 0 || cc == 0)
            return trComp("Arc to arc motion is invalid because the arcs have the same center");
        double a = (oldrad * oldrad + cc * cc - newrad * newrad) / (2 * oldrad * cc);
        if (!fitsCorner(a))
            return trComp("Arc to arc motion makes a corner the compensated tool can't fit in without gouging");
        const double pullback = std::acos(a);
        const double ccDir = direction(z0, k.CEN);
        const bool prevInside = (k.side == 1 && prev.ccw) || (k.side == -1 && !prev.ccw);
        const bool plus = prevInside == k.g3;
        mid = polar(k.OP, z0, oldrad, plus ? ccDir + pullback : ccDir - pullback);
        const QString error = shortenArc(k, prev, mid, after, list);
        if (!error.isEmpty())
            return error;
    } else if (beta > cornerTolerance) {
        mid = polar(k.OP, k.OP, k.r, delta);
        ZqElementTraj corner = tmpl;
        const QString error = k.arc(corner, k.C, k.OP, mid, k.side != 1);
        if (!error.isEmpty())
            return error;
        added << corner;
    }
    if (concave && arcStartRunsBack(k.CEN, k.OP, newEnd, mid, k.g3))
        return trComp(moveRunsBack);
    ZqElementTraj main = tmpl;
    const QString error = k.arc(main, mid, k.CEN, newEnd, k.g3);
    if (!error.isEmpty())
        return error;
    list[idx] = prev;
    if (concave)
        followCorner(k, list, after, mid);
    list << added << main;
    k.setEnd(newEnd);
    return QString();
}

int ZqGProgram::heldFrom(const QVector<ZqElementTraj> &list, int from, ZqGCode *code)
{
    if (!code->state().cornerOpen() || from <= 0 || from >= list.size())
        return from;
    const int corner = previousMove(list, from + 1, code->getPlane(), code->activeOffsets(), code, nullptr);
    return corner >= 0 ? corner : from;
}

bool ZqGProgram::cornerRanBefore(const QVector<ZqElementTraj> &list, ZqGCode *code)
{
    if (!code->state().cornerOpen() || list.isEmpty())
        return false;
    return list.at(heldFrom(list, list.size() - 1, code)).alreadyRun;
}

// After each line: where its open corner's move in the plane lies, so that
// the next line finds it without a walk back over the moves since.
void ZqGProgram::keepCorner(const QVector<ZqElementTraj> &list, int from, ZqGCode *code)
{
    ZqGCodeState &st = code->state();
    if (!st.cornerOpen()) {
        st.compCornerBack = -1;
        return;
    }
    const int end = list.size();
    int k = end - 1;
    while (k >= from && !isMove(list[k]))
        --k;
    code->countCornerLooks(end - std::max(k, from));
    const bool along = k >= from && alongAxis(list[k], code->getPlane(), code->activeOffsets());
    if (k < from || along) {
        if (st.compCornerBack >= 0)
            st.compCornerBack += end - from;
        return;
    }
    st.compCornerBack = end - 1 - k;
    st.compCornerLine = list[k].index;
}

void ZqGProgram::removeElements(QVector<ZqElementTraj> &list, int from,
                                const std::function<bool(const ZqElementTraj &)> &drop, ZqGCode *code)
{
    ZqGCodeState &st = code->state();
    const int corner = st.compCornerBack >= 0 ? list.size() - 1 - st.compCornerBack : -1;
    int kept = from;
    for (int i = from; i < list.size(); ++i) {
        if (!drop(list[i])) {
            if (kept != i)
                list[kept] = std::move(list[i]);
            ++kept;
        } else if (i > corner && corner >= 0) {
            --st.compCornerBack;
        }
    }
    list.resize(kept);
}
