#include <QtTest>
#include <QSysInfo>
#include <QThread>
#include <QUdpSocket>

#include "linkpeer.h"
#include "simprocess.h"
#include "taviro.h"
#include "zqmoduleaioput.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqmodulepwm.h"
#include "zqmodulespindle.h"
#include "zqmoduleuart.h"
#include "zqpaths.h"

#include <memory>
#include <thread>

namespace {
const QString address = testAddress(0);

// Opens a Taviro on the simulator over UDP or its pseudo-terminal.
bool open(Taviro &device, SimProcess &sim, const QString &link)
{
    if (link == "udp")
        device.initUdpSocket(QHostAddress(address));
    else
        device.initSerialPort(sim.pty());
    return device.openConnect() && device.waitForReady(eventWaitMs);
}

template<class M>
M *moduleOf(Taviro &device, ZqModule::typeModule kind)
{
    return static_cast<M *>(device.getModule(kind));
}

// The operator's settings of one module, as the machine and the dialogs set them.
void setOperatorsSettings(Taviro &device, int kind)
{
    switch (kind) {
    case ZqModule::typeMPWM: {
        ZqPWM *out = moduleOf<ZqModulePWM>(device, ZqModule::typeMPWM)->getOut(2);
        out->setFreq(4000);
        out->setInv(true);
        out->setOut(0.5f);
        return;
    }
    case ZqModule::typeMIOPut: {
        auto *io = moduleOf<ZqModuleIOPut>(device, ZqModule::typeMIOPut);
        io->getInput(4)->setInv(true);
        io->outputSet(6);
        io->getOutput(7)->setInv(true);
        return;
    }
    case ZqModule::typeMMPG: {
        // Axis chosen by the host, direction inverted; the wheel stays off.
        ZqMPG *wheel = moduleOf<ZqModuleMPG>(device, ZqModule::typeMMPG)->getMPG(0);
        wheel->setOutENB(5);
        wheel->setFlag(0x24);
        wheel->setDataAxis(0, 1, 0.25f, "X");
        return;
    }
    case ZqModule::typeMUART:
        moduleOf<ZqModuleUART>(device, ZqModule::typeMUART)->getUART(1)->setBaudrate(57600);
        moduleOf<ZqModuleUART>(device, ZqModule::typeMUART)->getUART(1)->setDelayFrame(30);
        return;
    case ZqModule::typeMPlanner:
        moduleOf<ZqModulePlanner>(device, ZqModule::typeMPlanner)->setInStop(5);
        return;
    case ZqModule::typeMSpindle: {
        ZqSpindle *spindle = moduleOf<ZqModuleSpindle>(device, ZqModule::typeMSpindle)->getSpindle(0);
        spindle->setElementSOut(ZqElement::typeEOutPWM, 1);
        spindle->setFastSOut(true);
        spindle->setOutRUN(3);
        spindle->setInReady(2);
        return;
    }
    case ZqModule::typeMAxis: {
        auto *axes = moduleOf<ZqModuleAxis>(device, ZqModule::typeMAxis);
        axes->setActTimeoutHeart(ZqModule::TO_emgStop);   // as the machine sets it
        axes->getAxis(1)->setTypeMotor(ZqAxis::AXIS_encoderStepMotor);
        axes->getAxis(1)->setEncoder(2);
        axes->getAxis(1)->setKSTCurve(0.5f);
        return;
    }
    case ZqModule::typeMAIOPut:
        moduleOf<ZqModuleAIOPut>(device, ZqModule::typeMAIOPut)->setActInEmgStop(3);
        return;
    }
}

// The host holds them: what it sends again after a reset and saves.
bool hostHasSettings(Taviro &device, int kind)
{
    switch (kind) {
    case ZqModule::typeMPWM: {
        const ZqPWM *out = moduleOf<ZqModulePWM>(device, ZqModule::typeMPWM)->getOut(2);
        return out->getFreq() == 4000 && out->isInv() && out->getValue() == 0.5f;
    }
    case ZqModule::typeMIOPut: {
        auto *io = moduleOf<ZqModuleIOPut>(device, ZqModule::typeMIOPut);
        return io->output(6) && io->getOutput(7)->isInv() && io->getInput(4)->isInv();
    }
    case ZqModule::typeMMPG: {
        const ZqMPG *wheel = moduleOf<ZqModuleMPG>(device, ZqModule::typeMMPG)->getMPG(0);
        return wheel->getFlag() == 0x24 && wheel->getOutENB() == 5 && wheel->getDataAxis(0).axis == 1
            && wheel->getDataAxis(0).factor == 0.25f;
    }
    case ZqModule::typeMUART: {
        const ZqUART *port = moduleOf<ZqModuleUART>(device, ZqModule::typeMUART)->getUART(1);
        return port->getBaudrate() == 57600 && port->getDelayFrame() == 30;
    }
    case ZqModule::typeMPlanner:
        return moduleOf<ZqModulePlanner>(device, ZqModule::typeMPlanner)->getInput(ZqModulePlanner::inPlanner_stop)
            == moduleOf<ZqModuleIOPut>(device, ZqModule::typeMIOPut)->getInput(5);
    case ZqModule::typeMSpindle: {
        const ZqSpindle *spindle = moduleOf<ZqModuleSpindle>(device, ZqModule::typeMSpindle)->getSpindle(0);
        return spindle->isFastSOut() && spindle->getTypeElementSOut() == ZqElement::typeEOutPWM
            && spindle->getIndexElementSOut() == 1;
    }
    case ZqModule::typeMAxis: {
        auto *axes = moduleOf<ZqModuleAxis>(device, ZqModule::typeMAxis);
        return axes->getActTimeoutHeart() == ZqModule::TO_emgStop
            && axes->getAxis(1)->getTypeMotor() == ZqAxis::AXIS_encoderStepMotor;
    }
    case ZqModule::typeMAIOPut:
        return moduleOf<ZqModuleAIOPut>(device, ZqModule::typeMAIOPut)->getActInEmgStop() == 3;
    }
    return false;
}

bool controllerHasSettings(SimProcess &sim, int kind)
{
    switch (kind) {
    case ZqModule::typeMPWM: {
        const QString out = sim.stateLine("pwm out 2 ");
        return out.contains("value=0.5 freq=4000") && out.contains("inv=1");
    }
    case ZqModule::typeMIOPut:
        return sim.stateLine("ioput out 6 ").contains("value=1") && sim.stateLine("ioput out 7 ").contains("inv=1")
            && sim.stateLine("ioput in 4 ").contains("inv=1");
    case ZqModule::typeMMPG: {
        const QString wheel = sim.stateLine("mpg 0 ");
        return wheel.contains("flags=0x24") && wheel.contains("outENB=5") && wheel.contains("slots=1:0.25,");
    }
    case ZqModule::typeMUART:
        return sim.stateLine("uart 1 ").contains("baud=57600 delay=30");
    case ZqModule::typeMPlanner:
        return sim.state("planner", "in") == "0,0,5";
    case ZqModule::typeMSpindle: {
        const QString spindle = sim.stateLine("spindle 0 ");
        return spindle.contains("element=3,1 outputs=0,3,0,0 ready=2")
            && (sim.state("spindle 0", "flags").toInt(nullptr, 16) & 0x04);
    }
    case ZqModule::typeMAxis:
        return sim.state("axis", "actTOHeart") == "3"
            && sim.stateLine("axis 1 kSTCurve").contains("kSTCurve=0.5 ")
            && sim.stateLine("axis 1 kSTCurve").contains("encoder=2 typeMotor=2");
    case ZqModule::typeMAIOPut:
        return sim.state("aioput", "actOnInEmgStop") == "3";
    }
    return false;
}

QString savedFile(Taviro &device, const QString &file)
{
    QFile saved(file);
    if (!device.writeToFile(file) || !saved.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(saved.readAll());
}

// Every reply sent before it has been taken: the status report covers the
// replies that carry a setting, the version answer comes after it.
bool roundTrip(Taviro &device)
{
    QSignalSpy versions(&device, &ZqDevice::changedVersion);
    device.callStatus();
    device.callVersion();
    return versions.wait(eventWaitMs) || !versions.isEmpty();
}

QStringList texts(const QSignalSpy &messages)
{
    QStringList out;
    for (const QList<QVariant> &message : messages)
        out << message.at(1).toString();
    return out;
}

// The heartbeat of `device` on, with its time-out and period, once the
// simulator's controller has taken it.
bool heartbeatOn(Taviro &device, SimProcess &sim, quint16 timeout, quint16 period)
{
    ZqModuleConnect *connection = device.getModuleConnect();
    return connection && connection->setTimersConnect(timeout, period) && connection->setEnableHeart(true)
           && waitFor([&sim] { return sim.state("connect", "heartbeat") == QLatin1String("1"); });
}

// A device at work on its own simulator over UDP, and what it tells and
// the simulator logs from then on: the target of forged datagrams.
struct WatchedDevice
{
    explicit WatchedDevice(const QString &address)
    {
        ready = sim.start(address) && open(device, sim, "udp") && roundTrip(device);
        messages.clear();
        resets.clear();
        sim.control("log clear");
    }
    SimProcess sim;
    Taviro device;
    QSignalSpy messages{&device, &ZqElement::sendMessage};
    QSignalSpy resets{&device, &ZqDevice::controllerReset};
    bool ready = false;
};
}

// Restored last of the device's modules: runs a step at the restore's end.
class RestoreStep : public ZqModule
{
public:
    RestoreStep(ZqDevice *device, std::function<void()> step)
        : ZqModule(device, ZqModule::typeMCKey), step(std::move(step))
    {
        setReady(true);
    }
    void callProp() override {}
    void backupActions() override {}
    void backup() override { step(); }

private:
    std::function<void()> step;
};

class tst_ZqDeviceSimulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<ZqVersion>();
    }

    void opens_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("udp") << "udp";
        QTest::newRow("pseudo-terminal") << "pty";
    }
    void opens()
    {
        QFETCH(QString, link);
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QVERIFY(open(device, sim, link));
        QCOMPARE(device.getName(), QString("TQR71B"));
        QCOMPARE(device.getTypeFW(), QString("M3"));
        QCOMPARE(device.getProp().section('.', 0, 1), QString("TQR71B.M3"));
        QCOMPARE(device.getVersion().toString(), QString("2.3.15"));
        QCOMPARE(device.getUID96(), sim.state("device", "uid"));
        QCOMPARE(device.getStatus(), ZqDevice::statusWork);
        QTRY_COMPARE(sim.state("device", "status"), QString("2"));
        // Of the reported kinds this device builds the ones whose classes exist.
        QVERIFY(device.getModuleConnect());
        QVERIFY(device.getModuleConnect()->isReady());
        QCOMPARE(messages.count(), 0);

        device.closeConnect();
        QCOMPARE(sim.state("device", "status"), QString("1"));
        // Open again, as the start-up does after it found another controller there.
        QVERIFY(device.openConnect() && device.waitForReady(eventWaitMs));
        QTRY_COMPARE(sim.state("device", "status"), QString("2"));
    }

    // The controller is off, or starts after the program: the refused
    // packets stop nothing, the link opens when it answers.
    void controllerStartsLater()
    {
        Taviro device;
        device.initUdpSocket(QHostAddress(address));
        QVERIFY(device.openConnect());
        // Unanswered until the resend interval has grown to its longest.
        const ZqLink *link = ZqDevicePrivate::get(&device)->m_link;
        QTRY_VERIFY(link->resendInterval() == 256);
        QVERIFY(!device.isReady());
        SimProcess sim;
        QVERIFY(sim.start(address));
        QVERIFY(device.waitForReady(eventWaitMs));
        QCOMPARE(device.getName(), QString("TQR71B"));
    }

    // The controller goes away and comes back (here a simulator stopped and
    // another started): the device connects again and sends every setting.
    // The serial port is named through a link that follows the running
    // simulator's terminal, as a USB device comes back under its name.
    void controllerRestartsWhileConnected_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("udp") << "udp";
        QTest::newRow("pseudo-terminal") << "pty";
    }
    void controllerRestartsWhileConnected()
    {
        QFETCH(QString, link);
        QTemporaryDir dir;
        const QString port = dir.filePath("ttyController");
        auto sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start(address));
        Taviro device;
        if (link == "udp") {
            device.initUdpSocket(QHostAddress(address));
        } else {
            QVERIFY(QFile::link(sim->pty(), port));
            device.initSerialPort(port);
        }
        QVERIFY(device.openConnect());
        QVERIFY(device.waitForReady(eventWaitMs));
        QVERIFY(device.getModuleConnect()->setTimersConnect(1000, 0));
        QTRY_COMPARE(sim->state("connect", "timeout"), QString("1000"));
        QSignalSpy messages(&device, &ZqElement::sendMessage);

        // The port's name goes first: the device opens it again and again
        // while the controller is away, and the terminal it named may be
        // handed to another test's simulator meanwhile.
        if (link == "pty")
            QVERIFY(QFile::remove(port));
        sim.reset();
        QTRY_VERIFY(!messages.isEmpty());   // the time-out, or the port gone
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start(address));
        if (link == "pty")
            QVERIFY(QFile::link(sim->pty(), port));
        QTRY_VERIFY(texts(messages).contains("The controller has been reset."));
        QTRY_COMPARE(sim->state("device", "status"), QString("2"));
        QTRY_COMPARE(sim->state("connect", "timeout"), QString("1000"));
        QVERIFY(device.isReady());
        QVERIFY(device.isOpen());
    }

    // The controller resets with a poll of the module on its way: the poll's
    // answer, of the controller's power-on state, arrives before the status
    // report that tells of the reset. The settings that go back to it and
    // the configuration file stay the operator's.
    void resetKeepsTheOperatorsSettings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("pwm") << int(ZqModule::typeMPWM) << QStringList{"<PWM index=\"2\" Freq=\"4000\" inv=\"1\"/>"};
        QTest::newRow("ioput") << int(ZqModule::typeMIOPut)
                               << QStringList{"<input index=\"4\" label=\"\" inv=\"1\"/>",
                                              "<output index=\"7\" label=\"\" inv=\"1\"/>"};
        // The rest of what the controller file keeps, each module's own.
        QTest::newRow("mpg") << int(ZqModule::typeMMPG) << QStringList{"outENB=\"5\" flag=\"36\""};
        QTest::newRow("uart") << int(ZqModule::typeMUART)
                              << QStringList{"<ZqUART index=\"1\" baudrate=\"57600\" delayFrame=\"30\"/>"};
        QTest::newRow("planner") << int(ZqModule::typeMPlanner) << QStringList{"inStop=\"5\""};
        QTest::newRow("spindle") << int(ZqModule::typeMSpindle)
                                 << QStringList{"SOut=\"3,1\"", "fastChangeSOut=\"1\" outENB=\"0\" outRUN=\"3\"",
                                                "inReady=\"2\""};
        QTest::newRow("axis") << int(ZqModule::typeMAxis)
                              << QStringList{"actTOHeart=\"3\"", "<Axis index=\"1\" kSTCurve=\"0.5\"",
                                             "typeMotor=\"2\"", "encoder=\"2\""};
        QTest::newRow("aioput") << int(ZqModule::typeMAIOPut) << QStringList{"actOnInEmgStop=\"3\""};
    }
    void resetKeepsTheOperatorsSettings()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, saved);
        QTemporaryDir dir;
        const QString file = dir.filePath("TQR71B.xml");
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        ZqModule *module = device.getModule(ZqModule::typeModule(kind));
        QVERIFY(module);
        setOperatorsSettings(device, kind);
        QTRY_VERIFY(controllerHasSettings(sim, kind));
        QTRY_VERIFY(hostHasSettings(device, kind));
        for (const QString &element : saved)
            QVERIFY2(savedFile(device, file).contains(element), qPrintable(element));
        QSignalSpy messages(&device, &ZqElement::sendMessage);

        // Restarted and silent until told: the poll waits in the host's queue,
        // and the status request goes after it.
        QCOMPARE(sim.control("reboot 600000").value(0), QString("ok"));
        module->update();
        QCOMPARE(sim.control("silence 0").value(0), QString("ok"));
        device.callStatus();
        QTRY_VERIFY(texts(messages).contains("The controller has been reset."));
        QVERIFY(hostHasSettings(device, kind));
        const QString text = savedFile(device, file);
        for (const QString &element : saved)
            QVERIFY2(text.contains(element), qPrintable(text));
        QTRY_VERIFY(controllerHasSettings(sim, kind));
        QTRY_COMPARE(sim.state("device", "status"), QString("2"));

        // The restored controller's own reports keep them too.
        module->update();
        QVERIFY(roundTrip(device));
        QVERIFY(hostHasSettings(device, kind));
        const QString again = savedFile(device, file);
        for (const QString &element : saved)
            QVERIFY2(again.contains(element), qPrintable(again));
    }

    // Another thread switches an axis off while the restore runs, after the
    // restore read it on (the machine goes off at a controller reset from its
    // own thread): the command follows the restore, the axis ends off.
    void anotherThreadsCommandFollowsTheRestore()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        auto *axes = static_cast<ZqModuleAxis *>(device.getModule(ZqModule::typeMAxis));
        QVERIFY(axes);
        ZqAxis *axis = axes->getAxis(0);
        const auto enabled = [&sim] { return sim.state("axis 0", "flags").toUInt(nullptr, 16) & 0x10; };
        axis->setEnable(true);
        QTRY_VERIFY(enabled());
        bool switchedOff = false;
        device.addModule(new RestoreStep(&device, [&switchedOff, axis] {
            std::thread([axis] { axis->setEnable(false); }).join();
            switchedOff = true;
        }));
        device.backup();
        QVERIFY(switchedOff);
        QVERIFY(roundTrip(device));
        QVERIFY(!enabled());
    }

    void heartbeatKeepsTheLink()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        ZqModuleConnect *connection = device.getModuleConnect();
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QSignalSpy connects(connection, &ZqModuleConnect::changedConnect);
        QVERIFY(heartbeatOn(device, sim, 1000, 100));
        sim.control("log clear");
        // The host answers beats for longer than the time-out: 15 at 100 ms.
        QTRY_VERIFY(sim.logged("rx").count("03 09 64") >= 15);
        QCOMPARE(texts(messages), QStringList());
        QCOMPARE(connects.count(), 0);
        QVERIFY(connection->isConnect());
        QCOMPARE(sim.state("connect", "period"), QString("100"));
        QCOMPARE(sim.state("connect", "hostLost"), QString("0"));
    }

    // The heartbeat is answered by the link's own thread: the device's
    // thread held up by other work for several periods (fewer than the five
    // that show a program hung, and at least a second) lapses nothing,
    // whatever the period.
    void heartbeatAnsweredWhileTheDeviceIsBusy_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("heldMs");
        QTest::newRow("200 ms, held 700 ms") << 200 << 700;
        QTest::newRow("1000 ms, held 2500 ms") << 1000 << 2500;
    }
    void heartbeatAnsweredWhileTheDeviceIsBusy()
    {
        QFETCH(int, period);
        QFETCH(int, heldMs);
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        ZqModuleConnect *connection = device.getModuleConnect();
        QVERIFY(heartbeatOn(device, sim, 10000, quint16(period)));
        QVERIFY(roundTrip(device));
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        sim.control("log clear");
        // The hold-up: none of this thread's events run for that long of the controller's time.
        const double from = sim.control("time").value(0).toDouble();
        while (sim.control("time").value(0).toDouble() < from + heldMs)
            QThread::yieldCurrentThread();
        QVERIFY(roundTrip(device));
        QVERIFY(sim.logged("rx").count("03 09 64") >= heldMs / period - 1);
        QCOMPARE(sim.control("log ev").filter("heartbeat lost"), QStringList());
        // A request the loaded simulator sent late may make the link ask
        // the controller: it still works for this program, and nothing is told.
        QCOMPARE(texts(messages), QStringList());
        QVERIFY(connection->isConnect());
        QVERIFY(device.isOwner());
    }

    // The device's thread held up past both silence timers (not twice their
    // interval), while the controller's heartbeat requests keep reaching
    // the link's own thread, which answers them: each timer finds that the
    // link heard the controller meanwhile and waits again; no silence is told.
    void heardByTheLinkIsNoSilence_data()
    {
        QTest::addColumn<bool>("heart");
        QTest::newRow("heart timer") << true;
        QTest::newRow("connect timer") << false;
    }
    void heardByTheLinkIsNoSilence()
    {
        QFETCH(bool, heart);
        SimProcess sim;
        QVERIFY(sim.start(address, {"--speed", "1"}));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        QVERIFY(heartbeatOn(device, sim, 500, 200));
        ZqModuleConnect *connection = device.getModuleConnect();
        QSignalSpy silences(connection, heart ? &ZqModuleConnect::timeoutHeart : &ZqModuleConnect::timeoutConnect);
        QVERIFY(roundTrip(device));
        const QList<QTimer *> timers = connection->findChildren<QTimer *>();
        QCOMPARE(timers.size(), 2);
        const QTimer *timer = timers.at(timers.at(0)->interval() == 450 ? (heart ? 0 : 1) : (heart ? 1 : 0));
        // The hold-up: none of this thread's events run until both timers
        // are due, short of twice their intervals.
        while (std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->remainingTime() > 0; }))
            QThread::yieldCurrentThread();
        QTRY_VERIFY(timer->remainingTime() > 0);   // fired, and waits again
        QVERIFY(roundTrip(device));
        QCOMPARE(silences.count(), 0);
        QVERIFY(connection->isConnect());
        QVERIFY(sim.control("log ev").filter("heartbeat lost").isEmpty());
    }

    // A second program on the controller is told whose it is and sends
    // nothing but questions of identity; the owner's heartbeat alone counts,
    // so its death stops the controller, and the second program then takes it.
    void oneProgramPerController()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro owner;
        QVERIFY(open(owner, sim, "udp"));
        QVERIFY(heartbeatOn(owner, sim, 1000, 100));
        // The owner's axis runs, to stop when its heartbeat lapses.
        auto *axes = static_cast<ZqModuleAxis *>(owner.getModule(ZqModule::typeMAxis));
        QVERIFY(axes);
        axes->setActTimeoutHeart(ZqModule::TO_emgStop);
        ZqAxis *axis = axes->getAxis(0);
        axis->setEnable(true);
        axis->movVel(ZqAxis::movePlus, 1000);
        QTRY_VERIFY(sim.state("axis 0", "feed").toDouble() > 0);

        Taviro second;
        QSignalSpy messages(&second, &ZqElement::sendMessage);
        second.initUdpSocket(QHostAddress(address));
        QVERIFY(second.openConnect());
        QTRY_VERIFY(!messages.isEmpty());
        QCOMPARE(texts(messages), QStringList("The controller is in use by another program on host \""
                                              + QSysInfo::machineHostName() + "\": nothing is sent to it. It is "
                                              "taken as soon as it is free: close that program to take it now."));
        QVERIFY(second.isInUse());
        QVERIFY(!second.isReady());
        QVERIFY(second.getModules().size() <= 1);   // at most its connection module: no module list taken
        sim.control("log clear");
        // Its questions go on while the owner's heartbeat runs: one each second.
        QTRY_VERIFY_WITH_TIMEOUT(sim.control("log ev").filter("in use by").size() >= 2, 5000);
        QVERIFY(sim.control("log ev").filter(QRegularExpression("in use by .*: 0. 0[^0]")).isEmpty());

        // The owner dies: neither its frames nor its answers come any more.
        const double died = sim.control("time").value(0).toDouble();
        onSocket(owner, [](QUdpSocket *socket) { socket->abort(); });
        QTRY_VERIFY(!sim.control("log ev").filter("heartbeat lost").isEmpty());
        const QString lost = sim.control("log ev").filter("heartbeat lost").first();
        QVERIFY2(lost.section(' ', 0, 0).toDouble() - died <= 500, qPrintable(lost));
        QCOMPARE(sim.state("axis 0", "feed").toDouble(), 0.0);
        // Free again: the second program takes it.
        QVERIFY(second.waitForReady(5000));
        QVERIFY(!second.isInUse());
        QCOMPARE(sim.state("device", "status"), QString("2"));
    }

    // A stream of datagrams from another address keeps nothing alive: the
    // silent controller is still found lost.
    void strangersStreamHidesNoSilence()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        ZqModuleConnect *connection = device.getModuleConnect();
        QVERIFY(connection->setTimersConnect(500, 0));
        QVERIFY(roundTrip(device));
        QSignalSpy connects(connection, &ZqModuleConnect::changedConnect);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(testAddress(1)), 0));
        quint16 port = 0;
        onSocket(device, [&port](QUdpSocket *socket) { port = socket->localPort(); });
        QTimer stream;
        QObject::connect(&stream, &QTimer::timeout, [&] {
            stranger.writeDatagram(QByteArray::fromHex("05030006"), QHostAddress::LocalHost, port);
            stranger.writeDatagram(QByteArray::fromHex("05030006"), QHostAddress(address), port);
        });
        stream.start(50);
        sim.control("silence 3000");
        QTRY_VERIFY_WITH_TIMEOUT(!connects.isEmpty(), 2500);
        QCOMPARE(connects.first().first().toBool(), false);
    }

    // A status frame of a reset with the controller's address is not
    // believed: the next counter or a stray one, it changes nothing.
    void forgedStatusChangesNothing_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::newRow("next counter") << "next";
        QTest::newRow("stray counter") << "77";
    }
    void forgedStatusChangesNothing()
    {
        QFETCH(QString, counter);
        WatchedDevice w(address);
        QVERIFY(w.ready);
        QCOMPARE(w.sim.control("forge " + counter + " 006700").last(), QString("ok"));
        // The controller's own packet with a stolen counter reads as a repeat:
        // the first answer may be lost, the next arrives.
        roundTrip(w.device);
        QVERIFY(roundTrip(w.device));
        QCOMPARE(w.resets.count(), 0);
        QCOMPARE(texts(w.messages), QStringList());
        QVERIFY(w.sim.logged("rx").filter("00 0A").isEmpty());   // no status set again: no restore
        QCOMPARE(w.device.getStatus(), ZqDevice::statusWork);
    }

    // Two datagrams with the controller's address and consecutive counters
    // outside its numbering, each with the frames of a restart (its status,
    // its UID, its status again) or of a "no module" for the planner: neither
    // is acknowledged or read, nothing is restored or told, and the
    // controller's own next packet is read.
    void forgedPairChangesNothing_data()
    {
        QTest::addColumn<QString>("frames");
        QTest::newRow("restart") << "006700,0066<uid>,006700";
        QTest::newRow("no module in a run") << "00ff1406";
    }
    void forgedPairChangesNothing()
    {
        QFETCH(QString, frames);
        WatchedDevice w(address);
        QVERIFY(w.ready);
        QSignalSpy versions(&w.device, &ZqDevice::changedVersion);
        frames.replace("<uid>", w.sim.state("device", "uid"));
        for (const QString &counter : QStringList{"next+50", "next+51"})
            QCOMPARE(w.sim.control("forge " + counter + " " + frames).last(), QString("ok"));
        w.device.callVersion();
        QTRY_COMPARE(versions.count(), 1);
        QVERIFY(roundTrip(w.device));
        QCOMPARE(w.resets.count(), 0);
        QCOMPARE(texts(w.messages), QStringList());
        QVERIFY(w.device.getModule(ZqModule::typeMPlanner));
        QCOMPARE(w.device.getStatus(), ZqDevice::statusWork);
        QVERIFY(w.sim.logged("rx").filter("00 0A").isEmpty());   // no status set again: no restore
        QCOMPARE(w.sim.control("log ev").filter("stray ack"), QStringList());   // neither acknowledged
    }

    // A restart or a dropped link in datagrams of their own, each with the
    // controller's next counter: all are taken, and the controller's own
    // packets with those counters are lost as repeats. The report of a
    // restart asks the check; the forged UID and status that follow are no
    // answer to it, and nothing is restored or told.
    void forgedReportsWithTheNextCountersChangeNothing_data()
    {
        QTest::addColumn<QStringList>("datagrams");
        QTest::newRow("restart") << QStringList{"006700", "0066<uid>", "006700"};
        QTest::newRow("dropped link") << QStringList{"006701", "0066<uid>,006701"};
    }
    void forgedReportsWithTheNextCountersChangeNothing()
    {
        QFETCH(QStringList, datagrams);
        WatchedDevice w(address);
        QVERIFY(w.ready);
        QSignalSpy dropped(&w.device, &ZqDevice::controllerDropped);
        int after = 0;
        for (QString frames : datagrams) {
            frames.replace("<uid>", w.sim.state("device", "uid"));
            QCOMPARE(w.sim.control(QString("forge next+%1 %2").arg(after++).arg(frames)).last(), QString("ok"));
        }
        // The controller's own packets that had those counters are lost:
        // its later ones come through once the link follows its numbering.
        QSignalSpy versions(&w.device, &ZqDevice::changedVersion);
        QVERIFY(waitFor([&] {
            w.device.callVersion();
            return versions.wait(200);
        }));
        QVERIFY(roundTrip(w.device));
        QCOMPARE(w.resets.count(), 0);
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(texts(w.messages), QStringList());
        QVERIFY(w.sim.logged("rx").filter("00 0A").isEmpty());   // no claim again: no restore
        QVERIFY(w.device.isOwner());
        QCOMPARE(w.device.getStatus(), ZqDevice::statusWork);
    }

    // The owner names its computer in the user data only where they hold
    // nothing, or a name this program wrote; a machine builder's bytes stay,
    // when the program takes the controller and when it restores a
    // controller that restarted, and the operator is told.
    void ownerNamedOnlyWhereNothingIsKept_data()
    {
        QTest::addColumn<QByteArray>("before");   // bytes 192 to 255
        QTest::addColumn<bool>("named");
        const auto area = [](const QByteArray &text) { return text + QByteArray(64 - text.size(), '\0'); };
        const QByteArray host = QSysInfo::machineHostName().toLatin1();
        QTest::newRow("blank") << area(QByteArray()) << true;
        QTest::newRow("erased") << QByteArray(64, '\xff') << true;
        QTest::newRow("a builder's serial number") << area("SN-4711 calibrated 2024-03") << false;
        QTest::newRow("a builder's bytes after a zero") << area(QByteArray("\0\0\x07", 3)) << false;
        QTest::newRow("another computer's name") << area("VESKAR:workshop-2") << true;
        QTest::newRow("this computer's name, unmarked") << area(host) << true;
        QTest::newRow("another computer's name, unmarked") << area("workshop-2") << false;
    }
    void ownerNamedOnlyWhereNothingIsKept()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, named);
        SimProcess sim;
        QVERIFY(sim.start(address));
        QByteArray rest(192, Qt::Uninitialized);   // the user's own bytes before the area
        for (int i = 0; i < rest.size(); ++i)
            rest[i] = char(i * 7 + 1);
        QCOMPARE(sim.control("userdata 0 " + (rest + before).toHex()).last(), QString("ok"));
        const auto userData = [&sim] { return QByteArray::fromHex(sim.control("userdata").value(0).toLatin1()); };
        // "VESKAR:", the host, a zero, eight bytes of the claim's token, zeros.
        const QByteArray mine = "VESKAR:" + QSysInfo::machineHostName().toLatin1() + '\0';
        const auto kept = [&] {
            const QByteArray data = userData();
            const QByteArray area = data.mid(192);
            if (data.left(192) != rest)
                return false;
            if (!named)
                return area == before;
            return area.startsWith(mine) && !area.mid(mine.size(), 8).contains('\0')
                && area.mid(mine.size() + 8) == QByteArray(64 - mine.size() - 8, '\0');
        };
        const QString told = "This computer's name could not be stored in the controller's user data "
                             "(bytes 192 to 255): they hold data this program did not write, which are kept.";

        Taviro device;
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QVERIFY(open(device, sim, "udp"));
        QVERIFY(roundTrip(device));
        QTRY_VERIFY(kept());
        const QByteArray first = userData();
        QCOMPARE(texts(messages), named ? QStringList() : QStringList{told});

        QCOMPARE(sim.control("reboot").last(), QString("ok"));
        QTRY_VERIFY(texts(messages).contains("The controller has been reset."));
        QTRY_COMPARE(sim.state("device", "status"), QString("2"));
        QTRY_VERIFY(device.isOwner());
        QVERIFY(roundTrip(device));
        QVERIFY(kept());
        QCOMPARE(userData() != first, named);   // each claim marks anew
        QCOMPARE(texts(messages).count(told), named ? 0 : 2);
    }

    // A "no module" error for a module the controller answered but no longer
    // lists: what it drives is stopped before it goes (the controller, here
    // the simulator, still has it and shows the stop).
    void unlistedModuleIsStoppedBeforeItGoes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("axis: emergency stop") << int(ZqModule::typeMAxis);
        QTest::newRow("outputs: off") << int(ZqModule::typeMIOPut);
        QTest::newRow("spindle: off") << int(ZqModule::typeMSpindle);
    }
    void unlistedModuleIsStoppedBeforeItGoes()
    {
        QFETCH(int, kind);
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        auto *axes = static_cast<ZqModuleAxis *>(device.getModule(ZqModule::typeMAxis));
        auto *io = static_cast<ZqModuleIOPut *>(device.getModule(ZqModule::typeMIOPut));
        auto *spindles = static_cast<ZqModuleSpindle *>(device.getModule(ZqModule::typeMSpindle));
        QVERIFY(axes && io && spindles);
        const auto running = [&sim, kind] {
            switch (kind) {
            case ZqModule::typeMAxis: return sim.state("axis 0", "feed").toDouble() > 0;
            case ZqModule::typeMIOPut: return sim.state("ioput out 6", "value") == "1";
            default: return sim.state("spindle 0", "enabled") == "1";
            }
        };
        axes->getAxis(0)->setEnable(true);
        axes->getAxis(0)->movVel(ZqAxis::movePlus, 1000);
        io->outputSet(6);
        spindles->getSpindle(0)->setEnable(true);
        QTRY_VERIFY(running());
        QPointer<ZqModule> module = device.getModule(ZqModule::typeModule(kind));
        QVERIFY(sim.unlistModule(kind));
        QVERIFY(roundTrip(device));
        QCOMPARE(sim.control(QString("error 0 20 %1").arg(kind)).last(), QString("ok"));
        QTRY_VERIFY(module.isNull());
        QVERIFY(roundTrip(device));
        QVERIFY(!running());
    }

    // Lost datagrams, lost acknowledgements and repeated packets: every
    // command reaches the controller once and in order.
    void commandsSurviveLoss()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        QSignalSpy connects(&device, &ZqDevice::changedConnect);
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        sim.control("log clear");
        QSignalSpy versions(&device, &ZqDevice::changedVersion);
        QList<int> received;
        int dropped = 0;
        int withheld = 0;
        // The simulator's log is bounded: read it off at quiet points, once a
        // version reply shows that every command before it has arrived.
        const auto harvest = [&] {
            const int replies = versions.count() + 1;
            device.callVersion();
            QTRY_COMPARE(versions.count(), replies);
            for (const QString &line : sim.control("log rx")) {
                const int at = line.indexOf("00 0D 00 02 ");
                if (at >= 0) {
                    const QStringList bytes = line.mid(at + 12).split(' ');
                    received << (bytes.value(0).toInt(nullptr, 16) | (bytes.value(1).toInt(nullptr, 16) << 8));
                }
            }
            const QStringList events = sim.control("log ev");
            // A drop takes the next datagram in, a command or an acknowledgement.
            dropped += events.filter(QRegularExpression("dropped (packet|ack)")).size();
            withheld += events.filter("ack withheld").size();
            sim.control("log clear");
        };
        // 500 bursts of 20 commands, each followed by one fault that the next
        // datagrams take: 300 lost packets, 300 lost acknowledgements, 100 repeats.
        const QStringList faults = {"drop 1", "dropack 1", "dup 1", "drop 2", "dropack 2"};
        const int total = 10000;
        for (int i = 0; i < total; ++i) {
            const quint16 sequence = quint16(i);
            QVERIFY(device.writeDataUser(0, 2, reinterpret_cast<const uchar *>(&sequence)));
            if (i % 20 != 19)
                continue;
            device.callStatus();   // traffic back to the host too
            sim.control(faults.at((i / 20) % faults.size()));
            // A repeat needs a reply to repeat: keep asking until the fault is used.
            QVERIFY(QTest::qWaitFor([&] {
                device.callStatus();
                return sim.control("faults").value(0).startsWith("drop=0 dropack=0 dup=0");
            }, eventWaitMs));
            if (i % 500 == 499)
                harvest();
        }
        QCOMPARE(received.size(), total);
        for (int i = 0; i < total; ++i)
            QCOMPARE(received.at(i), i);
        // Every fault was used (checked above); the log shows most of them.
        QVERIFY2(dropped >= 250 && withheld >= 250, qPrintable(QString("%1 %2").arg(dropped).arg(withheld)));
        QCOMPARE(connects.count(), 0);
        // A slow machine may pass the ping notice (code 1); never an error.
        for (const QList<QVariant> &m : qAsConst(messages))
            QVERIFY2(m.value(2).toInt() > 0, qPrintable(m.value(1).toString()));
        QVERIFY(device.isReady());
    }

    void linkLossAndControllerReboot()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "udp"));
        ZqModuleConnect *connection = device.getModuleConnect();
        QVERIFY(connection->setTimersConnect(1000, 0));
        QTRY_COMPARE(sim.state("connect", "timeout"), QString("1000"));
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QSignalSpy connects(connection, &ZqModuleConnect::changedConnect);

        sim.control("silence 2500");
        QTRY_VERIFY(texts(messages).contains("timeout connect 1000"));
        QCOMPARE(connects.at(0).at(0).toBool(), false);
        QTRY_VERIFY(texts(messages).contains("backup connect"));
        QVERIFY(connection->isConnect());

        messages.clear();
        sim.control("reboot 1500");
        QTRY_VERIFY(texts(messages).contains("The controller has been reset."));
        // Every setting goes back: the status and the link timers.
        QTRY_COMPARE(sim.state("device", "status"), QString("2"));
        QTRY_COMPARE(sim.state("connect", "timeout"), QString("1000"));
        QVERIFY(device.isReady());
    }

    void serialLinkSurvivesNoise()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        Taviro device;
        QVERIFY(open(device, sim, "pty"));
        QSignalSpy versions(&device, &ZqDevice::changedVersion);
        sim.control("send 00FF");          // a device reply without its arguments
        sim.control("send 0068");          // version without its bytes
        sim.control("send 0063FE");        // a kind the device does not have
        device.callVersion();
        QTRY_COMPARE(versions.count(), 1);
        QCOMPARE(device.getVersion().toString(), QString("2.3.15"));
    }

    void versionOutsideTheWindow()
    {
        SimProcess sim;
        QVERIFY(sim.start(address, {"--firmware", "2.3.19"}));
        Taviro device;
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QVERIFY(open(device, sim, "udp"));
        QCOMPARE(texts(messages), QStringList{"Controller firmware is not correct.current=2.3.19 need=2.3.11-2.3.18"});
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
        QVERIFY(device.isOpen());   // closing is the machine's decision
    }

    void configurationFile()
    {
        QTemporaryDir dir;
        ZqPaths::setProgramDir(dir.path());
        QVERIFY(QDir().mkpath(ZqPaths::configDir()));
        SimProcess sim;
        QVERIFY(sim.start(address));
        const QString file = ZqPaths::configFile("TQR71B.xml");
        QString uid;
        {
            Taviro device;
            QVERIFY(open(device, sim, "udp"));
            device.getModuleConnect()->setTimersConnect(2000, 0);
            uid = device.getUID96();
            QVERIFY(device.writeToFile(file));
        }
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(saved.readAll());
        QVERIFY2(text.contains(QString("<ZqDevice>\n    <TQR71B IP=\"%1\" UID96=\"%2\" ver=\"2.3.15\" typeFW=\"M3\">\n"
                                       "        <Modules>\n"
                                       "            <ZqModuleConnect timeoutConnect_ms=\"2000\" timeHeart_ms=\"0\"/>\n")
                                   .arg(address, uid)),
                 qPrintable(text));

        Taviro device;
        QVERIFY(device.initFromFile(file));
        QCOMPARE(device.getName(), QString("TQR71B"));
        QCOMPARE(device.getTypeInterface(), ZqDevice::interfaceEthernet);
        QCOMPARE(device.getAddress(), QHostAddress(address));
        QCOMPARE(device.getUID96(), uid);
        QCOMPARE(int(device.getModuleConnect()->getTimeoutConnect()), 2000);
        QVERIFY(device.openConnect());
        QVERIFY(device.waitForReady(eventWaitMs));
        QTRY_COMPARE(sim.state("connect", "timeout"), QString("2000"));
        ZqPaths::setProgramDir(QString());
    }
};

QTEST_GUILESS_MAIN(tst_ZqDeviceSimulator)
#include "tst_zqdevicesimulator.moc"
