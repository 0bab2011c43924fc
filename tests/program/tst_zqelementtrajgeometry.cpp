/*
 * Checks how a trajectory element is turned into points, lengths and directions, and how it is
 * split into simpler elements. calcPoints returns the samples and also writes the travelled
 * distances, the end directions and the helix flag into the element, so those fields are read
 * after the call. Arcs are tested against their own geometry, with each sample on the radius and
 * each chord within the tolerance, as well as by point counts. The splitting tests follow the
 * pieces as a chain from the original start to the original end, and the last group runs lines
 * through a machine model with a rotary axis.
 */
#include <QtTest>
#include <cmath>

#include "zqelementtraj.h"
#include "zqgcode.h"
#include "zqgmodel.h"

namespace {
// The fourth coordinate is the rotary one used by the model tests; the remaining five are zero.
ZqGPoint P(double x, double y, double z = 0, double a = 0)
{
    return ZqGPoint(x, y, z, a, 0, 0, 0, 0, 0);
}

// A refused arc is only warned about, and the element comes back as it was constructed, so the
// test using it then fails on its own checks.
ZqElementTraj arc(const ZqGPoint &s, const ZqGPoint &c, const ZqGPoint &e, bool ccw, int plane = 17)
{
    ZqElementTraj t;
    const QString error = t.setArc(s, c, e, ccw, plane);
    if (!error.isEmpty())
        qWarning() << error;
    return t;
}

// Distance of a sample from the centre within the arc's plane.
double planeRadius(const Zq6DPoint &p, const ZqGPoint &c, int plane)
{
    // Both points are converted to the plane's own coordinates first. The distance then uses x and
    // y alone, so travel along the normal, as in a helix, does not count.
    const ZqGPoint q = ZqGCode::convertPlane(ZqGPoint(p.x, p.y, p.z, 0, 0, 0, 0, 0, 0), plane, true);
    const ZqGPoint k = ZqGCode::convertPlane(c, plane, true);
    return std::hypot(q.x - k.x, q.y - k.y);
}

// The limit itself counts as near, and a NaN on either side gives false, so an invalid result
// cannot slip through.
bool near(double a, double b, double eps = 1e-9)
{
    return std::fabs(a - b) <= eps;
}

// Compares position only; rotary coordinates are not looked at.
bool samePoint(const Zq6DPoint &p, const ZqGPoint &q, double eps = 1e-9)
{
    return near(p.x, q.x, eps) && near(p.y, q.y, eps) && near(p.z, q.z, eps);
}
} // namespace

class tst_ZqElementTrajGeometry : public QObject
{
    Q_OBJECT
private slots:
    void arcSamplesLieOnTheRadiusWithinTheChordTolerance_data()
    {
        QTest::addColumn<ZqElementTraj>("element");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("points");
        // 26 points are 25 chords of 3.6 degrees. Each deviates by about 0.005 from a radius of
        // 10, well under the 0.02 allowed.
        QTest::newRow("quarter ccw XY") << arc(P(10, 0), P(0, 0), P(0, 10), true) << 0.02 << 26;
        QTest::newRow("tolerance 0 as 0.02") << arc(P(10, 0), P(0, 0), P(0, 10), true) << 0.0 << 26;
        // Equal start and end mean a full turn, not a standstill: 100 chords, four times the
        // quarter's 25.
        QTest::newRow("full circle") << arc(P(10, 0), P(0, 0), P(10, 0), true) << 0.02 << 101;
        QTest::newRow("quarter cw XZ") << arc(P(10, 5, 0), P(0, 5, 0), P(0, 5, 10), false, 18) << 0.02 << 26;
        QTest::newRow("quarter ccw YZ") << arc(P(3, 10, 0), P(3, 0, 0), P(3, 0, 10), true, 19) << 0.02 << 26;
        // The whole radius is smaller than the tolerance, so the start and end points suffice.
        QTest::newRow("radius 0.01") << arc(P(0.01, 0), P(0, 0), P(0, 0.01), true) << 0.02 << 2;
        // A count of 0 here means that the number of points is not checked, only their geometry.
        QTest::newRow("offset centre, coarse") << arc(P(55, 20), P(50, 20), P(45, 20), false) << 0.5 << 0;
    }
    void arcSamplesLieOnTheRadiusWithinTheChordTolerance()
    {
        QFETCH(ZqElementTraj, element);
        QFETCH(double, tolerance);
        QFETCH(int, points);
        ZqGModel model;
        bool ok = false;
        const QVector<Zq6DPoint> samples = element.calcPoints(&ok, &model, tolerance, 0);
        QVERIFY(ok);
        if (points)
            QCOMPARE(samples.size(), points);
        QVERIFY(samePoint(samples.first(), element.startPoint));
        QVERIFY(samePoint(samples.last(), element.endPoint));
        // A tolerance of 0 is treated as 0.02, so the check has to use that same bound.
        const double tol = std::max(tolerance, 0.02);
        for (int i = 0; i < samples.size(); ++i) {
            QVERIFY2(near(planeRadius(samples[i], element.centerPoint, element.plane), element.R, 1e-9),
                     qPrintable(QString("sample %1 off the radius").arg(i)));
            if (i == 0)
                continue;
            // Sagitta of the chord between neighbouring samples.
            const double chord = std::hypot(std::hypot(samples[i].x - samples[i - 1].x, samples[i].y - samples[i - 1].y),
                                            samples[i].z - samples[i - 1].z);
            // Half the chord, the radius and the distance from centre to chord form a right
            // triangle. For R = 10 and a chord of 0.628 the distance is 9.995, which leaves a
            // sagitta of 0.005.
            const double sagitta = element.R - std::sqrt(element.R * element.R - chord * chord / 4);
            // The small relative margin absorbs rounding when a chord uses up the full tolerance.
            QVERIFY2(sagitta <= tol * (1 + 1e-6), qPrintable(QString("chord %1 deviates %2").arg(i).arg(sagitta)));
        }
        QVERIFY(!element.helix);
        QVERIFY(near(element.movDistanceNormal, 0));
    }

