/*
 * Checks the controller device without hardware: how modules are created and ordered, how the
 * configuration file is read and written, and what the input and output shortcuts send. The file
 * tests start from the built-in configuration, change its text or its values, and read the result
 * into a fresh device. The shortcut tests compare captured command bytes, while the tests of the
 * controller's module list and of module removal run against the simulator, where changes arrive
 * over a link and may have to be waited for.
 */
#include <QtTest>

#include "capturedevice.h"
#include "simdevice.h"
#include "taviro.h"
#include "zqmoduleaioput.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqtestaddress.h"
#include "zqmoduleconnect.h"
#include "zqmodulepwm.h"
#include "zqmodulespindle.h"
#include "zqspindle.h"
#include "zqpwm.h"
#include "zqaxis.h"
#include "zqioput.h"

#include <limits>
#include "zqdamagedfile.h"

namespace {
// Records every kind the factory is asked for, including its own inner calls.
class RecordingTaviro : public Taviro
{
public:
    // The kind is noted before the base class runs, so a module stands in the list ahead of the
    // modules it needs. The base's inner requests come back through this virtual method and are
    // noted too, even when the module already exists.
    ZqModule *createModule(typeModule kind) override
    {
        asked << int(kind);
        return Taviro::createModule(kind);
    }
    using Taviro::createModule;
    QList<int> asked;
};
}

