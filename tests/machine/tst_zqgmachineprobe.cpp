#include "machinefixture.h"
#include "zqgdrive.h"
#include "zqtextform.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Touch probing on the simulated controller with a probe surface placed in
// its way: the command texts of each step, the measured points, the
// failures, simulation mode and safe probe.
class tst_ZqGMachineProbe : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestLimits_data();
    void requestLimits();
    void fixedNotation();
    void zTouch_data();
    void zTouch();
    void endsWhereTheLastMoveLeftTheDrives();
    void xyTouch_data();
    void xyTouch();
    void boreCentre();
    void noSignal();
    void simulationNeedsNoProbe();
    void probeActiveAtStart();
    void resultOfIncompleteRequest();
    void safeProbeStopsMove();
    void autoSafeProbe();
};

namespace {
// Units of one controller count with the fixture's drives (60 / 1600 / 16):
// the controller latches the count at which the probe switched.
constexpr double count = 60.0 / 1600 / 16;
constexpr int probeInput = 4;

qint32 counts(double units)
{
    return qint32(std::lround(units / count));
}

// The G-code lines the machine runs, as its trace names them.
QMutex issuedLock;
QStringList issued;

// How often the machine found a point's last move over, as its trace tells.
int doneAtRest = 0;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    static const QString head = QStringLiteral("ZqGMachine::runGCode \"");
    static const QString done = QStringLiteral("ZqGMachine::updateGProbe() ioper= 55 ");
    QMutexLocker lock(&issuedLock);
    if (text.startsWith(head))
        issued << text.mid(head.size()).chopped(1);
    else if (text.startsWith(done) && text.endsWith(QLatin1String("true")))
        ++doneAtRest;
}

bool wasIssued(const QString &start)
{
    QMutexLocker lock(&issuedLock);
    return std::any_of(issued.cbegin(), issued.cend(), [&start](const QString &t) { return t.startsWith(start); });
}

int timesDoneAtRest()
{
    QMutexLocker lock(&issuedLock);
    return doneAtRest;
}

QStringList takeIssued()
{
    QMutexLocker lock(&issuedLock);
    const QStringList list = issued;
    issued.clear();
    doneAtRest = 0;
    return list;
}

bool startProbing(MachineFixture &m)
{
    m.inputs.probe = probeInput;
    return m.start() && m.switchOnSettled();
}

bool surface(MachineFixture &m, int axis, double at, char side)
{
    return m.sim.control(QStringLiteral("surface %1 %2 %3").arg(axis).arg(counts(at)).arg(side)).last() == "ok";
}

// The probing run ended, whichever way.
bool probed(MachineFixture &m)
{
    return waitFor([&m] { return !m.machine->isAuto() && !m.machine->isBusy(); });
}

void restoreSettings()
{
    SGProbe::typeStop = 1;
    SGProbe::safeDistZ = 2;
    SGProbe::safeDistXY = 2;
    SGProbe::headDiam = 2;
    SGProbe::backDist = 3;
    SGProbe::FProbe1 = 50;
    SGProbe::FProbe2 = 0;
    SGProbe::FFast = 0;
    SGProbe::enDoubleProbe = false;
    SGProbe::simulation = false;
}

// Short distances at the second feed, so a double touch takes little time.
void quickSecondTouch()
{
    SGProbe::FProbe2 = 1500;
    SGProbe::backDist = 0.5;
    SGProbe::safeDistZ = 0.5;
    SGProbe::safeDistXY = 0.5;
}
}

void tst_ZqGMachineProbe::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("veskar.machine.debug=true"));
    qInstallMessageHandler(collect);
    takeIssued();
    restoreSettings();
    SGProbe::FProbe1 = 3000;
}

void tst_ZqGMachineProbe::cleanup()
{
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    restoreSettings();
}

void tst_ZqGMachineProbe::requestLimits_data()
{
    QTest::addColumn<double>("dist");
    QTest::addColumn<double>("distA");
    QTest::addColumn<double>("FProbe2");
    QTest::addColumn<double>("wantDist");
    QTest::addColumn<double>("wantDistA");
    QTest::addColumn<double>("wantF2");
    QTest::newRow("defaults") << 5.0 << 0.0 << 0.0 << 5.0 << 0.0 << 50.0 / 3;
    QTest::newRow("no distance") << 0.0 << 0.0 << 0.0 << 0.1 << 0.0 << 50.0 / 3;
    QTest::newRow("too far") << 1000.0 << 900.0 << 0.0 << 500.0 << 500.0 << 50.0 / 3;
    QTest::newRow("negative overtravel") << 5.0 << -7.0 << 0.0 << 5.0 << 7.0 << 50.0 / 3;
    QTest::newRow("second feed set") << 5.0 << 0.0 << 20.0 << 5.0 << 0.0 << 20.0;
    QTest::newRow("second feed above first") << 5.0 << 0.0 << 80.0 << 5.0 << 0.0 << 50.0;
}

