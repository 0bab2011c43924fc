/*
 * Checks when a machine agrees to start moving: by jog, by automatic motion and by a program run.
 * Each test builds its own MachineFixture, starts it and brings it into one state through
 * simulated inputs, a pause or disabled drives. It then compares the returned bool with the exact
 * texts the machine sent. The spy is created after the setup, so messages from starting and
 * switching on do not count. Inputs are bound before start() and raised after it.
 */
#include "machinefixture.h"
#include "threadspy.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqmoduleioput.h"

#include <QtTest>

class tst_ZqGMachineReady : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs the two by name and runs blockingInputs() once per row of the _data slot, with
    // a new fixture for each row.
    void blockingInputs_data();
    void blockingInputs();
    void machineOff();
    void pausedMachine();
    void programRun();
};

namespace {
// Inputs 0 and 1 of the controller are fixed off and on: emergency stop 2,
// smooth stop 3, pause 4, stop 5, probe 6; with alarm, drive Y's axis
// alarm on 6 as well.
void bindInputs(MachineFixture &m, bool alarm = false)
{
    m.inputs.emgStop = 2;
    m.inputs.sdStop = 3;
    m.inputs.pause = 4;
    m.inputs.stop = 5;
    m.inputs.probe = 6;
    // Input 6 then serves as both probe and alarm, so raising it alone sets off two conditions at
    // once.
    if (alarm)
        m.editDevice = [](Taviro &d) {
            static_cast<ZqModuleAxis *>(d.getModule(ZqModule::typeMAxis))->getAxis(1)->setInALM(6);
        };
}

// Works in two steps: the simulator must answer "ok", then the machine's own view of the input
// must reach the same level. Without the second wait a check right after could still see the old
// level. False if either step fails.
bool setInput(MachineFixture &m, int n, bool on)
{
    const ZqIOPut *in = m.module<ZqModuleIOPut>(ZqModule::typeMIOPut)->getInput(n);
    return m.sim.control(QString("input %1 %2").arg(n).arg(on ? 1 : 0)).last() == "ok"
        && waitFor([in, on] { return in->isNow() == on; });
}

// What the machine itself said; drives report their alarms on their own.
QStringList ownMessages(const ThreadSpy &spy, QObject *machine)
{
    // The spied arguments are sender, text and code. The code goes into the string, so a
    // comparison also fails when a text arrives with the wrong severity.
    QStringList list;
    for (const QList<QVariant> &call : spy)
        if (call.at(0).value<QObject *>() == machine)
            list << call.at(1).toString() + " (" + call.at(2).toString() + ")";
    return list;
}

// Must match the machine's text letter for letter, odd spelling included: refusal("inPause", "4")
// gives "Cannot start move if inPause is activ.Check input number:4 (0)".
QString refusal(const QString &role, const QString &input)
{
    return "Cannot start move if " + role + " is activ.Check input number:" + input + " (0)";
}
}

// Each input refuses a jog with its own warning and nothing starts; the
// first refusal in the order of the checks is the one reported.
void tst_ZqGMachineReady::blockingInputs_data()
{
    // Inputs are raised in list order. An empty message means that the jog must succeed.
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<bool>("safeProbe");
    QTest::addColumn<bool>("ignorePause");
    QTest::addColumn<QString>("message");
    QTest::newRow("emergency stop") << QList<int>{2} << false << false << false << refusal("inEMGStop", "2");
    QTest::newRow("smooth stop") << QList<int>{3} << false << false << false << refusal("inSDStop", "3");
    QTest::newRow("pause") << QList<int>{4} << false << false << false << refusal("inPause", "4");
    QTest::newRow("stop") << QList<int>{5} << false << false << false << refusal("inStop", "5");
    QTest::newRow("drive alarm") << QList<int>{6} << true << false << false << refusal("inALM", "6");
    QTest::newRow("probe in safe-probe mode") << QList<int>{6} << false << true << false << refusal("inProbe", "6");
    QTest::newRow("probe otherwise") << QList<int>{6} << false << false << false << QString();
    QTest::newRow("ignored pause") << QList<int>{4} << false << false << true << QString();
    // Pause is raised first, so reporting the emergency stop shows that the order of the checks
    // decides, not the order in which the inputs came on.
    QTest::newRow("emergency stop before pause") << QList<int>{4, 2} << false << false << false
                                                 << refusal("inEMGStop", "2");
    QTest::newRow("alarm before probe") << QList<int>{6} << true << true << false << refusal("inALM", "6");
    QTest::newRow("quiet") << QList<int>() << true << true << false << QString();
}