    void quarterCircleLengthAndTangents()
    {
        ZqElementTraj e = arc(P(10, 0), P(0, 0), P(0, 10), true);
        ZqGModel model;
        e.calcPoints(nullptr, &model, 0.02, 0);
        // A quarter of the circumference for radius 10. The 25 chords add up to about 15.7054,
        // which is outside the margin, so the length has to come from the arc and not from the
        // samples.
        QVERIFY(near(e.movDistancePlane, 15.70796, 1e-4));
        QVERIFY(near(e.movDistance, 15.70796, 1e-4));
        // Counterclockwise travel leaves (10, 0) towards +y and reaches (0, 10) heading towards
        // -x.
        QVERIFY(near(e.startDirection.x, 0) && near(e.startDirection.y, 1));
        QVERIFY(near(e.endDirection.x, -1) && near(e.endDirection.y, 0));
    }

    void helixTravelsAlongTheNormal()
    {
        ZqElementTraj e = arc(P(10, 0, 0), P(0, 0, 0), P(0, 10, 5), true);
        ZqGModel model;
        const QVector<Zq6DPoint> samples = e.calcPoints(nullptr, &model, 0.02, 0);
        QVERIFY(e.helix);
        // The climb from z = 0 to z = 5 is kept apart from the distance in the plane.
        QVERIFY(near(e.movDistanceNormal, 5, 1e-6));
        QVERIFY(e.startDirection.z > 0);
        // The climb is even along the arc, so both end directions rise equally.
        QVERIFY(near(e.startDirection.z, e.endDirection.z));
        for (int i = 1; i < samples.size(); ++i)
            QVERIFY(samples[i].z > samples[i - 1].z);
        QVERIFY(samePoint(samples.last(), P(0, 10, 5)));
    }

    void startFractionBeginsPartWay()
    {
        ZqElementTraj e = arc(P(10, 0), P(0, 0), P(0, 10), true);
        ZqGModel model;
        // Half of a 90 degree sweep is skipped, so the first sample sits at 45 degrees.
        const QVector<Zq6DPoint> half = e.calcPoints(nullptr, &model, 0.02, 0.5);
        QVERIFY(near(half.first().x, 10 * std::cos(M_PI / 4)) && near(half.first().y, 10 * std::sin(M_PI / 4)));
        QVERIFY(half.size() < 26);
        // Even with nothing left to travel the result is two points, so callers still get a
        // segment.
        QCOMPARE(e.calcPoints(nullptr, &model, 0.02, 1).size(), 2);
    }

