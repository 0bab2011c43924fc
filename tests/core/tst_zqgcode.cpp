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

QTEST_GUILESS_MAIN(tst_ZqGCode)
#include "tst_zqgcode.moc"