void tst_ZqGMachineProbe::requestLimits()
{
    QFETCH(double, dist);
    QFETCH(double, distA);
    QFETCH(double, FProbe2);
    restoreSettings();
    SGProbe::FProbe2 = FProbe2;
    const SGProbe p(SGProbe::kindXY, 10, 20, -5, 90, dist, distA, 7);
    QTEST(p.dist, "wantDist");
    QTEST(p.distA, "wantDistA");
    QTEST(p.F2, "wantF2");
    QCOMPARE(p.F1, 50.0);
    QCOMPARE(p.returnZ, 7.0);
    QVERIFY(p.active && !p.complete);
    QCOMPARE(SGProbe(SGProbe::kindZ, 0, 0, 0, 90, 1, 0, 0).angle, 0.0);
}

void tst_ZqGMachineProbe::fixedNotation()
{
    // Along 180 degrees the Y component is a residue near zero.
    const SGProbe p(SGProbe::kindXY, 0, 0, 0, 180, 5, 0, 0);
    QCOMPARE(p.getStartXYStr(), QStringLiteral("X5Y0"));
    // Five decimals at most.
    QCOMPARE(SGProbe(SGProbe::kindXY, 0, 0, 0, 30, 5, 0, 0).getStartXYStr(), QStringLiteral("X-4.33013Y-2.5"));
}

void tst_ZqGMachineProbe::zTouch_data()
{
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QStringList>("texts");
    const QStringList first = {"G0", "G53G90X0Y0", "G53G90Z-2.7F3000", "G53G1G90Z-3.1F3000",
                               "G90"};
    QTest::newRow("single") << false << first + QStringList{"G0", "G53G90Z0"};
    // Back above the contact, then as far below it at the second feed.
    QTest::newRow("double") << true
                            << first + QStringList{"G0", "G53G90Z-2.5", "G53G1G90Z-3.5F1500", "G0",
                                                   "G53G90Z0"};
}

void tst_ZqGMachineProbe::zTouch()
{
    QFETCH(bool, twice);
    MachineFixture m;
    QVERIFY(startProbing(m));
    QVERIFY(surface(m, 2, -3, '-'));
    SGProbe::enDoubleProbe = twice;
    quickSecondTouch();
    m.machine->addGProbeZ(0, 0, -2.8, 0.1, 0.3);
    QVERIFY(!m.machine->isCompleteGProbe(0));
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QVERIFY(m.machine->isCompleteGProbe(-1));
    QVERIFY(!m.machine->isActivGProbe(-1));
    QTEST(takeIssued(), "texts");
    const double z = m.machine->getGProbe(0, "Z");
    QVERIFY2(std::abs(z + 3) <= count, qPrintable(QString::number(z)));
    // The positions follow the planner's empty report.
    QTRY_COMPARE(m.machine->getCurPosition("Z"), 0.0);
}

// The run ends once the drives have read where the point's last move left
// them, not as the planner empties: a script that reads the position when
// the run is over (Probe Z sets its work zero so) finds the tool at rest,
// also while the controller's position replies come late.
void tst_ZqGMachineProbe::endsWhereTheLastMoveLeftTheDrives()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    QVERIFY(surface(m, 2, -3, '-'));
    QVERIFY(m.machine->runGCode(QStringLiteral("G53G0Z15")));
    QTRY_VERIFY(std::abs(m.machine->getCurPosition("Z") - 15) <= count);
    // A slow way back up, so that the replies are held before it ends.
    SGProbe::FFast = 60;
    m.machine->addGProbeZ(0, 0, -2.8, 0.1, 0.3);
    double zAtEnd = std::nan("");
    QObject context;
    connect(
        m.machine.get(), &ZqMachine::changedAuto, &context,
        [&](bool on) {
            if (!on)
                zAtEnd = m.machine->getCurPosition("Z");
        },
        Qt::DirectConnection);
    takeIssued();
    m.machine->runGProbe();
    QVERIFY(waitFor([] { return wasIssued(QStringLiteral("G53G90Z15")); }));
    QVERIFY(m.sim.control(QStringLiteral("positem off")).contains("ok"));
    const auto release = qScopeGuard([&m] { m.sim.control(QStringLiteral("positem on")); });
    // The move up ends; the run either ended or waits for the replies.
    QVERIFY(waitFor([&m] { return !m.machine->isAuto() || timesDoneAtRest() >= 3; }, 30000));
    QVERIFY(m.sim.control(QStringLiteral("positem on")).contains("ok"));
    QVERIFY(probed(m));
    QVERIFY(m.machine->isCompleteGProbe(0));
    QVERIFY2(std::abs(zAtEnd - 15) <= count, qPrintable(QString::number(zAtEnd)));
}

