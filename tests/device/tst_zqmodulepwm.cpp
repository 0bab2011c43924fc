/*
 * Tests the PWM module from two sides. Against CaptureDevice, hex replies are pushed straight into
 * readCommand and the frames the module sends are compared byte for byte, so parsing, counting and
 * XML are checked without a controller. Against SimDevice, settings travel to a simulated
 * controller and come back through the poll, so those tests wait on the event loop. The captured
 * module is replaced before each test, while the simulated one lives for the whole run and carries
 * its output settings from one test to the next.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmodulepwm.h"

namespace {
// One setting of an output by its data item: frequency, inversion (0 or 1) or duty.
float item(const ZqPWM *out, int kind)
{
    // Together with setItem this lets one data-driven test body handle three settings of different
    // types as a float; any other kind falls through to duty.
    switch (kind) {
    case ZqPWM::dataPWM_freq: return out->getFreq();
    case ZqPWM::dataPWM_flag: return float(out->isInv());
    default: return out->getValue();
    }
}

bool setItem(ZqPWM *out, int kind, float v)
{
    switch (kind) {
    case ZqPWM::dataPWM_freq: return out->setFreq(v);
    case ZqPWM::dataPWM_flag: return out->setInv(v != 0);
    default: return out->setOut(v);
    }
}
}

class tst_ZqModulePWM : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    // Refetched in init() for each test; a pointer kept from before removeModules() must not be
    // used.
    ZqModulePWM *pwm = nullptr;
    SimDevice sim;
    ZqModulePWM *simPWM = nullptr;

    // Bypasses the link: the bytes are parsed at once, so a test can check the result on the next
    // line without waiting.
    void reply(const QString &hex) { pwm->readCommand(hexBytes(hex)); }

private slots:
    void initTestCase()
    {
        // Runs once, before all tests. The count of 3 matters later, because the simulator tests
        // use outputs 0, 1 and 2 without checking the pointers.
        QVERIFY(sim.start(testAddress()));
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
        // A new module starts with one output. The first "fe 03" sets three and marks it ready;
        // after that neither a second report of six nor a configuration size of five may change
        // the count.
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
        // With three outputs the valid indexes are 0 to 2. The second byte is the index, so the
        // frame for 3 must be dropped without a signal, leaving one signal that carries index 2.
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
        // The second byte is the code: e6 is 230 and is reported negated, as -230, while e7 is
        // 231, the first value past the limit, and stays positive.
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
        // Each setter sends one frame at once, in call order, with its argument as the last byte:
        // TO_sdStop goes out as 02 and TO_emgStop as 03.
        QCOMPARE(device.take(), (QStringList{"03 08 02", "03 09 03", "03 0a 01"}));
    }

    // Not connected: the poll keeps its schedule and sends nothing.
    void pollWaitsForTheLink()
    {
        // The poll timer is found as a direct child of the module, so it has to stay one. Two
        // timeouts show that the timer goes on after the first poll found no link.
        QSignalSpy polls(pwm->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly), &QTimer::timeout);
        pwm->update();
        QTRY_VERIFY(polls.count() >= 2);
        QVERIFY(device.take().isEmpty());
    }

    void configuration()
    {
        pwm->Init(3);
        pwm->setActInEmgStop(2);
        pwm->getOut(0)->setFreq(8000);
        pwm->getOut(0)->setInv(true);
        pwm->getOut(2)->setFreq(2000);
        // Output 1 was never set, yet it is written with zeros, so the text lists all outputs.
        // Duty is not part of the configuration.
        const QString text = writeModuleXml(pwm);
        QCOMPARE(text, QString("<ZqModulePWM actTOHeart=\"0\" actTOConnect=\"1\" actOnInEmgStop=\"2\">"
                               "<outputs size=\"3\"><PWM index=\"0\" Freq=\"8000\" inv=\"1\"/>"
                               "<PWM index=\"1\" Freq=\"0\" inv=\"0\"/><PWM index=\"2\" Freq=\"2000\" inv=\"0\"/>"
                               "</outputs></ZqModulePWM>"));
        // Loads the text into a new module with one output, so the size attribute has to create
        // the rest before the settings are applied. Writing it again must give the same text.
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
        // Without a size the count comes from the number of PWM elements, here two. Index 1 fits
        // and its frequency is sent as a little-endian float (00 00 fa 43 is 500); index 2 is out
        // of range, so no frame goes out for it.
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

    // A reply asked for before a setting brings the replaced value: it is
    // ignored; the replies asked for after it are taken, whatever they say.
    void replyAskedBeforeASettingIsIgnored()
    {
        ZqPWM *out = pwm->getOut(0);
        // Two requests are open when the setting is made and a third follows it. The first two
        // replies must therefore be dropped by counting, not by comparing values.
        QVERIFY(out->sendGetData(ZqPWM::dataPWM_freq));
        QVERIFY(out->sendGetData(ZqPWM::dataPWM_freq));
        QVERIFY(out->setFreq(2000));
        QVERIFY(out->sendGetData(ZqPWM::dataPWM_freq));
        QSignalSpy freqs(out, &ZqPWM::changedFreq);
        reply("80 00 01 00 00 7a 44");   // 1000, asked before
        reply("80 00 01 00 00 7a 44");
        QCOMPARE(out->getFreq(), 2000.0f);
        QCOMPARE(freqs.count(), 0);
        reply("80 00 01 00 c0 da 44");   // 1750: the controller's own
        QCOMPARE(out->getFreq(), 1750.0f);
        reply("80 00 01 00 00 7a 44");   // unasked: taken too
        QCOMPARE(out->getFreq(), 1000.0f);
    }

    // On the controller: the poll's reply to what was asked before a setting
    // arrives after it and never shows the replaced value.
    void settingIsNotUndoneByAnEarlierPoll_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<float>("before");
        QTest::addColumn<float>("after");
        QTest::newRow("frequency") << int(ZqPWM::dataPWM_freq) << 1000.0f << 3000.0f;
        QTest::newRow("inversion") << int(ZqPWM::dataPWM_flag) << 0.0f << 1.0f;
        QTest::newRow("duty") << int(ZqPWM::dataPWM_value) << 0.25f << 0.75f;
    }
    void settingIsNotUndoneByAnEarlierPoll()
    {
        QFETCH(int, kind);
        QFETCH(float, before);
        QFETCH(float, after);
        ZqPWM *out = simPWM->getOut(0);
        // Starts from a known value and lets earlier traffic finish, so that what is recorded
        // below comes from the request and the setting that follow.
        QVERIFY(setItem(out, kind, before));
        QTRY_COMPARE(item(out, kind), before);
        QVERIFY(sim.roundTrip());
        QList<float> seen;   // the item as each of its replies leaves it
        // Declared after the list, so it is destroyed first and the connections end before the
        // list they write to goes away, also when a check returns early.
        QObject receiver;
        const auto record = [&seen](float v) { seen << v; };
        if (kind == ZqPWM::dataPWM_freq)
            connect(out, &ZqPWM::changedFreq, &receiver, record);
        else if (kind == ZqPWM::dataPWM_value)
            connect(out, &ZqPWM::changedValue, &receiver, record);
        else
            connect(out, &ZqPWM::changed, &receiver, [&] { seen << item(out, kind); });
        // The order is the point of the test: the request goes out first, so its reply still holds
        // the old value when it arrives after the setting.
        QVERIFY(out->sendGetData(ZqPWM::typeDataPWM(kind)));   // answered with `before`
        QVERIFY(setItem(out, kind, after));
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY(sim.roundTrip());
        for (float v : qAsConst(seen))
            QCOMPARE(v, after);
        QCOMPARE(item(out, kind), after);
        // Output 0 is shared with the other rows and with the script test, so the old value is put
        // back.
        QVERIFY(setItem(out, kind, before));
    }

    void simulatorRebootRestoresSettings()
    {
        ZqPWM *out = simPWM->getOut(2);
        out->setFreq(4000);
        out->setInv(true);
        out->setOut(0.5f);
        QTRY_COMPARE(out->getValue(), 0.5f);
        QVERIFY(sim.reboot());
        // The test sets nothing again after the reboot, so the values the simulator shows here
        // must have been restored without its help.
        QTRY_VERIFY(sim.state("pwm out 2").contains("value=0.5 freq=4000"));
        QVERIFY(sim.state("pwm out 2").contains("inv=1"));
    }

    void scriptFollowsReports()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("PWM", engine.newQObject(simPWM));
        // The signal passes the output index, so the script counts reports for output 0 and
        // ignores those of the other outputs.
        engine.evaluate("var seen = 0; PWM.changedOutPWM.connect(function(n) { if (n == 0) ++seen; });");
        simPWM->getOut(0)->setOut(0.125f);
        QTRY_VERIFY(engine.evaluate("seen").toInt32() > 0);
        QTRY_COMPARE(simPWM->getOut(0)->getValue(), 0.125f);
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below has to stay, because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_ZqModulePWM)
#include "tst_zqmodulepwm.moc"
