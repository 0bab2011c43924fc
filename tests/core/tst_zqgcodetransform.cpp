/*
 * Checks how points move between program and machine coordinates. A program point gets the G52
 * shift, is turned about the system's base point, and then receives the system offset and the tool
 * vector; the inverse undoes this. Further tests build targets from axis words, including G28 and
 * G53, and carry a point from one system to another. The expected values are worked out by hand,
 * with a tolerance where sine and cosine enter and exact comparison elsewhere.
 */
#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeTransform : public QObject
{
    Q_OBJECT
private slots:
    void programToMachine_data();
    void programToMachine();
    void transformsFollowTableChanges();
    void invalidPointNotRotated();
    void g53ActiveSystem();
    void pointGCode_data();
    void pointGCode();
    void pointG28();
    void pointG53_data();
    void pointG53();
    void changeOfSystem();
    void curPoint();
};

void tst_ZqGCodeTransform::programToMachine_data()
{
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<double>("rot");
    QTest::addColumn<ZqGPoint>("base");
    QTest::addColumn<ZqGPoint>("tool");
    QTest::addColumn<ZqGPoint>("g52");
    QTest::addColumn<ZqGPoint>("program");
    QTest::addColumn<ZqGPoint>("machine");

    const ZqGPoint zero;
    QTest::newRow("offset") << pt(100, 0, 0) << 0.0 << zero << zero << zero
                            << pt(5, 0, 0) << pt(105, 0, 0);
    // X is 5 + 10 + 100 + 1 = 116, Y is 6 + 0 + 50 + 2 = 58 and Z is 7 + 5 - 20 + 3 = -5. The
    // sixth value is 3 + 1 + 10 = 14. The last three pass through unchanged.
    QTest::newRow("offset, tool and G52")
        << pt(100, 50, -20, 0, 0, 10) << 0.0 << zero << pt(1, 2, 3) << pt(10, 0, 5, 1, 1, 1)
        << pt(5, 6, 7, 1, 2, 3, 4, 5, 6) << pt(116, 58, -5, 2, 3, 14, 4, 5, 6);
    // The point lies 10 to the right of the base. A quarter turn puts it 10 above the base, at
    // (10, 10).
    QTest::newRow("rotation 90 about (10,0)") << zero << 90.0 << pt(10, 0, 0) << zero << zero
                                              << pt(20, 0, 0) << pt(10, 10, 0);
    // (1,1) lies at 45 degrees at a distance of the square root of 2; 45 degrees more puts it on
    // the Y axis.
    QTest::newRow("rotation 45") << zero << 45.0 << zero << zero << zero
                                 << pt(1, 1, 0) << pt(0, M_SQRT2, 0);
    // G52 turns with the program point; offset and tool vector do not.
    QTest::newRow("rotation with offsets")
        << pt(100, 0, 0, 0, 0, 5) << 90.0 << zero << pt(1, 0, 0) << pt(5, 0, 0, 0, 0, 3)
        << pt(5, 0, 2, 0, 0, 1, 7, 0, 0) << pt(101, 10, 2, 0, 0, 6, 7, 0, 0);
    // NaN as the machine point means that no expected value is given; this row checks the way
    // there and back.
    QTest::newRow("rotation -33.3, far out")
        << pt(1234.5678, -987.654, 12.5) << -33.3 << pt(250.125, -75.5, 0) << pt(0.3, -0.2, 1)
        << pt(-3.5, 7.25, 0) << pt(812.345678, 1765.4321, -150.5, 12, 0, 0, 1, 2, 3)
        << pt(qnan, qnan, qnan);
}

