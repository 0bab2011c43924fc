/*
 * Checks how ZqGCode finds an arc's centre: from an R word, from I, J, K words, and by evening out
 * a centre whose distances to start and end differ slightly. Each data function fills a table that
 * the slot of the same name reads row by row, so column names and types must match on both sides.
 * Mode codes and words go into a fresh ZqGCode before the calculation, because the result depends
 * on both.
 */
#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeArc : public QObject
{
    Q_OBJECT
private slots:
    void centerR_data();
    void centerR();
    void centerIJK();
    void fixedArc_data();
    void fixedArc();
};

void tst_ZqGCodeArc::centerR_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<ZqGPoint>("start");
    QTest::addColumn<ZqGPoint>("end");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("error");
    QTest::addColumn<ZqGPoint>("ijk");

    const ZqGPoint o;
    const ZqGPoint e = pt(10, 0, 0);
    QTest::newRow("R is half the chord") << "2" << o << e << "R5" << "" << pt(5, 0, 0);
    // Half the chord is 5. R4.99 is 0.2 % short of it and is taken as a half circle about the
    // midpoint; R4.9 below is 2 % short and is refused.
    QTest::newRow("R within 1 %") << "2" << o << e << "R4.99" << "" << pt(5, 0, 0);
    QTest::newRow("R-4.99 within 1 %") << "2" << o << e << "R-4.99" << "" << pt(5, 0, 0);
    QTest::newRow("R too short") << "2" << o << e << "R4.9"
                                 << "Arc radius R4.9 is shorter than half the distance from its start to its end, 5" << o;
    // The centre lies 10 from both ends of a chord of 10, so r10 has to be sqrt(100 - 25), about
    // 8.66. The direction and the sign of R together choose the side: changing one moves the
    // centre across the chord, changing both brings it back.
    QTest::newRow("G2 R10") << "2" << o << e << "R10" << "" << pt(5, -r10, 0);
    QTest::newRow("G2 R-10") << "2" << o << e << "R-10" << "" << pt(5, r10, 0);
    QTest::newRow("G3 R10") << "3" << o << e << "R10" << "" << pt(5, r10, 0);
    QTest::newRow("G3 R-10") << "3" << o << e << "R-10" << "" << pt(5, -r10, 0);
    QTest::newRow("G90.1 absolute centre") << "2 90.1" << pt(1, 1, 0) << pt(11, 1, 0) << "R10" << ""
                                           << pt(6, 1 - r10, 0);
    QTest::newRow("helix") << "2" << o << pt(10, 0, 4) << "R5" << "" << pt(5, 0, 2);
    QTest::newRow("XZ plane") << "18 2" << o << pt(0, 0, 10) << "R5" << "" << pt(0, 0, 5);
    QTest::newRow("YZ plane") << "19 3" << o << pt(0, 10, 0) << "R5" << "" << pt(0, 5, 0);
    // The end differs in Z only. Distance is measured in the arc's plane, so this counts as a
    // closed arc, for which R fixes no centre.
    QTest::newRow("start is end") << "2" << o << pt(0, 0, 3) << "R5"
                                   << "Arc with R5 ends at its start point: an R arc cannot be a full circle; give its centre with I, J, K" << o;
    QTest::newRow("no R") << "2" << o << e << "" << "no valid R" << o;
    QTest::newRow("R0") << "2" << o << e << "R0" << "R=0" << o;
}

void tst_ZqGCodeArc::centerR()
{
    QFETCH(QString, codes);
    QFETCH(ZqGPoint, start);
    QFETCH(ZqGPoint, end);
    QFETCH(QString, words);
    QFETCH(QString, error);
    QFETCH(ZqGPoint, ijk);

    ZqGCode g;
    applyCodes(g, codes);
    setWords(g, words);
    QCOMPARE(g.calcCenterPointR(start, end), error);
    const ZqGPoint got(g.getValue('I'), g.getValue('J'), g.getValue('K'), 0, 0, 0, 0, 0, 0);
    COMPARE_NEAR(got, ijk);
    QCOMPARE(g.isValidValue('I'), error.isEmpty());
    // R is used up by the call, also on an error; just the closed arc may leave it valid.
    QVERIFY(!g.isValidValue('R') || error.startsWith("Arc with R5 ends at its start point"));
}

void tst_ZqGCodeArc::centerIJK()
{
    ZqGCode g;
    g.state().scaleG51 = pt(2, 2, 2);
    setWords(g, "I1 J2");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(12, 24, 3));
    g.setGCode("90.1");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(2, 4, 3));
    setWords(g, "K-1");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(10, 20, -2));
}

void tst_ZqGCodeArc::fixedArc_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("maxError");
    QTest::addColumn<ZqGPoint>("end");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("radius");

    // Just over a half circle counter-clockwise: the mean radius, negated.
    QTest::newRow("within tolerance") << "3" << 0.01 << pt(10, 0.005, 0) << "" << -5.00000125;
    // The end is hypot(5, 0.5) = 5.0249378 from the centre against 5 for the start; the difference
    // exceeds 0.01.
    QTest::newRow("beyond tolerance") << "3" << 0.01 << pt(10, 0.5, 0)
                                      << "error start/end radius error=0.0249378  (max 0.01)" << qnan;
    // A maximum of 0 switches the check off: the same uneven arc passes, and its words stay as
    // they were.
    QTest::newRow("no tolerance") << "3" << 0.0 << pt(10, 0.5, 0) << "" << qnan;
    QTest::newRow("G3 full circle") << "3" << 0.01 << pt(0, 0, 0) << "" << -5.0;
    QTest::newRow("G2 quarter") << "2" << 0.01 << pt(5, 5, 0) << "" << 5.0;
    QTest::newRow("G3 three quarters") << "3" << 0.01 << pt(5, 5, 0) << "" << -5.0;
}

void tst_ZqGCodeArc::fixedArc()
{
    QFETCH(QString, code);
    QFETCH(double, maxError);
    QFETCH(ZqGPoint, end);
    QFETCH(QString, error);
    QFETCH(double, radius);

    ZqGCode g;
    g.setGCode(code);
    g.state().maxErrorIJK = maxError;
    const ZqGPoint start;
    g.state().lastGPoint = start;
    setWords(g, "I5 J0");
    QCOMPARE(g.fixedArcIJK(start, end), error);
    // NaN compares unequal to itself, so the marker for an untouched arc has to be tested with
    // isnan.
    if (std::isnan(radius)) { // nothing rewritten
        QVERIFY(!g.isValidValue('R'));
        QCOMPARE(g.getPointIJK(start), pt(5, 0, 0));
        return;
    }
    // The margin is tighter than the 0.00000125 between the mean radius and the plain 5, so an
    // unaveraged radius fails.
    QVERIFY(std::fabs(g.getValue('R') - radius) < 1e-6);
    const ZqGPoint c = g.getPointIJK(start);
    if (start == end) { // centre kept, R left set
        QCOMPARE(c, pt(5, 0, 0));
        QVERIFY(g.isValidValue('R'));
        return;
    }
    // The corrected centre is equally far from both ends.
    QVERIFY(std::fabs(std::hypot(c.x - start.x, c.y - start.y) - std::hypot(c.x - end.x, c.y - end.y)) < 1e-9);
    QVERIFY(std::fabs(c.x - 5) < 0.01 && std::fabs(c.y) < 0.01);
}

QTEST_GUILESS_MAIN(tst_ZqGCodeArc)
#include "tst_zqgcodearc.moc"
