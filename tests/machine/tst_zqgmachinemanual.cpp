/*
 * Checks the manual controls of the machine against a simulated controller: jog percent, feed and
 * spindle overrides, jogs by letter, clamped settings, the hand wheel and a touch request for a
 * drive that does not exist. Each test starts a fixture of its own, so no data row inherits a
 * percent left by another. The tests then call the machine and compare its own values with the
 * state or the frames the simulator holds. Jogs and the wheel binding need the machine switched on
 * first.
 */
#include "machinefixture.h"
#include "threadspy.h"
#include "zqgdrive.h"
#include "zqmodulempg.h"

#include <QtTest>

class tst_ZqGMachineManual : public QObject
{
    Q_OBJECT

private slots:
    void percentSteps_data();
    void percentSteps();
    void overrides_data();
    void overrides();
    void jogByLetter();
    void settingsClamp();
    void wheelBinding();
    void touchOfUnknownDrive();
};

namespace {
// The planner frames of one command the simulator received: length 7,
// planner kind 6, the command code.
int plannerFrames(MachineFixture &m, const QString &code)
{
    // Counts over the whole log, so a caller has to compare with an earlier count to see a new
    // frame.
    return m.sim.logged("rx").filter(QRegularExpression("^07 06 " + code + "\\b")).size();
}
}

// With the default list 0.1, 0.25, 1, 5, 10, 25, 50, 75, 100.
void tst_ZqGMachineManual::percentSteps_data()
{
    QTest::addColumn<double>("present");
    QTest::addColumn<double>("plus");
    QTest::addColumn<double>("minus");
    // The next step in the direction asked is taken, not the nearest: 30 goes up to 50 although 25
    // is closer.
    QTest::newRow("between steps") << 30.0 << 50.0 << 25.0;
    QTest::newRow("on a step") << 25.0 << 50.0 << 10.0;
    QTest::newRow("last step") << 100.0 << 100.0 << 75.0;
    QTest::newRow("first step") << 0.1 << 0.25 << 0.1;
}

void tst_ZqGMachineManual::percentSteps()
{
    QFETCH(double, present);
    QFETCH(double, plus);
    QFETCH(double, minus);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    m.machine->setPercentManual(present);
    m.machine->plusPercentManual();
    QCOMPARE(m.machine->getPercentManual(), plus);
    // The percent must reach the drive too, which keeps it as a float, hence the narrowing of the
    // expected value.
    QCOMPARE(m.machine->getDrive("X")->getPercentManual(), float(plus));
    m.machine->setPercentManual(present);
    m.machine->minusPercentManual();
    QCOMPARE(m.machine->getPercentManual(), minus);
}

// Out of range keeps the percent; the planner gets the percent in force
// every time.
void tst_ZqGMachineManual::overrides_data()
{
    QTest::addColumn<bool>("feed");
    QTest::addColumn<double>("per");
    QTest::addColumn<double>("stored");
    QTest::newRow("feed 120") << true << 120.0 << 120.0;
    QTest::newRow("feed 0") << true << 0.0 << 0.0;
    QTest::newRow("feed 300") << true << 300.0 << 300.0;
    QTest::newRow("feed 350") << true << 350.0 << 100.0;
    QTest::newRow("feed -1") << true << -1.0 << 100.0;
    QTest::newRow("spindle 0.1") << false << 0.1 << 0.1;
    // Zero is refused for the spindle but taken for the feed; a refused value leaves the initial
    // 100 in force.
    QTest::newRow("spindle 0") << false << 0.0 << 100.0;
    QTest::newRow("spindle 300.5") << false << 300.5 << 100.0;
    // NaN compares false with every number, so a check for too small or too large alone would let
    // it through.
    QTest::newRow("spindle not a number") << false << qQNaN() << 100.0;
}