void tst_ZqGCodeTransform::programToMachine()
{
    QFETCH(ZqGPoint, offset);
    QFETCH(double, rot);
    QFETCH(ZqGPoint, base);
    QFETCH(ZqGPoint, tool);
    QFETCH(ZqGPoint, g52);
    QFETCH(ZqGPoint, program);
    QFETCH(ZqGPoint, machine);

    ZqGCode g;
    setupSC1(g, offset, rot, base);
    setToolOffset(g, 3, tool);
    g.state().offsetG52 = g52;

    const ZqGPoint m = g.getPointActivSC(program, false);
    if (!std::isnan(machine.x))
        COMPARE_NEAR(m, machine);
    // Asking for system 1 by number must agree with asking for the active system, which is the
    // same one here.
    COMPARE_NEAR(g.getPointSC(1, program, false), m);
    // The inverse must undo the steps in reverse order. This is checked for every row, also the
    // one without an expected machine point.
    COMPARE_NEAR(g.getPointActivSC(m, true), program);
}

// Every way the tables change reaches the next transform at once.
void tst_ZqGCodeTransform::transformsFollowTableChanges()
{
    QTemporaryDir dir;
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    setToolOffset(g, 3, pt(0, 0, 1));
    const ZqGPoint p = pt(1, 2, 3);
    QCOMPARE(g.getPointActivSC(p, false), pt(101, 2, 4));
    // The wear column adds to the offset of 1 already there: Z is 3 + 1 + 0.5 = 4.5.
    g.setDataTool(3, "Zw", 0.5);
    QCOMPARE(g.getPointActivSC(p, false), pt(101, 2, 4.5));
    g.setOffsetSC(1, pt(200, 0, 0));
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 4.5));
    g.setRotSC(1, 90);
    // (1,2) turned by 90 degrees is (-2,1); with the offset 200 that is (198, 1). Z is not
    // affected.
    COMPARE_NEAR(g.getPointActivSC(p, false), pt(198, 1, 4.5));
    g.setRotSC(1, 0);

    // The file keeps offset 200 and rotation 0, which is what the read further down must bring
    // back.
    QVERIFY(g.writeSCFile(dir.filePath("sc.csv")));
    g.push();
    g.setOffsetSC(1, pt(300, 0, 0));
    // Tool 4 has no row, so its vector is zero and Z falls back to 3.
    g.setOffsetTool(4);
    QCOMPARE(g.getPointActivSC(p, false), pt(301, 2, 3));
    QVERIFY(g.readSCFile(dir.filePath("sc.csv")));
    // The system file restores the offset 200 but not the offset tool, so Z stays at 3.
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
    // Taken before the offset becomes 400. Later changes must not reach this copy, or writing it
    // back would restore nothing.
    const ZqGCodeData older = g.getData();
    g.setOffsetSC(1, pt(400, 0, 0));
    g.setData(older, true);
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
    ZqData tools = g.getDataTools();
    // Changes the local copy; the transform follows once setDataTools() hands it over.
    tools.setValue(4, "Xo", 7);
    g.setDataTools(tools);
    QCOMPARE(g.getPointActivSC(p, false), pt(208, 2, 3));
    g.removeTool(4);
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
}

void tst_ZqGCodeTransform::invalidPointNotRotated()
{
    ZqGCode g;
    setupSC1(g, pt(100, 50, 0), 90);
    const ZqGPoint m = g.getPointActivSC(pt(qnan, 3, 0), false);
    // A turn mixes X and Y, so one NaN would spoil both. The rotation is skipped instead, and Y
    // just gets its offset: 3 + 50 = 53.
    QVERIFY(std::isnan(m.x));
    QCOMPARE(m.y, 53.0);
    QCOMPARE(g.getPointActivSC(pt(5, qnan, 0), true).x, -95.0);
}

void tst_ZqGCodeTransform::g53ActiveSystem()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0), 45);
    setToolOffset(g, 3, pt(1, 2, 3));
    g.state().offsetG52 = pt(10, 0, 0);
    g.setGCode(53);
    QCOMPARE(g.getActivSC(), 0);
    // Under G53 the offset and rotation of system 1 no longer act, but G52 and the tool vector do:
    // X is 5 + 10 + 1 = 16.
    COMPARE_NEAR(g.getPointActivSC(pt(5, 0, 0), false), pt(16, 2, 3));
    COMPARE_NEAR(g.getPointActivSC(pt(16, 2, 3), true), pt(5, 0, 0));
}

