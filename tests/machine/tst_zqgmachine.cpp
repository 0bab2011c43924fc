#include "devicesocket.h"
#include "machinefixture.h"
#include "threadspy.h"
#include "zqgdrive.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"
#include "zqmodulempg.h"
#include "zqmoduleuart.h"
#include "zqspindle.h"

#include <QSemaphore>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

class tst_ZqGMachine : public QObject
{
    Q_OBJECT

private slots:
    void startsInItsThread();
    void firmwareWindow_data();
    void firmwareWindow();
    void scriptObjects_data();
    void scriptObjects();
    void switchingOnAndOff();
    void deviceMessages_data();
    void deviceMessages();
    void driveMessages_data();
    void driveMessages();
    void busyChangesOnlyOnChange();
    void duplicateDriveRefused();
    void controllerResetRestores();
    void controllerResetLeavesMCodeOutputsOff();
    void controllerRestartLosesTheHome_data();
    void controllerRestartLosesTheHome();
    void startBeforeTheHomesAreCleared();
    void timeoutActionsFromTheFirstStart();
    void heartbeatStopsTheMachine_data();
    void heartbeatStopsTheMachine();
    void heldUpProgramIsTold_data();
    void heldUpProgramIsTold();
    void linkOutageSwitchesOff_data();
    void linkOutageSwitchesOff();
    void secondProgramTakesTheController_data();
    void secondProgramTakesTheController();
    void lateHeartbeatRequestEndsNoRun();
    void heldUpOwnerFindsTheControllerTaken();
    void spindleRelaySwitchedByHandHeldOffAfterAnOutage();
    void startOnAControllerThatKeptRunning_data();
    void startOnAControllerThatKeptRunning();
    void stopsSpindleAndOutputsItself_data();
    void stopsSpindleAndOutputsItself();
};

namespace {
// The machine events an engine completed, in order; input and output
// callbacks come and go with the controller's reports.
struct Completed
{
    explicit Completed(ZqEVScript *engine) : spy(engine, &ZqEVScript::complete) {}
    QStringList calls() const { return spyTexts(spy, 0).filter(QRegularExpression("^(ON|OFF|RESET)\\(\\)$")); }
    ThreadSpy spy;
};
}

void tst_ZqGMachine::startsInItsThread()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.device()->isReady());
    QCOMPARE(m.device()->thread(), m.machine->getMachineThread());
    QCOMPARE(m.machine->thread(), QThread::currentThread());
    QCOMPARE(m.machine->getDrivesStr(","), QString("X,Y,Z"));
    for (ZqDrive *d : m.machine->getDriveList()) {
        QCOMPARE(d->thread(), QThread::currentThread());
        QCOMPARE(d->parent(), m.machine.get());
        QCOMPARE(qobject_cast<ZqGDrive *>(d)->getGMachine(), m.machine.get());
    }
    // Drives named X, Y and Z leave the preview's start point open on those axes.
    const ZqGPoint start = m.machine->getGCode()->state().unsetGPoint;
    QVERIFY(std::isnan(start.x) && std::isnan(start.y) && std::isnan(start.z));
    QCOMPARE(start.a, 0.0);
    QCOMPARE(m.machine->getMaskGPoint(), ZqGPoint(1, 1, 1, 0, 0, 0, 0, 0, 0));
    for (auto kind : {ZqModule::typeMAxis, ZqModule::typeMPlanner})
        QCOMPARE(m.device()->getModule(kind)->getActTimeoutHeart(), ZqModule::TO_emgStop);
}

void tst_ZqGMachine::firmwareWindow_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("bounds");
    QTest::addColumn<bool>("ready");
    QTest::newRow("inside") << "2.3.15" << true << true;
    QTest::newRow("lowest accepted") << "2.3.11" << true << true;
    QTest::newRow("highest accepted") << "2.3.18" << true << true;
    QTest::newRow("above") << "2.3.20" << true << false;
    QTest::newRow("below") << "2.3.10" << true << false;
    QTest::newRow("no bounds") << "2.3.20" << false << true;
}

void tst_ZqGMachine::firmwareWindow()
{
    QFETCH(QString, firmware);
    QFETCH(bool, bounds);
    QFETCH(bool, ready);
    const ZqVersion min = ZqDevice::minVersion, max = ZqDevice::maxVersion;
    if (!bounds)
        ZqDevice::minVersion = ZqDevice::maxVersion = 0;
    MachineFixture m;
    m.simOptions << "--firmware" << firmware;
    QVERIFY(m.launch());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy readySpy(m.machine.get(), &ZqMachine::changedReady);
    if (ready) {
        QVERIFY(readySpy.wait(eventWaitMs));
        QVERIFY(m.device()->isOpen());
    } else {
        QTRY_VERIFY(spyTexts(messages, 1).join('|').contains("Controller firmware is not correct."));
        QTRY_VERIFY(!m.device()->isOpen());
        QVERIFY(!m.machine->isReady());
        QVERIFY(readySpy.isEmpty());
    }
    ZqDevice::minVersion = min;
    ZqDevice::maxVersion = max;
}

void tst_ZqGMachine::scriptObjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inMachineScript");
    QTest::addColumn<bool>("inLogicScript");
    QTest::newRow("MACHINE") << "MACHINE" << true << true;
    QTest::newRow("GCODE") << "GCODE" << true << true;
    QTest::newRow("MPG") << "MPG" << true << true;
    QTest::newRow("HMAP") << "HMAP" << true << true;
    QTest::newRow("drive") << "DRIVEY" << true << true;
    QTest::newRow("MAXIS") << "MAXIS" << true << true;
    QTest::newRow("MUART") << "MUART" << false << true;
    QTest::newRow("LSCRIPT") << "LSCRIPT" << true << false;
    QTest::newRow("MSCRIPT") << "MSCRIPT" << false << true;
}

void tst_ZqGMachine::scriptObjects()
{
    QFETCH(QString, name);
    QFETCH(bool, inMachineScript);
    QFETCH(bool, inLogicScript);
    MachineFixture m;
    QVERIFY(m.start());
    const auto names = [](ZqEVScript *engine) {
        QStringList list;
        for (const ZqObjectScript &o : engine->getData().objects)
            list << o.name;
        return list;
    };
    QCOMPARE(names(m.mengine.get()).contains(name), inMachineScript);
    QCOMPARE(names(m.lengine.get()).contains(name), inLogicScript);
}

