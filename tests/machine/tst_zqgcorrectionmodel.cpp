/*
 * Checks the steps around the kinematic model. addRotaryPosition chains a batch to a running point
 * and unwraps an endless A axis; addCalcGModel replaces the moves of a batch by what the model
 * makes of them, using the coordinate system stored in each. The remaining tests cover what is
 * derived from the drives: updateGModel sets the flags of the model, and updateMainDimXYZ sets the
 * gear factors and the common step of X, Y and Z.
 */
#include "correctionfixture.h"

using Moves = QList<ZqElementTraj>;

class tst_ZqGCorrectionModel : public QObject
{
    Q_OBJECT
private slots:
    void unwrap_data();
    void unwrap();
    void subProgramCallKeepsChain();
    void generatedRotaryTakesShortestWay();
    void modelPerCoordinateSystem();
    void identityModelLeavesElements();
    void modelFlagsFromDrives();
    void mainDimXYZ_data();
    void mainDimXYZ();
};

// Each target is the programmed A at the end of one line, each entry in ends the angle expected
// after unwrapping.
void tst_ZqGCorrectionModel::unwrap_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<double>("from");
    QTest::addColumn<QList<double>>("targets");
    QTest::addColumn<QList<double>>("ends");

    using L = QList<double>;
    const QString rotaryA = "name=\"A\" type=\"1\"";
    // From 350 to 10 the short way is +20, which gives 370; the next line counts on from there, so
    // 30 becomes 390.
    QTest::newRow("endless 350 to 10, then 30") << rotaryA << true << 350.0 << L{10, 30} << L{370, 390};
    QTest::newRow("endless 0 to 180: half a turn stays") << rotaryA << true << 0.0 << L{180} << L{180};
    // 190 is more than half a turn, so A goes back by 170 instead. Exactly 180, as in the row
    // above, is left as programmed.
    QTest::newRow("endless 0 to 190") << rotaryA << true << 0.0 << L{190} << L{-170};
    // 1085 is three turns and 5 degrees. The nearest angle equal to -20 is 1060, a turn of -25.
    QTest::newRow("endless from 1085 to -20") << rotaryA << true << 1085.0 << L{-20} << L{1060};
    QTest::newRow("rotary with limits") << rotaryA << false << 350.0 << L{10} << L{10};
    // Unwrapping needs a drive that is both rotary and endless; this row and the one before it
    // each lack one of the two.
    QTest::newRow("linear without limits") << "name=\"A\" type=\"0\"" << true << 350.0 << L{10} << L{10};
    QTest::newRow("no drive A") << "name=\"X\"" << false << 350.0 << L{10} << L{10};
}

void tst_ZqGCorrectionModel::unwrap()
{
    QFETCH(QString, drive);
    QFETCH(bool, endless);
    QFETCH(double, from);
    QFETCH(QList<double>, targets);
    QFETCH(QList<double>, ends);
    CorrectionFixture f;
    f.addDrive(drive, endless);
    Moves batch;
    // The lines start at A = 0 whatever the line before ended at, so the chain holds only if the
    // starts are rewritten.
    for (int i = 0; i < targets.size(); ++i)
        batch << line(P(i, 0, 0, 0), P(i + 1, 0, 0, targets[i]));
    // Differs from the first programmed start in all coordinates, to show that the batch takes its
    // start from the point.
    ZqGPoint point = P(-1, 2, 3, from);
    f.correction.addRotaryPosition(point, batch);
    QCOMPARE(batch.first().getStartPoint(), P(-1, 2, 3, from));
    QCOMPARE(chainBreak(batch, 0), QString());
    for (int i = 0; i < ends.size(); ++i)
        QVERIFY(distance(batch[i].getEndPoint(), P(i + 1, 0, 0, ends[i])) < 1e-12);
    // The point is moved on to the end of the batch, ready for the next call.
    QCOMPARE(point, batch.last().getEndPoint());
}

// A call element has no points: the chain passes it by.
void tst_ZqGCorrectionModel::subProgramCallKeepsChain()
{
    CorrectionFixture f;
    ZqElementTraj call;
    QVERIFY(call.setSubProgram(P(5, 0), 10, 1).isEmpty());
    Moves batch{line(P(0, 0), P(5, 0)), call, line(P(5, 0), P(9, 0))};
    ZqGPoint point = P(1, 1);
    f.correction.addRotaryPosition(point, batch);
    QCOMPARE(batch[0].getStartPoint(), P(1, 1));
    // The line after the call starts at the end of the line before it, not at a point of the call.
    QCOMPARE(batch[2].getStartPoint(), P(5, 0));
    QCOMPARE(point, P(9, 0));
}

