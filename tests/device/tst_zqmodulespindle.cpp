/*
 * Tests the spindle module first by itself and then with its neighbours. The captured-device tests
 * push replies into readCommand and compare outgoing frames, the spindle count, error messages and
 * XML. The last test starts its own simulator and follows a speed from the planner through the
 * spindle's value table and direction logic to the I/O outputs. Results there arrive
 * asynchronously, so it polls with QTRY macros where the others check directly.
 */
#include <QtTest>

#include "capturedevice.h"
#include "polltimer.h"
#include "simdevice.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"
#include "zqtestaddress.h"
#include "zqmodulespindle.h"

class tst_ZqModuleSpindle : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleSpindle *module = nullptr;

    // Parsed synchronously, so state and signals can be checked right after the call.
    void reply(const QString &hex) { module->readCommand(hexBytes(hex)); }

private slots:
    void init()
    {
        device.removeModules();
        module = device.module<ZqModuleSpindle>(ZqModule::typeMSpindle);
    }

    void construction()
    {
        CaptureDevice fresh;
        // Uses createModule() directly so that the start-up frames are still there to take; a
        // module fetched with module(), as in init(), leaves none behind, which timeoutActions()
        // relies on.
        auto *spindles = static_cast<ZqModuleSpindle *>(fresh.createModule(ZqModule::typeMSpindle));
        // The I/O module's properties request, then ours after the time-out actions.
        QCOMPARE(fresh.take(), (QStringList{"05 ff", "10 0c 00", "10 0d 02", "10 ff"}));
        QCOMPARE(spindles->getCount(), 1);
        QCOMPARE(spindles->getSpindle(0)->getTypeElement(), ZqElement::typeESpindle);
        QCOMPARE(spindles->getSpindle(1), nullptr);
        QCOMPARE(spindles->getSpindle(-1), nullptr);
    }

    void countRules()
    {
        // Zero is refused, and so is 1, the count a new module already has. Before the controller
        // reports, the count may grow and shrink freely, here to 3 and back to 2.
        QVERIFY(!module->InitSpindle(0));
        QVERIFY(!module->InitSpindle(1));
        QVERIFY(module->InitSpindle(3));
        QCOMPARE(module->getSpindle(2)->getIndex(), quint8(2));
        QVERIFY(module->InitSpindle(2));
        QCOMPARE(module->getCount(), 2);
        QSignalSpy ready(module, &ZqModule::changedReady);
        // The controller's report overrides the local count of 2 and makes the module ready, with
        // one signal.
        reply("fe 04");
        QCOMPARE(module->getCount(), 4);
        QCOMPARE(ready.count(), 1);
        // The controller's count holds once it reported.
        QVERIFY(!module->Init(1));
        QCOMPARE(module->getCount(), 4);
    }

    void spindleMessagesLeaveThroughTheModule()
    {
        QSignalSpy messages(module, &ZqElement::sendMessage);
        // The error is raised on the spindle but the spy listens on the module, so this checks
        // that the message is passed on, and once.
        module->getSpindle(0)->setError(-3, "x");
        QCOMPARE(messages.count(), 1);
    }

    // Negative like every controller error, so the machine stops on it.
    void errors_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // The code is the second byte negated: ff gives -255, and 07, which has no text of its
        // own, still gives -7.
        QTest::newRow("no module") << "ff ff 00" << "(no module) code255" << -255;
        QTest::newRow("wrong index") << "ff fe 03" << "(wrong index element) code254" << -254;
        QTest::newRow("not listed") << "ff 07 00" << " code7" << -7;
    }
    void errors()
    {
        QFETCH(QString, frame);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        reply(frame);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).value<QObject *>(), module);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void timeoutActions()
    {
        module->setActTimeoutHeart(ZqModule::TO_emgStop);
        module->setActTimeoutConnect(ZqModule::TO_toDefault);
        QCOMPARE(device.take(), (QStringList{"10 0c 03", "10 0d 01"}));
    }

    void configuration()
    {
        QVERIFY(module->Init(2));
        module->getSpindle(1)->setAcc(5);
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqModuleSpindle");
        module->writeXMLData(writer);
        writer.writeEndElement();
        QVERIFY(xml.startsWith("<ZqModuleSpindle actTOHeart=\"0\" actTOConnect=\"2\" size=\"2\">"
                               "<ZqSpindle index=\"0\" SOut=\"0,0\""));
        QVERIFY(xml.contains("<ZqSpindle index=\"1\" SOut=\"0,0\" accSOut=\"5\""));

        CaptureDevice other;
        auto *copy = other.module<ZqModuleSpindle>(ZqModule::typeMSpindle);
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        copy->readXMLData(reader);
        QCOMPARE(copy->getCount(), 2);
        QCOMPARE(copy->getSpindle(1)->getAcc(), 5.f);
        // Loading sends the heartbeat action even though its value is 0, the same as the start-up
        // default.
        QVERIFY(other.take().contains("10 0c 00"));

        // Without "size" one spindle; a child beyond the count is skipped.
        CaptureDevice third;
        auto *single = third.module<ZqModuleSpindle>(ZqModule::typeMSpindle);
        // The element that does not fit comes first on purpose: skipping index 1 must leave the
        // reader in place to read index 0 after it.
        QXmlStreamReader short_("<ZqModuleSpindle><ZqSpindle index=\"1\" accSOut=\"9\"/>"
                                "<ZqSpindle index=\"0\" accSOut=\"4\"/></ZqModuleSpindle>");
        short_.readNextStartElement();
        single->readXMLData(short_);
        QCOMPARE(single->getCount(), 1);
        QCOMPARE(single->getSpindle(0)->getAcc(), 4.f);
    }

    // The planner's spindle value goes through the table to the outputs.
    void simulatorRunsTheOutputs()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress()));
        auto *spindles = sim.module<ZqModuleSpindle>(ZqModule::typeMSpindle);
        auto *planner = sim.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        auto *io = sim.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        QVERIFY(spindles && planner && io);
        // Readiness arrives through the event loop, so wait for it before setting up the spindle
        // and reading outputs.
        QTRY_VERIFY(spindles->isReady() && io->isReady());
        ZqSpindle *spindle = spindles->getSpindle(0);
        // Two points mapping speed to output: 20000 gives 1 and 200 gives 0, with straight-line
        // values between them.
        spindle->setDataList({{20000, 1}, {200, 0}});
        spindle->setFastSOut(true);
        spindle->setElementSOut(ZqElement::typeEOutput, 6);
        spindle->setOutENB(2);
        spindle->setOutRUN(3);
        spindle->setOutFW(4);
        spindle->setOutRE(5);
        spindle->setEnable(true);
        planner->setISpindle(0);
        planner->setEnableSOut(1);
        // Created before the speed is set, so the single change to running cannot be missed.
        QSignalSpy run(spindle, &ZqSpindle::changedRun);
        planner->setSOut(10100);
        // (10100 - 200) / (20000 - 200) = 9900 / 19800 = 0.5.
        QTRY_COMPARE(spindle->getOutValue(), 0.5f);
        QTRY_COMPARE(spindle->getInValue(), 10100.f);
        QTRY_VERIFY(spindle->isRun());
        QCOMPARE(run.count(), 1);
        QVERIFY(spindle->isFastSOut());
        QTRY_VERIFY(io->getOutput(2)->isNow() && io->getOutput(3)->isNow() && io->getOutput(4)->isNow()
                    && io->getOutput(6)->isNow());
        QVERIFY(!io->getOutput(5)->isNow());
        // The sign picks the direction and the table gets the magnitude: output 5 replaces output
        // 4, and (300 - 200) / 19800 is about 0.00505.
        planner->setSOut(-300);
        QTRY_VERIFY(io->getOutput(5)->isNow() && !io->getOutput(4)->isNow());
        QTRY_COMPARE(spindle->getOutValue(), 0.005050505f);
        // Zero stops the spindle, which must release both the run output 3 and the value output 6.
        planner->setSOut(0);
        QTRY_VERIFY(!spindle->isRun());
        QTRY_VERIFY(!io->getOutput(3)->isNow() && !io->getOutput(6)->isNow());

        // One poll cycle however often the link came back.
        for (int i = 0; i < 9; ++i)
            sim.device.backup();
        QVERIFY(pollsThroughOneTimer(sim.device.getModule(ZqModule::typeMSpindle), 100));
        // Clears the log after the repeated backup() calls, so the frame matched next was sent
        // afterwards. The anchors require the whole logged frame to match.
        sim.sim.control("log clear");
        QTRY_VERIFY(!sim.sim.logged("rx").filter(QRegularExpression("^05 10 81 00 00$")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleSpindle)
#include "tst_zqmodulespindle.moc"