// Each engine runs what the machine queues in it in order: switching off
// resets the machine (RESET()) before OFF().
void tst_ZqGMachine::switchingOnAndOff()
{
    MachineFixture m;
    QVERIFY(m.start());
    // Switched on while a script still loads, the machine reports "Script is
    // busy." and resets: the operator's switch-on comes once both are idle.
    QTRY_VERIFY(!m.mengine->isBusy() && !m.lengine->isBusy());
    Completed mscript(m.mengine.get()), lscript(m.lengine.get());
    ThreadSpy enable(m.machine.get(), &ZqMachine::changedEnable);

    m.machine->setEnable(true);
    QTRY_COMPARE(mscript.calls(), QStringList{"ON()"});
    QTRY_COMPARE(lscript.calls(), QStringList{"ON()"});
    QVERIFY(m.mengine->isEnable() && m.lengine->isEnable());
    for (ZqDrive *d : m.machine->getDriveList())
        QTRY_VERIFY(d->mainAxis()->isEnabled());

    m.machine->setEnable(false);
    QTRY_COMPARE(mscript.calls(), (QStringList{"ON()", "RESET()", "OFF()"}));
    QTRY_COMPARE(lscript.calls(), (QStringList{"ON()", "OFF()"}));
    QVERIFY(!m.mengine->isEnable() && !m.lengine->isEnable());
    for (ZqDrive *d : m.machine->getDriveList())
        QTRY_VERIFY(!d->mainAxis()->isEnabled());
    QCOMPARE(enable.count(), 2);
    QCOMPARE(enable.at(0).at(0).toBool(), true);
    QCOMPARE(enable.at(1).at(0).toBool(), false);
}

// The controller's error replies, KIND CODE INDEX of the simulator's
// "error": axes tell their drives, and the drives the operator.
void tst_ZqGMachine::deviceMessages_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("byDrive");
    QTest::newRow("axis element") << "1 5 0" << false << true;
    QTest::newRow("axis module") << "1 220 0" << false << false;
    QTest::newRow("planner module") << "6 240 0" << true << false;
    QTest::newRow("serial port element") << "14 1 0" << true << false;
    QTest::newRow("device") << "0 3 0" << true << false;
}

void tst_ZqGMachine::deviceMessages()
{
    QFETCH(QString, reply);
    QFETCH(bool, shown);
    QFETCH(bool, byDrive);
    MachineFixture m;
    QVERIFY(m.start());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    const auto from = [&messages](QObject *sender) {
        return std::count_if(messages.begin(), messages.end(),
                             [sender](const QList<QVariant> &call) { return call.at(0).value<QObject *>() == sender; });
    };
    QCOMPARE(m.sim.control("error " + reply).last(), QString("ok"));
    // A device error after it: when that has arrived, so would have the first.
    QCOMPARE(m.sim.control("error 0 7 0").last(), QString("ok"));
    QTRY_VERIFY(spyTexts(messages, 1).join('|').contains("code7"));
    ZqDrive *x = m.machine->getDrive("X");
    if (byDrive)
        QTRY_COMPARE(from(x), 1);
    // The reset the errors cause may also stop a busy script, which says so.
    const int scripts = from(m.mengine.get()) + from(m.lengine.get());
    QVERIFY2(messages.count() - scripts == 1 + int(shown) + int(byDrive), qPrintable(spyTexts(messages, 1).join('|')));
    QCOMPARE(from(m.module<ZqModuleAxis>(ZqModule::typeMAxis)), 0);
    QCOMPARE(from(x->mainAxis()), 0);
    QCOMPARE(errors.count(), 1 + int(shown) + int(byDrive));
}

// A drive's messages: an error resets the machine, a warning pauses it.
void tst_ZqGMachine::driveMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("paused");
    QTest::newRow("error") << -1 << true << false;
    QTest::newRow("warning") << 0 << false << true;
    QTest::newRow("information") << 50 << false << false;
}

void tst_ZqGMachine::driveMessages()
{
    QFETCH(int, code);
    QFETCH(bool, reset);
    QFETCH(bool, paused);
    MachineFixture m;
    QVERIFY(m.start());
    QTRY_VERIFY(!m.mengine->isBusy() && !m.lengine->isBusy());
    Completed mscript(m.mengine.get());
    QVERIFY(m.switchOn());
    ZqDrive *x = m.machine->getDrive("X");
    QVERIFY(x->runMovAbs(900, 5, false));
    QTRY_VERIFY(x->isMotion());

    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    ThreadSpy pause(m.machine.get(), &ZqGMachine::changedPause);
    emit x->sendMessage(x, "drive says", code);
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<QObject *>(), x);
    QCOMPARE(messages.at(0).at(1).toString(), QString("drive says"));
    QCOMPARE(errors.count(), reset ? 1 : 0);
    if (reset) {
        QTRY_COMPARE(mscript.calls(), (QStringList{"ON()", "RESET()"}));
        QVERIFY(!pause.isEmpty() && !pause.last().at(0).toBool());
    }
    QCOMPARE(m.machine->isPause(), paused);
    if (paused) {
        QCOMPARE(pause.count(), 1);
        QVERIFY(x->isFlag(DRF_PAUSE));
    }
    if (!reset && !paused)
        QVERIFY(pause.isEmpty() && x->isActiv());
    m.machine->stopMov();
}

void tst_ZqGMachine::busyChangesOnlyOnChange()
{
    MachineFixture m;
    QVERIFY(m.start());
    // The machine script may still be loading once the machine is ready:
    // the busy state settles when it is idle.
    QTRY_VERIFY(!m.mengine->isBusy());
    QMetaObject::invokeMethod(m.machine.get(), "updateBusy");
    ThreadSpy busy(m.machine.get(), &ZqGMachine::changedBusy);
    QMetaObject::invokeMethod(m.machine.get(), "updateBusy");
    QVERIFY(busy.isEmpty());
    m.machine->setAuto();
    QMetaObject::invokeMethod(m.machine.get(), "updateBusy");
    QCOMPARE(busy.count(), 1);
    QVERIFY(m.machine->property("busy").toBool());
    m.machine->resetAuto();
    QCOMPARE(busy.count(), 2);
    QVERIFY(!busy.last().at(0).toBool());
}

