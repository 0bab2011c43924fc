/*
 * The slots up to the simulator heading feed reply bytes to readCommand() and compare the frames
 * that m_device captured; init() builds that device, an input/output module and the axis module
 * anew each time. Nearly all the later ones run axes on m_sim, which startAxis() creates at its
 * first call, keeps for later tests and reboots whenever it is called. What the simulated
 * controller holds is read back as text by simShows().
 */
#include <QtTest>

#include "capturedevice.h"
#include "polltimer.h"
#include "simdevice.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqtestaddress.h"

#include <QScriptEngine>
#include <QXmlStreamReader>

// The axis module: sizing, reply routing and module commands on captured
// frames, then axes moving, stopping, latching and surviving a reboot on the
// simulated controller.
class tst_ZqModuleAxis : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Pointers into the previous device must not be used after this, so both modules are
        // fetched again. The 16 inputs give the stop and limit inputs something to bind to.
        m_device.reset(new CaptureDevice);
        m_io = m_device->module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        m_io->Init(16, 8);
        m_module = m_device->module<ZqModuleAxis>(ZqModule::typeMAxis);
    }

    void constructionAsksForItsFirstAxisAndSetsTheTimeoutActions()
    {
        CaptureDevice device;
        // Built by hand because frames sent during construction do not show up in take() after
        // module<>(). 64 asks for axis 0; 27 and 28 set the heart and connect actions, both to 2.
        ZqModuleAxis module(&device);
        QCOMPARE(module.getCount(), 1);
        QCOMPARE(device.take(), (QStringList{"01 64 00", "01 27 02", "01 28 02"}));
    }

    void propertiesSizeTheAxesOnce()
    {
        QSignalSpy ready(m_module, &ZqModule::changedReady);
        // 04 is the number of axes and a0 86 01 00 is 0x000186A0, 100000. The report also makes
        // the module ready and has it ask for all four axes.
        reply("fe 04 a0 86 01 00");
        QCOMPARE(m_module->getCount(), 4);
        QCOMPARE(m_module->getFmax(), 100000.0f);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(m_device->take(), (QStringList{"01 64 00", "01 64 01", "01 64 02", "01 64 03"}));
        // A later report still updates Fmax, here 0x00030D40 or 200000, but its 6 axes are
        // ignored, as is the size in a configuration: the count is fixed once the module is ready.
        reply("fe 06 40 0d 03 00");
        QCOMPARE(m_module->getCount(), 4);
        QCOMPARE(m_module->getFmax(), 200000.0f);
        readXml(R"(<ZqModuleAxis size="6"/>)");
        QCOMPARE(m_module->getCount(), 4);
        QCOMPARE(m_module->getAxis(3)->getIndex(), quint8(3));
        QCOMPARE(m_module->getAxis(4), nullptr);
        QCOMPARE(m_module->getAxis(-1), nullptr);
    }

    void configurationSizesAModuleNotYetReady_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("count");
        QTest::newRow("no size: four") << R"(<ZqModuleAxis/>)" << 4;
        QTest::newRow("size 2") << R"(<ZqModuleAxis size="2"/>)" << 2;
        QTest::newRow("size 300: damage, the count stays") << R"(<ZqModuleAxis size="300"/>)" << 4;
    }
    void configurationSizesAModuleNotYetReady()
    {
        QFETCH(QString, xml);
        QFETCH(int, count);
        readXml(xml);
        QCOMPARE(m_module->getCount(), count);
    }

    void configurationRoundTrip()
    {
        reply("fe 02 a0 86 01 00");
        m_module->setInEMGStop(3);
        m_module->getAxis(1)->setKGear(2);   // not kept in the file: the drives send it
        m_module->getAxis(1)->setInMEL(6);
        const QString xml = written();
        QVERIFY(xml.startsWith(R"(<ZqModuleAxis actTOHeart="2" actTOConnect="2" size="2" inEMGStop="3" inSDStop="0" Fmax="100000"><Axis index="0" kSTCurve="0")"));
        // The new module is not ready yet, so the size of 2 in the text takes effect. m_io is new
        // as well, and the inputs compared below are its own.
        init();
        readXml(xml);
        QCOMPARE(written(), QString(xml).replace(R"(Fmax="100000")", R"(Fmax="0")"));   // reported, not read
        QCOMPARE(m_module->getInput(ZqModuleAxis::inMAXIS_EMGStop), m_io->getInput(3));
        QCOMPARE(m_module->getAxis(1)->getInput(ZqAxis::AXIS_inMEL), m_io->getInput(6));
    }

    void repliesForMissingAxesAreDropped()
    {
        reply("fe 04 a0 86 01 00");
        QSignalSpy messages(m_module, &ZqElement::sendMessage);
        // The first three replies name axis 9 where there are four axes. The last one names axis 1
        // but ends before its data, so that axis must keep its state.
        reply("ca 09 30 10 e8 03 00 00 00 00 00 00");
        reply("80 09 00 e8 03 00 00");
        reply("ff 07 09");
        reply("ca 01 30");   // short
        QCOMPARE(messages.count(), 0);
        QCOMPARE(m_module->getAxis(1)->getStatus(), ZqAxis::AXIS_statusRest);
    }

    void errorReplies_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // 07 is negated to -7 and 02 is the axis; the 5 in the text is the inPEL number that
        // errorReplies() sets on axis 2 beforehand.
        QTest::newRow("axis 2, plus limit") << "ff 07 02" << ">>(wrong state(in inPEL)) Check input number:5 code:-7" << -7;
        QTest::newRow("axis 1, unlisted") << "ff 50 01" << ">> code:-80" << -80;
        // In this row and the next the last byte is not an axis but is appended as code:. 254 is
        // listed in the module table; 230 is not and leaves no text before code:1.
        QTest::newRow("module: wrong index") << "ff fe 03" << "(wrong index element) code:3" << -254;
        QTest::newRow("module: unlisted") << "ff e6 01" << " code:1" << -230;
        // A second ff marks plain text: 41 78 69 73 is Axis, the zero ends it and the 7a behind is
        // dropped.
        QTest::newRow("text") << "ff ff 41 78 69 73 00 7a" << "Axis" << -255;
    }
    void errorReplies()
    {
        QFETCH(QString, bytes);
        QFETCH(QString, text);
        QFETCH(int, code);
        reply("fe 04 a0 86 01 00");
        m_module->getAxis(2)->setInPEL(5);
        QSignalSpy messages(m_module, &ZqElement::sendMessage);
        reply(bytes);
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.at(0).at(1).toString().endsWith(text), qPrintable(messages.at(0).at(1).toString()));
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void moduleCommands()
    {
        reply("fe 04 a0 86 01 00");
        // Drops the axis requests that the sizing report caused, so the list below starts with the
        // first command.
        m_device->take();
        // Without a third argument the factor is 1, sent as 00 00 80 3f; -0.5 is 00 00 00 bf.
        m_module->addSumAxis(1, 0);
        m_module->addSumAxis(2, 3, -0.5f);
        m_module->clearSumAxis(2);
        m_module->setActTimeoutHeart(ZqModule::TO_emgStop);
        m_module->setActTimeoutConnect(ZqModule::TO_empty);
        m_module->setInputMAxis(ZqModuleAxis::ioMAXIS_SDStop, 4);
        // There is no axis 7 among the four, so this sends nothing. The next call sends the low 32
        // bits of its position, 05 00 00 00.
        m_module->setPosAxis(7, 500);
        m_module->setPosAxis(2, 0x100000005);
        QCOMPARE(m_device->take(), (QStringList{"01 25 01 00 00 00 80 3f", "01 25 02 03 00 00 00 bf", "01 26 02",
                                                "01 27 03", "01 28 00", "01 14 01 04", "01 15 02 05 00 00 00"}));
        QCOMPARE(m_module->getActTimeoutHeart(), ZqModule::TO_emgStop);
    }

    void stopInputBinding()
    {
        QSignalSpy changes(m_module, &ZqModuleAxis::changedInEMGStop);
        QVERIFY(m_module->setInEMGStop(3));
        QCOMPARE(m_device->take(), QStringList{"01 14 00 03"});
        QCOMPARE(m_io->getInput(3)->getComments(), QString("inEMGStop"));
        m_io->getInput(3)->setData(0x1A);
        QCOMPARE(changes.count(), 1);
        // Input 40 is beyond the 16 there are: 0 is sent, the comment on input 3 is cleared and
        // the tie to it is cut, so its next change raises no signal.
        m_module->setInEMGStop(40);
        QCOMPARE(m_device->take(), QStringList{"01 14 00 00"});
        QCOMPARE(m_io->getInput(3)->getComments(), QString());
        m_io->getInput(3)->setData(0x18);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(m_module->getInput(ZqModuleAxis::typeInputMAXIS(2)), nullptr);
    }

    void pollSendsNothingWithoutALink()
    {
        // The timer is looked up as a direct child of the module, and isValid() fails if there is
        // none. Two timeouts show that it runs, so the empty capture means a timeout without a
        // link sends nothing.
        QSignalSpy polls(m_module->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly), &QTimer::timeout);
        QVERIFY(polls.isValid());
        QTRY_VERIFY(polls.count() >= 2);
        QCOMPARE(m_device->take(), QStringList());
    }

    // ---- against the simulated controller ----

    void simulatorSizesTheAxes()
    {
        // A controller of its own with six axes, at another address than the shared m_sim, so the
        // two can exist side by side.
        SimDevice sim;
        QVERIFY(sim.start(testAddress(), {"--axes", "6"}));
        auto *module = sim.module<ZqModuleAxis>(ZqModule::typeMAxis);
        QVERIFY(module);
        QCOMPARE(module->getCount(), 6);
        QCOMPARE(module->getFmax(), 100000.0f);
    }

    void axisMovesToAPositionAndReportsArrival()
    {
        ZqAxis *axis = startAxis(0);
        QSignalSpy statuses(axis, &ZqAxis::changedStatus);
        QSignalSpy finished(axis, &ZqAxis::finished);
        axis->movPos(ZqAxis::moveAbsolute, 1000, 5000);
        // Checked without waiting: the host sets the state itself when it sends the move, before
        // any answer.
        QCOMPARE(axis->getStatus(), ZqAxis::AXIS_statusMoving);
        QTRY_COMPARE(finished.count(), 1);
        // the host's own "moving" (4) gives way to the controller's, then to rest
        QCOMPARE(statuses.count(), 2);
        QTRY_COMPARE(axis->getPosition(), 1000);
        QCOMPARE(axis->getStatus(), ZqAxis::AXIS_statusRest);
    }

    // The limit switch stops a continuous move without a fault.
    void continuousMoveStopsOnItsLimit()
    {
        ZqAxis *axis = startAxis(1);
        axis->setInPEL(3);
        axis->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInEmgStop);
        QSignalSpy finished(axis, &ZqAxis::finished);
        QSignalSpy messages(axis, &ZqElement::sendMessage);
        axis->movVel(ZqAxis::movePlus, 2000);
        QTRY_VERIFY(axis->getPosition() > 0);
        QVERIFY(m_sim->sim.control("input 3 1").contains("ok"));
        QTRY_COMPARE(finished.count(), 1);
        const int stoppedAt = axis->getPosition();
        QVERIFY(stoppedAt > 0);
        // Lets the simulation run on, so that an axis merely slowing down would show up as a
        // changed position.
        QVERIFY(m_sim->elapse(200, m_sim->module<ZqModuleAxis>(ZqModule::typeMAxis)));
        QCOMPARE(axis->getPosition(), stoppedAt);
        QCOMPARE(messages.count(), 0);
        // Starting towards the switch again is the fault.
        axis->movVel(ZqAxis::movePlus, 2000);
        QTRY_COMPARE(messages.count(), 1);
        QVERIFY(messages.at(0).at(1).toString().endsWith("Check input number:3 code:-7"));
        // The refused start ends with finished too, so code waiting for the end of a move is not
        // left hanging.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(axis->getPosition(), stoppedAt);
    }

    void latchReportsItsPosition()
    {
        ZqAxis *axis = startAxis(2);
        axis->setInLatch(4);
        QSignalSpy latched(axis, &ZqAxis::changedLatchR);
        axis->movVel(ZqAxis::movePlus, 2000);
        // The latch input closes after the host has seen a position over 100 on a move in the plus
        // direction, so the latched value cannot be lower than that.
        QTRY_VERIFY(axis->getPosition() > 100);
        m_sim->sim.control("input 4 1");
        QTRY_COMPARE(latched.count(), 1);
        QVERIFY(axis->isFlagLatchR());
        QVERIFY(axis->getLatchR() >= 100);
        // The simulator outlives this test, so the endless move is stopped here.
        axis->sdStop();
    }

    void settingsSurviveAReboot()
    {
        ZqAxis *axis = startAxis(1);
        auto *module = m_sim->module<ZqModuleAxis>(ZqModule::typeMAxis);
        axis->setMinMaxPos(-500, 500);
        axis->setKGear(2);
        ZqPidData pid;
        pid.P = 3;
        axis->setPidData(pid);
        axis->setInPEL(5);
        axis->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInSdStop);
        module->setInSDStop(6);
        QTRY_VERIFY(simShows("min=-500 max=500"));
        QVERIFY(m_sim->reboot());
        // Plain checks without a retry: the settings must be back by the time reboot() returns.
        QVERIFY(simShows("min=-500 max=500"));
        QVERIFY(simShows("kGear=2"));
        // The third place in act belongs to inPEL, where actInSdStop reads as 1.
        QVERIFY(simShows("axis 1 inORG=0 inALM=0 inPEL=5 inMEL=0 act=0,0,1,0"));
        QVERIFY(simShows("axis 1 pid=3,0,0,0,0"));
        QVERIFY(simShows("inSDStop=6"));
    }

    void pollKeepsOneTimerAcrossReconnections()
    {
        startAxis(0);
        auto *module = m_sim->module<ZqModuleAxis>(ZqModule::typeMAxis);
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_sim->reboot());
        m_sim->device.closeConnect();
        QVERIFY(m_sim->device.openConnect());
        QVERIFY(m_sim->device.waitForReady(eventWaitMs));
        // Three reboots and a close and reopen have gone by; a timer added at each connection
        // would show up here as more than one.
        QVERIFY(pollsThroughOneTimer(module, ZqModuleAxis::pollMs));
        // Cleared so that requests from before the reopening do not count. In the pattern 05 is
        // the frame length, counting itself, then come module 01, request 81, axis 0 and item 09.
        m_sim->sim.control("log clear");
        QTRY_VERIFY(!m_sim->sim.logged("rx").filter(QRegularExpression("^05 01 81 00 09$")).isEmpty());
    }

    // A controller that never answers the state request sent behind a move
    // still ends the move: the wait for that answer is bounded.
    void moveEndsWithoutTheStateAnswer()
    {
        ZqAxis *axis = startAxis(3);
        QVERIFY(m_sim->sim.control("stateitem off").contains("ok"));
        QSignalSpy finished(axis, &ZqAxis::finished);
        axis->movPos(ZqAxis::moveAbsolute, 500, 5000);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(axis->getStatus(), ZqAxis::AXIS_statusRest);
        QTRY_COMPARE(axis->getPosition(), 500);
        // The simulator is shared with the tests after this one, which need its answers again.
        m_sim->sim.control("stateitem on");
    }

    void scriptDrivesTheModule()
    {
        startAxis(0);
        auto *module = m_sim->module<ZqModuleAxis>(ZqModule::typeMAxis);
        QScriptEngine engine;
        engine.globalObject().setProperty("MAXIS", engine.newQObject(module));
        QCOMPARE(engine.evaluate("MAXIS.getFmax()").toNumber(), 100000.0);
        engine.evaluate("MAXIS.setPosAxis(3, 700); MAXIS.addSumAxis(1, 3)");
        QVERIFY(!engine.hasUncaughtException());
        QTRY_COMPARE(module->getAxis(3)->getPosition(), 700);
        QTRY_VERIFY(simShows("sums=1"));
        engine.evaluate("MAXIS.clearSumAxis(1)");
        QTRY_VERIFY(!simShows("sums=1"));
    }

