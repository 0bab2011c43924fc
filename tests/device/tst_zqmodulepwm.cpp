#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmodulepwm.h"

class tst_ZqModulePWM : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModulePWM *pwm = nullptr;
    SimDevice sim;
    ZqModulePWM *simPWM = nullptr;

    void reply(const QString &hex) { pwm->readCommand(hexBytes(hex)); }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start("127.0.0.83"));
        simPWM = sim.module<ZqModulePWM>(ZqModule::typeMPWM);
        QVERIFY(simPWM);
        QCOMPARE(simPWM->getCount(), 3);
    }

    void init()
    {
        device.removeModules();
        pwm = device.module<ZqModulePWM>(ZqModule::typeMPWM);
    }

    void countFixedOnceReady()
    {
        QCOMPARE(pwm->getCount(), 1);
        reply("fe 03");
        QVERIFY(pwm->isReady());
        reply("fe 06");
        readXml(pwm, "<ZqModulePWM><outputs size='5'/></ZqModulePWM>");
        QCOMPARE(pwm->getCount(), 3);
        QCOMPARE(pwm->getOut(3), nullptr);
        QCOMPARE(pwm->getOut(-1), nullptr);
    }

    void repliesByIndex()
    {
        pwm->Init(3);
        QSignalSpy changed(pwm, &ZqModulePWM::changedOutPWM);
        reply("80 02 04 05");
        reply("80 03 04 05");   // no output 3
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 2);
        QCOMPARE(int(pwm->getOut(2)->getFlags()), 0x05);
    }

    // Codes above 230 reach the operator as information.
    void errors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("output error") << "ff e6 00" << ".typeMPWM.typeEOutPWM[0]>> code:-230" << -230;
        QTest::newRow("module message") << "ff e7 00" << " code:0" << 231;
    }
    void errors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(pwm, &ZqElement::sendMessage);
        reply(error);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void moduleCommands()
    {
        pwm->setActTimeoutHeart(ZqModule::TO_sdStop);
        pwm->setActTimeoutConnect(ZqModule::TO_emgStop);
        pwm->setActInEmgStop(1);
        QCOMPARE(device.take(), (QStringList{"03 08 02", "03 09 03", "03 0a 01"}));
    }

    // Not connected: the poll keeps its schedule and sends nothing.
    void pollWaitsForTheLink()
    {
        pwm->update();
        QTest::qWait(250);
        QVERIFY(device.take().isEmpty());
    }

    void configuration()
    {
        pwm->Init(3);
        pwm->setActInEmgStop(2);
        pwm->getOut(0)->setFreq(8000);
        pwm->getOut(0)->setInv(true);
        pwm->getOut(2)->setFreq(2000);
        const QString text = writeModuleXml(pwm);
        QCOMPARE(text, QString("<ZqModulePWM actTOHeart=\"0\" actTOConnect=\"1\" actOnInEmgStop=\"2\">"
                               "<outputs size=\"3\"><PWM index=\"0\" Freq=\"8000\" inv=\"1\"/>"
                               "<PWM index=\"1\" Freq=\"0\" inv=\"0\"/><PWM index=\"2\" Freq=\"2000\" inv=\"0\"/>"
                               "</outputs></ZqModulePWM>"));
        device.removeModules();
        pwm = device.module<ZqModulePWM>(ZqModule::typeMPWM);
        readXml(pwm, text);
        QCOMPARE(pwm->getCount(), 3);
        QCOMPARE(pwm->getOut(0)->getFreq(), 8000.0f);
        QVERIFY(pwm->getOut(0)->isInv());
        QCOMPARE(pwm->getOut(2)->getFreq(), 2000.0f);
        QCOMPARE(writeModuleXml(pwm), text);
    }

    void configurationDefaultCount()
    {
        readXml(pwm, "<ZqModulePWM><outputs><PWM index='1' Freq='500'/><PWM index='2' Freq='9'/>"
                           "</outputs></ZqModulePWM>");
        QCOMPARE(pwm->getCount(), 2);
        QCOMPARE(pwm->getOut(1)->getFreq(), 500.0f);
        QCOMPARE(device.take(), QStringList{"03 06 01 00 00 fa 43"});
    }

    void simulatorRoundTrip()
    {
        ZqPWM *out = simPWM->getOut(1);
        QVERIFY(out->setFreq(1000));
        QVERIFY(out->setOut(0.25f));
        QVERIFY(out->setEnable(true));
        // The 100 ms poll brings the controller's values back.
        QTRY_COMPARE(out->getValue(), 0.25f);
        QTRY_COMPARE(out->getFreq(), 1000.0f);
        QTRY_VERIFY(out->isOn());
        QVERIFY(sim.state("pwm out 1").contains("value=0.25 freq=1000 on=1"));
    }

    void simulatorRebootRestoresSettings()
    {
        ZqPWM *out = simPWM->getOut(2);
        out->setFreq(4000);
        out->setInv(true);
        out->setOut(0.5f);
        QTRY_COMPARE(out->getValue(), 0.5f);
        QVERIFY(sim.reboot());
        QTRY_VERIFY(sim.state("pwm out 2").contains("value=0.5 freq=4000"));
        QVERIFY(sim.state("pwm out 2").contains("inv=1"));
    }

    void scriptFollowsReports()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("PWM", engine.newQObject(simPWM));
        engine.evaluate("var seen = 0; PWM.changedOutPWM.connect(function(n) { if (n == 0) ++seen; });");
        simPWM->getOut(0)->setOut(0.125f);
        QTRY_VERIFY(engine.evaluate("seen").toInt32() > 0);
        QTRY_COMPARE(simPWM->getOut(0)->getValue(), 0.125f);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModulePWM)
#include "tst_zqmodulepwm.moc"
