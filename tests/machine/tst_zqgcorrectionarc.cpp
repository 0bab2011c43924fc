/*
 * Checks how addCirclePoints cuts an arc at the quadrant points where an axis of its plane
 * reverses. Arcs are described by angles in the working plane, mapped to machine axes for the
 * call, and the pieces are mapped back to be compared. One table gives exact cut angles for chosen
 * drives, planes and directions; a second test pins the height of cuts on a helix. Random arcs
 * then check that the pieces stay on circle and helix and add up to the whole sweep.
 */
#include "correctionfixture.h"

// Arcs are built in their working plane (x, y in the plane, z across it)
// about C with radius R, and mapped to machine axes by their plane.
namespace {

const ZqGPoint C = P(10, 20, 5);
constexpr double R = 10;

// Exact at multiples of 90 degrees, so a full circle closes on itself.
ZqGPoint onCircle(double deg, double z)
{
    // fmod keeps the sign, so negative angles are lifted by a turn before the comparisons: -90
    // gives m = -90 and n = 270, hence exactly (0, -1), where cos and sin alone would leave a
    // rounding residue.
    const double m = std::fmod(deg, 360.0);
    const double n = m < 0 ? m + 360 : m;
    double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
    if (n == 0) { c = 1; s = 0; }
    if (n == 90) { c = 0; s = 1; }
    if (n == 180) { c = -1; s = 0; }
    if (n == 270) { c = 0; s = -1; }
    ZqGPoint p = C;
    p.x += R * c;
    p.y += R * s;
    p.z = z;
    return p;
}

// The arc starts at the height of C and ends dz away from it across the plane. convertPlane with
// false maps from the working plane to machine axes, with true the other way. The sign of to -
// from has to agree with ccw, as the angles alone do not set the direction.
ZqElementTraj workArc(int plane, bool ccw, double from, double to, double dz)
{
    auto back = [plane](const ZqGPoint &p) { return ZqGCode::convertPlane(p, plane, false); };
    return arc(back(onCircle(from, C.z)), back(C), back(onCircle(to, C.z + dz)), ccw, plane);
}

// Signed angle travelled from a to b along the arc's direction.
double sweepOf(const ZqGPoint &s, const ZqGPoint &e, const ZqGPoint &c, bool ccw)
{
    const double a1 = std::atan2(s.y - c.y, s.x - c.x);
    double a2 = std::atan2(e.y - c.y, e.x - c.x);
    // atan2 jumps at 180 degrees, so a turn is added when the end seems to lie behind the start:
    // counter-clockwise from 170 to -170 becomes 190 - 170 = 20. Equal angles count as a whole
    // turn, which is what a full circle needs. Clockwise sweeps come out negative.
    if (ccw && a2 <= a1)
        a2 += 2 * M_PI;
    else if (!ccw && a2 >= a1)
        a2 -= 2 * M_PI;
    return (a2 - a1) * 180 / M_PI;
}

void addDrives(CorrectionFixture &f, const QString &drives)
{
    // The list reads like "X:0.1,Y:0". A name without a colon gets backlash 0, and skipping empty
    // parts makes an empty string add no drive at all.
    for (const QString &d : drives.split(',', Qt::SkipEmptyParts)) {
        const QStringList nameBacklash = d.split(':');
        f.addDrive(QString("name=\"%1\" Backlash=\"%2\"").arg(nameBacklash[0], nameBacklash.value(1, "0")));
    }
}

} // namespace

class tst_ZqGCorrectionArc : public QObject
{
    Q_OBJECT
private slots:
    void otherElementsGiveNothing();
    void cuts_data();
    void cuts();
    void helixCutLiesOnHelix();
    void generatedArcsCutOnArc();
};

// Both drives have backlash, so the empty result is due to the element type. An arc that needs no
// cut is different: it comes back as one piece.
void tst_ZqGCorrectionArc::otherElementsGiveNothing()
{
    CorrectionFixture f;
    addDrives(f, "X:0.1,Y:0.1");
    ZqElementTraj script;
    script.setScript(P(1, 2), "M3()", ZqElementScript::typeElementScript(1));
    for (const ZqElementTraj &e : {line(P(0, 0), P(10, 0)), delay(P(1, 1)), script})
        QVERIFY(f.correction.addCirclePoints(e).isEmpty());
}

