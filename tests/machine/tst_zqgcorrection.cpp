/*
 * Runs addCorrections on random programs under five sets of drives and flags. Each batch is moved
 * to the end of the one before, corrected and collected in one queue, while trajPoint carries the
 * position from call to call. The queue is then judged as a whole: chained, blended or not, and
 * without needless turns of A.
 */
#include "correctionfixture.h"

using Moves = QList<ZqElementTraj>;

class tst_ZqGCorrection : public QObject
{
    Q_OBJECT
private slots:
    void chainStaysChained_data();
    void chainStaysChained();
};

void tst_ZqGCorrection::chainStaysChained_data()
{
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<bool>("useGModel");
    QTest::addColumn<bool>("rotary");

    const QStringList endlessA{"name=\"A\" type=\"1\""};
    const QStringList xyz{"name=\"X\" Backlash=\"0.1\"", "name=\"Y\" Backlash=\"0.06\"", "name=\"Z\" Backlash=\"0.2\""};
    QTest::newRow("no drives") << QStringList() << false << false;
    QTest::newRow("backlash and smoothing") << xyz << false << false;
    QTest::newRow("kinematic model and backlash") << xyz << true << false;
    QTest::newRow("endless A, backlash and smoothing") << xyz + endlessA << false << true;
    QTest::newRow("endless A, kinematic model") << xyz + endlessA << true << true;
}

// Random programs corrected batch by batch, as the pipeline hands them on:
// the corrected queue is one unbroken path from the start point, blended
// only without the model, and the start point follows the programmed path.
void tst_ZqGCorrection::chainStaysChained()
{
    QFETCH(QStringList, drives);
    QFETCH(bool, useGModel);
    QFETCH(bool, rotary);
    CorrectionFixture f;
    for (const QString &d : drives)
        f.addDrive(d, d.contains("type=\"1\""));
    f.correction.updateGModel();
    PathGenerator gen(25);
    const ZqGPoint start = P(1, 2, 3);
    ZqGPoint trajPoint = start;
    Moves queue;
    ZqGPoint programmedEnd = start;
    for (int n = 0; n < 150; ++n) {
        Moves batch = gen.path(1 + int(gen.uniform(0, 6)), true, rotary);
        // The gap must be taken before programmedEnd moves on; without the shift the programmed
        // path itself would jump between two batches.
        const ZqGPoint gap = programmedEnd - batch.first().getStartPoint();
        for (ZqElementTraj &e : batch)
            e = shifted(e, gap);
        programmedEnd = batch.last().getEndPoint();
        f.correction.addCorrections(batch, queue, trajPoint, useGModel);
    }
    QCOMPARE(chainBreak(queue), QString());
    QCOMPARE(queue.first().getStartPoint(), start);
    int uLines = 0;
    for (const ZqElementTraj &e : qAsConst(queue)) {
        QVERIFY(e.getEndPoint().isValid());
        uLines += e.type == ZqElementTraj::typeULine;
        // Unwrapping takes the shorter way round, so no line may turn A by more than half a turn;
        // 1e-9 allows for rounding.
        if (rotary && e.type == ZqElementTraj::typeLine)
            QVERIFY(std::fabs(e.endPoint.a - e.startPoint.a) <= 180 + 1e-9);
    }
    QCOMPARE(uLines > 0, !useGModel);
    // A is not compared, since unwrapping may leave it whole turns away from the programmed angle.
    QCOMPARE(trajPoint.x, programmedEnd.x);
    QCOMPARE(trajPoint.y, programmedEnd.y);
    QCOMPARE(trajPoint.z, programmedEnd.z);
}

QTEST_GUILESS_MAIN(tst_ZqGCorrection)
#include "tst_zqgcorrection.moc"
