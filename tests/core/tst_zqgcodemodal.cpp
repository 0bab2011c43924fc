/*
 * Checks the modal flags that ZqGCode keeps per G code: which flags one code sets, which it
 * clears, and what setGCode() returns. Codes go straight to setGCode() here, without a line being
 * parsed, so some are accepted that loadStr() refuses. The slots also cover what follows from a
 * code besides its flag, such as the active coordinate system, the first-hole mark of a drill
 * cycle and the resets.
 */
#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeModal : public QObject
{
    Q_OBJECT
private slots:
    void setGCode_data();
    void setGCode();
    void turningDialect();
    void coordinateSystemCode();
    void firstDrill();
    void resetGCode();
};

void tst_ZqGCodeModal::setGCode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<QList<int>>("off");
    QTest::addColumn<bool>("unchanged");

    using L = QList<int>;
    // Motion codes 0 to 3 also end a drill cycle, so they return 80 and set flag 80 next to their
    // own. Text without a number counts as 0.
    QTest::newRow("empty is G0") << "81" << "" << 80 << L{0, 80} << L{1, 2, 3, 81} << false;
    QTest::newRow("non-numeric is G0") << "" << "abc" << 80 << L{0, 80} << L{1} << false;
    QTest::newRow("G0 ends cycle") << "83" << "0" << 80 << L{0, 80} << L{1, 83} << false;
    QTest::newRow("G3") << "2" << "3" << 80 << L{3, 80} << L{0, 1, 2} << false;
    // G20 takes the plane back to G17, so flag 18 goes and 17 comes on.
    QTest::newRow("G20 after G18") << "18" << "20" << 20 << L{17, 20} << L{18, 19} << false;
    QTest::newRow("G19") << "20" << "19" << 19 << L{19} << L{17, 18, 20} << false;
    QTest::newRow("G17.1 acts as G17") << "18" << "17.1" << 17 << L{17} << L{18} << false;
    // Flag 1001 stands for the .1 form of G61 and flag 1000 for that of G90; the return value is
    // the whole part alone.
    QTest::newRow("G61.1") << "64" << "61.1" << 61 << L{61, 1001} << L{64} << false;
    QTest::newRow("G61 after G61.1") << "61.1" << "61" << 61 << L{61} << L{1001} << false;
    QTest::newRow("G64 after G61.1") << "61.1" << "64" << 64 << L{64} << L{61, 1001} << false;
    QTest::newRow("G90.1") << "" << "90.1" << 90 << L{90, 1000} << L{91} << false;
    // The arc centre mode is separate from the distance mode: G90.1 sets 1000 and leaves G91 in
    // force.
    QTest::newRow("G90.1 keeps G91") << "91" << "90.1" << 90 << L{91, 1000} << L{90} << false;
    // The code is recognised and returns 90, yet no flag changes.
    QTest::newRow("G90.2") << "91" << "90.2" << 90 << L{91} << L{90, 1000} << true;
    QTest::newRow("G91.1") << "90.1" << "91.1" << 91 << L{90} << L{91, 1000} << false;
    QTest::newRow("G91") << "" << "91" << 91 << L{91} << L{90} << false;
    // G7 has a flag in the turning dialect only; in milling it returns 7 and sets nothing.
    QTest::newRow("G7 milling") << "" << "7" << 7 << L{} << L{7, 8} << true;
    QTest::newRow("G16") << "15" << "16" << 16 << L{16} << L{15} << false;
    // A cancelling code clears its group and leaves its own flag off as well. G80 is different and
    // keeps flag 80 on.
    QTest::newRow("G15") << "16" << "15" << 15 << L{} << L{15, 16} << false;
    QTest::newRow("G22") << "21" << "22" << 22 << L{22} << L{21} << false;
    QTest::newRow("G28") << "" << "28" << 28 << L{28} << L{} << false;
    QTest::newRow("G41") << "42" << "41" << 41 << L{41} << L{42} << false;
    QTest::newRow("G40") << "41" << "40" << 40 << L{} << L{40, 41, 42} << false;
    QTest::newRow("G44") << "43" << "44" << 44 << L{44} << L{43} << false;
    QTest::newRow("G49") << "44" << "49" << 49 << L{} << L{43, 44, 49} << false;
    QTest::newRow("G51") << "" << "51" << 51 << L{51} << L{} << false;
    QTest::newRow("G53") << "" << "53" << 53 << L{53} << L{} << false;
    QTest::newRow("G69") << "68" << "69" << 69 << L{} << L{68, 69} << false;
    QTest::newRow("G80") << "83" << "80" << 80 << L{80} << L{81, 83} << false;
    QTest::newRow("G83") << "81" << "83" << 83 << L{83} << L{80, 81} << false;
    QTest::newRow("G93") << "" << "93" << 93 << L{93} << L{94, 95} << false;
    QTest::newRow("G95") << "93" << "95" << 95 << L{95} << L{93, 94} << false;
    QTest::newRow("G99") << "" << "99" << 99 << L{99} << L{98} << false;
    QTest::newRow("G102 ends arc") << "2" << "102" << 102 << L{80} << L{2, 3, 102} << false;
    QTest::newRow("G111") << "" << "111" << 111 << L{111} << L{110} << false;
    QTest::newRow("G110") << "111" << "110" << 110 << L{} << L{110, 111} << false;
    // Refusal is reported as -1, and the flags must stay exactly as they were.
    QTest::newRow("G50 refused") << "51" << "50" << -1 << L{51} << L{50} << true;
    QTest::newRow("G112 refused") << "" << "112" << -1 << L{} << L{112} << true;
    QTest::newRow("G4 refused") << "" << "4" << -1 << L{} << L{4} << true;
    QTest::newRow("negative refused") << "" << "-1" << -1 << L{} << L{} << true;
}