class tst_Taviro : public QObject
{
    Q_OBJECT
private slots:
    void namesMapToKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("asked");
        QTest::newRow("connection") << "ZqModuleConnect" << QList<int>{9};
        QTest::newRow("old hand-wheel name") << "ZqModuleWhell" << QList<int>{2};
        QTest::newRow("hand wheel") << "ZqModuleMPG" << QList<int>{2};
        QTest::newRow("modbus") << "ZqModuleDModbus" << QList<int>{15};
        QTest::newRow("oscilloscope") << "ZqModuleOscp" << QList<int>{17};
        QTest::newRow("enumeration key") << "typeMEncoder" << QList<int>{8};
        // The I/O module is asked for first; the planner then asks for the spindle.
        QTest::newRow("axis") << "ZqModuleAxis" << QList<int>{1, 5};
        QTest::newRow("spindle") << "ZqModuleSpindle" << QList<int>{16, 5};
        // Traced: the planner (6) asks for the I/O module (5) and then the spindle (16), which
        // asks for the I/O module again, as in the row above.
        QTest::newRow("planner") << "ZqModulePlanner" << QList<int>{6, 5, 16, 5};
        // An unknown name must be dropped before the factory by kind is called, so nothing is
        // recorded.
        QTest::newRow("unknown") << "ZqModuleCut" << QList<int>{};
        QTest::newRow("case matters") << "zqmoduleioput" << QList<int>{};
    }
    void namesMapToKinds()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, asked);
        RecordingTaviro device;
        device.createModule(name);
        QCOMPARE(device.asked, asked);
    }

    void kindsWithoutAModule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("device") << int(ZqModule::typeDevice);
        QTest::newRow("frequency") << int(ZqModule::typeMFreq);
        QTest::newRow("firmware") << int(ZqModule::typeMFW);
        QTest::newRow("cut") << int(ZqModule::typeMCut);
        QTest::newRow("heart") << int(ZqModule::typeHeart);
        QTest::newRow("unlisted") << 77;
    }
    void kindsWithoutAModule()
    {
        QFETCH(int, kind);
        Taviro device;
        // The spy has to exist before the request, or a signal sent during it would be missed.
        QSignalSpy modules(&device, &ZqDevice::changedModules);
        QCOMPARE(device.createModule(ZqModule::typeModule(kind)), nullptr);
        QVERIFY(device.getModules().isEmpty());
        QCOMPARE(modules.count(), 0);
    }

    void connectionModuleComesFromTheBase()
    {
        Taviro device;
        ZqModule *module = device.createModule(ZqModule::typeMConnect);
        QVERIFY(qobject_cast<ZqModuleConnect *>(module));
        // A second request, here by name, must return the existing module and not add another; the
        // list size below confirms it.
        QCOMPARE(device.createModule(QString("ZqModuleConnect")), module);
        QCOMPARE(device.getModules().size(), 1);
    }

    void readsTheBuiltInDefault()
    {
        Taviro device;
        QVERIFY(device.initFromFile(ZqDevice::defaultConfigFile()));
        QCOMPARE(device.getName(), QString("TQR71B"));
        QCOMPARE(device.getTypeInterface(), ZqDevice::interfaceNone);
        QCOMPARE(device.getUID96(), QString());
        auto *connection = qobject_cast<ZqModuleConnect *>(device.getModule(ZqModule::typeMConnect));
        QVERIFY(connection);
        QCOMPARE(int(connection->getTimeoutConnect()), 10000);
        QCOMPARE(int(connection->getTimeHeart()), 200);
        // The connection module is expected at the head of the list.
        QCOMPARE(device.getModules().first(), connection);
        auto *axes = qobject_cast<ZqModuleAxis *>(device.getModule(ZqModule::typeMAxis));
        QVERIFY(axes);
        QCOMPARE(axes->getCount(), 4);
    }

    // A value not of its kind or range, or a module or element given twice,
    // makes the file a damaged one at its line: nothing after it is read, and
    // the value is not taken (a heartbeat of "abc" must not become 0).
    void damagedValuesStopTheReading_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        // This has to match the element in the built-in file character for character, because the
        // test searches for it there.
        const QString connect = R"(<ZqModuleConnect timeoutConnect_ms="10000" timeHeart_ms="200"/>)";
        QTest::newRow("sound") << "" << "" << 0 << "";
        QTest::newRow("heartbeat not a number") << R"(timeHeart_ms="200")" << R"(timeHeart_ms="abc")" << 5
                                                << R"(the value "abc" of timeHeart_ms is not a whole number)";
        QTest::newRow("heartbeat beyond 1 s") << R"(timeHeart_ms="200")" << R"(timeHeart_ms="5000")" << 5
                                              << R"(the value "5000" of timeHeart_ms is out of range (0 to 1000))";
        QTest::newRow("time-out below 500 ms") << R"(timeoutConnect_ms="10000")" << R"(timeoutConnect_ms="100")" << 5
                                               << R"(the value "100" of timeoutConnect_ms is out of range (500 to 10000))";
        QTest::newRow("connection module twice")
            << connect << connect + "\n" + R"(<ZqModuleConnect timeoutConnect_ms="10000" timeHeart_ms="0"/>)" << 6
            << "the module ZqModuleConnect is given twice (first at line 5)";
        QTest::newRow("PWM frequency infinite") << R"(Freq="8000")" << R"(Freq="inf")" << 18
                                                << R"(the value "inf" of Freq is not a finite number)";
        QTest::newRow("S-curve not a number") << R"(<Axis index="0" kSTCurve="0")" << R"(<Axis index="0" kSTCurve="x")"
                                              << 11 << R"(the value "x" of kSTCurve is not a number)";
        // The index is part of the search text because just the first match is replaced; it ties
        // the change to axis 0.
        QTest::newRow("S-curve beyond 1") << R"(<Axis index="0" kSTCurve="0")" << R"(<Axis index="0" kSTCurve="2")"
                                          << 11 << R"(the value "2" of kSTCurve is out of range (0 to 1))";
        QTest::newRow("axis given twice") << R"(<Axis index="1")" << R"(<Axis index="0")" << 12
                                          << "the element Axis with index 0 is given twice (first at line 11)";
        QTest::newRow("axis count beyond a byte") << R"(size="4")" << R"(size="300")" << 10
                                          << R"(the value "300" of size is out of range (0 to 255))";
        QTest::newRow("flag neither 0 nor 1") << R"(index="1" Freq="1000" inv="0")" << R"(index="1" Freq="1000" inv="on")"
                                              << 19 << R"(the value "on" of inv is neither 0 nor 1)";
        QTest::newRow("spindle row not a number") << R"(inValue="200.00000")" << R"(inValue="2OO")" << 24
                                                  << R"(the value "2OO" of inValue is not a number)";
    }
    void damagedValuesStopTheReading()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QFile builtIn(ZqDevice::defaultConfigFile());
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        QString text = QString::fromLatin1(builtIn.readAll());
        // Without this check a changed built-in file could leave the search text unfound, and the
        // row would no longer test its damage. For the sound row the search text is empty, found
        // at position 0, and replaced by nothing, so the file stays as it is.
        QVERIFY(from.isEmpty() || text.contains(from));
        text.replace(text.indexOf(from), from.size(), to);
        QTemporaryDir dir;
        QFile file(dir.filePath("TQR71B.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Latin-1 maps each byte to one character and back, so the bytes outside the replaced part
        // are kept whatever their code page.
        file.write(text.toLatin1());
        // Closing flushes the text to disk before the device opens the file by name.
        file.close();

        Taviro device;
        ZqFileProblem problem;
        // Reading returns true for a damaged file as well; the damage is told through the problem
        // alone.
        QVERIFY(device.initFromFile(file.fileName(), &problem));
        QCOMPARE(problem.line, line);
        QCOMPARE(problem.reason, reason);
        auto *connection = qobject_cast<ZqModuleConnect *>(device.getModule(ZqModule::typeMConnect));
        QVERIFY(connection);
        // A damaged pair is not applied at all; a second element does not override the first.
        QCOMPARE(int(connection->getTimeoutConnect()), line == 5 ? 5000 : 10000);
        QCOMPARE(int(connection->getTimeHeart()), line == 5 ? 0 : 200);
        // Nothing after the damage: the planner is the last module of the file.
        QCOMPARE(device.getModule(ZqModule::typeMPlanner) != nullptr, line == 0 || line > 22);
    }

    // What the strict reader would refuse is refused where it is set: the
    // saved file opens the controller at the next start, every value as set.
    void valuesTheFileCannotHoldAreRefused()
    {
        Taviro device;
        QVERIFY(device.initFromFile(ZqDevice::defaultConfigFile()));
        auto *spindles = qobject_cast<ZqModuleSpindle *>(device.getModule(ZqModule::typeMSpindle));
        auto *pwm = qobject_cast<ZqModulePWM *>(device.getModule(ZqModule::typeMPWM));
        auto *axes = qobject_cast<ZqModuleAxis *>(device.getModule(ZqModule::typeMAxis));
        auto *io = qobject_cast<ZqModuleIOPut *>(device.getModule(ZqModule::typeMIOPut));
        // The order matters: each module pointer is tested before an element is asked from it.
        QVERIFY(spindles && spindles->getSpindle(0) && pwm && pwm->getOut(0) && axes && axes->getAxis(0) && io);
        ZqSpindle *spindle = spindles->getSpindle(0);
        const float inf = std::numeric_limits<float>::infinity();
        // A refused value is told by a false return. Infinities of both signs and a NaN are tried,
        // since none of them is a finite number the file reader would accept.
        QVERIFY(!spindle->setAcc(inf));
        QVERIFY(!spindle->setDec(-inf));
        QVERIFY(!spindle->addDataSpindle({std::numeric_limits<float>::quiet_NaN(), 1}));
        QVERIFY(!pwm->getOut(0)->setFreq(inf));
        QVERIFY(!axes->getAxis(0)->setDelaySCurve(inf, true));
        ZqPidData pid;
        pid.P = inf;
        QVERIFY(!axes->getAxis(0)->setPidData(pid));
        QVERIFY(!axes->getAxis(0)->setErrorPidData({0, 0, inf, 1}));
        QVERIFY(!axes->getAxis(0)->setMPar(ZqMParAxis(inf, -1, 0, 1), ZqAxis::MPAR_stepMotorPlus));
        QVERIFY(!io->getInput(4)->setLabel("\x02door\x03"));
        // The letter ü is refused while the Cyrillic label below is taken: the limit is the file's
        // code page, not ASCII.
        QVERIFY(!io->getInput(4)->setLabel(QString::fromUtf8("Tür")));
        // What is held is taken, with every digit.
        QVERIFY(spindle->setAcc(1234.5678f));
        // These values show lost digits: with six significant digits 1234567 would come back as
        // 1234570, and 1234.5678 as 1234.57. A fixed notation with five decimals would turn 1e-7
        // into 0.
        QVERIFY(pwm->getOut(0)->setFreq(1234567.0f));
        QVERIFY(axes->getAxis(0)->setDelaySCurve(1e-7f, true));
        QVERIFY(io->getInput(4)->setLabel(QString::fromUtf8("Дверь")));

        QTemporaryDir dir;
        const QString path = dir.filePath("TQR71B.xml");
        QString failure;
        QVERIFY2(device.writeToFile(path, &failure), qPrintable(failure));
        Taviro back;
        ZqFileProblem problem;
        QVERIFY(back.initFromFile(path, &problem));
        // A true result from reading does not rule out damage, so the problem is checked on its
        // own.
        QVERIFY2(!problem.isDamaged(), qPrintable(problem.reason));
        QCOMPARE(qobject_cast<ZqModuleSpindle *>(back.getModule(ZqModule::typeMSpindle))->getSpindle(0)->getAcc(),
                 1234.5678f);
        QCOMPARE(qobject_cast<ZqModulePWM *>(back.getModule(ZqModule::typeMPWM))->getOut(0)->getFreq(), 1234567.0f);
        QCOMPARE(qobject_cast<ZqModuleAxis *>(back.getModule(ZqModule::typeMAxis))->getAxis(0)->getDelaySCurve(), 1e-7f);
        QCOMPARE(qobject_cast<ZqModuleIOPut *>(back.getModule(ZqModule::typeMIOPut))->getInput(4)->getLabel(),
                 QString::fromUtf8("Дверь"));
        // QCOMPARE lets floats differ by a tiny relative amount. Writing the re-read device again
        // and comparing the files byte for byte also catches a change in values not compared
        // above.
        const QString again = dir.filePath("again.xml");
        QVERIFY(back.writeToFile(again));
        QFile one(path), two(again);
        QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
        QCOMPARE(two.readAll(), one.readAll());
    }

    // A comment of megabytes: the file is not read at all, and says why.
    void fileBeyondTheBoundIsNotRead()
    {
        QFile builtIn(ZqDevice::defaultConfigFile());
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        QByteArray bytes = builtIn.readAll();
        // The comment of 10485760 letters goes in front of the root element, where XML allows one,
        // so the size is the reason for the refusal and not the syntax.
        bytes.insert(bytes.indexOf("<ZqDevice>"), "<!-- " + QByteArray(10 << 20, 'x') + " -->\n");
        QTemporaryDir dir;
        QFile file(dir.filePath("TQR71B.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A short write, for example on a full disk, would leave a smaller file and test something
        // else.
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        Taviro device;
        ZqFileProblem problem;
        QVERIFY(device.initFromFile(file.fileName(), &problem));
        QCOMPARE(problem.line, 0);
        QCOMPARE(problem.reason, QStringLiteral("it is %1 bytes long, more than any such file holds (at most %2)")
                                     .arg(bytes.size())
                                     .arg(ZqDamagedFile::maxBytes));
        QVERIFY(!device.getModule(ZqModule::typeMAxis));
    }

    void axisModuleComesAfterTheIOModule()
    {
        Taviro device;
        QSignalSpy counts(&device, &ZqDevice::changedModules);
        ZqModule *axes = device.createModule(ZqModule::typeMAxis);
        QVERIFY(qobject_cast<ZqModuleAxis *>(axes));
        // One request gives two modules, with the I/O module first in the list although the axis
        // module was asked for. The change signal comes once for each of them.
        QCOMPARE(device.getModules().size(), 2);
        QVERIFY(qobject_cast<ZqModuleIOPut *>(device.getModules().at(0)));
        QCOMPARE(device.getModules().at(1), axes);
        QCOMPARE(counts.count(), 2);
        // Repeated requests, by kind or by enumeration key, return the same object and leave the
        // list at two.
        QCOMPARE(device.createModule(ZqModule::typeMAxis), axes);
        QCOMPARE(device.createModule(QString("typeMAxis")), axes);
        QCOMPARE(device.getModules().size(), 2);
    }

    void moduleListFromTheControllerInDependencyOrder()
    {
        SimDevice sim;
        // The simulator lists connection (9), axis (1) and I/O (5); the device must still place
        // the I/O module before the axis module that depends on it.
        QVERIFY(sim.start(testAddress(), {"--modules", "9,1,5"}));
        const QList<ZqModule *> modules = sim.device.getModules();
        QCOMPARE(modules.size(), 3);
        QCOMPARE(modules.at(0)->getTypeModule(), ZqModule::typeMConnect);
        QCOMPARE(modules.at(1)->getTypeModule(), ZqModule::typeMIOPut);
        QCOMPARE(modules.at(2)->getTypeModule(), ZqModule::typeMAxis);
        QCOMPARE(qobject_cast<ZqModuleAxis *>(modules.at(2))->getCount(), 4);
    }

    // The controller may remove a module (error 20) it no longer lists whose
    // elements others are bound to: the axis module and its axes hold inputs
    // and outputs of the I/O module, and the re-send after a controller reset
    // reads them.
    void bindingsSurviveTheRemovalOfTheIOModule()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress(), {"--modules", "9,5,1"}));
        auto *axes = sim.module<ZqModuleAxis>(ZqModule::typeMAxis);
        ZqAxis *axis = axes->getAxis(1);
        // Each call asks the simulator for its state anew, so the check can be repeated until a
        // command has arrived.
        const auto shows = [&sim](const QString &text) { return sim.sim.control("state axis").join('\n').contains(text); };
        axes->setInEMGStop(3);
        axis->setInPEL(5);
        axis->setOutENB(2);
        // The three settings travel over the link, so the simulator's state is polled and not read
        // once.
        QTRY_VERIFY(shows("axis 1 inORG=0 inALM=0 inPEL=5") && shows("inEMGStop=3"));
        // A QPointer becomes null when its object is destroyed, which lets the test wait for the
        // removal without touching a dead module.
        QPointer<ZqModule> io = sim.device.getModule(ZqModule::typeMIOPut);
        // The module leaves the simulator's list before the error is raised, so the device finds
        // it gone when it learns of error 20 for kind 5.
        QVERIFY(sim.sim.unlistModule(ZqModule::typeMIOPut, {9, 5, 1}));
        sim.sim.control("error 0 20 5");
        QTRY_VERIFY(io.isNull());
        // The roles must now point at the static elements of ZqIOPut and no longer at elements of
        // the removed module, or the re-send below would read freed memory.
        QCOMPARE(axes->getInput(ZqModuleAxis::inMAXIS_EMGStop), &ZqIOPut::In0);
        QCOMPARE(axis->getInput(ZqAxis::AXIS_inPEL), &ZqIOPut::In0);
        QCOMPARE(axis->getOutput(ZqAxis::AXIS_outENB), &ZqIOPut::Out);

        // Without the module the roles name its element 0.
        QVERIFY(sim.reboot());
        // The earlier 5, 3 and 2 must now read 0. The state is checked without retries, so the
        // re-send has to be complete when reboot() returns.
        QVERIFY(shows("axis 1 inORG=0 inALM=0 inPEL=0"));
        QVERIFY(shows("inEMGStop=0"));
        QVERIFY(shows("outENB=0"));
    }

    void digitalShortcutsWithoutTheIOModule()
    {
        CaptureDevice device;
        QVERIFY(!device.getIn(5));
        QVERIFY(!device.getOut(1));
        device.setOut(1, true);
        device.setOutPulse(1, true, 100);
        device.setOutTog(1);
        // With no I/O module the setters must send nothing at all, and the getters above answer
        // false.
        QCOMPARE(device.take(), QStringList());
        QCOMPARE(device.getAIn(3), 0.0f);
        QCOMPARE(device.getAOut(0), 0.0f);
        device.setAOut(0, 1);
        QCOMPARE(device.take(), QStringList());
    }

    void analogShortcuts()
    {
        CaptureDevice device;
        auto *aio = device.module<ZqModuleAIOPut>(ZqModule::typeMAIOPut);
        // Four inputs and two outputs: the valid indexes are 0 to 3 and 0 to 1, so input 4 and
        // output 2 used below lie just past the end.
        aio->Init(4, 2);
        device.setAOut(1, 2.5f);
        device.setAOut(2, 1);
        // The last four bytes are 2.5 as a little-endian float: 0x40200000 is sent as 00 00 20 40.
        QCOMPARE(device.take(), QStringList{"0d 82 01 01 00 00 20 40"});   // output 2 does not exist
        QCOMPARE(device.getAOut(1), aio->getOutput(1)->getValue());
        QCOMPARE(device.getAIn(4), 0.0f);
    }

    void digitalShortcuts()
    {
        CaptureDevice device;
        auto *io = device.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        // Seven inputs and thirteen outputs: input 7 and output 13 are the first indexes that do
        // not exist.
        io->Init(7, 13);
        io->readCommand(hexBytes("ca030a"));   // output 3 on
        io->readCommand(hexBytes("ca041a"));   // input 4 on
        QVERIFY(device.getOut(3));
        QVERIFY(!device.getOut(2));
        QVERIFY(device.getIn(4));
        QVERIFY(!device.getIn(7));
        // A toggle sends the opposite of the state last reported: output 3 was on, so 00 is sent,
        // and output 2 was off, so 01 is sent.
        device.setOutTog(3);
        device.setOutTog(2);
        device.setOut(5, true);
        device.setOutPulse(2, true, 500);
        device.setOut(13, true);
        // Five calls give four commands, because output 13 does not exist. The pulse length of 500
        // is 0x1F4, sent low byte first as f4 01 00 00.
        QCOMPARE(device.take(), (QStringList{"05 04 03 00", "05 04 02 01", "05 04 05 01", "05 08 02 01 f4 01 00 00"}));
    }
};

// The guiless main creates a QCoreApplication, which gives sockets and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(tst_Taviro)
#include "tst_taviro.moc"
