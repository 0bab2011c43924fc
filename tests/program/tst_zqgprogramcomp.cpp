/*
 * Checks tool radius compensation on the elements and end points it produces. A small driver feeds
 * programmed lines and arcs to the conversion functions, keeping the programmed contour beside the
 * list of generated elements, so that a test can compare the two geometrically. Other tests send
 * whole G code lines through the translator instead and look at the resulting end points.
 * Compensation state lives in the code object and carries over from move to move, so each test
 * starts with a fresh one and the order of its moves matters. Refused moves are checked for their
 * message and for leaving earlier output untouched.
 */
#include <QtTest>

#include <cmath>

#include "zqgcode.h"
#include "zqgprogram.h"

namespace {

ZqGPoint P(double x, double y, double z = 0)
{
    return ZqGPoint(x, y, z, 0, 0, 0, 0, 0, 0);
}

double angleOf(const ZqGPoint &p, const ZqGPoint &c)
{
    return std::atan2(p.y - c.y, p.x - c.x);
}

// Sweep from a to b in the given direction, in (0, 2 pi].
double sweep(double a, double b, bool ccw)
{
    double s = ccw ? b - a : a - b;
    // Equal angles come out as a full turn, not as zero, so an arc that ends where it starts
    // counts as a whole circle. From pi/2 to 0 counter-clockwise, -pi/2 becomes 3 pi/2.
    while (s <= 1e-12)
        s += 2 * M_PI;
    while (s > 2 * M_PI)
        s -= 2 * M_PI;
    return s;
}

// One programmed span of the contour.
struct Span
{
    // Chooses which fields count: c and ccw have a meaning for arcs only, and a straight span
    // holds defaults there.
    bool arc;
    ZqGPoint a, b, c;
    bool ccw;

    // Unsigned distance in the XY plane from p to the nearest point of the span; Z is ignored. It
    // does not tell the sides apart, so a caller learns how far off a point is but not on which
    // side.
    double distance(const ZqGPoint &p) const
    {
        if (arc) {
            const double s = sweep(angleOf(a, c), angleOf(b, c), ccw);
            const double t = sweep(angleOf(a, c), angleOf(p, c), ccw);
            // Within the swept angle the nearest point lies on the same radius, so the difference
            // of the radii is the distance. A point at the start angle gets t = 2 pi from sweep()
            // rather than 0, which is why values next to a full turn are accepted too.
            if (t <= s + 1e-12 || t >= 2 * M_PI - 1e-12)
                return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - std::hypot(a.x - c.x, a.y - c.y));
            // Beyond the swept angle one of the two ends is nearest.
            return std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - b.x, p.y - b.y));
        }
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The clamp keeps the foot of the perpendicular on the span. For (0,0) to (10,0) and p =
        // (12,2), t is 1.2 and becomes 1, so the distance is measured to the end (10,0). The ends
        // must differ in XY, as their squared distance is the divisor.
        const double t = qBound(0.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 1.0);
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
    }
};

// Points spread evenly along one generated element, both ends included: 25 of them for n = 24.
// Arcs are rebuilt from centre, R and direction, so a radius that disagrees with the end points
// shows up as points off the expected path.
QList<ZqGPoint> samples(const ZqElementTraj &e)
{
    QList<ZqGPoint> out;
    const int n = 24;
    for (int k = 0; k <= n; ++k) {
        const double f = double(k) / n;
        if (e.type == ZqElementTraj::typeArc) {
            const ZqGPoint &c = e.centerPoint;
            const double a0 = angleOf(e.startPoint, c);
            // The whole sweep is scaled by f, and the sign is applied in the next step, because
            // sweep() returns a positive angle for either direction.
            const double s = sweep(a0, angleOf(e.endPoint, c), e.ccw) * f;
            const double a = e.ccw ? a0 + s : a0 - s;
            out << P(c.x + e.R * std::cos(a), c.y + e.R * std::sin(a));
        } else {
            out << e.startPoint + (e.endPoint - e.startPoint) * f;
        }
    }
    return out;
}