void tst_ZqGMachineManual::overrides()
{
    QFETCH(bool, feed);
    QFETCH(double, per);
    QFETCH(double, stored);
    MachineFixture m;
    QVERIFY(m.start());
    const QString code = feed ? "08" : "0F";
    const QString key = feed ? "kF" : "kS";
    ThreadSpy changed(m.machine.get(), feed ? &ZqGMachine::changedPercentSpeed : &ZqGMachine::changedPercentSOut);
    // Starting may already have sent such frames, so only a rise above this count shows that the
    // call sent one.
    const int before = plannerFrames(m, code);

    feed ? m.machine->setPercentF(per) : m.machine->setPercentS(per);
    QCOMPARE(feed ? m.machine->getPercentF() : m.machine->getPercentS(), float(stored));
    // A refused percent gives no signal, yet the frame below is still expected, carrying the old
    // percent as a factor: 120 is sent as 1.2, a refused 350 as 1.
    QCOMPARE(changed.count(), stored == per ? 1 : 0);
    QTRY_VERIFY(plannerFrames(m, code) > before);
    QVERIFY(std::abs(m.sim.state("planner", key).toFloat() - float(stored) / 100) < 1e-6f);
}

// A letter and a share of the manual speed reach the controller's axis.
void tst_ZqGMachineManual::jogByLetter()
{
    MachineFixture m;
    m.drives = {{"X", "0"}, {"SPIN", "1"}};
    QVERIFY(m.start());
    ZqDrive *spin = m.machine->getDrive("SPIN");
    // The drive is named SPIN but answers to the letter Y, so the jog below finds it only by its
    // letter, and in either case.
    qobject_cast<ZqGDrive *>(spin)->setGName("Y");
    QVERIFY(m.switchOn());
    QVERIFY(m.machine->goGDriveManual("y", -0.5, 6));
    // The sign of the share gives the direction and its size the speed: -0.5 with distance 6 runs
    // at 50 percent to -6.
    QCOMPARE(spin->getPercentManual(), 50.0f);
    QTRY_VERIFY(!spin->isActiv() && std::abs(spin->position() + 6) < 1e-9);
    QCOMPARE(m.sim.state("axis 1", "pos"), QString::number(qRound(-6 / spin->getStepSize())));
    // No G-drive C: nothing to move, not a refusal.
    QVERIFY(m.machine->goGDriveManual("C", 1, 6));
    QVERIFY(!ZqDrive::isActivDrives());
}

void tst_ZqGMachineManual::settingsClamp()
{
    MachineFixture m;
    QVERIFY(m.start());
    // The limits are 0.01 and 10; NaN ends at the lower one.
    const QList<QPair<double, double>> arcs = {{100, 10}, {0, 0.01}, {0.5, 0.5}, {qQNaN(), 0.01}};
    for (const auto &arc : arcs) {
        m.machine->setErrorArc(arc.first);
        QCOMPARE(m.machine->getErrorArc(), arc.second);
    }
    m.machine->setMaxArcR(-1);
    QCOMPARE(m.machine->getMaxArcR(), 0.0);
    m.machine->setMaxArcR(300);
    QCOMPARE(m.machine->getMaxArcR(), 300.0);
    // Switching on derives it from the main XYZ step.
    QVERIFY(m.switchOn());
    QVERIFY(m.machine->getMaxArcR() > 300);
}

// The wheel follows the host's choice of axis, multiplier and velocity mode.
void tst_ZqGMachineManual::wheelBinding()
{
    MachineFixture m;
    QVERIFY(m.start());
    ZqMPG *wheel = m.machine->getMPG();
    QVERIFY(wheel);
    QVERIFY(wheel->setFlag(ZqMPG::flagAxisByHost | ZqMPG::flagXByHost | ZqMPG::flagVmodeByHost));
    // The same kind of request is refused while the machine is off and accepted after switchOn().
    QVERIFY(!m.machine->setDriveManualWhell("Y", 2, true));
    QVERIFY(m.switchOn());
    QVERIFY(m.machine->setDriveManualWhell("y", 2, true));
    QTRY_COMPARE(m.sim.state("mpg 0", "axis"), QString("2"));
    QCOMPARE(m.sim.state("mpg 0", "x"), QString("2"));
    QCOMPARE(m.sim.state("mpg 0", "vmode"), QString("1"));
    QVERIFY(m.machine->setDriveManualWhell("", 0, false));
    QTRY_COMPARE(m.sim.state("mpg 0", "axis"), QString("0"));
}

void tst_ZqGMachineManual::touchOfUnknownDrive()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    m.machine->goDriveTouch("Q", 0, 5);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(spyTexts(messages, 1).count("error name drive"), 1);
    QVERIFY(!ZqDrive::isActivDrives());
}

QTEST_MAIN(tst_ZqGMachineManual)
#include "tst_zqgmachinemanual.moc"