void tst_ZqGMachine::duplicateDriveRefused()
{
    MachineFixture m;
    QVERIFY(m.start());
    auto *axes = m.module<ZqModuleAxis>(ZqModule::typeMAxis);
    std::unique_ptr<ZqGDrive> again(new ZqGDrive("x", axes));
    QVERIFY(!m.machine->addDrive(again.get()));
    QCOMPARE(again->getGMachine(), nullptr);
    QCOMPARE(again->parent(), nullptr);
    // Unconnected: its messages, posted at once if they were, never arrive.
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    emit again->sendMessage(again.get(), "refused drive", -1);
    QCoreApplication::processEvents();
    QVERIFY(messages.isEmpty());
    QCOMPARE(m.machine->getDriveList().size(), 3);
}

namespace {
bool axisEnabled(SimProcess &sim, int axis)
{
    return sim.state(QStringLiteral("axis %1").arg(axis), "flags").toUInt(nullptr, 16) & 0x10;
}

// What the machine and a script set in the controller beyond the modules'
// own settings.
QStringList machineSettings(SimProcess &sim)
{
    return {sim.state("axis 0", "mparPlus"), sim.state("axis 0", "mparMinus"), sim.state("axis 0", "mparList"),
            sim.state("axis 2", "mparList"),
            QString::number(axisEnabled(sim, 0)), QString::number(axisEnabled(sim, 1)),
            sim.state("spindle 0", "enabled"), sim.state("uart 1", "on"), sim.state("axis 1", "sums"),
            sim.state("axis 2", "sums")};
}
} // namespace

// A controller reset loses what the machine and the scripts set besides the
// modules' stored settings: the profile the drives loaded into the axes and
// their fast-move sets, the spindle's enable, a port a script switched on,
// the axes a script summed into others (a gantry's second motor).
// They go back with the restore. The machine goes off at the reset: the
// drives and the spindle stay off, nothing sent after the restore switches
// one back on.
void tst_ZqGMachine::controllerResetRestores()
{
    MachineFixture m;
    m.config = m.configXml().replace("Pad=\"main,0,2000,100,-2000\"",
                                     "Pad=\"main,0,2000,100,-2000;fast,0,1000,50,-1000;minusFast,0,900,40,-900\"");
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    auto *ports = m.module<ZqModuleUART>(ZqModule::typeMUART);
    QVERIFY(ports);
    ports->setEnable(1, true);
    m.machine->getDrive("Y")->setEnable(false);
    auto *axes = m.module<ZqModuleAxis>(ZqModule::typeMAxis);
    QVERIFY(axes);
    // Axis 1 follows axis 0; axis 2's sum is cleared again.
    QMetaObject::invokeMethod(axes, [axes] {
        axes->addSumAxis(1, 0);
        axes->addSumAxis(2, 0, 0.5f);
        axes->clearSumAxis(2);
    }, Qt::BlockingQueuedConnection);
    QVERIFY(m.roundTrip());
    const QStringList before = machineSettings(m.sim);
    QCOMPARE(before.mid(2), (QStringList{"fast|minusFast", "fast|minusFast", "1", "0", "1", "1", "1", "0"}));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    QTRY_VERIFY(spyTexts(messages, 1).contains(QObject::tr("The controller has been reset.")));
    QStringList after = before;
    after[4] = after[5] = after[6] = "0";
    QTRY_COMPARE(machineSettings(m.sim), after);
    QVERIFY(m.roundTrip());
    QCOMPARE(machineSettings(m.sim), after);
}

// A controller reset switches every output off. What the program's M-codes
// switched on (the machine script's coolant, a program's output task) stays
// off after the restore; an output the operator switched by hand comes back.
void tst_ZqGMachine::controllerResetLeavesMCodeOutputsOff()
{
    MachineFixture m;
    m.mscript = "function M8() { MACHINE.setOutput(6, true) }\n";
    QVERIFY(m.prepare());
    QVERIFY(m.writeConfigFile("m6xdata.csv", "type;gcode;device\r\ndout;3;4\r\n"));
    m.startMachine();
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QVERIFY(m.switchOnSettled());
    const auto out = [&m](int n) { return m.sim.state(QStringLiteral("ioput out %1").arg(n), "value"); };
    QVERIFY(m.loadProgram("M8\nM62 P3\nG1 X1 F600\n"));
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    m.device()->setOut(5, true);
    QTRY_COMPARE(out(6), QString("1"));
    QTRY_COMPARE(out(4), QString("1"));
    QTRY_COMPARE(out(5), QString("1"));
    QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isBusy());
    QTRY_VERIFY(m.machine->getOutput(4) && m.machine->getOutput(5) && m.machine->getOutput(6));

    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    QTRY_VERIFY(spyTexts(messages, 1).contains(QObject::tr("The controller has been reset.")));
    QTRY_COMPARE(out(5), QString("1"));
    QVERIFY(m.roundTrip());
    QCOMPARE(out(6), QString("0"));
    QCOMPARE(out(4), QString("0"));
    QTRY_VERIFY(!m.machine->getOutput(4) && !m.machine->getOutput(6));
}

namespace {
// The machine run.sh gives: home switches in the simulator, the ready
// controller file.
const char *const simMachine = VESKAR_SIMMACHINE;

QString positionsLostText()
{
    return QObject::tr("The controller restarted: its positions are lost. Switch on and home.");
}

bool homed(const MachineFixture &m)
{
    if (m.machine->isAuto())
        return false;
    for (ZqDrive *d : m.machine->getDriveList())
        if (!d->isFlag(DRF_TRUPOS) || d->isActiv())
            return false;
    return true;
}

// At rest as the program itself last heard: the planner stands and no
// drive moves by itself. What it takes for moving when the link lapses.
bool atRest(const MachineFixture &m)
{
    const auto *mp = static_cast<ZqModulePlanner *>(m.device()->getModule(ZqModule::typeMPlanner));
    if (m.machine->isBusy() || !mp || mp->getStatus() != 0)
        return false;
    for (ZqDrive *d : m.machine->getDriveList())
        if (d->isActiv() || d->isMotion())
            return false;
    return true;
}

quint16 readyHeartbeat()
{
    Taviro d;
    const bool read = d.initFromFile(QString(simMachine) + "/veskarconfig/TQR71B.xml");
    return read && d.getModuleConnect() ? d.getModuleConnect()->getTimeHeart() : 0;
}

// The ready machine on its simulator in real time with its own heartbeat,
// switched on; `more` edits the controller file's settings further.
bool startWithReadyHeartbeat(MachineFixture &m, std::function<void(Taviro &)> more = {})
{
    const quint16 period = readyHeartbeat();
    m.machineDir = QString(simMachine);
    m.heartbeatInRealTime(period, std::move(more));
    return period > 0 && m.start() && m.switchOnSettled();
}
} // namespace