    void degenerateArcsAreSafe_data()
    {
        QTest::addColumn<ZqElementTraj>("element");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("sampled");
        QTest::addColumn<int>("minPoints");
        // The fields are filled by hand because this arc has to get past the radius check in
        // setArc; its start lies on the centre.
        ZqElementTraj zero;
        zero.type = ZqElementTraj::typeArc;
        zero.plane = 17;
        zero.startPoint = P(0, 0);
        zero.endPoint = P(1, 1);
        QTest::newRow("zero start radius") << zero << 0.02 << false << 0;
        // The centre is spoiled after setArc has accepted the arc, so R is still a good number and
        // the NaN has to be noticed while sampling.
        ZqElementTraj invalid = arc(P(10, 0), P(0, 0), P(0, 10), true);
        invalid.centerPoint.x = qQNaN();
        QTest::newRow("NaN centre") << invalid << 0.02 << false << 0;
        // An unusable tolerance does not fail the call: at least as many points are expected as
        // with 0.02.
        QTest::newRow("NaN tolerance") << arc(P(10, 0), P(0, 0), P(0, 10), true) << qQNaN() << true << 26;
        QTest::newRow("infinite tolerance") << arc(P(10, 0), P(0, 0), P(0, 10), true) << qInf() << true << 2;
        // The single-precision step angle is 0 here: still a real polyline.
        QTest::newRow("radius 1e6") << arc(P(1e6, 0), P(0, 0), P(0, 1e6), true) << 0.02 << true << 5000;
    }
    void degenerateArcsAreSafe()
    {
        QFETCH(ZqElementTraj, element);
        QFETCH(double, tolerance);
        QFETCH(bool, sampled);
        QFETCH(int, minPoints);
        ZqGModel model;
        bool ok = false;
        const QVector<Zq6DPoint> samples = element.calcPoints(&ok, &model, tolerance, 0);
        QVERIFY(samples.size() >= minPoints);
        // The flag and the result have to agree: false comes with an empty list, never with some
        // of the points.
        QCOMPARE(ok, sampled);
        QCOMPARE(samples.isEmpty(), !sampled);
        if (!sampled)
            return;
        // The number of chords is capped, and n chords have n + 1 points.
        QVERIFY(samples.size() <= ZqElementTraj::maxArcSegments + 1);
        QVERIFY(samePoint(samples.last(), element.endPoint, 1e-6));
        // The margin grows with the radius, since rounding does too: 1e-6 for a radius of 1e6,
        // 1e-11 for a radius of 10.
        for (const Zq6DPoint &p : samples)
            QVERIFY(near(planeRadius(p, element.centerPoint, 17), element.R, element.R * 1e-12));
    }

    void lineSampling()
    {
        ZqGModel model;
        ZqElementTraj e;
        // A 3-4-5 triangle: length 5 and direction (0.6, 0.8). A straight line needs just its two
        // ends, whatever the tolerance.
        e.setLine(P(0, 0, 0), P(3, 4, 0));
        QVector<Zq6DPoint> samples = e.calcPoints(nullptr, &model, 2.0, 0);
        QCOMPARE(samples.size(), 2);
        QCOMPARE(e.movDistance, 5.f);
        QVERIFY(near(e.startDirection.x, 0.6) && near(e.startDirection.y, 0.8));

        // Only the rotary coordinate changes. The move must still give two points, although its
        // distance in x, y and z is 0.
        e.setLine(P(1, 1, 1, 0), P(1, 1, 1, 90));
        samples = e.calcPoints(nullptr, &model, 2.0, 0);
        QCOMPARE(samples.size(), 2);
        QCOMPARE(e.movDistance, 0.f);
    }

    void uLineSampling()
    {
        ZqGModel model;
        ZqElementTraj e;
        QCOMPARE(e.setULine(P(0, 0), P(5, 5), P(10, 0)), QString());
        const QVector<Zq6DPoint> samples = e.calcPoints(nullptr, &model, 0, 0);
        // An odd count puts sample 10 halfway, where the curve has to pass through the given
        // middle point.
        QCOMPARE(samples.size(), 21);
        double length = 0;
        for (int i = 1; i < samples.size(); ++i)
            length += std::hypot(samples[i].x - samples[i - 1].x, samples[i].y - samples[i - 1].y);
        // In contrast to the arc, the length of this curve is the sum of its chords.
        QVERIFY(near(e.movDistance, length, 1e-4));
        QVERIFY(samePoint(samples[10], P(5, 5), 1e-5));
        QVERIFY(samePoint(samples.last(), P(10, 0)));
    }

