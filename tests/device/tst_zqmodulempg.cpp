/*
 * Tests the MPG module and its wheels. Replies given as hex go into a module on a capturing
 * device, which init() rebuilds before each test function, while the simulator tests share one
 * wheel that initTestCase() finds. That wheel and the simulator keep their settings between tests,
 * and the reboot test builds on what the selector test set. The path runs both ways: settings go
 * out as frames, and selections come back as reports that update the wheel and emit its signals.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmodulempg.h"

class tst_ZqModuleMPG : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleMPG *mpg = nullptr;
    SimDevice sim;
    // Wheel 0 of the simulator's module, kept for the whole run; initTestCase() fails if it is
    // missing.
    ZqMPG *simWheel = nullptr;

    void reply(const QString &hex) { mpg->readCommand(hexBytes(hex)); }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start(testAddress()));
        auto *module = sim.module<ZqModuleMPG>(ZqModule::typeMMPG);
        QVERIFY(module);
        simWheel = module->getMPG(0);
        QVERIFY(simWheel);
    }

    void init()
    {
        device.removeModules();
        mpg = device.module<ZqModuleMPG>(ZqModule::typeMMPG);
    }

    void lookupAndCount()
    {
        QCOMPARE(mpg->getCount(), 1);
        QCOMPARE(mpg->getMPG(1), nullptr);
        QCOMPARE(mpg->getMPG(-1), nullptr);
        reply("fe 02");
        QVERIFY(mpg->isReady());
        QCOMPARE(mpg->getCount(), 2);
        // The count was fixed by the first reply, so 5 is ignored.
        reply("fe 05");
        QCOMPARE(mpg->getCount(), 2);
    }

    void selectionReport()
    {
        QSignalSpy axis(mpg->getMPG(0), &ZqMPG::changedCurIndexAxis);
        // Byte 1 is the wheel and byte 3 the axis index, 2. The last byte holds two values: 0x83
        // is the top bit for the V mode plus 3 for the X index.
        reply("01 00 01 02 83");
        reply("01 07 01 05 83");   // no wheel 7
        reply("01 00 01");         // short
        QCOMPARE(mpg->getMPG(0)->getCurIndexAxis(), quint8(2));
        QCOMPARE(mpg->getMPG(0)->getCurIndexX(), quint8(3));
        QCOMPARE(mpg->getMPG(0)->getCurVmode(), true);
        QCOMPARE(axis.count(), 1);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("wheel information") << "ff 02 00" << ".typeMMPG.typeEMPG[0]>>error code:2" << 2;
        QTest::newRow("module information") << "ff c9 00" << " code:0" << 201;
        // After ff ff comes text up to the first zero byte, so the 41 behind it is dropped. The
        // code is 0xff negated, -255.
        QTest::newRow("controller text") << "ff ff 4c 69 6d 69 74 20 68 69 74 21 00 41"
                                         << "Limit hit!" << -255;
    }
    void errors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(mpg, &ZqElement::sendMessage);
        // An error for a wheel that does not exist gives no message, which keeps the count below
        // at 1.
        reply("ff 01 03");   // no wheel 3
        reply(error);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void longControllerTextIsCut()
    {
        QSignalSpy messages(mpg, &ZqElement::sendMessage);
        // There is no zero byte to end this text, so the limit of 64 characters does.
        mpg->readCommand(QByteArray::fromHex("ffff") + QByteArray(70, 'a'));
        QCOMPARE(messages.at(0).at(1).toString(), QString(64, 'a'));
    }

    void moduleCommands()
    {
        mpg->setActTimeoutHeart(ZqModule::TO_sdStop);
        mpg->setActTimeoutConnect(ZqModule::TO_emgStop);
        mpg->Init(2);
        mpg->update();
        // After the two timeout actions, update() asks for each of the two wheels by index.
        QCOMPARE(device.take(), (QStringList{"02 0e 02", "02 0f 03", "02 0c 00", "02 0c 01"}));
    }

    void configuration()
    {
        const uchar in[2] = {3, 4};
        // Only two of the eight axis inputs are given; the rest are written as zeros.
        mpg->getMPG(0)->setInAxis(in, 2);
        mpg->getMPG(0)->setPulses(400);
        const QString text = writeModuleXml(mpg);
        QCOMPARE(text, QString("<ZqModuleMPG actTOHeart=\"0\" actTOConnect=\"1\" size=\"1\">"
                               "<MPG index=\"0\" inAxis=\"3,4,0,0,0,0,0,0\" inX=\"0,0,0,0\" inVmode=\"0\" "
                               "outENB=\"0\" flag=\"0\" pulses=\"400\" encoder=\"255\"/></ZqModuleMPG>"));
        device.removeModules();
        mpg = device.module<ZqModuleMPG>(ZqModule::typeMMPG);
        readXml(mpg, text);
        QCOMPARE(mpg->getMPG(0)->getInAxis(1), quint8(4));
        QCOMPARE(mpg->getMPG(0)->getPulses(), quint16(400));
        QCOMPARE(writeModuleXml(mpg), text);
    }

    // Older files; a too long list from the file is cut to the switch.
    void olderConfiguration()
    {
        // The older element names are accepted as well. Ten axis inputs are cut to 8 and five X
        // inputs to 4, and index 1 is passed over because the size is 1.
        readXml(mpg, "<ZqModuleWhell size='1'><Whell index='0' inAxis='1,2,3,4,5,6,7,8,9,10' "
                           "inX='5,6,7,8,9'/><Whell index='1' inVmode='4'/></ZqModuleWhell>");
        QCOMPARE(mpg->getMPG(0)->getInAxis(7), quint8(8));
        QCOMPARE(mpg->getMPG(0)->getInX(3), quint8(8));
        // Only the two attributes present for wheel 0 lead to frames.
        QCOMPARE(device.take(), (QStringList{"02 02 00 01 02 03 04 05 06 07 08", "02 03 00 05 06 07 08"}));
    }

    void missingAttributesSendNothing()
    {
        // The pulse count is stored without a frame, and the absent lists must not go out as
        // zeros, which would overwrite the controller's settings.
        readXml(mpg, "<ZqModuleMPG><MPG index='0' pulses='50'/></ZqModuleMPG>");
        QVERIFY(device.take().isEmpty());
        QCOMPARE(mpg->getMPG(0)->getPulses(), quint16(50));
    }

    void simulatorSelectorInputs()
    {
        QSignalSpy axis(simWheel, &ZqMPG::changedCurIndexAxis);
        const uchar in[3] = {2, 3, 4};
        simWheel->setInAxis(in, 3);
        simWheel->setEnable(true);
        sim.sim.control("input 3 1");
        // Input 3 is the second entry of the list, and positions count from 1, so the axis index
        // is 2. With no listed input on, it returns to 0 below.
        QTRY_COMPARE(simWheel->getCurIndexAxis(), quint8(2));
        QVERIFY(axis.count() >= 1);
        QCOMPARE(axis.last().at(0).value<uchar>(), uchar(2));
        QVERIFY(sim.state("mpg 0").contains("inAxis=02,03,04,00,00,00,00,00"));
        sim.sim.control("input 3 0");
        QTRY_COMPARE(simWheel->getCurIndexAxis(), quint8(0));
    }

    void simulatorRebootRestoresInputs()
    {
        const uchar in[2] = {5, 6};
        simWheel->setInX(in, 2);
        simWheel->setEncoder(3);
        // The encoder is set last, so seeing it in the simulator means that the X inputs sent
        // before it have arrived.
        QTRY_VERIFY(sim.state("mpg 0").contains("encoder=3"));
        QVERIFY(sim.reboot());
        QTRY_VERIFY(sim.state("mpg 0").contains("encoder=3"));
        // Read at once after the encoder appears, so the restore has to send the input lists
        // before the encoder.
        QVERIFY(sim.state("mpg 0").contains("inX=05,06,00,00"));
        // These inputs were set in simulatorSelectorInputs(), which therefore has to run before
        // this test.
        QVERIFY(sim.state("mpg 0").contains("inAxis=02,03,04"));
    }

    void scriptChoosesTheAxis()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("MPG", engine.newQObject(simWheel));
        // Axis and X index are chosen by the host only with these flags, so they are set before
        // the script runs.
        simWheel->setFlag(ZqMPG::flagAxisByHost | ZqMPG::flagXByHost);
        const QScriptValue result = engine.evaluate(
            "var axes = []; MPG.changedCurIndexAxis.connect(function(a) { axes.push(a); });"
            "[MPG.setIndexAxis(3), MPG.setIndexX(2)]");
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QString("true,true"));
        QTRY_COMPARE(simWheel->getCurIndexAxis(), quint8(3));
        QTRY_COMPARE(simWheel->getCurIndexX(), quint8(2));
        // Looks at the last entry rather than the number of entries, so an earlier report does not
        // matter.
        QTRY_COMPARE(engine.evaluate("axes[axes.length - 1]").toInt32(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleMPG)
#include "tst_zqmodulempg.moc"