void tst_ZqGCodeTransform::pointGCode_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("scale");
    QTest::addColumn<ZqGPoint>("mask");
    QTest::addColumn<ZqGPoint>("target");

    // The length is active, but Z is not on the line, so Z keeps 3 and the other axes their start
    // values.
    QTest::newRow("G90 X only") << "90 43" << "X5 H1" << false << allAxes << pt(5, 2, 3, 4, 5, 6);
    // The length joins an absolute Z: 1 + 10 = 11, and under G44 1 - 10 = -9.
    QTest::newRow("G90 Z with length") << "90 43" << "Z1 H1" << false << allAxes << pt(1, 2, 11, 4, 5, 6);
    QTest::newRow("G90 Z with G44") << "90 44" << "Z1 H1" << false << allAxes << pt(1, 2, -9, 4, 5, 6);
    QTest::newRow("G91 adds") << "91" << "X1 Y-1 A2" << false << allAxes << pt(2, 1, 3, 6, 5, 6);
    // An incremental Z gets no length, since the start point already has it: 3 + 1 = 4.
    QTest::newRow("G91 Z without length") << "91 43" << "Z1 H1" << false << allAxes << pt(1, 2, 4, 4, 5, 6);
    // X is 5 * 2 = 10 and Y is 1 * 3 = 3. The rotary A is not scaled.
    QTest::newRow("scaled, A not") << "90" << "X5 Y1 A2" << true << allAxes << pt(10, 3, 3, 2, 5, 6);
    QTest::newRow("scale off") << "90" << "X5 Y1 A2" << false << allAxes << pt(5, 1, 3, 2, 5, 6);
    // The increment is scaled, not the start point: 3 + 1 * 4 = 7.
    QTest::newRow("G91 scaled") << "91" << "Z1" << true << allAxes << pt(1, 2, 7, 4, 5, 6);
    QTest::newRow("diameter X") << "90 7" << "X20" << false << allAxes << pt(10, 2, 3, 4, 5, 6);
    // An axis masked with 0 ends at 0, whether or not it is named on the line: the start values 3
    // for Z and 5 for B are dropped as well.
    QTest::newRow("masked axes") << "90" << "X5 Z9 B1" << false << pt(1, 1, 0, 1, 0, 1)
                                 << pt(5, 2, 0, 4, 0, 6);
}

void tst_ZqGCodeTransform::pointGCode()
{
    QFETCH(QString, codes);
    QFETCH(QString, words);
    QFETCH(bool, scale);
    QFETCH(ZqGPoint, mask);
    QFETCH(ZqGPoint, target);

    ZqGCode g;
    // Must come before the codes are applied, because G7 is ignored while milling is set.
    g.state().typeCode = 1;
    g.state().maskGPoint = mask;
    g.state().scaleG51 = pt(2, 3, 4);
    g.setTool(1, {{"H", 10}});
    applyCodes(g, codes);
    setWords(g, words);
    QCOMPARE(g.getPointGCode(pt(1, 2, 3, 4, 5, 6), scale), target);
}

void tst_ZqGCodeTransform::pointG28()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().positionG28 = pt(0, 0, 150, 45);
    setWords(g, "Z0");
    QCOMPARE(g.getPointG28(pt(5, 6, 7, 1)), pt(5, 6, 150, 1));
    setWords(g, "X0 A0");
    // The G28 position is a machine position. Machine X 0 is program X -100 in a system offset by
    // 100. Y and Z are not named and stay.
    QCOMPARE(g.getPointG28(pt(5, 6, 7, 1)), pt(-100, 6, 7, 45));

    // In a rotated system the axes not named keep their program position.
    g.setRotSC(1, 30);
    g.setRotPointSC(1, 0, pt(10, -5, 0));
    setWords(g, "Z0");
    // The point passes through the rotation and back, so X and Y return with rounding, hence the
    // tolerance.
    COMPARE_NEAR(g.getPointG28(pt(5, 6, 7, 1)), pt(5, 6, 150, 1));
}