    void kindsWithoutPathGiveNoPoints()
    {
        ZqGModel model;
        // The element at index 2 is left as constructed, which covers the empty kind as well.
        QVector<ZqElementTraj> list(4);
        list[0].setDelay(P(1, 1), 10);
        list[1].setM6XOutTask(P(1, 1), ZqElementM6X::typeDigitalOut, 1, 1, 0, ZqElementM6X::execTaskNone);
        list[3].setSubProgram(P(0, 0), 5, 1);
        for (ZqElementTraj &e : list) {
            bool ok = false;
            QVERIFY(e.calcPoints(&ok, &model, 0, 0).isEmpty());
            QVERIFY(!ok);
        }
        ZqElementTraj script;
        script.setScript(P(1, 2, 3), "M8()", ZqElementScript::typeMCode);
        // A script does not move, but it does have a place on the path and returns that one point.
        QCOMPARE(script.calcPoints(nullptr, &model, 0, 0).size(), 1);
    }

    void middlePointAndKOffset()
    {
        ZqElementTraj line;
        line.setLine(P(0, 0), P(10, 0));
        QCOMPARE(line.getMiddlePoint(0.5), P(5, 0));
        // calcKOffset is the inverse of getMiddlePoint: it turns a point into its fraction of the
        // path. It is not cut off at the end of a line, so 12 on a length of 10 gives more than 1.
        QCOMPARE(line.calcKOffset(P(10, 0)), 1.0);
        QVERIFY(line.calcKOffset(P(12, 0)) > 1);

        ZqElementTraj a = arc(P(10, 0), P(0, 0), P(0, 10), true);
        const ZqGPoint m = a.getMiddlePoint(0.5);
        QVERIFY(near(m.x, 10 * std::cos(M_PI / 4)) && near(m.y, 10 * std::sin(M_PI / 4)));
        QVERIFY(near(a.calcKOffset(m), 0.5));
        // The point is on the circle but not on the quarter from 0 to 90 degrees, and is reported
        // as fraction 0.
        QCOMPARE(a.calcKOffset(P(0, -10)), 0.0); // outside the sweep

        ZqElementTraj u;
        u.setULine(P(0, 0), P(5, 5), P(10, 0));
        // No interpolation takes place for this kind; the start point is returned.
        QCOMPARE(u.getMiddlePoint(0.5), P(0, 0));
    }

    void arcToLines()
    {
        ZqElementTraj a = arc(P(10, 0), P(0, 0), P(0, 10), true);
        a.F = 300;
        a.index = 7;
        const QVector<ZqElementTraj> lines = a.convertArcToLines(0.02);
        // One line for each chord between the 26 points that calcPoints gives for the same arc and
        // tolerance.
        QCOMPARE(lines.size(), 25);
        ZqGPoint prev = a.startPoint;
        for (const ZqElementTraj &l : lines) {
            QCOMPARE(l.type, ZqElementTraj::typeLine);
            // Feed and index are copied to each piece, so the lines can still be traced to the
            // same program line.
            QCOMPARE(l.F, 300.0);
            QCOMPARE(l.index, 7u);
            QCOMPARE(l.startPoint, prev);
            QVERIFY(near(std::hypot(l.endPoint.x, l.endPoint.y), 10, 1e-9));
            prev = l.endPoint;
        }
        QCOMPARE(lines.last().endPoint, a.endPoint);
    }