// The cutAngles are the expected ends of all pieces but the last, in degrees of the working plane
// and in order of travel; clockwise rows therefore count downwards.
void tst_ZqGCorrectionArc::cuts_data()
{
    QTest::addColumn<QString>("drives");
    QTest::addColumn<int>("plane");
    QTest::addColumn<bool>("ccw");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("dz");
    QTest::addColumn<QList<double>>("cutAngles");

    using L = QList<double>;
    QTest::newRow("quarter without backlash") << "X:0,Y:0" << 17 << true << 0.0 << 90.0 << 0.0 << L{};
    // A full circle is cut even without backlash, here into 90, 180 and 90 degrees, so that no
    // piece ends where it starts.
    QTest::newRow("full circle without backlash") << "X:0,Y:0" << 17 << true << 0.0 << 360.0 << 0.0 << L{90, 270};
    QTest::newRow("full circle, X and Y with backlash")
        << "X:0.1,Y:0.1" << 17 << true << 0.0 << 360.0 << 0.0 << L{90, 180, 270};
    QTest::newRow("45 to 135: the only sign change is in the last step")
        << "X:0.1,Y:0.1" << 17 << true << 45.0 << 135.0 << 0.0 << L{};
    // 270 is passed as well, 45 degrees before the end, but gets no cut.
    QTest::newRow("45 to 315: none in the last step")
        << "X:0.1,Y:0.1" << 17 << true << 45.0 << 315.0 << 3.0 << L{90, 180};
    QTest::newRow("clockwise full circle without backlash")
        << "X:0,Y:0" << 17 << false << 0.0 << -360.0 << 0.0 << L{-90, -270};
    QTest::newRow("clockwise 45 to -200, both") << "X:0.1,Y:0.1" << 17 << false << 45.0 << -200.0 << -4.0 << L{0, -90};
    // Between 30 and 250 X turns back at 180; at 90 just Y does, which has no backlash here.
    QTest::newRow("first axis only: where it reverses")
        << "X:0.1,Y:0" << 17 << true << 30.0 << 250.0 << 0.0 << L{180};
    QTest::newRow("second axis only: where it reverses")
        << "X:0,Y:0.1" << 17 << true << 30.0 << 250.0 << 0.0 << L{90};
    // Both axes of the plane need a drive: X has backlash and reverses at 180, yet the arc stays
    // whole.
    QTest::newRow("one drive of the plane missing") << "X:0.1" << 17 << true << 0.0 << 270.0 << 0.0 << L{};
    QTest::newRow("helix in plane 18") << "X:0.1,Z:0.1" << 18 << true << 0.0 << 360.0 << 9.0 << L{90, 180, 270};
    QTest::newRow("plane 18 without a Z drive") << "X:0.1,Y:0.1" << 18 << true << 0.0 << 270.0 << 0.0 << L{};
    // Z is the second axis of plane 19, so it reverses at 90 as Y does in plane 17.
    QTest::newRow("plane 19, Z with backlash") << "Y:0,Z:0.1" << 19 << true << 30.0 << 250.0 << 2.0 << L{90};
    // X reverses at 0 but has no backlash, and the reversal of Y at 90 lies 0.1 degrees behind the
    // end.
    QTest::newRow("step ends just short of the end angle, quadrant beyond it")
        << "X:0,Y:0.1" << 17 << true << -0.2 << 89.9 << 0.0 << L{};
}

void tst_ZqGCorrectionArc::cuts()
{
    QFETCH(QString, drives);
    QFETCH(int, plane);
    QFETCH(bool, ccw);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, dz);
    QFETCH(QList<double>, cutAngles);
    CorrectionFixture f;
    addDrives(f, drives);
    ZqElementTraj input = workArc(plane, ccw, from, to, dz);
    // An arbitrary mark, to see that each piece inherits the index of the arc.
    input.index = 7;
    const QList<ZqElementTraj> pieces = f.correction.addCirclePoints(input);

    QCOMPARE(pieces.size(), cutAngles.size() + 1);
    if (cutAngles.isEmpty())
        QVERIFY(sameMove(pieces[0], input, 0));
    for (int i = 0; i < pieces.size(); ++i) {
        const ZqElementTraj &p = pieces[i];
        QCOMPARE(p.type, ZqElementTraj::typeArc);
        QCOMPARE(p.centerPoint, input.centerPoint);
        QCOMPARE(p.R, input.R);
        QCOMPARE(p.ccw, ccw);
        QCOMPARE(p.plane, plane);
        QCOMPARE(p.F, input.F);
        QCOMPARE(p.index, input.index);
        QCOMPARE(p.getStartPoint(), i == 0 ? input.getStartPoint() : pieces[i - 1].getEndPoint());
        // The height grows in proportion to the angle: from 45 to 315 with dz = 3, the cut at 90
        // lies 3 * 45 / 270 = 0.5 above C. The last piece has to end at the end of the input.
        const ZqGPoint want = i < cutAngles.size()
            ? onCircle(cutAngles[i], C.z + dz * std::fabs(cutAngles[i] - from) / std::fabs(to - from))
            : ZqGCode::convertPlane(input.getEndPoint(), plane, true);
        const ZqGPoint got = ZqGCode::convertPlane(p.getEndPoint(), plane, true);
        QVERIFY2(distance(got, want) < 1e-12, qPrintable(got.toString(true) + " / " + want.toString(true)));
    }
}