void tst_ZqGCorrectionModel::generatedRotaryTakesShortestWay()
{
    PathGenerator gen(113);
    CorrectionFixture f;
    f.addDrive("name=\"A\" type=\"1\"", true);
    // Ten turns and half a degree: the unwrapped angles have to stay near this value.
    ZqGPoint point = P(0, 0, 0, 3600.5);
    Moves all;
    for (int n = 0; n < 100; ++n) {
        Moves batch = gen.path(1 + int(gen.uniform(0, 6)), true, true);
        // addRotaryPosition changes the batch in place, so the programmed angles are kept for
        // comparison.
        const Moves programmed = batch;
        f.correction.addRotaryPosition(point, batch);
        for (int i = 0; i < batch.size(); ++i) {
            const double turned = batch[i].getEndPoint().a - batch[i].getStartPoint().a;
            QVERIFY2(std::fabs(turned) <= 180 + 1e-9, qPrintable(QString::number(turned)));
            // remainder rounds to the nearest whole turn, so an angle just below 360 leaves a tiny
            // negative rest, where fmod would leave almost 360.
            const double rest = std::remainder(batch[i].getEndPoint().a - programmed[i].getEndPoint().a, 360);
            QVERIFY(std::fabs(rest) < 1e-9);
        }
        all += batch;
    }
    QCOMPARE(chainBreak(all, 0), QString());
}

// Each element is converted with the offset of its own coordinate system:
// the model turns A about an axis through the work origin.
void tst_ZqGCorrectionModel::modelPerCoordinateSystem()
{
    CorrectionFixture f;
    ZqGModelData data;
    data.identity = false;
    data.strAxis = "X,Y,Z,A";
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.axis[ZqGModelData::axisA].rotary = true;
    f.model.setData(data);

    ZqGCode g;
    g.setOffsetSC(1, P(0, 0, 0));
    g.setOffsetSC(2, P(0, 0, 40));
    Moves batch;
    // Both lines have the same points and feed and differ in their stored G-code data, the second
    // having an offset of 40 in Z.
    for (const char *sc : {"G54", "G55"}) {
        g.loadStr(sc);
        ZqElementTraj e = line(P(0, 10, 0, 0), P(5, 10, 0, 90), 300);
        e.gcodeData = g.getData();
        batch << e;
    }
    ZqGPoint offset;
    ZqGCode(batch[1].gcodeData).getActivSC(&offset);
    // Makes sure the second system really is active; otherwise the test could pass without using
    // an offset.
    QCOMPARE(offset.z, 40.0);

    Moves expected;
    QList<int> pieces;
    for (int i = 0; i < 2; ++i) {
        // The expected moves come from a separate model for each line, with its offset set by
        // hand.
        ZqGModel reference;
        ZqGModelData d = data;
        d.offsetFrame = ZqFrame(0, 0, i == 0 ? 0 : 40);
        reference.setData(d);
        const QVector<ZqElementTraj> one = batch[i].calcModelPoints(nullptr, &reference, 2.0);
        pieces << one.size();
        expected += Moves(one.cbegin(), one.cend());
    }
    // The offset changes the number of pieces, so converting both lines with one offset could not
    // go unnoticed.
    QVERIFY(pieces[0] != pieces[1]);
    f.correction.addCalcGModel(batch);
    COMPARE_MOVES(batch, expected);
    // The shared model is left with the offset of the last element converted.
    QCOMPARE(f.model.getData().offsetFrame.z, 40.0);
}

// Lines, rapids and arcs in X, Y, Z pass an identity model unchanged: a new
// model, and one whose flags the drives have set.
void tst_ZqGCorrectionModel::identityModelLeavesElements()
{
    PathGenerator gen(114);
    CorrectionFixture f;
    const Moves input = gen.path(500, true);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            f.correction.updateGModel();
            // updateGModel switches the identity flag off even without drives, so the second pass
            // checks that the result stays the same with the flag off.
            QVERIFY(!f.model.getData().identity);
        }
        Moves batch = input;
        f.correction.addCalcGModel(batch);
        COMPARE_MOVES(batch, input);
    }
}