// A controller that restarted counts from 0 where its axes stand: no drive
// knows its place any more. The operator is told first, the machine goes
// off, every drive loses its home and reads the new count; commands and
// programs are refused until the drives are homed, and homing works at the
// next switch-on. The same in a move, and when the link was lost and the
// controller comes back restarted.
void tst_ZqGMachine::controllerRestartLosesTheHome_data()
{
    QTest::addColumn<QString>("speed");     // the simulator's clock
    QTest::addColumn<int>("timeout");       // the link's, ms
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("restart");
    QTest::addColumn<bool>("linkLost");
    QTest::newRow("reboot at rest") << "10" << 10000 << "G0 X50 Y50" << "reboot" << false;
    QTest::newRow("reboot in a move") << "10" << 10000 << "G1 X300 Y300 F3000" << "reboot" << false;
    // Silent in real time beyond the link's time-out, in the same time on
    // both sides; homing at real speed would take the switches' whole way.
    QTest::newRow("link lost, back restarted") << "1" << 500 << "G0 X50 Y50" << "reboot 1500" << true;
}

void tst_ZqGMachine::controllerRestartLosesTheHome()
{
    QFETCH(QString, speed);
    QFETCH(int, timeout);
    QFETCH(QString, move);
    QFETCH(QString, restart);
    QFETCH(bool, linkLost);
    MachineFixture m;
    m.machineDir = QString(simMachine);
    m.simOptions = QStringList{"--speed", speed};
    m.editDevice = [timeout](Taviro &d) { d.getModuleConnect()->setTimersConnect(quint16(timeout), 0); };
    QVERIFY(m.start() && m.switchOnSettled());
    QVERIFY(m.loadProgram("G0 X20\nM30\n"));
    m.machine->setDrivesFinded();
    QVERIFY(homed(m));
    QVERIFY(m.machine->runGCode(move));
    QTRY_VERIFY(m.machine->getDrive("X")->position() > 20);
    if (!move.startsWith("G1"))
        QTRY_VERIFY(qAbs(m.machine->getDrive("X")->position() - 50) < 0.01 && !m.machine->isBusy());

    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QCOMPARE(m.sim.control(restart).last(), QString("ok"));
    const QString reset = QObject::tr("The controller has been reset.");
    QTRY_VERIFY(spyTexts(messages, 1).contains(reset));
    const QStringList told = spyTexts(messages, 1);
    QCOMPARE(messageCount(messages, positionsLostText(), -1), 1);
    // The first box the operator sees says what to do.
    QVERIFY(told.indexOf(positionsLostText()) < told.indexOf(reset));
    QCOMPARE(told.contains(QObject::tr("The controller does not answer.")), linkLost);
    QTRY_VERIFY(!m.machine->isEnable());
    for (ZqDrive *d : m.machine->getDriveList())
        QVERIFY2(!d->isFlag(DRF_TRUPOS), qPrintable(d->getName()));
    for (ZqDrive *d : m.machine->getDriveList())
        QTRY_COMPARE(d->position(), 0.0);

    QVERIFY(m.switchOnSettled());
    QVERIFY(m.roundTrip());
    messages.clear();
    const QString x = m.sim.state("axis 0", "pos");
    QVERIFY(!m.machine->runGCode("G0 X10 Y10"));
    QVERIFY(!m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    QCOMPARE(messageCount(messages, positionsLostText(), 0), 2);
    QVERIFY(m.roundTrip());
    QCOMPARE(m.sim.state("axis 0", "pos"), x);
    QVERIFY(!m.machine->isBusy());
    if (linkLost)
        return;

    QVERIFY(m.machine->goDrivesFind());
    QVERIFY(waitFor([&m] { return homed(m); }));
    for (const QList<QVariant> &message : qAsConst(messages))
        QVERIFY2(message.at(2).toInt() >= 0, qPrintable(message.at(1).toString()));
    QVERIFY(m.machine->runGCode("G0 X10 Y10"));
    QTRY_VERIFY(qAbs(m.machine->getDrive("Y")->position() - 10) < 0.01 && !m.machine->isBusy());
}

// The restart is known in the machine thread at once; the drives lose
// their homes a moment later, in the GUI thread. A start handled in that
// moment sees the old homes: it must not take them for new ones, so that
// after the restart a program is refused until the drives are homed again.
void tst_ZqGMachine::startBeforeTheHomesAreCleared()
{
    MachineFixture m;
    m.machineDir = QString(simMachine);
    QVERIFY(m.start() && m.switchOnSettled());
    QVERIFY(m.loadProgram("G0 X20\nM30\n"));
    m.machine->setDrivesFinded();
    QVERIFY(homed(m));

    ZqGMachine *machine = m.machine.get();
    std::atomic<bool> queued{false};
    // Told in the machine thread just before the homes' clearing is queued:
    // the start queued here comes first.
    const QMetaObject::Connection between = connect(
        machine, &ZqGMachine::sendMessage, machine,
        [machine, &queued](QObject *, const QString &text, int code) {
            if (text != positionsLostText() || code >= 0 || queued.exchange(true))
                return;
            QMetaObject::invokeMethod(machine, [machine] {
                machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString());
            }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    ThreadSpy messages(machine, &ZqGMachine::sendMessage);
    QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    QTRY_VERIFY(spyTexts(messages, 1).contains(QObject::tr("The controller has been reset.")));
    disconnect(between);
    QVERIFY(queued);
    QTRY_VERIFY(!machine->isEnable() && !machine->isReadyRunList() && !machine->isRunGProgram());

    QVERIFY(m.switchOnSettled());
    QVERIFY(m.roundTrip());
    messages.clear();
    QVERIFY(!machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    QCOMPARE(messageCount(messages, positionsLostText(), 0), 1);
    QVERIFY(!machine->isReadyRunList());
}

// On a first start the controller file names no time-out action, and the
// controller starts with none: every module that moves or switches power
// gets one that stops it, on the heartbeat and on the link alike, the axes
// and the planner at once on the heartbeat.
void tst_ZqGMachine::timeoutActionsFromTheFirstStart()
{
    MachineFixture m;
    QVERIFY(m.prepare());
    const QString name = m.deviceName + ".xml";
    QString text = m.readConfigFile(name);
    QVERIFY(text.contains("actTOConnect"));
    text.remove(QRegularExpression(" actTO(Heart|Connect)=\"\\d+\""));
    QVERIFY(m.writeConfigFile(name, text));
    m.startMachine();
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QVERIFY(m.roundTrip());
    const struct
    {
        const char *module;
        const char *heart;
        const char *connect;
    } stops[] = {{"axis", "3", "2"},   {"planner", "3", "2"}, {"spindle", "2", "2"}, {"ioput", "1", "1"},
                 {"pwm", "1", "1"},    {"aioput", "1", "1"},  {"mpg", "1", "1"}};
    for (const auto &stop : stops) {
        const QString actions = m.sim.state(stop.module, "actTOHeart") + ' ' + m.sim.state(stop.module, "actTOConnect");
        QVERIFY2(actions == QString(stop.heart) + ' ' + stop.connect, qPrintable(stop.module + (": " + actions)));
    }
}

// The program hangs in a run (its machine thread answers nothing), or the
// link is cut: with the ready machine's heartbeat the controller stops the
// axes, the spindle and the coolant within a few of its periods, long
// before the link's time-out of 10 s; a host that still runs is told. The
// time from the host's last frame to the stop, in the controller's own
// time (real time here, less what the host's load held it off), is printed.
void tst_ZqGMachine::heartbeatStopsTheMachine_data()
{
    QTest::addColumn<bool>("hang");
    QTest::newRow("program hangs") << true;
    QTest::newRow("link cut") << false;
}

void tst_ZqGMachine::heartbeatStopsTheMachine()
{
    QFETCH(bool, hang);
    const quint16 period = readyHeartbeat();
    QVERIFY(period > 0);
    MachineFixture m;
    m.machineDir = QString(simMachine);
    m.heartbeatInRealTime(period);
    QVERIFY(m.start() && m.switchOnSettled());
    QVERIFY(m.loadProgram("S10000 M3\nM8\nG1 X200 F600\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    const auto running = [&m](bool on) {
        return (m.sim.state("planner", "status") == "1") == on && (m.sim.state("ioput out 6", "value") == "1") == on
               && (m.sim.state("spindle 0", "out").toDouble() > 0) == on;
    };
    QTRY_VERIFY(running(true) && m.machine->getDrive("X")->position() > 1);
    // The log from here holds the host's last frames.
    QCOMPARE(m.sim.control("log clear").last(), QString("ok"));
    QVERIFY(m.roundTrip());

    const auto resume = std::make_shared<QSemaphore>();
    if (hang)
        QMetaObject::invokeMethod(m.device(), [resume] { resume->tryAcquire(1, eventWaitMs); });
    else
        QCOMPARE(m.sim.control("silence 5000").last(), QString("ok"));
    const bool stopped = waitFor([&] { return running(false); }, 3000);
    const QStringList log = m.sim.control("log");
    resume->release();
    QVERIFY2(stopped, qPrintable(m.sim.control("state").join('\n')));

    double lastFrame = -1, lost = -1;
    for (const QString &line : log) {
        const QStringList w = line.split(' ');
        if (w.value(1) == "rx" && lost < 0)
            lastFrame = w.at(0).toDouble();
        else if (line.endsWith("heartbeat lost") && lost < 0)
            lost = w.at(0).toDouble();
    }
    QVERIFY(lastFrame >= 0 && lost >= lastFrame);
    qInfo("heartbeat %d ms: the controller stopped %.0f ms after the host's last frame", period, lost - lastFrame);
    QVERIFY(lost - lastFrame <= 1000);
    for (int axis = 0; axis < 3; ++axis)
        QCOMPARE(m.sim.state(QString("axis %1").arg(axis), "status"), QString("0"));
    if (!hang)
        QVERIFY(waitFor([&messages] { return messageCount(messages, QObject::tr("The controller does not answer."), -1) == 1; },
                        4000));
}

// The program's machine thread is held up (as by SIGSTOP) until the
// controller's heartbeat has lapsed and it stopped everything. When it goes
// on, the controller is not blamed: the operator hears that this program did
// not answer the heartbeat, the machine is off, and axes stopped hard in a
// move are no longer homed, with a word to home them.
void tst_ZqGMachine::heldUpProgramIsTold_data()
{
    QTest::addColumn<bool>("moving");
    QTest::newRow("in a run") << true;
    QTest::newRow("at rest, spindle on") << false;
}

void tst_ZqGMachine::heldUpProgramIsTold()
{
    QFETCH(bool, moving);
    // The longest period: a host held up by its load does not lapse it.
    const quint16 period = 1000;
    MachineFixture m;
    m.machineDir = QString(simMachine);
    m.heartbeatInRealTime(period);
    QVERIFY(m.start() && m.switchOnSettled());
    m.machine->setDrivesFinded();
    QVERIFY(homed(m));
    const auto spindle = [&m] { return m.sim.state("spindle 0", "out").toDouble() > 0; };
    if (moving) {
        QVERIFY(m.loadProgram("S10000 M3\nG1 X200 F600\nM30\n"));
        QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
        m.machine->startMov();
        QTRY_VERIFY(spindle() && m.sim.state("planner", "status") == "1" && m.machine->getDrive("X")->position() > 1);
    } else {
        QVERIFY(m.machine->runGCode("S10000 M3"));
        QTRY_VERIFY(spindle() && atRest(m));
    }
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);

    const auto resume = std::make_shared<QSemaphore>();
    const auto held = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m.device(), [resume, held] {
        held->release();
        resume->tryAcquire(1, eventWaitMs);
    });
    QVERIFY(waitFor([held] { return held->available() > 0; }));
    QVERIFY(m.machine->isEnable() && spindle());
    // Held a period beyond the stop, so that the answer comes more than two
    // periods after the last one wherever in its period the controller lapsed.
    double until = -1;
    const bool stopped = waitFor([&] {
        if (until < 0 && !spindle() && m.sim.state("planner", "status") == "0")
            until = m.sim.control("time").value(0).toDouble() + period;
        return until >= 0 && m.sim.control("time").value(0).toDouble() >= until;
    });
    resume->release();
    QVERIFY(stopped);

    const QString told = QObject::tr("The controller stopped the machine: this program did not answer its heartbeat "
                                     "for %1 ms.").arg(period);
    QTRY_VERIFY(!m.machine->isEnable());
    QTRY_COMPARE(messageCount(messages, told, -1), 1);
    QCOMPARE(spyTexts(messages, 1).filter(QObject::tr("home them before the next run")).size(), moving ? 1 : 0);
    QVERIFY(m.roundTrip());
    const QStringList texts = spyTexts(messages, 1);
    QVERIFY2(!texts.contains(QObject::tr("The controller stopped the run by itself.")), qPrintable(texts.join('\n')));
    QVERIFY2(!texts.contains(QObject::tr("The controller does not answer.")), qPrintable(texts.join('\n')));
    QCOMPARE(homed(m), !moving);
}

// The link falls silent for longer than the heartbeat and the program's own
// time-out: the program ends the run, the controller's heartbeat lapses and
// it stops the axes hard and lets the program go. When it answers again the
// machine is off as after the held-up program, the drives that were moving
// lose their home with a word to home them, and the restore sends
// the spindle's and the M-codes' outputs back off.
void tst_ZqGMachine::linkOutageSwitchesOff_data()
{
    QTest::addColumn<QString>("motion");
    QTest::addColumn<QStringList>("unhomed");
    // The planner's elements blend: every drive may have been moving.
    QTest::newRow("run with M3 and M8") << "run" << QStringList{"X", "Y", "Z"};
    QTest::newRow("jog along X") << "jog" << QStringList{"X"};
    QTest::newRow("at rest, spindle on") << "rest" << QStringList();
}

void tst_ZqGMachine::linkOutageSwitchesOff()
{
    QFETCH(QString, motion);
    QFETCH(QStringList, unhomed);
    const quint16 period = readyHeartbeat();
    QVERIFY(period > 0);
    MachineFixture m;
    m.machineDir = QString(simMachine);
    // The spindle's run relay on output 7.
    m.heartbeatInRealTime(period, [](Taviro &d) {
        static_cast<ZqModulePlanner *>(d.getModule(ZqModule::typeMPlanner))->getSpindle()->setOutRUN(7);
    });
    QVERIFY(m.start() && m.switchOnSettled());
    m.machine->setDrivesFinded();
    QVERIFY(homed(m));
    const auto spindle = [&m] {
        return m.sim.state("spindle 0", "out").toDouble() > 0 && m.sim.state("ioput out 7", "value") == "1";
    };
    const auto flood = [&m] { return m.sim.state("ioput out 6", "value") == "1"; };
    ZqDrive *x = m.machine->getDrive("X");
    if (motion == "run") {
        QVERIFY(m.loadProgram("S10000 M3\nM8\nG1 X200 F600\nM30\n"));
        QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
        m.machine->startMov();
        QTRY_VERIFY(spindle() && flood() && m.sim.state("planner", "status") == "1" && x->position() > 1);
    } else if (motion == "jog") {
        QVERIFY(x->runMovVel(20, false));
        QTRY_VERIFY(x->isActiv() && x->position() > 1);
    } else {
        QVERIFY(m.machine->runGCode("S10000 M3"));
        QVERIFY(m.machine->runGCode("M8"));
        QTRY_VERIFY(spindle() && flood() && atRest(m));
    }
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);

    QCOMPARE(m.sim.control("silence 6000").last(), QString("ok"));
    const QString dropped = QObject::tr("The controller stopped the machine: it lost the program's link.");
    QVERIFY(waitFor([&] { return messageCount(messages, dropped, -1) == 1; }, 6000 + eventWaitMs));
    QCOMPARE(messageCount(messages, QObject::tr("The controller does not answer."), -1), 1);
    QTRY_VERIFY(!m.machine->isEnable());
    QVERIFY(m.roundTrip());
    const QStringList texts = spyTexts(messages, 1);
    const QString check = QObject::tr("The axes stopped hard while moving: home them before the next run.");
    QCOMPARE(messageCount(messages, check, -1), unhomed.isEmpty() ? 0 : 1);
    QVERIFY(texts.indexOf(check) < 0 || texts.indexOf(dropped) < texts.indexOf(check));
    QStringList lost;
    for (ZqDrive *d : m.machine->getDriveList())
        if (!d->isFlag(DRF_TRUPOS))
            lost << d->getName();
    QCOMPARE(lost, unhomed);
    // The restore has not switched the spindle or the coolant back on.
    QVERIFY(m.roundTrip());
    QCOMPARE(m.sim.state("ioput out 7", "value"), QString("0"));
    QCOMPARE(m.sim.state("spindle 0", "out").toDouble(), 0.0);
    QVERIFY(!flood());
    QCOMPARE(m.sim.state("device", "status"), QString("2"));

    // Switched on again: neither Start nor a typed move runs on the drives
    // that stopped hard until they are homed; jogging would.
    QVERIFY(m.switchOnSettled());
    const double before = x->position();
    const QString refused = QObject::tr("Nothing was started: home first (not homed since a hard stop: %1).")
                                .arg(unhomed.join(", "));
    QVERIFY(m.loadProgram("G0 X150\nM30\n"));
    QCOMPARE(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()), unhomed.isEmpty());
    if (!unhomed.isEmpty()) {
        QVERIFY(!m.machine->runGCode("G0 X150"));
        QTRY_COMPARE(messageCount(messages, refused, 0), 2);
        QVERIFY(m.roundTrip());
        QCOMPARE(x->position(), before);
        m.machine->setDrivesFinded();
        QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    }
    m.machine->startMov();
    QVERIFY2(waitFor([&] { return qAbs(x->position() - 150) < 0.01 && !m.machine->isBusy(); }),
             qPrintable(spyTexts(messages, 1).join('\n')));
}

// The machine starts on a controller another program owns: it says whose it
// is and how to have it, keeps the link open after its start, asks nothing
// but who the controller is, and takes it as soon as the owner closes, or
// dies and its heartbeat lapses. Then its settings are the controller's and
// it moves. The time from the owner's going to the taking is printed.
void tst_ZqGMachine::secondProgramTakesTheController_data()
{
    QTest::addColumn<bool>("dies");
    QTest::newRow("owner closes") << false;
    QTest::newRow("owner dies") << true;
}

void tst_ZqGMachine::secondProgramTakesTheController()
{
    QFETCH(bool, dies);
    const quint16 period = readyHeartbeat();
    QVERIFY(period > 0);
    MachineFixture m;
    m.machineDir = QString(simMachine);
    m.heartbeatInRealTime(period);
    m.discovery = [&m] { return QList<ZqDeviceInfo>{m.simInfo()}; };
    QVERIFY(m.prepare());
    // The owner's heartbeat at its longest: a loaded host keeps it.
    Taviro owner;
    owner.initUdpSocket(QHostAddress(m.address));
    QVERIFY(owner.openConnect() && owner.waitForReady(eventWaitMs));
    QVERIFY(owner.getModuleConnect()->setTimersConnect(10000, 1000) && owner.getModuleConnect()->setEnableHeart(true));
    QTRY_COMPARE(m.sim.state("connect", "heartbeat"), QString("1"));

    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    // Its questions go on, each second, with nothing else.
    QCOMPARE(m.sim.control("log clear").last(), QString("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m.sim.control("log ev").filter("in use by").size() >= 3, 2 * eventWaitMs);
    QVERIFY(m.sim.control("log ev").filter(QRegularExpression("in use by .*: 0. 0[^0]")).isEmpty());
    QVERIFY(m.device()->isOpen() && m.device()->isInUse() && !m.device()->isReady());
    const QStringList told = spyTexts(messages, 1);
    QCOMPARE(told.filter("in use by another program").size(), 1);
    QVERIFY2(told.filter("in use by another program").first().endsWith(
                 "It is taken as soon as it is free: close that program to take it now."),
             qPrintable(told.join('\n')));
    for (const char *text : {"Device not found.", "Device not ready.", "The controller does not answer."})
        QVERIFY2(told.filter(text).isEmpty(), qPrintable(told.join('\n')));
    // The power button, as at a start with autoOn, is refused as a typed command is.
    m.machine->setEnable(true);
    QTRY_COMPARE(messageCount(messages, "Nothing was switched on: the controller is in use by another program.", 0), 1);
    QVERIFY(!m.machine->isEnable());
    QVERIFY(!m.machine->runGCode("G0 X5"));
    QTRY_COMPARE(messageCount(messages, "Nothing was started: the controller is in use by another program.", 0), 1);

    const QString gone = dies ? "heartbeat lost" : "released by";
    const double going = m.sim.control("time").value(0).toDouble();
    if (dies)
        onSocket(owner, [](QUdpSocket *socket) { socket->abort(); });
    else
        owner.closeConnect();
    QTRY_VERIFY_WITH_TIMEOUT(m.device()->isReady() && !m.device()->isInUse(), 2 * eventWaitMs);
    const QStringList events = m.sim.control("log ev");
    const QStringList left = events.filter(gone), owned = events.filter("owned by");
    QVERIFY(!left.isEmpty() && !owned.isEmpty());
    const double taken = owned.last().section(' ', 0, 0).toDouble();
    qInfo("the machine took the controller %.0f ms after the owner %s (%.0f ms after it was free)", taken - going,
          dies ? "died (its heartbeat of 1000 ms lapsed)" : "closed", taken - left.first().section(' ', 0, 0).toDouble());
    QCOMPARE(m.sim.state("device", "status"), QString("2"));
    // Its own settings went to the controller: its heartbeat, the axes' stop.
    QVERIFY(m.roundTrip());
    QCOMPARE(m.sim.state("connect", "period"), QString::number(period));
    QCOMPARE(m.sim.state("connect", "heartbeat"), QString("1"));
    QCOMPARE(m.sim.state("axis", "actTOHeart"), QString("3"));
    // Taken switched off: no axis enabled.
    QVERIFY(!m.machine->isEnable());
    for (int axis = 0; axis < 3; ++axis)
        QCOMPARE(m.sim.state(QString("axis %1").arg(axis), "flags").toInt(nullptr, 16) & 0x10, 0);
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.machine->runGCode("G0 X5"));
    QTRY_VERIFY(qAbs(m.machine->getDrive("X")->position() - 5) < 0.01 && !m.machine->isBusy());
}

// Mid-run, with spindle and coolant on and a machine script whose RESET()
// switches nothing: a "no module" error for the planner the controller
// listed, a controller error, Esc and the power button each end the run, and
// the program itself stops the spindle and sets the coolant output back to
// off. The planner stays, and the operator is told which module was named.
void tst_ZqGMachine::stopsSpindleAndOutputsItself_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no module: planner") << "error 0 20 6";
    QTest::newRow("controller error") << "error 6 3 0";
    QTest::newRow("Esc") << "reset";
    QTest::newRow("power button") << "off";
}

void tst_ZqGMachine::stopsSpindleAndOutputsItself()
{
    QFETCH(QString, how);
    MachineFixture m;
    m.mscript = "function M8() { MACHINE.setOutput(6, true) }\nfunction RESET() {}\nfunction STOP() {}\n";
    QVERIFY(m.start() && m.switchOnSettled());
    QVERIFY(m.loadProgram("S1000 M3\nM8\nG1 X900 F600\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    const auto running = [&m](bool on) {
        return (m.sim.state("planner", "status") == "1") == on && (m.sim.state("ioput out 6", "value") == "1") == on
               && (m.sim.state("spindle 0", "in").toDouble() > 0) == on;
    };
    QTRY_VERIFY(running(true) && m.machine->getDrive("X")->position() > 1);
    ZqModule *planner = m.device()->getModule(ZqModule::typeMPlanner);

    if (how == "reset")
        m.machine->reset();
    else if (how == "off")
        m.machine->setEnable(false);
    else
        QCOMPARE(m.sim.control(how).last(), QString("ok"));
    QVERIFY2(waitFor([&] { return running(false); }), qPrintable(m.sim.control("state").join('\n')));
    QTRY_VERIFY(!m.machine->isRunGProgram());
    QCOMPARE(m.device()->getModule(ZqModule::typeMPlanner), planner);
    if (how.startsWith("error 0 20"))
        QTRY_COMPARE(messageCount(messages, "(error no module) code20: the controller reports no module TQR71B.typeMPlanner", -20), 1);
}

// A heartbeat request that reaches the program late (a loaded host or
// network held it), though the controller saw every one answered: the
// program asks the controller, which still works for it, and the run goes on.
void tst_ZqGMachine::lateHeartbeatRequestEndsNoRun()
{
    MachineFixture m;
    QVERIFY(startWithReadyHeartbeat(m));
    const quint16 period = readyHeartbeat();
    QVERIFY(m.loadProgram("S10000 M3\nG1 X100 F600\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy lapses(m.device()->getModuleConnect(), &ZqModuleConnect::heartbeatUnanswered);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    ZqDrive *x = m.machine->getDrive("X");
    QTRY_VERIFY(m.sim.state("planner", "status") == "1" && x->position() > 1);
    QCOMPARE(m.sim.control(QString("latebeat %1").arg(3 * period)).last(), QString("ok"));
    QTRY_COMPARE(lapses.count(), 1);
    QVERIFY(m.roundTrip());
    // No lapse is told, nor a silence of the controller.
    const QStringList told = spyTexts(messages, 1);
    QVERIFY2(told.filter("The controller").isEmpty() && told.filter("timeout").isEmpty(), qPrintable(told.join('\n')));
    QVERIFY(m.machine->isEnable() && m.machine->isRunGProgram());
    QVERIFY(m.sim.control("log ev").filter("heartbeat lost").isEmpty());
    QTRY_VERIFY(qAbs(x->position() - 100) < 0.01 && !m.machine->isRunGProgram());
    QVERIFY(m.machine->isEnable());
}

// The program stands still (its machine thread held, as a frozen program)
// until the controller's heartbeat lapsed and another program took the
// controller. When it goes on it finds the other's mark: it says why the
// machine stopped, is off, waits as a second program would, and sends the
// controller nothing but questions of identity.
void tst_ZqGMachine::heldUpOwnerFindsTheControllerTaken()
{
    MachineFixture m;
    QVERIFY(startWithReadyHeartbeat(m));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    const auto resume = std::make_shared<QSemaphore>();
    const auto held = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m.device(), [resume, held] {
        held->release();
        resume->tryAcquire(1, eventWaitMs);
    });
    QVERIFY(waitFor([held] { return held->available() > 0; }));
    QVERIFY(waitFor([&m] { return !m.sim.control("log ev").filter("heartbeat lost").isEmpty(); }));
    Taviro other;
    other.initUdpSocket(QHostAddress(m.address));
    const bool taken = other.openConnect() && other.waitForReady(eventWaitMs);
    resume->release();
    QVERIFY(taken && other.isOwner());

    QTRY_VERIFY(m.device()->isInUse());
    QTRY_VERIFY(!m.machine->isEnable());
    const QStringList told = spyTexts(messages, 1);
    QVERIFY2(told.filter("this program did not answer its heartbeat").size() == 1, qPrintable(told.join('\n')));
    QTRY_VERIFY(spyTexts(messages, 1).filter("The controller is in use by another program").size() == 1);
    // Its own frames from now on are questions only, and the other keeps it.
    QCOMPARE(m.sim.control("log clear").last(), QString("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m.sim.control("log ev").filter("in use by").size() >= 2, 2 * eventWaitMs);
    QVERIFY(m.sim.control("log ev").filter(QRegularExpression("in use by .*: 0. 0[^0]")).isEmpty());
    QVERIFY(other.isOwner());
    QCOMPARE(m.sim.state("device", "status"), QString("2"));
}

// The spindle's run relay switched on by hand (not by an M-code script),
// on a controller whose outputs keep their state through a lapse: once it
// answers again after an outage, the restore sends the relay off, not back
// on as the program had last set it.
void tst_ZqGMachine::spindleRelaySwitchedByHandHeldOffAfterAnOutage()
{
    MachineFixture m;
    QVERIFY(startWithReadyHeartbeat(m, [](Taviro &d) {
        static_cast<ZqModulePlanner *>(d.getModule(ZqModule::typeMPlanner))->getSpindle()->setOutRUN(7);
    }));
    auto *io = m.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
    io->setActTimeoutHeart(ZqModule::TO_empty);
    io->setActTimeoutConnect(ZqModule::TO_empty);
    io->outputSet(7);
    QVERIFY(m.roundTrip());
    QTRY_COMPARE(m.sim.state("ioput out 7", "value"), QString("1"));
    QCOMPARE(m.sim.state("ioput", "actTOHeart"), QString("0"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QCOMPARE(m.sim.control("silence 6000").last(), QString("ok"));
    const QString dropped = QObject::tr("The controller stopped the machine: it lost the program's link.");
    QVERIFY(waitFor([&] { return messageCount(messages, dropped, -1) == 1; }, 6000 + eventWaitMs));
    QTRY_VERIFY(!m.machine->isEnable());
    QTRY_VERIFY(m.device()->isReady() && m.device()->isOwner());
    QVERIFY(m.roundTrip());
    QCOMPARE(m.sim.state("ioput out 7", "value"), QString("0"));
}

// The program starts again on a controller that kept running (the last
// program closed it): the drives read where its axes stand, and its counts
// stay as they are. On one that restarted, the positions last saved are
// the drives' and its counts. Either way the drives are not homed.
void tst_ZqGMachine::startOnAControllerThatKeptRunning_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::newRow("kept running") << false;
    QTest::newRow("restarted") << true;
}

void tst_ZqGMachine::startOnAControllerThatKeptRunning()
{
    QFETCH(bool, restarted);
    MachineFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    QVERIFY(m.machine->runGCode("G0 X19"));
    QTRY_VERIFY(qAbs(m.machine->getDrive("X")->position() - 19) < 0.01 && !m.machine->isBusy());
    m.stop();
    // The file holds an older position, as after a program that died.
    QString config = m.readConfigFile("mmconfig.xml");
    config.replace(QRegularExpression("(<ZqGDrive [^>]*\\bname=\"X\"[^>]*) Position=\"[^\"]*\""), "\\1 Position=\"100\"");
    QVERIFY(config.contains("Position=\"100\""));
    QVERIFY(m.writeConfigFile("mmconfig.xml", config));
    if (restarted)
        QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    const QString counts = m.sim.state("axis 0", "pos");
    m.startMachine();
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    ZqDrive *x = m.machine->getDrive("X");
    QTRY_VERIFY2(qAbs(x->position() - (restarted ? 100 : 19)) < 0.01, qPrintable(QString("X %1 count %2 sim %3 was %4").arg(x->position()).arg(x->getPositionCount()).arg(m.sim.state("axis 0", "pos")).arg(counts)));
    QVERIFY(m.roundTrip());
    QVERIFY(qAbs(x->position() - (restarted ? 100 : 19)) < 0.01);
    if (restarted)
        QCOMPARE(m.sim.state("axis 0", "pos").toLongLong(), x->getPositionCount());
    else
        QCOMPARE(m.sim.state("axis 0", "pos"), counts);
    QVERIFY(!x->isFlag(DRF_TRUPOS));
}

QTEST_MAIN(tst_ZqGMachine)
#include "tst_zqgmachine.moc"