// A cut's height is where the helix passes the quadrant point, not where
// the step that saw the sign change ended.
void tst_ZqGCorrectionArc::helixCutLiesOnHelix()
{
    CorrectionFixture f;
    addDrives(f, "X:0.1,Y:0.1");
    // 270 degrees rising 27: 0.1 per degree.
    const QList<ZqElementTraj> pieces = f.correction.addCirclePoints(workArc(17, true, 45, 315, 27));
    QCOMPARE(pieces.size(), 3);
    // The first cut at 90 is 45 degrees after the start, 4.5 up, and has the X of the centre; the
    // second at 180 is 135 degrees after it, 13.5 up, and has the Y of the centre.
    QCOMPARE(pieces[0].getEndPoint().x, C.x);
    QCOMPARE(pieces[0].getEndPoint().z, C.z + 4.5);
    QCOMPARE(pieces[1].getEndPoint().y, C.y);
    QCOMPARE(pieces[1].getEndPoint().z, C.z + 13.5);
}

// Random arcs in every plane and drive set: every cut lies on the circle and
// on the helix, the pieces chain and together sweep the arc.
void tst_ZqGCorrectionArc::generatedArcsCutOnArc()
{
    PathGenerator gen(24);
    const QStringList driveSets = {"", "X:0.1,Y:0.1,Z:0.1", "X:0.1,Y:0,Z:0", "X:0,Y:0.04,Z:0.2"};
    for (const QString &drives : driveSets) {
        CorrectionFixture f;
        addDrives(f, drives);
        for (int n = 0; n < 300; ++n) {
            const ZqElementTraj input = gen.nextArc(P(gen.uniform(-50, 50), gen.uniform(-50, 50), gen.uniform(-5, 5)));
            const QList<ZqElementTraj> pieces = f.correction.addCirclePoints(input);
            QVERIFY(!pieces.isEmpty());
            const int plane = input.plane;
            const ZqGPoint s = ZqGCode::convertPlane(input.startPoint, plane, true);
            const ZqGPoint c = ZqGCode::convertPlane(input.centerPoint, plane, true);
            const ZqGPoint e = ZqGCode::convertPlane(input.endPoint, plane, true);
            const double whole = sweepOf(s, e, c, input.ccw);
            double travelled = 0;
            QCOMPARE(chainBreak(pieces, 0), QString());
            QCOMPARE(pieces.last().getEndPoint(), input.getEndPoint());
            for (const ZqElementTraj &p : pieces) {
                const ZqGPoint ps = ZqGCode::convertPlane(p.startPoint, plane, true);
                const ZqGPoint pe = ZqGCode::convertPlane(p.endPoint, plane, true);
                const double sweep = sweepOf(ps, pe, c, input.ccw);
                // A piece that ended where it started would be read by sweepOf as 360 degrees and
                // fail here.
                QVERIFY2(std::fabs(sweep) <= 300, qPrintable(QString::number(sweep)));
                travelled += sweep;
                // The radius is measured at the end point of the input, not taken from its R.
                QVERIFY(std::fabs(std::hypot(pe.x - c.x, pe.y - c.y) - std::hypot(e.x - c.x, e.y - c.y)) < 1e-9);
                // The sum already includes this piece, so it is the angle at its end. Clockwise
                // both travelled and whole are negative and the quotient stays positive.
                const double onHelix = s.z + (e.z - s.z) * travelled / whole;
                QVERIFY2(std::fabs(pe.z - onHelix) < 1e-9, qPrintable(QString("%1 / %2").arg(pe.z).arg(onHelix)));
            }
            QVERIFY(std::fabs(travelled - whole) < 1e-9);
        }
    }
}

QTEST_GUILESS_MAIN(tst_ZqGCorrectionArc)
#include "tst_zqgcorrectionarc.moc"
