#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCode : public QObject
{
    Q_OBJECT
private slots:
    void startupState();
    void snapshotAndRebuild();
    void setDataSignals();
    void pushPop();
    void runStart();
    void setUpAroundARun_data();
    void setUpAroundARun();
    void heldTellsOfAnEndedInterpreterDropped();
};

void tst_ZqGCode::startupState()
{
    ZqGCode g;
    QCOMPARE(setFlags(g), (QList<int>{1, 17, 61, 80, 90, 94, 98}));
    QCOMPARE(g.getValue('F'), 200.0);
    QVERIFY(g.isValidValue('F'));
    QCOMPARE(g.state().feed, 0.0);
    QCOMPARE(g.getActivSC(), 0);
    QVERIFY(g.GList.isEmpty());
    QVERIFY(g.MList.isEmpty());
}

void tst_ZqGCode::snapshotAndRebuild()
{
    ZqGCode g;
    g.setTool(2, {{"H", 10}});
    g.setGCode(91);
    g.state().curGPoint = pt(1, 2, 3);
    g.GList << "G91";

    const ZqGCodeData d = g.getData();
    g.state().curGPoint.x = 50; // the snapshot is its own copy
    QCOMPARE(d->curGPoint, pt(1, 2, 3));

    ZqGCode copy(d);
    QCOMPARE(copy.state().curGPoint, pt(1, 2, 3));
    QVERIFY(copy.state().GCode[91]);
    QCOMPARE(copy.getDataToolNum(2, "H", 0), 10.0);
    QVERIFY(copy.GList.isEmpty());
}

void tst_ZqGCode::setDataSignals()
{
    ZqGCode g;
    QStringList order;
    connect(&g, &ZqGCode::changedTool, this, [&](int i) { order << QString("T%1").arg(i); });
    connect(&g, &ZqGCode::changedSC, this, [&](int i) { order << QString("SC%1").arg(i); });
    ZqGCodeState s;
    s.typeCode = 1;
    g.setData(ZqGCodeData(s), false);
    QVERIFY(order.isEmpty());
    QCOMPARE(g.state().typeCode, 1);
    g.setData(ZqGCodeData(s), true);
    QCOMPARE(order, (QStringList{"T-1", "SC-1"}));
}

void tst_ZqGCode::pushPop()
{
    ZqGCode g;
    g.state().curGPoint = pt(1, 0, 0);
    g.push();
    g.setGCode(91);
    g.setTool(1, {{"H", 5}});
    g.state().curGPoint = pt(2, 0, 0);
    g.state().lastGPoint = pt(3, 0, 0);
    g.pop();
    QVERIFY(g.state().GCode[90]);
    QVERIFY(!g.state().GCode[91]);
    QCOMPARE(g.getDataToolNum(1, "H", 0), 5.0);  // tables survive
    QCOMPARE(g.state().curGPoint, pt(2, 0, 0)); // so does the position
    QCOMPARE(g.state().lastGPoint, pt(3, 0, 0));

    g.push();
    g.state().curGPoint = pt(9, 0, 0);
    g.pop(true);
    QCOMPARE(g.state().curGPoint, pt(2, 0, 0));

    QSignalSpy tools(&g, &ZqGCode::changedTool);
    QSignalSpy sc(&g, &ZqGCode::changedSC);
    g.setGCode(91);
    g.pop(); // empty stack
    QVERIFY(g.state().GCode[91]);
    QCOMPARE(tools.count() + sc.count(), 0);

    g.push();
    g.clearPush();
    g.setGCode(90);
    g.pop();
    QVERIFY(g.state().GCode[90]);
}