private:
    // Axis `index` of the simulated controller, enabled, with brisk motion parameters.
    ZqAxis *startAxis(int index)
    {
        if (!m_sim) {
            m_sim.reset(new SimDevice);
            if (!m_sim->start(testAddress(1)))
                return nullptr;
        }
        // Earlier tests leave limit and latch inputs switched on; inputs 2 to 6 go back to 0
        // before the reboot so that the axis starts free.
        for (int i = 2; i < 7; ++i)
            m_sim->sim.control(QStringLiteral("input %1 0").arg(i));
        // Settings made on an axis outlive this reboot, as settingsSurviveAReboot() shows, so a
        // test has to set what it depends on.
        if (!m_sim->reboot())
            return nullptr;
        auto *module = m_sim->module<ZqModuleAxis>(ZqModule::typeMAxis);
        ZqAxis *axis = module->getAxis(index);
        axis->setMPar(20000, -20000, 0, 100000, ZqAxis::MPAR_both);
        axis->setEnable(true);
        // On failure QTRY_VERIFY leaves by a bare return, which a function returning a pointer
        // cannot contain. The lambda takes that return, so the axis is handed back even when the
        // wait failed.
        [&] { QTRY_VERIFY(axis->isEnabled()); }();
        return axis;
    }

    bool simShows(const QString &text)
    {
        // Asks the controller anew at each call, which lets QTRY_VERIFY poll it.
        return m_sim->sim.control("state axis").join('\n').contains(text);
    }

    void reply(const QString &hex) { m_module->readCommand(hexBytes(QString(hex).remove(' '))); }

    void readXml(const QString &xml)
    {
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        m_module->readXMLData(reader);
    }

    QString written()
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqModuleAxis");
        m_module->writeXMLData(writer);
        writer.writeEndElement();
        return xml;
    }

    QScopedPointer<CaptureDevice> m_device;
    ZqModuleIOPut *m_io = nullptr;
    ZqModuleAxis *m_module = nullptr;
    // Created by the first startAxis() and kept across tests, unlike m_device.
    QScopedPointer<SimDevice> m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqModuleAxis)
#include "tst_zqmoduleaxis.moc"