void tst_ZqGCorrectionModel::modelFlagsFromDrives()
{
    CorrectionFixture f;
    f.addDrive("name=\"A\" type=\"1\"", true);
    f.addDrive("name=\"B\" type=\"0\"");
    ZqGModelData data;
    data.strAxis = "X,Y,Z,A";
    data.axis[ZqGModelData::axisA].offset = ZqFrame(0, 0, 100);
    // C has no drive: this preset endless flag has to be cleared, while C still ends up as rotary.
    data.axis[ZqGModelData::axisC].endless = true;
    f.model.setData(data);
    f.correction.updateGModel();
    const ZqGModelData got = f.model.getData();
    QVERIFY(got.axis[ZqGModelData::axisA].rotary && got.axis[ZqGModelData::axisA].endless);
    QVERIFY(!got.axis[ZqGModelData::axisB].rotary && !got.axis[ZqGModelData::axisB].endless);
    QVERIFY(got.axis[ZqGModelData::axisC].rotary && !got.axis[ZqGModelData::axisC].endless);
    QVERIFY(!got.identity);
    // Axis order and offsets do not come from the drives and must survive the update.
    QCOMPARE(got.strAxis, data.strAxis);
    QCOMPARE(got.axis[ZqGModelData::axisA].offset.z, 100.0);
}

// In the rows with X, Y or Z the main step is the smallest middle number of Dim divided by 16, and
// a gear is that smallest number divided by the drive's own: 0.005 / 16 = 0.0003125 and 0.005 /
// 0.01 = 0.5.
void tst_ZqGCorrectionModel::mainDimXYZ_data()
{
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<double>("mainDim");
    QTest::addColumn<QList<double>>("gears");

    using L = QList<double>;
    QTest::newRow("X 0.01, Y 0.005") << QStringList{"name=\"X\" Dim=\"1,0.01,1\"", "name=\"Y\" Dim=\"1,0.005,1\""}
                                     << 0.0003125 << L{0.5, 1};
    QTest::newRow("X, Y, Z") << QStringList{"name=\"X\" Dim=\"1,0.01,1\"", "name=\"Y\" Dim=\"1,0.01,1\"",
                                            "name=\"Z\" Dim=\"1,0.0025,1\""}
                             << 0.00015625 << L{0.25, 0.25, 1};
    // The drive Q counts as Y because of its GName, so its gear becomes 0.002 / 0.004 = 0.5.
    QTest::newRow("by G-name") << QStringList{"name=\"Q\" GName=\"Y\" Dim=\"1,0.004,1\"", "name=\"X\" Dim=\"1,0.002,1\""}
                               << 0.000125 << L{0.5, 1};
    QTest::newRow("Z alone: one count long as well") << QStringList{"name=\"Z\" Dim=\"1,0.002,1\""} << 0.000125 << L{1};
    // A takes no part: its gear stays 1 and the main step is 0.001.
    QTest::newRow("no X, Y or Z") << QStringList{"name=\"A\" type=\"1\" Dim=\"1,0.1,1\""} << 0.001 << L{1};
}

// Gear factors make the counts of X, Y and Z equally long, and the main step
// is that length; doing it again changes nothing.
void tst_ZqGCorrectionModel::mainDimXYZ()
{
    QFETCH(QStringList, drives);
    QFETCH(double, mainDim);
    QFETCH(QList<double>, gears);
    CorrectionFixture f;
    QList<ZqGDrive *> list;
    for (const QString &d : drives)
        list << f.addDrive(d);
    // The second pass starts with the gears already set, so a factor applied on top of the old one
    // would show.
    for (int pass = 0; pass < 2; ++pass) {
        f.correction.updateMainDimXYZ();
        QCOMPARE(f.correction.getMainDimXYZ(), mainDim);
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(double(list[i]->getDim().kGear), gears[i]);
            if (QString("XYZ").contains(list[i]->getGName()))
                QCOMPARE(list[i]->getStepSize(), mainDim);
        }
    }
}

QTEST_GUILESS_MAIN(tst_ZqGCorrectionModel)
#include "tst_zqgcorrectionmodel.moc"