// A run starts from what the operator set up, with G40 and G80 in force
// and nothing pending of a compensated move, a cycle or a line's words; the
// T word names the tool in place.
void tst_ZqGCode::runStart()
{
    ZqGCode g;
    g.state().maskGPoint = allAxes;
    g.setTool(1, {{"D", 10}, {"H", 3}});
    g.setTool(2, {{"Xo", 5}});
    g.setOffsetSC(2, pt(100, 0, 0));
    g.setSC(2);
    g.setCurTool(2);
    g.setOffsetTool(2);
    g.setPositionG28("Z", 50);
    for (const char *line : {"G91 G18 G43 H1 F300 S800 T1", "G52 X5", "G51 X2 Y2 Z2", "G81 Z-3 R1 F100",
                             "G80 G41 D1 G1 X10", "G95 G61.1 X4"})
        QCOMPARE(g.loadStr(line), QString());
    g.state().compFinished = false;

    const ZqGCode r(ZqGCode::runStart(g.getData()));
    const ZqGCodeState &s = r.state();
    QCOMPARE(setFlags(r), (QList<int>{1, 18, 43, 51, 61, 80, 91, 95, 98, ZqGCodeState::flagG61_1}));
    QVERIFY(s.compFinished);
    QCOMPARE(s.compGPoint, s.curGPoint);
    QVERIFY(!r.isValidValue('X'));
    QCOMPARE(r.getValue('D'), 1.0);
    QCOMPARE(r.getHToolOfst(), 3.0);
    QCOMPARE(s.feed, 100.0);
    QVERIFY(s.activOffsetG52 && s.offsetG52 == pt(5, 0, 0));
    QCOMPARE(s.scaleG51, pt(2, 2, 2));
    QCOMPARE(r.getT(), 2);
    QCOMPARE(r.getSC(), 2);
    QCOMPARE(r.getOffsetTool(), 2);
    QCOMPARE(r.getPositionG28("Z"), 50.0);
}

// A run's modes, words and offsets give way, at its end, to the set-up it
// started from, as the next run starts from it; the tables and the tool in
// place stay, and the current point is where the machine stands. A run
// that never moved leaves the set-up exactly as it was. Meanwhile the next
// run (and its preview) would start from the set-up.
void tst_ZqGCode::setUpAroundARun_data()
{
    QTest::addColumn<bool>("exact");
    QTest::newRow("after the run moved") << false;
    QTest::newRow("refused before it moved") << true;
}

void tst_ZqGCode::setUpAroundARun()
{
    QFETCH(bool, exact);
    ZqGCode g;
    g.state().maskGPoint = allAxes;
    g.setTool(1, {{"H", 3}});
    g.state().curGPoint = pt(10, 20, 0);
    for (const char *line : {"G92 X0 Y0", "G43 H1 F500"})
        QCOMPARE(g.loadStr(line), QString());
    const ZqGCodeData setUp = g.getData();
    g.keepSetUp();
    for (const char *line : {"G52 X7", "G91 G41 F999 S2000", "G1 X1 Y1"})
        QCOMPARE(g.loadStr(line), QString());
    g.state().curGPoint = pt(1, 1, 0);
    g.setTool(3, {{"H", 9}});
    g.setCurTool(3);
    QCOMPARE(ZqGCode(g.runStartData()).state().offsetG52, pt(10, 20, 0));
    const ZqGPoint machine = g.getCurPoint();

    g.returnToSetUp(exact);
    const ZqGCodeState &s = g.state();
    QVERIFY(s.activOffsetG52 && s.offsetG52 == pt(10, 20, 0));
    QVERIFY(!g.isGCode(91) && !g.isGCode(41));
    QCOMPARE(g.getHToolOfst(), 3.0);
    QCOMPARE(s.feed, 500.0);
    QCOMPARE(g.getValue('S'), 0.0);
    QCOMPARE(g.getDataToolNum(3, "H", 0), 9.0);
    if (exact) {
        QCOMPARE(s.curGPoint, setUp->curGPoint);
        QCOMPARE(g.getCurTool(), 0);
    } else {
        QVERIFY(near(g.getCurPoint(), machine));
        QCOMPARE(g.getT(), 3);
    }
    // Once only: a second end finds no set-up kept.
    g.loadStr("G91");
    g.returnToSetUp(false);
    QVERIFY(g.isGCode(91));
}

// A copy of the interpreter worked on the stack under a hold (a restart's
// lines checked under the machine's locks) ends before the hold: its tells
// go with it, the living interpreter's are told at the end of the hold.
void tst_ZqGCode::heldTellsOfAnEndedInterpreterDropped()
{
    ZqGCode kept;
    QSignalSpy told(&kept, &ZqGCode::changedTool);
    {
        ZqGCode::HeldTells hold;
        {
            ZqGCode copy(kept.getData());
            copy.setData(kept.getData(), true);
        }
        kept.setData(kept.getData(), true);
        QCOMPARE(told.count(), 0);
    }
    QCOMPARE(told.count(), 1);
}

QTEST_GUILESS_MAIN(tst_ZqGCode)
#include "tst_zqgcode.moc"
