/*
 * Checks the frequency module from both ends: controller replies are fed in as hex through
 * readCommand(), and the frames the module sends are picked up from a capturing device. init()
 * builds a new module before each test function, so output counts and readiness do not carry over.
 * take() returns the captured frames and empties the log, so a comparison covers only what was
 * sent since the previous call.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "zqmodulefreq.h"

// The Taviro factory creates no frequency module, so it is tested on its own.
class tst_ZqModuleFreq : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleFreq *freq = nullptr;

    void reply(const QString &hex) { freq->readCommand(hexBytes(hex)); }

private slots:
    void init()
    {
        device.removeModules();
        QCOMPARE(device.createModule(ZqModule::typeMFreq), nullptr);
        freq = new ZqModuleFreq(&device);
        device.addModule(freq);
        // Drop whatever was captured during setup, so that a test's first take() holds only its
        // own frames.
        device.take();
    }

    void outputsAndCommands()
    {
        QCOMPARE(freq->getCount(), 1);
        // This first count reply fixes two outputs and makes the module ready. The later count of
        // 4 is therefore ignored and index 2 selects nothing.
        reply("fe 02");
        QVERIFY(freq->isReady());
        reply("fe 04");
        QCOMPARE(freq->getCount(), 2);
        QCOMPARE(freq->getOutFreq(2), nullptr);
        ZqFreq *out = freq->getOutFreq(1);
        QCOMPARE(out->getFreq(), 1000.0f);
        QCOMPARE(out->getTypeElement(), ZqElement::typeEFreq);
        device.take();   // the device's refresh once every module is ready
        QVERIFY(out->setMaxOut(1000));
        QVERIFY(out->sendGetData());
        QVERIFY(out->setEnable(true));
        // 1000.0f is 0x447A0000, sent low byte first as 00 00 7a 44 after the output index 01.
        QCOMPARE(device.take(), (QStringList{"04 04 01 00 00 7a 44", "04 64 01", "04 02 01 01"}));
    }

    void frequencyReport()
    {
        ZqFreq *out = freq->getOutFreq(0);
        QSignalSpy changed(out, &ZqFreq::changedFreq);
        // The bytes 00 00 7a 43 are 0x437A0000, which is 250.0f. The stored value changes without
        // changedFreq being emitted.
        reply("c8 00 00 00 7a 43");
        reply("c8 05 00 00 7a 43");   // no output 5
        reply("c8 00 00 00");         // short
        QCOMPARE(out->getFreq(), 250.0f);
        QCOMPARE(changed.count(), 0);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("output error") << "ff 01 00" << ".typeMFreq.typeEFreq[0]>> code:-1" << -1;
        // 0xc9 is 201 and is passed on as a positive code, while error 1 above arrives as -1.
        QTest::newRow("module information") << "ff c9 00" << " code:0" << 201;
    }
    void errors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(freq, &ZqElement::sendMessage);
        reply(error);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void configurationIsTheModuleBase()
    {
        freq->setActTimeoutHeart(ZqModule::TO_sdStop);
        QString text;
        QXmlStreamWriter writer(&text);
        writer.writeStartElement("ZqModuleFreq");
        freq->writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(text, QString("<ZqModuleFreq actTOHeart=\"2\" actTOConnect=\"0\"/>"));
        // Changing the timeout action here only alters the configuration; no frame goes out.
        QVERIFY(device.take().isEmpty());
    }

    void scriptAsksForTheFrequencies()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("FREQ", engine.newQObject(freq));
        engine.evaluate("FREQ.update(); FREQ.backup();");
        QVERIFY(!engine.hasUncaughtException());
        QCOMPARE(device.take(), QStringList{"04 64 00"});
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_ZqModuleFreq)
#include "tst_zqmodulefreq.moc"