void tst_ZqGMachineReady::blockingInputs()
{
    QFETCH(QList<int>, on);
    QFETCH(bool, alarm);
    QFETCH(bool, safeProbe);
    QFETCH(bool, ignorePause);
    QFETCH(QString, message);
    MachineFixture m;
    bindInputs(m, alarm);
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    m.machine->setSafeProbe(safeProbe);
    m.module<ZqModulePlanner>(ZqModule::typeMPlanner)->setIgnoreInput(ZqModulePlanner::inPlanner_pause, ignorePause);
    for (int n : on)
        QVERIFY(setInput(m, n, true));
    ZqDrive *x = m.machine->getDrive("X");
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);

    const bool moved = m.machine->goGDriveManual("X", 1, 5);
    // A failed comparison leaves the test here, so the branches below run only when the outcome
    // was the expected one.
    QCOMPARE(moved, message.isEmpty());
    QCOMPARE(ownMessages(messages, m.machine.get()), message.isEmpty() ? QStringList() : QStringList{message});
    if (moved) {
        // Both conditions are needed: a jog that has not begun is also inactive, but does not
        // stand at 5.
        QTRY_VERIFY(!x->isActiv() && std::abs(x->position() - 5) < 1e-9);
    } else {
        QVERIFY(!x->isActiv() && !x->isFlag(DRF_MANUAL));
        QCOMPARE(x->position(), 0.0);
    }
}

void tst_ZqGMachineReady::machineOff()
{
    MachineFixture m;
    bindInputs(m);
    QVERIFY(m.start());
    // With the emergency stop active too, only the "off" text may appear: that check comes before
    // the inputs.
    QVERIFY(setInput(m, 2, true));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // Each call adds one message, hence the same text twice in the expected list.
    QVERIFY(!m.machine->verifyReadyMotion());
    QVERIFY(!m.machine->verifyReadyAutoMotion());
    QCOMPARE(ownMessages(messages, m.machine.get()),
             (QStringList{"Machine is off! Please set on. (0)", "Machine is off! Please set on. (0)"}));
}

// A drive's warning pauses a jog: automatic motion and a program run are
// refused while paused, and an active input is still reported first.
void tst_ZqGMachineReady::pausedMachine()
{
    MachineFixture m;
    bindInputs(m);
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    QFile file(m.dir.filePath("part.nc"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("G0 X1\n") > 0);
    file.close();
    QVERIFY(m.program->loadFile(file.fileName(), false));
    ZqDrive *x = m.machine->getDrive("X");
    // No distance is given, so the jog is still under way when the warning arrives.
    QVERIFY(m.machine->goGDriveManual("X", 1));
    QTRY_VERIFY(x->isMotion());
    emit x->sendMessage(x, "drive says", 0);
    QTRY_VERIFY(m.machine->isPause());

    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    // A pause does not block this check, and it adds no message to the list compared below.
    QVERIFY(m.machine->verifyReadyMotion());
    QVERIFY(!m.machine->verifyReadyAutoMotion());
    QVERIFY(!m.machine->isPossiblyRunGProgram());
    // Shown as an error, yet not passed through the machine's own reset.
    QCoreApplication::processEvents();
    QVERIFY(errors.isEmpty() && m.machine->isPause());
    QVERIFY(setInput(m, 2, true));
    // Now both pause and input 2 stand in the way; the third message names the input alone.
    QVERIFY(!m.machine->verifyReadyAutoMotion());
    QCOMPARE(ownMessages(messages, m.machine.get()),
             (QStringList{"Cannot start auto move if enabled pause. (0)",
                          "I can't run the program. Machine is paused (-1)", refusal("inEMGStop", "2")}));
    m.machine->reset();
}

void tst_ZqGMachineReady::programRun()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // No line index yet: refused without a word.
    QVERIFY(!m.machine->isPossiblyRunGProgram());
    QFile file(m.dir.filePath("part.nc"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("G0 X1\n") > 0);
    file.close();
    QVERIFY(m.program->loadFile(file.fileName(), false));
    QVERIFY(m.machine->isPossiblyRunGProgram());
    QVERIFY(ownMessages(messages, m.machine.get()).isEmpty());
    // One disabled drive is enough to refuse the run, and the text names it without the advice to
    // switch on.
    m.machine->getDrive("Y")->setEnable(false);
    QVERIFY(!m.machine->isPossiblyRunGProgram());
    QCOMPARE(ownMessages(messages, m.machine.get()), QStringList{"Drive not enable!Y (-1)"});
    // With the machine off, what to do comes with it.
    m.machine->setEnable(false);
    // The change is not taken as immediate: the next check must meet a machine that is already
    // off.
    QVERIFY(waitFor([&m] { return !m.machine->isEnable(); }));
    // Drops the message about Y, so the list holds only the answer given while off. That answer
    // names X alone, though Y is disabled as well.
    messages.clear();
    QVERIFY(!m.machine->isPossiblyRunGProgram());
    QCOMPARE(ownMessages(messages, m.machine.get()), QStringList{"Drive not enable!X: switch the machine on. (-1)"});
}

QTEST_MAIN(tst_ZqGMachineReady)
#include "tst_zqgmachineready.moc"