void tst_ZqGCodeModal::setGCode()
{
    QFETCH(QString, before);
    QFETCH(QString, code);
    QFETCH(int, result);
    QFETCH(QList<int>, on);
    QFETCH(QList<int>, off);
    QFETCH(bool, unchanged);

    ZqGCode g;
    applyCodes(g, before);
    // Taken after the preparing codes, so that the later comparison sees the tested code's effect
    // alone.
    const QList<int> flagsBefore = setFlags(g);
    QCOMPARE(g.setGCode(code), result);
    for (int i : on)
        QVERIFY2(g.state().GCode[i], qPrintable(QString("flag %1 clear").arg(i)));
    for (int i : off)
        QVERIFY2(!g.state().GCode[i], qPrintable(QString("flag %1 set").arg(i)));
    if (unchanged)
        QCOMPARE(setFlags(g), flagsBefore);
}

void tst_ZqGCodeModal::turningDialect()
{
    ZqGCode g;
    g.state().typeCode = 1;
    QCOMPARE(g.setGCode(7), 7);
    QVERIFY(g.state().GCode[7]);
    QCOMPARE(g.setGCode(8), 8);
    QVERIFY(g.state().GCode[8]);
    QVERIFY(!g.state().GCode[7]);
}

void tst_ZqGCodeModal::coordinateSystemCode()
{
    ZqGCode g;
    applyCodes(g, "28 53");
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    QCOMPARE(g.setGCode(56), 56);
    // The order of the notifications is part of the expectation, not just the final system.
    QCOMPARE(spied(spy), (QList<int>{3, -1, 3}));
    QCOMPARE(g.state().activSC, 3);
    // The active system lives in activSC, counted from G54 as 1, so G56 gives 3. No flag from 54
    // to 59 is set, and 28 and 53 are cleared.
    for (int i : {28, 53, 54, 55, 56, 57, 58, 59})
        QVERIFY(!g.state().GCode[i]);
    QCOMPARE(g.getDataSC(3, "GCode", QVariant()).toString(), QStringLiteral("G56"));
    QCOMPARE(g.getDataSC(3, "index", QVariant()).toInt(), 3);

    spy.clear();
    g.setGCode(56); // already active
    QCOMPARE(spy.count(), 0);
}

void tst_ZqGCodeModal::firstDrill()
{
    ZqGCode g;
    g.setGCode(81);
    QVERIFY(g.state().firstDrill);
    g.setGCode(81);
    QVERIFY(g.state().firstDrill);
    // Until resetGValid() runs, repeating the cycle code still counts as the first hole; after it,
    // another cycle code clears the mark.
    g.resetGValid();
    g.setGCode(83);
    QVERIFY(!g.state().firstDrill);
    QVERIFY(g.isDrill());
    g.setGCode(80);
    QVERIFY(!g.isDrill());
}

void tst_ZqGCodeModal::resetGCode()
{
    ZqGCode g;
    applyCodes(g, "90.1 61.1 41 43 4");
    // Numbers outside the flags are ignored. Only -1 has a meaning of its own: it clears
    // everything except 80 and 1000, so the G90.1 mode outlives a full reset.
    g.resetGCode(2000);
    g.resetGCode(-2);
    // G4 was refused and left nothing. Flags 1, 17, 80, 90, 94 and 98 were on before the codes
    // were applied.
    QCOMPARE(setFlags(g), (QList<int>{1, 17, 41, 43, 61, 80, 90, 94, 98, 1000, 1001}));
    g.resetGCode(41);
    QVERIFY(!g.state().GCode[41]);
    g.resetGCode(1001);
    QVERIFY(!g.state().GCode[1001]);
    g.resetGCode(-1);
    QCOMPARE(setFlags(g), (QList<int>{80, 1000}));

    applyCodes(g, "28 53");
    // Drops the one-shot codes 28 and 53 and leaves the modal ones.
    g.resetNModalGCode();
    QCOMPARE(setFlags(g), (QList<int>{80, 1000}));
}

QTEST_GUILESS_MAIN(tst_ZqGCodeModal)
#include "tst_zqgcodemodal.moc"