void tst_ZqGMachineProbe::xyTouch_data()
{
    QTest::addColumn<bool>("twice");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("texts");
    const QStringList first = {"G0", "G53G90X8.5Y15", "G53G1G90Z-0.5F3000",
                               "G53G1G90X9.5Y15F3000"};
    const QStringList back = {"G0", "G53G90X8.5Y15"};
    QTest::newRow("single") << false << 1 << first + back + QStringList{"G53G90Z0"};
    QTest::newRow("double") << true << 1
                            << first + QStringList{"G0", "G53G90X8.5Y15", "G53G1G90X9.5Y15F1500"}
                                   + back + QStringList{"G53G90Z0"};
    // The second request starts where the first did: no lift in between.
    QTest::newRow("same start") << false << 2 << first + back + first + back + QStringList{"G53G90Z0"};
}

void tst_ZqGMachineProbe::xyTouch()
{
    QFETCH(bool, twice);
    QFETCH(int, requests);
    MachineFixture m;
    QVERIFY(startProbing(m));
    QVERIFY(surface(m, 0, 9, '+'));
    SGProbe::enDoubleProbe = twice;
    quickSecondTouch();
    for (int i = 0; i < requests; ++i)
        m.machine->addGProbeXY(10, 15, -0.5, 0, 0.5, 0.5);
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QVERIFY(m.machine->isCompleteGProbe(-1));
    QTEST(takeIssued(), "texts");
    for (int i = 0; i < requests; ++i) {
        const double x = m.machine->getGProbe(i, "X");
        // The tip's centre stopped at 9; the surface is half the tip further.
        QVERIFY2(std::abs(x - 10) <= count, qPrintable(QString::number(x)));
        QCOMPARE(m.machine->getGProbe(i, "Y"), 15.0);
    }
}

// A bore of radius 7 around X 3: its walls touched from the centre, one
// after the other, give the centre back.
void tst_ZqGMachineProbe::boreCentre()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    QVERIFY(surface(m, 0, 9, '+'));
    m.machine->addGProbeXY(10, 0, -0.5, 0, 0.5, 0.5);
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QVERIFY(surface(m, 0, -3, '-'));
    m.machine->addGProbeXY(-4, 0, -0.5, 180, 0.5, 0.5);
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QVERIFY(m.machine->isCompleteGProbe(-1));
    const double right = m.machine->getGProbe(0, "X");
    const double left = m.machine->getGProbe(1, "X");
    QVERIFY2(std::abs(right - 10) <= count && std::abs(left + 4) <= count,
             qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    QVERIFY(std::abs((left + right) / 2 - 3) <= count);
    // The approach towards minus X, written without a residue of the angle.
    QVERIFY(takeIssued().contains("G53G1G90X-3.5Y0F3000"));
}

void tst_ZqGMachineProbe::noSignal()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    QSignalSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->addGProbeZ(0, 0, -0.5, 0.1, 0.2);
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QTRY_VERIFY(spyTexts(messages, 1).contains("There was no signal from the inProbe when touched."));
    const QList<QVariant> last = messages.last();
    QCOMPARE(last.at(2).toInt(), 10);
    QCOMPARE(m.machine->getProbeStep(), 10);
    QVERIFY(m.machine->isActivGProbe(0));
    QVERIFY(!m.machine->isCompleteGProbe(0));
}