// Feeds moves to the compensation as the line translation does.
class Run
{
public:
    // Sets up compensation without translating any text: tool 1 gets the diameter, D1 selects it,
    // and side is the G code number, 41 or 42. The programmed and the compensated point both start
    // at from, since no offset applies yet. The offset is half the diameter, so 4 puts the path 2
    // away.
    Run(int side, double diameter, const ZqGPoint &from)
    {
        QVariantMap tool;
        tool["D"] = diameter;
        code.setTool(1, tool);
        code.setValue('D', 1);
        code.setGCode(side);
        code.state().curGPoint = from;
        code.state().compGPoint = from;
    }

    QString line(double x, double y, double z = 0)
    {
        code.setGCode(1);
        return move(P(x, y, z), [](auto t, auto &l, auto c) { return ZqGProgram::convert_straight_comp1(t, l, c); },
                    [](auto t, auto &l, auto c) { return ZqGProgram::convert_straight_comp2(t, l, c); });
    }

    // Here i and j run from the start of the arc to its centre, and the end point has Z 0.
    QString arc(double x, double y, double i, double j, bool ccw)
    {
        code.setGCode(ccw ? 3 : 2);
        code.setValue('I', i);
        code.setValue('J', j);
        // Has to be read before move(), which overwrites curGPoint with the end of the arc.
        const ZqGPoint from = code.state().curGPoint;
        const QString error = move(P(x, y), ZqGProgram::convert_arc_comp1, ZqGProgram::convert_arc_comp2);
        // move() has just appended a straight span for this move; it is replaced by the real arc.
        // After an error nothing was appended, so the last span belongs to an earlier move and
        // must stay.
        if (error.isEmpty())
            contour.last() = {true, from, P(x, y), P(from.x + i, from.y + j), ccw};
        return error;
    }

    ZqGCode code;
    QVector<ZqElementTraj> list;
    // The programmed path, one span for each accepted move. It can differ in length from list,
    // which may also hold corner arcs.
    QList<Span> contour;

private:
    template <class F1, class F2>
    QString move(const ZqGPoint &to, F1 entry, F2 follow)
    {
        auto &s = code.state();
        // The conversion functions receive an empty element and take the move from the state, so
        // the old end has to become lastGPoint before curGPoint is overwritten.
        s.lastGPoint = s.curGPoint;
        s.curGPoint = to;
        // The entry function serves the first move, and again any move after compensation has
        // finished; the others need an element before them to join to.
        const bool first = s.compFinished || list.isEmpty();
        const QString error = first ? entry(ZqElementTraj(), list, &code) : follow(ZqElementTraj(), list, &code);
        if (error.isEmpty())
            contour << Span{false, s.lastGPoint, to, ZqGPoint(), false};
        return error;
    }
};

struct Move
{
    bool arc;
    double x, y, i, j;
    bool ccw;
};
using Path = QVector<Move>;

Move L(double x, double y)
{
    return {false, x, y, 0, 0, false};
}

Move A(double x, double y, double i, double j, bool ccw)
{
    return {true, x, y, i, j, ccw};
}

} // namespace

// Lets QFETCH and addColumn carry a Path. The macro specializes a Qt template, so it has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Path)