    void arcConversionRefusals_data()
    {
        QTest::addColumn<double>("tolerance");
        // A tolerance of 0 is refused here, while calcPoints replaces it with 0.02.
        QTest::newRow("zero tolerance") << 0.0;
        QTest::newRow("NaN tolerance") << qQNaN();
        // Divided by the radius and subtracted from 1, this value is lost in double precision, so
        // no usable step angle follows from it.
        QTest::newRow("no finite step") << 1e-300;
    }
    void arcConversionRefusals()
    {
        QFETCH(double, tolerance);
        ZqElementTraj a = arc(P(10, 0), P(0, 0), P(0, 10), true);
        const QVector<ZqElementTraj> out = a.convertArcToLines(tolerance);
        // A refusal returns the element itself as a list of one, so a caller can go on with the
        // result without a special case.
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].type, ZqElementTraj::typeArc);
        ZqElementTraj line;
        line.setLine(P(0, 0), P(1, 0));
        QCOMPARE(line.convertArcToLines(0.1).size(), 1);
        QCOMPARE(line.convertArcToLineArcLine(0.1).size(), 1);
    }

    void arcToLineArcLine()
    {
        ZqElementTraj a = arc(P(10, 0), P(0, 0), P(0, 10), true);
        const QVector<ZqElementTraj> out = a.convertArcToLineArcLine(0.02);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].type, ZqElementTraj::typeLine);
        QCOMPARE(out[1].type, ZqElementTraj::typeArc);
        QCOMPARE(out[2].type, ZqElementTraj::typeLine);
        QCOMPARE(out[0].startPoint, a.startPoint);
        // Neighbouring pieces share their points, so the replacement leaves no gap in the path.
        QCOMPARE(out[0].endPoint, out[1].startPoint);
        QCOMPARE(out[1].endPoint, out[2].startPoint);
        QCOMPARE(out[2].endPoint, a.endPoint);
        QVERIFY(out[1].ccw);
        // The shortened arc keeps the original radius, apart from rounding.
        QVERIFY(near(out[1].R, 10));
    }

    void modelSplitLeavesPlainLinesAlone_data()
    {
        QTest::addColumn<double>("F");
        QTest::addColumn<bool>("inverseTime");
        QTest::addColumn<double>("endA");
        QTest::newRow("rapid") << -1.0 << false << 90.0;
        QTest::newRow("inverse time") << 100.0 << true << 90.0;
        // With endA at 0 the rotary coordinate is the same at both ends, so nothing turns during
        // the move.
        QTest::newRow("no rotary axis") << 100.0 << false << 0.0;
    }
    void modelSplitLeavesPlainLinesAlone()
    {
        QFETCH(double, F);
        QFETCH(bool, inverseTime);
        QFETCH(double, endA);
        ZqGModel model;
        ZqElementTraj e;
        e.setLine(P(0, 0, 0), P(10, 0, 0, endA));
        e.F = F;
        e.inverseTime = inverseTime;
        const QVector<ZqElementTraj> out = e.calcModelPoints(nullptr, &model, 0.5);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].endPoint, e.endPoint);
        QCOMPARE(out[0].F, F);
    }

    void modelSplitIsAContinuousChain_data()
    {
        QTest::addColumn<double>("F");
        QTest::newRow("feed set") << 100.0;
        QTest::newRow("feed unset") << 0.0;
    }
    void modelSplitIsAContinuousChain()
    {
        QFETCH(double, F);
        ZqGModel model;
        model.setData(rotaryModel(false));
        ZqElementTraj e;
        // The line runs at z = 10, away from the rotary axis, so the 90 degree turn bends the tool
        // path and one straight piece is not enough.
        e.setLine(P(0, 0, 10), P(10, 0, 10, 90));
        e.F = F;
        bool ok = false;
        const QVector<ZqElementTraj> out = e.calcModelPoints(&ok, &model, 0.5);
        QVERIFY(ok);
        QVERIFY(out.size() > 1);
        ZqGPoint prev = e.startPoint;
        for (const ZqElementTraj &piece : out) {
            QCOMPARE(piece.startPoint, prev);
            // The feed is set anew for each piece, which makes a division by a very short length
            // possible; the result has to remain a real number.
            QVERIFY(std::isfinite(piece.F));
            if (F == 0)
                QCOMPARE(piece.F, 0.0);
            else
                QVERIFY(piece.F > 0);
            prev = piece.endPoint;
        }
        QCOMPARE(prev, e.endPoint);
    }

    void modelSplitKeepsFeedWhereTheToolPointStands()
    {
        // X moves nothing in this model and A turns about the tool point:
        // the tool point stands still, so the feed must stay finite.
        ZqGModel model;
        model.setData(rotaryModel(true));
        ZqElementTraj e;
        // Y and Z are 0, so the tool point lies on the axis that A turns about.
        e.setLine(P(0, 0, 0), P(10, 0, 0, 90));
        e.F = 100;
        const QVector<ZqElementTraj> out = e.calcModelPoints(nullptr, &model, 0.5);
        QVERIFY(!out.isEmpty());
        // Being finite would not do here: each piece has to carry the programmed 100 unchanged.
        for (const ZqElementTraj &piece : out)
            QCOMPARE(piece.F, 100.0);
        QCOMPARE(out.last().endPoint, e.endPoint);
    }

private:
    // A model X, Y, Z, A with A turning about the X axis; optionally X moves nothing.
    static ZqGModelData rotaryModel(bool xStill)
    {
        // Takes the data of a default model as its base, so whatever is not set below keeps its
        // default.
        ZqGModel source;
        ZqGModelData data = source.getData();
        data.identity = false;
        // A is fourth in this list, so its settings go to index 3 of the axis array.
        data.strAxis = "X,Y,Z,A";
        data.axis[3].direction = ZqFrame(0, 0, 0, 0, 0, 1);
        data.axis[3].rotary = true;
        if (xStill)
            data.axis[0].direction = ZqFrame(0, 0, 0, 0, 0, 0);
        return data;
    }
};

QTEST_GUILESS_MAIN(tst_ZqElementTrajGeometry)
#include "tst_zqelementtrajgeometry.moc"