void tst_ZqGMachineProbe::simulationNeedsNoProbe()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    SGProbe::simulation = true;
    SGProbe::enDoubleProbe = true;
    m.machine->addGProbeZ(1, 2, -2, 2, 3);
    m.machine->addGProbeXY(10, 20, -5, 0, 5);
    m.machine->runGProbe();
    QVERIFY(probed(m));
    QVERIFY(m.machine->isCompleteGProbe(-1));
    const QList<SGProbe> list = m.machine->getGProbeList();
    QCOMPARE(list[0].measured, list[0].start);
    QCOMPARE(list[1].measured, list[1].start);
    // The touches go only as far as the start points.
    const QStringList texts = takeIssued();
    QVERIFY(texts.contains("G53G1G90Z-2F3000"));
    QVERIFY(texts.contains("G53G1G90X9Y20F1000"));
}

void tst_ZqGMachineProbe::probeActiveAtStart()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    // Safe probe would refuse any motion first.
    m.machine->setEnableAutoSafeProbe(false);
    m.machine->resetSafeProbe();
    QSignalSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(surface(m, 2, 1, '-'));
    QTRY_VERIFY(m.machine->getInProbe());
    m.machine->addGProbeZ(0, 0, -2, 2);
    m.machine->runGProbe();
    QTRY_VERIFY(spyTexts(messages, 1).contains("Error start runGProbe. Wrong state inProbe"));
    QVERIFY(!m.machine->isAuto());
    QVERIFY(takeIssued().isEmpty());
    // The refused request is no result, and no longer waits to run.
    QVERIFY(!m.machine->isCompleteGProbe(0));
    QVERIFY(!m.machine->isCompleteGProbe(-1));
    QVERIFY(!m.machine->isCompleteGProbe(1));
    QVERIFY(!m.machine->isActivGProbe(-1));
    QVERIFY(std::isnan(m.machine->getGProbe(0, "Z")));
}

// Read before it completed: no number and a notice, the machine keeps going.
void tst_ZqGMachineProbe::resultOfIncompleteRequest()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    // Nothing probed is nothing complete, whatever the index.
    QVERIFY(!m.machine->isCompleteGProbe(-1));
    QVERIFY(!m.machine->isCompleteGProbe(0));
    QVERIFY(!m.machine->isActivGProbe(-1));
    QSignalSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QSignalSpy errors(m.machine.get(), &ZqGMachine::error);
    m.machine->addGProbeZ(0, 0, -2, 2);
    QVERIFY(std::isnan(m.machine->getGProbe(0, "X")));
    QVERIFY(std::isnan(m.machine->getGProbeSC(3, "Z")));
    QCOMPARE(spyTexts(messages, 1), (QStringList{"No valid data getProbe()", "No valid data getProbeSC()"}));
    QCOMPARE(messages.first().at(2).toInt(), 1);
    QCOMPARE(errors.count(), 0);
}

void tst_ZqGMachineProbe::safeProbeStopsMove()
{
    MachineFixture m;
    QVERIFY(startProbing(m));
    auto *mp = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    m.machine->setSafeProbe(true);
    QCOMPARE(mp->getActInProbe(), quint8(2));
    QVERIFY(surface(m, 2, -1, '-'));
    QVERIFY(m.machine->runGCode("G1 Z-2 F300"));
    QTRY_VERIFY(m.machine->getInProbe());
    // The input and the planner's probe report arrive in replies of their own.
    QTRY_VERIFY(m.machine->isProbe(true));
    QTRY_VERIFY(!m.machine->isBusy());
    // The move ended where the probe fired, not at Z -5.
    QTRY_VERIFY(std::abs(m.machine->getCurPosition("Z") - m.machine->getProbe("Z")) <= count);
    QVERIFY(std::abs(m.machine->getProbe("Z") + 1) <= count);
    QVERIFY(!m.machine->verifyReadyMotion());
    QVERIFY(m.sim.control("surface clear").last() == "ok");
    QTRY_VERIFY(!m.machine->getInProbe());
    QVERIFY(m.machine->verifyReadyMotion());
    m.machine->setSafeProbe(false);
    QCOMPARE(mp->getActInProbe(), quint8(0));
}

void tst_ZqGMachineProbe::autoSafeProbe()
{
    MachineFixture m;
    QVERIFY(m.start());
    m.machine->setEnableAutoSafeProbe(true);
    m.machine->setAutoSafeProbe(false);
    QVERIFY(!m.machine->isSafeProbe());
    QVERIFY(m.machine->isAutoSafeProbe());
    m.machine->setAutoSafeProbe(true);
    QVERIFY(m.machine->isSafeProbe());
    QVERIFY(!m.machine->isAutoSafeProbe());
}

QTEST_MAIN(tst_ZqGMachineProbe)
#include "tst_zqgmachineprobe.moc"
