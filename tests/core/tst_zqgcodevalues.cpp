/*
 * Checks how ZqGCode keeps the values given to its letters, along with the G59 values, the G28
 * position and the feed override. The table-driven tests get their inputs and results from a
 * matching data slot and run once for each row. Several tests write straight into state(), so that
 * a getter can be checked apart from its setter. The last two tests cover geometry: swapping
 * coordinates between planes, and radius and angle about a polar centre.
 */
#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeValues : public QObject
{
    Q_OBJECT
private slots:
    void setValue_data();
    void setValue();
    void validity();
    void valueStores();
    void convertPlane_data();
    void convertPlane();
    void polar();
};

void tst_ZqGCodeValues::setValue_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QList<int>>("toolSignals");

    // The signal list is 7 and then the stored number. The 7 is the 7.9 that the test puts in the
    // slot beforehand, cut to a whole number.
    QTest::newRow("T rounds up") << 'T' << 2.5 << 3.0 << QList<int>{7, 3};
    QTest::newRow("D magnitude") << 'D' << -2.0 << 2.0 << QList<int>{7, 2};
    QTest::newRow("H whole") << 'H' << 3.0 << 3.0 << QList<int>{7, 3};
    // 2.1 becoming 3 shows that rounding goes up, not to the nearest whole number.
    QTest::newRow("O rounds, no signal") << 'O' << 2.1 << 3.0 << QList<int>{};
    QTest::newRow("X as given") << 'X' << -2.5 << -2.5 << QList<int>{};
    QTest::newRow("F as given") << 'F' << 123.4 << 123.4 << QList<int>{};
}

void tst_ZqGCodeValues::setValue()
{
    QFETCH(char, letter);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(QList<int>, toolSignals);

    ZqGCode g;
    // The slot is found by the letter's place in valueLetters. indexOf gives -1 for a letter that
    // is not listed, so a new row must use a listed one.
    g.state().values[QByteArray(ZqGCodeState::valueLetters).indexOf(letter)] = 7.9;
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    QVERIFY(g.setValue(letter, input));
    QCOMPARE(g.getValue(letter), stored);
    QVERIFY(g.isValidValue(letter));
    QCOMPARE(spied(spy), toolSignals);
}

void tst_ZqGCodeValues::validity()
{
    ZqGCode g;
    QVERIFY(!g.setValue('x', 1));
    QVERIFY(!g.setValue('E', 1));
    QCOMPARE(g.getValue(QString("x")), 0.0);
    QCOMPARE(g.getValue(QString()), 0.0);
    QVERIFY(!g.isValidValue('N'));

    setWords(g, "X1 Z4 D2 L3 H4 V5 T6 O7 S8");
    QCOMPARE(g.getValue(QString("Z")), 4.0);
    g.resetValValid();
    for (char c : {'X', 'Z', 'T', 'O', 'S', 'F'})
        QVERIFY2(!g.isValidValue(c), QByteArray(1, c).constData());
    for (char c : {'D', 'L', 'H', 'V'})
        QVERIFY2(g.isValidValue(c), QByteArray(1, c).constData());
    QCOMPARE(g.getValue('S'), 8.0); // the value stays after the line

    g.setValue('Z', -1.5);
    // Taking a value drops its valid flag but not the number, so a second take still gives -1.5.
    QCOMPARE(g.takeValue('Z'), -1.5);
    QVERIFY(!g.isValidValue('Z'));
    QCOMPARE(g.takeValue('Z'), -1.5);
    QCOMPARE(g.takeValue('L'), 3.0);
    QVERIFY(!g.isValidValue('L'));
    QCOMPARE(g.takeValue('?'), 0.0);
}

void tst_ZqGCodeValues::valueStores()
{
    ZqGCode g;
    QCOMPARE(g.getG59Value(5, -1), -1.0);
    QVERIFY(!g.isValidG59Value(5));
    g.state().G59Values.insert(5, 12.5);
    QCOMPARE(g.getG59Value(5, -1), 12.5);
    QVERIFY(g.isValidG59Value(5));
    g.clearG59Values();
    QVERIFY(!g.isValidG59Value(5));

    // The letter is accepted in either case, while Q names no coordinate and must leave the
    // position alone.
    g.setPositionG28("y", 5);
    g.setPositionG28("Q", 9);
    QCOMPARE(g.state().positionG28, pt(0, 5, 0));
    QCOMPARE(g.getPositionG28("Y"), 5.0);
    QCOMPARE(g.getPositionG28("Q"), 0.0);

    g.state().feed = 120;
    QCOMPARE(g.getFeed(), 120.0);
    g.setOverrideFeed(0); // an override of 0 is in force
    QCOMPARE(g.getFeed(), 0.0);
    QCOMPARE(g.getOverrideFeed(), 0.0);
    // A negative override means none is in force, so the feed of 120 shows through again.
    g.setOverrideFeed(-1);
    QCOMPARE(g.getFeed(), 120.0);
}

void tst_ZqGCodeValues::convertPlane_data()
{
    QTest::addColumn<int>("plane");
    QTest::addColumn<ZqGPoint>("forward");
    QTest::addColumn<ZqGPoint>("backward");
    // Forward turns (x, y, z) into (z, x, y), backward into (y, z, x): 1, 2, 3 becomes 3, 1, 2 and
    // then 1, 2, 3 again. YZ uses the same two cycles the other way round.
    QTest::newRow("XZ") << 18 << pt(3, 1, 2, 4, 5, 6, 7, 8, 9) << pt(2, 3, 1, 4, 5, 6, 7, 8, 9);
    QTest::newRow("YZ") << 19 << pt(2, 3, 1, 4, 5, 6, 7, 8, 9) << pt(3, 1, 2, 4, 5, 6, 7, 8, 9);
    QTest::newRow("XY") << 17 << pt(1, 2, 3, 4, 5, 6, 7, 8, 9) << pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    QTest::newRow("other") << 0 << pt(1, 2, 3, 4, 5, 6, 7, 8, 9) << pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
}

void tst_ZqGCodeValues::convertPlane()
{
    QFETCH(int, plane);
    QFETCH(ZqGPoint, forward);
    QFETCH(ZqGPoint, backward);
    const ZqGPoint p = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    QCOMPARE(ZqGCode::convertPlane(p, plane, true), forward);
    QCOMPARE(ZqGCode::convertPlane(p, plane, false), backward);
    QCOMPARE(ZqGCode::convertPlane(ZqGCode::convertPlane(p, plane, true), plane, false), p);
}

void tst_ZqGCodeValues::polar()
{
    ZqGCode g;
    g.state().centerG16 = pt(1, 1, 0);
    // From the centre (1, 1) the point lies 3 along X and 4 along Y, so the radius is 5. The Z of
    // 9 does not count.
    QCOMPARE(g.calcG16Radius(pt(4, 5, 9)), 5.0);
    QCOMPARE(g.calcG16Angle(pt(4, 5, 9)), std::atan2(4.0, 3.0));
}

QTEST_GUILESS_MAIN(tst_ZqGCodeValues)
#include "tst_zqgcodevalues.moc"
