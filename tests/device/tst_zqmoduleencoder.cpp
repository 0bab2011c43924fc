/*
 * Checks the module for counters (encoders) in two settings. The first tests feed replies to a
 * module on a CaptureDevice and read the frames it sends; init() gives them a fresh module before
 * each test function and data row. The later ones share one simulated controller, started once in
 * initTestCase(), so its state carries over and they keep to counters 1, 3 and 2. Changes on the
 * simulator arrive later than the call, which is why those tests wait for them.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmoduleencoder.h"

class tst_ZqModuleEncoder : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    // Belongs to the device and is no longer valid after removeModules(), so it has to be fetched
    // again after each removal.
    ZqModuleEncoder *encoders = nullptr;
    SimDevice sim;
    ZqModuleEncoder *simEncoders = nullptr;

    // Goes through the member, so it reaches the module that was fetched last.
    void reply(const QString &hex) { encoders->readCommand(hexBytes(hex)); }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start(testAddress()));
        simEncoders = sim.module<ZqModuleEncoder>(ZqModule::typeMEncoder);
        QVERIFY(simEncoders);
        QCOMPARE(simEncoders->getCount(), 4);
    }

    void init()
    {
        device.removeModules();
        encoders = device.module<ZqModuleEncoder>(ZqModule::typeMEncoder);
    }

    void countsAndLookup()
    {
        QCOMPARE(encoders->getCount(), 1);
        reply("fe 04");
        QVERIFY(encoders->isReady());
        // Neither the 8 reported here nor the size of 6 in the XML takes the count beyond 4.
        reply("fe 08");
        readXml(encoders, "<ZqModuleEncoder size='6'/>");
        QCOMPARE(encoders->getCount(), 4);
        QCOMPARE(encoders->getEncoder(4), nullptr);
        QCOMPARE(encoders->getEncoder(-1), nullptr);
        QSignalSpy changed(encoders, &ZqModuleEncoder::changedEncoder);
        reply("80 07 00 01 00 00 00");   // unknown counter: ignored
        reply("80 02 00 01 00 00 00");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 2);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("counter error") << "ff 01 00" << ".typeMEncoder.typeEEncoder[0]>>(-) code:-1" << -1;
        // The error c9 is 201 and becomes the code -201, while the byte after it goes into the
        // text. It names no counter, unlike the error 1 above.
        QTest::newRow("module error") << "ff c9 03" << " code:3" << -201;
    }
    void errors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(encoders, &ZqElement::sendMessage);
        reply("ff 01 05");   // no counter 5
        reply(error);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void updateAndBackup()
    {
        encoders->Init(2);
        encoders->getEncoder(1)->setInv(1);
        // Drops the frame of setInv(), so the list below starts with update().
        device.take();
        encoders->update();
        encoders->backup();
        // update() asks for the data of both counters (08 81). backup() sends the inversion of a
        // counter (08 05) before asking for its data, and so goes through them one by one.
        QCOMPARE(device.take(), (QStringList{"08 81 00 00", "08 81 01 00", "08 05 00 00", "08 81 00 00",
                                             "08 05 01 01", "08 81 01 00"}));
    }

    void configuration()
    {
        encoders->Init(3);
        encoders->getEncoder(2)->setInv(1);
        const QString text = writeModuleXml(encoders);
        QCOMPARE(text, QString("<ZqModuleEncoder size=\"3\"><Encoder index=\"0\" inv=\"0\"/>"
                               "<Encoder index=\"1\" inv=\"0\"/><Encoder index=\"2\" inv=\"1\"/>"
                               "</ZqModuleEncoder>"));
        // A fresh module, so that the count and the inversion can come from the text alone.
        device.removeModules();
        encoders = device.module<ZqModuleEncoder>(ZqModule::typeMEncoder);
        readXml(encoders, text);
        QCOMPARE(encoders->getCount(), 3);
        QVERIFY(encoders->getEncoder(2)->isInv());
        QCOMPARE(writeModuleXml(encoders), text);
        device.removeModules();
        encoders = device.module<ZqModuleEncoder>(ZqModule::typeMEncoder);
        // An index far out of range raises the count to the limit of 4 and no further. Its
        // inversion must not land on counter 0.
        readXml(encoders, "<ZqModuleEncoder><Encoder index='260' inv='1'/></ZqModuleEncoder>");
        QCOMPARE(encoders->getCount(), 4);
        QVERIFY(encoders->getEncoder(0)->isInv() == false);
        QVERIFY(encoders->getEncoder(4) == nullptr);
    }

    void simulatorCountsAndPresets()
    {
        ZqEncoder *counter = simEncoders->getEncoder(1);
        QVERIFY(counter->setEnable(true));
        QVERIFY(counter->setCount(1000));
        QTRY_VERIFY(sim.state("encoder 1").contains("count=1000 scale=1 on=1"));
        // Reports of the first update may still be on their way: ask once
        // more and let every answer arrive before counting changes.
        counter->sendGetData();
        QVERIFY(sim.roundTrip());
        QCOMPARE(counter->count(), qint64(1000));
        // Created after the round trip, so the answers to the set-up are not counted as changes.
        QSignalSpy count(counter, &ZqEncoder::changedCount);
        // The simulator is given steps and not a total: 250 more on 1000 make 1250.
        sim.sim.control("encoder 1 250");
        QTRY_COMPARE(counter->count(), qint64(1250));
        QCOMPARE(count.count(), 1);
        QVERIFY(sim.state("encoder 1").contains("count=1250"));
        counter->setInv(1);
        QTRY_VERIFY(sim.state("encoder 1").contains("inv=1"));
        // With the inversion on, the same kind of step counts down: 1250 less 50 is 1200.
        sim.sim.control("encoder 1 50");
        QTRY_COMPARE(counter->count(), qint64(1200));
        counter->sendGetData(ZqEncoder::dataEncoder_flag);
        QTRY_COMPARE(int(counter->getFlags()), 0x09);
    }

    void simulatorRebootRestoresInversion()
    {
        ZqEncoder *counter = simEncoders->getEncoder(3);
        // The inversion is kept in the module too, so it can be sent again after the controller
        // has lost it.
        counter->setInv(1);
        QTRY_VERIFY(sim.state("encoder 3").contains("inv=1"));
        QVERIFY(sim.reboot());
        QTRY_VERIFY(sim.state("encoder 3").contains("inv=1"));
    }

    void scriptPresetsAndFollows()
    {
        QScriptEngine engine;
        // newQObject() leaves the ownership with Qt by default, so the engine does not delete the
        // module or the encoder when it goes.
        engine.globalObject().setProperty("ENC", engine.newQObject(simEncoders));
        engine.globalObject().setProperty("E2", engine.newQObject(simEncoders->getEncoder(2)));
        engine.evaluate("var seen = []; ENC.changedEncoder.connect(function(n) { seen.push(n); });"
                        "E2.update();");
        QVERIFY(!engine.hasUncaughtException());
        simEncoders->getEncoder(2)->setEnable(true);
        QTRY_VERIFY(sim.state("encoder 2").contains("on=1"));
        // The answers to the update and the switch also tell of encoder 2:
        // let them all arrive before looking for the count's own change.
        QVERIFY(sim.roundTrip());
        // Forgets the numbers collected so far, so that a 2 found below can come from the new
        // count.
        engine.evaluate("seen = [];");
        sim.sim.control("encoder 2 7");
        QTRY_COMPARE(simEncoders->getEncoder(2)->count(), qint64(7));
        // Looks for the number and not for an exact list, since one change may be told more than
        // once.
        QTRY_VERIFY(engine.evaluate("seen.indexOf(2) >= 0").toBool());
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleEncoder)
#include "tst_zqmoduleencoder.moc"