void tst_ZqGCodeTransform::pointG53_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("gList");
    QTest::addColumn<ZqGPoint>("target");
    // Under G53 the word is a machine position: 10 - 100 = -90 in the program system.
    QTest::newRow("X") << "X10 H1" << QStringList{"G53"} << pt(-90, 6, 7);
    // G43 is active from before but not on this line, so Z gets no length. In the next row it
    // stands beside G53 and adds 10.
    QTest::newRow("Z without length") << "Z0 H1" << QStringList{"G53"} << pt(5, 6, 0);
    QTest::newRow("Z with G43 on the line") << "Z0 H1" << QStringList{"G53", "G43"} << pt(5, 6, 10);
}

void tst_ZqGCodeTransform::pointG53()
{
    QFETCH(QString, words);
    QFETCH(QStringList, gList);
    QFETCH(ZqGPoint, target);
    ZqGCode g;
    g.state().maskGPoint = allAxes;
    setupSC1(g, pt(100, 0, 0));
    g.setTool(1, {{"H", 10}});
    applyCodes(g, "90 43");
    setWords(g, words);
    // Holds the codes of the current line. It is filled by hand because no line is loaded here,
    // and it tells a G43 on the line from one active before.
    g.GList = gList;
    QCOMPARE(g.getPointG53(pt(5, 6, 7)), target);
}

void tst_ZqGCodeTransform::changeOfSystem()
{
    ZqGCode g;
    g.setOffsetSC(1, pt(100, 0, 0));
    g.setOffsetSC(2, pt(200, 0, 5));
    g.setSC(2);
    ZqGPoint p = pt(5, 0, 0);
    // The machine position stays: X 5 in system 1 is machine 105, which is -95 in system 2. Z goes
    // from 0 to -5 the same way.
    QCOMPARE(g.movPointToActivSC(1, p), pt(-95, 0, -5));
    QCOMPARE(p, pt(-95, 0, -5));
    // From the active system to itself nothing moves.
    QCOMPARE(g.movPointToActivSC(2, p), pt(-95, 0, -5));

    // Through rotated systems and back again.
    g.setRotSC(1, 30);
    g.setRotSC(2, -45);
    g.setRotPointSC(2, 0, pt(3, 4, 0));
    const ZqGPoint start = pt(12.5, -7.25, 3, 1, 0, 0, 2, 0, 0);
    p = start;
    g.movPointToActivSC(1, p);
    // The target is the active system, so it has to be switched before the way back.
    g.setSC(1);
    g.movPointToActivSC(2, p);
    COMPARE_NEAR(p, start);

    g.setSC(2);
    g.state().typeCode = 1;
    g.setGCode(7);
    // The rotations are cleared so that the last check is the plain shift again and can be exact.
    g.setRotSC(1, 0);
    g.setRotSC(2, 0);
    // Under G7 the point is held as a radius already: the change of system
    // moves it, and never halves it again.
    p = pt(5, 0, 0);
    QCOMPARE(g.movPointToActivSC(1, p), pt(-95, 0, -5));
}

void tst_ZqGCodeTransform::curPoint()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().curGPoint = pt(5, 6, 1);
    g.state().compGPoint = pt(7, 8, 2);
    g.state().compFinished = false;
    QCOMPARE(g.getCurPoint(), pt(105, 6, 1));
    g.setGCode(41);
    // While compensation is unfinished, X and Y come from the compensated point (7 + 100, 8) but Z
    // from the programmed one, so 1 and not 2.
    QCOMPARE(g.getCurPoint(), pt(107, 8, 1));
    g.state().compFinished = true;
    // Once compensation is finished the programmed point counts again, even with G41 still active.
    QCOMPARE(g.getCurPoint(), pt(105, 6, 1));
}

QTEST_GUILESS_MAIN(tst_ZqGCodeTransform)
#include "tst_zqgcodetransform.moc"
