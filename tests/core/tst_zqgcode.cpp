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
    void runStart_data();
    void runStart();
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


// A run starts from the modes a new interpreter reads its init line into,
// under the machine's type: nothing of the lines an earlier run read. What
// the machine keeps stays: the tables, the system in use, the tool in place
// (the T word names it), where the tool stands, the settings.
void tst_ZqGCode::runStart_data()
{
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QString>("strInit");
    QTest::addColumn<QList<int>>("flags");
    QTest::newRow("mill") << 0 << "G64 P0.05 Q0.05" << QList<int>{1, 17, 64, 80, 90, 94, 98};
    QTest::newRow("lathe, diameters") << 1 << "G7 G18 G61" << QList<int>{1, 7, 18, 61, 80, 90, 94, 98};
}

void tst_ZqGCode::runStart()
{
    QFETCH(int, typeCode);
    QFETCH(QString, strInit);
    QFETCH(QList<int>, flags);
    ZqGCode g;
    g.state().typeCode = typeCode;
    g.state().strInit = strInit;
    g.state().strRunProgram = "G54";
    g.state().maskGPoint = allAxes;
    g.setTool(1, {{"D", 10}, {"H", 3}});
    g.setTool(2, {{"Xo", 5}});
    g.setOffsetSC(2, pt(100, 0, 0));
    g.setSC(2);
    g.setCurTool(2);
    g.setOffsetTool(2);
    g.setPositionG28("Z", 50);
    for (const char *line : {"G91 G18 G43 H1 F300 S800 T1", "G52 X5", "G51 X2 Y2 Z2", "G81 Z-3 R1 F100",
                             "G80 G41 D1 G1 X10", "G95 G16 G61.1"})
        QCOMPARE(g.loadStr(line), QString());
    g.state().curGPoint = pt(1, 2, 3);

    const ZqGCode r(ZqGCode::runStart(g.getData()));
    const ZqGCodeState &s = r.state();
    QCOMPARE(setFlags(r), flags);
    QCOMPARE(s.feed, 0.0);
    QCOMPARE(r.getValue('F'), 200.0);
    for (char letter : {'S', 'D', 'H'})
        QCOMPARE(r.getValue(letter), 0.0);
    QCOMPARE(r.getT(), 2);
    QCOMPARE(s.offsetTurnTool, 2);
    QVERIFY(!s.activOffsetG52 && s.offsetG52 == ZqGPoint());
    QCOMPARE(s.scaleG51, pt(1, 1, 1));
    QCOMPARE(s.drillZ, 0.0);
    QVERIFY(s.compFinished);
    QCOMPARE(r.getHToolOfst(), 0.0);

    QCOMPARE(s.curGPoint, pt(1, 2, 3));
    QCOMPARE(r.getSC(), 2);
    QCOMPARE(r.getOffsetSC(2), pt(100, 0, 0));
    QCOMPARE(r.getDataToolNum(1, "D", 0), 10.0);
    QCOMPARE(r.getCurTool(), 2);
    QCOMPARE(r.getOffsetTool(), 2);
    QCOMPARE(r.getPositionG28("Z"), 50.0);
    QCOMPARE(s.strRunProgram, QString("G54"));
    QCOMPARE(s.typeCode, typeCode);
}

QTEST_GUILESS_MAIN(tst_ZqGCode)
#include "tst_zqgcode.moc"