class tst_ZqGProgramComp : public QObject
{
    Q_OBJECT
private slots:
    void entryMoveEndsBesideTheProgrammedEnd_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("diameter");
        QTest::addColumn<ZqGPoint>("end");
        // Travel is along +X, so left is +Y: radius 2 gives (10,2). A negative diameter swaps the
        // sides.
        QTest::newRow("G41") << 41 << 4.0 << P(10, 2);
        QTest::newRow("G42") << 42 << 4.0 << P(10, -2);
        QTest::newRow("G41 negative offset") << 41 << -4.0 << P(10, -2);
    }
    void entryMoveEndsBesideTheProgrammedEnd()
    {
        QFETCH(int, side);
        QFETCH(double, diameter);
        QFETCH(ZqGPoint, end);
        Run run(side, diameter, P(0, 0));
        QCOMPARE(run.line(10, 0), QString());
        QCOMPARE(run.list.size(), 1);
        QCOMPARE(run.list[0].startPoint, P(0, 0));
        QVERIFY((run.list[0].endPoint - end).getR() < 1e-12);
        QVERIFY((run.code.state().compGPoint - end).getR() < 1e-12);
        // Compensation must stay open, or the next move would be taken for another entry.
        QVERIFY(!run.code.state().compFinished);
    }

    // An entry arc ends beside its programmed end on the side G41/G42 names:
    // inside a counter-clockwise arc for G41, outside a clockwise one.
    void entryArcEndsOnTheNamedSide_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("ccw");
        QTest::addColumn<ZqGPoint>("end");
        // G3: (0,0) about (0,10) to (10,10), then up; G2: (0,0) about (0,-10) to (10,-10), then down.
        QTest::newRow("G41 G3") << 41 << true << P(8, 10);
        // The programmed radius is 10 and the tool radius 2, so the offset path has radius 8
        // inside and 12 outside; at the end of the quarter turn that is the X of the expected
        // point.
        QTest::newRow("G42 G3") << 42 << true << P(12, 10);
        QTest::newRow("G41 G2") << 41 << false << P(12, -10);
        QTest::newRow("G42 G2") << 42 << false << P(8, -10);
    }
    void entryArcEndsOnTheNamedSide()
    {
        QFETCH(int, side);
        QFETCH(bool, ccw);
        QFETCH(ZqGPoint, end);
        // Mirrors the figure in the X axis for the clockwise cases, so one body serves both
        // directions.
        const double dir = ccw ? 1 : -1;
        Run run(side, 4, P(0, 0));
        QCOMPARE(run.arc(10, 10 * dir, 0, 10 * dir, ccw), QString());
        QCOMPARE(run.list.size(), 1);
        const ZqElementTraj &entry = run.list[0];
        QCOMPARE(entry.type, ZqElementTraj::typeArc);
        QCOMPARE(entry.ccw, ccw);
        QVERIFY((entry.endPoint - end).getR() < 1e-9);
        QVERIFY((run.code.state().compGPoint - end).getR() < 1e-9);
        // The entry turns less than a half circle on its way to the offset path.
        const ZqGPoint &c = entry.centerPoint;
        QVERIFY(sweep(angleOf(entry.startPoint, c), angleOf(entry.endPoint, c), ccw) < M_PI);
        // The next move carries on along the offset path, not round a circle.
        QCOMPARE(run.line(10, 20 * dir), QString());
        // The line leaves the arc along its tangent, so there is no corner and exactly one element
        // is added.
        QCOMPARE(run.list.size(), 2);
        QVERIFY((run.list[1].startPoint - end).getR() < 1e-9);
        QVERIFY((run.list[1].endPoint - P(end.x, 20 * dir)).getR() < 1e-9);
    }

    void offsetPathStaysAtToolRadius_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<ZqGPoint>("from");
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("cornerArcs");
        // Each path enters along its first span, so the entry ends on the offset path.
        const Path square{L(10, 0), L(20, 0), L(20, 20), L(0, 20), L(0, 0), L(10, 0)};
        QTest::newRow("square outside") << 42 << P(0, 0) << square << 4;
        QTest::newRow("square inside") << 41 << P(0, 0) << square << 0;
        const Path circle{L(10, 0), A(-10, 0, -10, 0, true), A(10, 0, 10, 0, true), A(-10, 0, -10, 0, true)};
        QTest::newRow("circle outside") << 42 << P(10, -10) << circle << 0;
        QTest::newRow("circle inside") << 41 << P(10, -10) << circle << 0;
        const Path pocket{L(5, 0),  L(25, 0), A(30, 5, 0, 5, true),  L(30, 15), A(25, 20, -5, 0, true),
                          L(5, 20), A(0, 15, 0, -5, true), L(0, 5), A(5, 0, 5, 0, true), L(25, 0)};
        QTest::newRow("pocket") << 41 << P(-5, 0) << pocket << 0;
        QTest::newRow("pocket outline") << 42 << P(-5, 0) << pocket << 0;
        // Turns left at (10,0), (25,2) and (40,0), right at (15,8) and (30,10). A corner needs an
        // arc when the path turns away from the tool: two for G41, three for G42.
        const Path zigzag{L(0, 0), L(10, 0), L(15, 8), L(25, 2), L(30, 10), L(40, 0), L(45, 0)};
        QTest::newRow("corners left of the tool") << 41 << P(-10, 0) << zigzag << 2;
        QTest::newRow("corners right of the tool") << 42 << P(-10, 0) << zigzag << 3;
        const Path lineArc{L(0, 0), L(10, 0), A(10, 20, 0, 10, true), L(0, 20), A(-10, 10, 0, -10, true)};
        QTest::newRow("line to arc inside") << 41 << P(-10, 0) << lineArc << 0;
        QTest::newRow("line to arc outside") << 42 << P(-10, 0) << lineArc << 0;
        // Two half circles meeting in a cusp at (15,0). From above, the offset arcs of radius 7
        // cross there; from below, the cusp and both outer ends each need a corner arc.
        const Path bumps{L(0, 0), L(5, 0), A(15, 0, 5, 0, false), A(25, 0, 5, 0, false), L(30, 0)};
        QTest::newRow("arcs over the tool") << 41 << P(-10, 0) << bumps << 0;
        QTest::newRow("arcs under the tool") << 42 << P(-10, 0) << bumps << 3;
    }
    void offsetPathStaysAtToolRadius()
    {
        QFETCH(int, side);
        QFETCH(ZqGPoint, from);
        QFETCH(Path, path);
        QFETCH(int, cornerArcs);
        const double r = 2;
        Run run(side, 2 * r, from);
        for (const Move &m : path)
            QCOMPARE(m.arc ? run.arc(m.x, m.y, m.i, m.j, m.ccw) : run.line(m.x, m.y), QString());
        // Dropping the entry span also means that checking starts at element 1 below.
        const QList<Span> contour = run.contour.mid(1);   // the entry span is not offset

        int arcsAboutCorners = 0;
        for (int k = 1; k < run.list.size(); ++k) {
            const ZqElementTraj &e = run.list[k];
            QVERIFY2((e.startPoint - run.list[k - 1].endPoint).getR() < 1e-9, qPrintable(QString::number(k)));
            for (const ZqGPoint &p : samples(e)) {
                // The minimum over the whole contour catches both errors: a gouge into any span
                // gives less than r, a path that strays gives more.
                double nearest = 1e300;
                for (const Span &s : contour)
                    nearest = std::min(nearest, s.distance(p));
                QVERIFY2(std::fabs(nearest - r) < 1e-9,
                         qPrintable(QString("element %1 at %2,%3: %4").arg(k).arg(p.x).arg(p.y).arg(nearest)));
            }
            // Corner arcs are recognised by radius alone, so no programmed arc may be offset to
            // radius 2. The pocket's radius of 5, for example, becomes 3 or 7.
            if (e.type == ZqElementTraj::typeArc && std::fabs(e.R - r) < 1e-9)
                ++arcsAboutCorners;
        }
        QCOMPARE(arcsAboutCorners, cornerArcs);
        QVERIFY((run.code.state().compGPoint - run.list.last().endPoint).getR() < 1e-9);
    }

    // A 10 mm tool in an 8 mm pocket: refused at the corner whose cut would
    // run the wall before it backwards, with nothing of that line made.
    void toolWiderThanThePocketIsRefused()
    {
        ZqGCode code;
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
        code.setTool(1, {{"D", 10.0}});
        QVector<ZqElementTraj> list;
        const QStringList lines{"G0 X20 Y4", "G41 D1 G1 X20 Y0 F100", "X40", "Y8", "X0", "Y0", "X20"};
        int refused = -1;
        QString error;
        for (int i = 0; i < lines.size() && refused < 0; ++i) {
            // A copy from before the line, because a corner may also change the end of the move
            // already in the list.
            const QVector<ZqElementTraj> kept = list;
            error = ZqGProgram::translate(lines[i], list, &code, i, false);
            if (!error.isEmpty()) {
                refused = i;
                QCOMPARE(list.size(), kept.size());
                for (int k = 0; k < list.size(); ++k)
                    QCOMPARE(list[k].endPoint, kept[k].endPoint);
            }
        }
        // Index 4 is "X0". With an offset of 5 the wall at X40 would be followed at X35 from Y5 to
        // Y3, against its programmed direction; that only shows once the move after it is known.
        QCOMPARE(refused, 4);
        QCOMPARE(error, QString("The compensated move before this corner would run backwards: the tool cannot reach "
                                "the corner without gouging"));
    }

    void translatedProgramEntersAndLeavesCompensation()
    {
        ZqGCode code;
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
        QVariantMap tool;
        tool["D"] = 4;
        code.setTool(1, tool);
        QVector<ZqElementTraj> list;
        const QStringList lines{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20", "Y20", "G40 G0 X30 Y30"};
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(ZqGProgram::translate(lines[i], list, &code, i, false), QString());
        QList<ZqGPoint> ends;
        for (const ZqElementTraj &e : list)
            ends << e.endPoint;
        // Entry beside the first point, a trimmed inside corner at (18, 2), and
        // the G40 move leaving from the last compensated end.
        const QList<ZqGPoint> expected{P(-10, 0), P(0, 2), P(18, 2), P(18, 20), P(30, 30)};
        QCOMPARE(ends.size(), expected.size());
        for (int k = 0; k < ends.size(); ++k)
            QVERIFY2((ends[k] - expected[k]).getR() < 1e-9, qPrintable(QString::number(k)));
        QVERIFY((list.last().startPoint - P(18, 20)).getR() < 1e-9);
        QVERIFY(code.state().compFinished);
    }

    void zOnlyMoveStaysOnTheOffsetPath()
    {
        Run run(41, 4, P(0, 0, 5));
        QCOMPARE(run.line(10, 0, 5), QString());
        // This move has no direction in XY to offset from, so the compensated point (10,2) must be
        // kept while Z changes.
        QCOMPARE(run.line(10, 0, -1), QString());
        QCOMPARE(run.list.size(), 2);
        QCOMPARE(run.list[1].startPoint, P(10, 2, 5));
        QCOMPARE(run.list[1].endPoint, P(10, 2, -1));
        QCOMPARE(run.code.state().compGPoint, P(10, 2, -1));
        // The next move carries on from the plunge point.
        QCOMPARE(run.line(20, 0, -1), QString());
        QVERIFY((run.list.last().endPoint - P(20, 2, -1)).getR() < 1e-12);
    }

    void cornerLooksPastQueuedTasks()
    {
        Run run(41, 4, P(-10, 0));
        QCOMPARE(run.line(0, 0), QString());
        QCOMPARE(run.line(20, 0), QString());
        ZqElementTraj coolant;
        coolant.setScript(P(0, 0), "M8()", ZqElementScript::typeElementScript(0));
        // Puts an element without motion between the two lines. The corner has to trim list[1]
        // behind it, not the last element.
        run.list << coolant;
        QCOMPARE(run.line(20, 20), QString());   // left turn under G41: concave
        QCOMPARE(run.list.size(), 4);
        QCOMPARE(run.list[2].type, ZqElementTraj::typeScript);
        QVERIFY((run.list[1].endPoint - P(18, 2)).getR() < 1e-9);
        QVERIFY((run.list[3].startPoint - P(18, 2)).getR() < 1e-9);
    }

    // In each path only the last move is refused; those before it must be accepted. The message
    // tells which move would reverse: the one before the corner or the new one.
    void gougesAreRefusedAndLeaveTheListAlone_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("inside arc smaller than tool")
            << 41 << Path{L(0, 0), L(10, 0), A(10, 3, 0, 1.5, true)} << "tool radius not less than arc radius with comp";
        // Both arcs lie on one circle but run in opposite directions, so their offsets have radii
        // 8 and 12 about the same centre and never meet.
        QTest::newRow("arcs with one centre")
            << 41 << Path{L(10, 0), A(0, 10, -10, 0, true), A(10, 0, 0, -10, false)}
            << "Arc to arc motion is invalid because the arcs have the same center";
        QTest::newRow("bad programmed arc") << 41 << Path{L(0, 0), L(10, 0), A(20, 0, 3, 0, true)}
                                            << "Arc G3 in the G17 plane starts 3 from its centre against 7 at its "
                                               "end: its start and end must lie on one circle";
        // A tool wider than the pocket: the offset lines of opposite walls cross.
        const QString before = "The compensated move before this corner would run backwards: the tool cannot reach "
                               "the corner without gouging";
        const QString self = "The compensated move would run backwards: the tool cannot reach its end without gouging";
        QTest::newRow("line to line, the line before runs back")
            << 41 << Path{L(0, 0), L(20, 0), L(20, 3), L(0, 3)} << before;
        // The offset of the bottom line is at Y2, but the new line ends at Y1, so it would have to
        // run down instead of up.
        QTest::newRow("line to line, the line runs back") << 41 << Path{L(0, 0), L(20, 0), L(20, 1)} << self;
        QTest::newRow("line to line, right of the tool")
            << 42 << Path{L(0, 0), L(20, 0), L(20, -3), L(0, -3)} << before;
        // The offset line at Y2 meets the offset arc of radius 3 about (6,0) at X8.24, behind the
        // line's own start at X10.
        QTest::newRow("line to arc, the line before runs back")
            << 41 << Path{L(0, 0), L(10, 0), L(11, 0), A(1, 0, -5, 0, true)} << before;
        QTest::newRow("line to arc, the arc runs back")
            << 41 << Path{L(0, 0), L(10, 0), A(5 + 5 * std::cos(0.2), 5 * std::sin(0.2), -5, 0, true)} << self;
        QTest::newRow("arc to line, the arc before runs back")
            << 41 << Path{L(0, 0), L(10, 0), A(10 + 2.5 * std::sin(0.4), 2.5 * std::cos(0.4) - 2.5, 0, -2.5, false),
                          L(8, 10)}
            << before;
        // The offset line at Y8 would start at X17.75 on the offset arc and end at X19.5, while
        // the programmed line runs towards -X.
        QTest::newRow("arc to line, the line runs back")
            << 41 << Path{L(0, 0), L(10, 0), A(20, 10, 0, 10, true), L(19.5, 10)} << self;
    }
    void gougesAreRefusedAndLeaveTheListAlone()
    {
        QFETCH(int, side);
        QFETCH(Path, path);
        QFETCH(QString, error);
        Run run(side, 4, P(-10, -10));
        for (int k = 0; k + 1 < path.size(); ++k) {
            const Move &m = path[k];
            QCOMPARE(m.arc ? run.arc(m.x, m.y, m.i, m.j, m.ccw) : run.line(m.x, m.y), QString());
        }
        // Start and end of each element are kept, since a corner that is refused too late would
        // already have trimmed the element before it.
        QList<QPair<ZqGPoint, ZqGPoint>> before;
        for (const ZqElementTraj &e : run.list)
            before << qMakePair(e.startPoint, e.endPoint);
        const ZqGPoint comp = run.code.state().compGPoint;
        const Move &m = path.last();
        QCOMPARE(m.arc ? run.arc(m.x, m.y, m.i, m.j, m.ccw) : run.line(m.x, m.y), error);
        QList<QPair<ZqGPoint, ZqGPoint>> after;
        for (const ZqElementTraj &e : run.list)
            after << qMakePair(e.startPoint, e.endPoint);
        QCOMPARE(after, before);
        // The compensated point must not move either, or a later move would start away from the
        // end of the list.
        QCOMPARE(run.code.state().compGPoint, comp);
    }
};

QTEST_GUILESS_MAIN(tst_ZqGProgramComp)
#include "tst_zqgprogramcomp.moc"
