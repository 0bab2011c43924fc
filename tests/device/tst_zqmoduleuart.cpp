/*
 * Drives a ZqModuleUART from both sides: controller frames go in as hex through readCommand, and
 * the frames the module sends are collected by FrameCapture and compared as hex strings. Ports are
 * counted from 0, so after Init(2) the indexes 0 and 1 exist and index 2 serves as the missing
 * port. Setters send frames too, so tests call take() to drop those of the preparation before they
 * compare. The last test replaces the capture with a simulated controller and lets a script send
 * and receive text.
 */
#include <QtTest>
#include <QScriptEngine>

#include "framecapture.h"
#include "configroundtrip.h"
#include "simdevice.h"
#include "zqmoduleuart.h"

class tst_ZqModuleUART : public QObject
{
    Q_OBJECT
private:
    // Hands the module one whole frame, command byte first. fromHex skips characters that are not
    // hex digits, so a typing slip in the string shortens the frame without any error.
    static void reply(ZqModule *module, const char *hex)
    {
        module->readCommand(QByteArray::fromHex(hex));
    }

private slots:
    void sizedByTheController()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        QCOMPARE(module->getCount(), 1);
        // A new module has one port. Init accepts neither zero nor the count already present, so
        // index 1 stays absent and getUART gives null for it.
        QVERIFY(!module->Init(0));
        QVERIFY(!module->Init(1));
        QVERIFY(!module->getUART(1));
        // The second byte of fe03 is the port count. It makes ports 0 to 2, and from then on the
        // count is fixed: Init(5) and the later fe05 both leave it at three.
        reply(module, "fe03");
        QVERIFY(module->isReady());
        QCOMPARE(module->getCount(), 3);
        QCOMPARE(module->getUART(2)->getIndex(), quint8(2));
        QVERIFY(!module->Init(5));
        reply(module, "fe05");
        QCOMPARE(module->getCount(), 3);
    }

    void receivedBytesReachThePort()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        module->Init(2);
        QSignalSpy recived(module, &ZqModuleUART::changedRecive);
        // 14 is the received-data command, 01 the port and 41 42 the bytes AB. The two frames
        // after it must raise no signal, hence one signal from three frames.
        reply(module, "14014142");
        reply(module, "140243");   // no port 2
        reply(module, "14");       // short
        QCOMPARE(recived.size(), 1);
        QCOMPARE(recived.at(0).at(0).toInt(), 1);
        QCOMPARE(module->getUART(1)->takeReciveData(), QByteArray("AB"));
        QVERIFY(module->getUART(0)->isEmptyReciveData());
    }

    // A chunk the buffer cannot take is not announced as received; the
    // operator hears of the loss instead.
    void droppedChunkIsNotAnnounced()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        // Fills port 0 so that 990 + 10 = 1000 bytes is too many while 990 + 9 = 999 still fits.
        // The refused chunk must leave nothing behind: had part of it been kept, the later nine
        // bytes could not end at exactly 999.
        module->getUART(0)->setReciveData(QByteArray(990, 'x'));
        QSignalSpy recived(module, &ZqModuleUART::changedRecive);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        reply(module, "14006162636465666768696a");   // 10 bytes
        QVERIFY(recived.isEmpty());
        QCOMPARE(messages.size(), 1);
        reply(module, "1400616263646566676869");     // 9 bytes fit
        QCOMPARE(recived.size(), 1);
        QCOMPARE(module->getUART(0)->takeReciveData().size(), 999);
    }

    void errorsArePortErrors_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // An error frame is ff, the code as an unsigned byte, then the port. The code is reported
        // negated: 05 gives -5, and e6, which is 230, gives -230 instead of being read as a signed
        // byte.
        QTest::newRow("overrun") << QByteArray::fromHex("ff0501") << ">>(error overrun) code:-5" << -5;
        QTest::newRow("above 200") << QByteArray::fromHex("ffe601") << ">> code:-230" << -230;
        QTest::newRow("no such port") << QByteArray::fromHex("ff0502") << QString() << 0;
    }
    void errorsArePortErrors()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, text);
        QFETCH(int, code);
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        module->Init(2);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        module->readCommand(frame);
        // An empty expected text marks the row whose port does not exist. No message may come, so
        // there are no arguments to examine.
        if (text.isEmpty()) {
            QVERIFY(messages.isEmpty());
            return;
        }
        QCOMPARE(messages.size(), 1);
        // The message names the port as its source, not the module, and the path in the text ends
        // with the port's index in brackets.
        QCOMPARE(messages.at(0).at(0).value<QObject *>(), module->getUART(1));
        QCOMPARE(messages.at(0).at(1).toString(), ".typeMUART.typeEUART[1]" + text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void updateAndBackup()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        module->Init(2);
        module->getUART(1)->setBaudrate(19200);
        module->getUART(1)->setDelayFrame(30);
        module->getUART(1)->setEnable(true);
        device.take();
        module->update();
        module->backup();
        // update sends one 81 frame per port; backup then sends baud rate, delay and enable state,
        // port by port. Values go low byte first: 9600 is 0x2580, sent as 80 25 00 00, and 19200
        // is 0x4b00, sent as 00 4b 00 00. Port 0 was left alone, so its frames show the defaults
        // 9600, 12 and disabled.
        QCOMPARE(device.take(), (QStringList{"81 00 00", "81 01 00", "80 00 00 80 25 00 00", "04 00 0c 00", "03 00 00",
                                             "80 00 01 00 4b 00 00", "04 01 1e 00", "03 01 01"}));
    }

    void configurationRoundTrip()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        module->Init(2);
        module->getUART(0)->setBaudrate(57600);
        module->getUART(1)->setDelayFrame(40);
        QString xml;
        QXmlStreamWriter writer(&xml);
        // writeXMLData adds attributes and children to an element its caller has opened, so the
        // test opens and closes that element itself. The enable state is not part of the stored
        // text.
        writer.writeStartElement("ZqModuleUART");
        module->writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(xml, QString("<ZqModuleUART size=\"2\">"
                              "<ZqUART index=\"0\" baudrate=\"57600\" delayFrame=\"12\"/>"
                              "<ZqUART index=\"1\" baudrate=\"9600\" delayFrame=\"40\"/>"
                              "</ZqModuleUART>"));

        FrameCapture other;
        auto *copy = new ZqModuleUART(&other);
        other.take();
        QXmlStreamReader reader(xml);
        // The reader must already stand on the module's start element. The copy begins with one
        // port and needs the size attribute to get its second before index 1 can be applied.
        reader.readNextStartElement();
        copy->readXMLData(reader);
        QCOMPARE(copy->getCount(), 2);
        QCOMPARE(copy->getUART(0)->getBaudrate(), 57600u);
        QCOMPARE(copy->getUART(1)->getDelayFrame(), quint16(40));
        // Reading sends the settings at once.
        QCOMPARE(other.take(), (QStringList{"80 00 00 00 e1 00 00", "04 00 0c 00",
                                            "80 00 01 80 25 00 00", "04 01 28 00"}));
    }

    void configurationDefaults()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        // Without a size the single port stays, index 3 has no port, and x is not a number. Each
        // is skipped, so the default 9600 remains and no frame goes out.
        QXmlStreamReader reader(QString("<ZqModuleUART><ZqUART index=\"3\" baudrate=\"1\"/>"
                                        "<ZqUART index=\"0\" baudrate=\"x\"/></ZqModuleUART>"));
        reader.readNextStartElement();
        device.take();
        module->readXMLData(reader);
        QCOMPARE(module->getCount(), 1);
        QCOMPARE(module->getUART(0)->getBaudrate(), 9600u);
        QVERIFY(device.take().isEmpty());
    }

    // What a script sees as "MUART": methods by name, defaults for unknown ports.
    void scriptInterface()
    {
        FrameCapture device;
        auto *module = new ZqModuleUART(&device);
        module->Init(2);
        device.take();
        QScriptEngine engine;
        engine.globalObject().setProperty("MUART", engine.newQObject(module));
        // The call for port 7 must neither throw nor send, so four calls leave three frames. 4800
        // is 0x12c0, sent as c0 12 00 00.
        engine.evaluate("MUART.transmitData(1, 'hi'); MUART.setBaudrate(0, 4800);"
                        "MUART.setEnable(1, false); MUART.transmitData(7, 'lost');");
        QVERIFY(!engine.hasUncaughtException());
        QCOMPARE(device.take(), (QStringList{"01 01 68 69", "80 00 00 c0 12 00 00", "03 01 00"}));

        // The getters consume what they read, so their order in the script matters. ff fe gives
        // -2, high byte first, whereas the float 00 00 80 3f is low byte first and gives 1; the
        // argument true makes the four ff bytes unsigned. Once the text has taken the rest, the
        // empty buffer and the missing port 9 yield 0, an empty string or true.
        module->getUART(1)->setReciveData(QByteArray::fromHex("fffeffffffff0000803f") + "ok");
        const QScriptValue got = engine.evaluate(
            "[MUART.getRecive2Byte(1), MUART.getRecive4Byte(1, true), MUART.getReciveFloat(1),"
            " MUART.getReciveStr(1), MUART.isEmptyRecive(1), MUART.getReciveByte(1),"
            " MUART.getReciveStr(9), MUART.isEmptyRecive(9), MUART.getReciveDouble(9)].join(';')");
        QVERIFY(!engine.hasUncaughtException());
        QCOMPARE(got.toString(), QString("-2;4294967295;1;ok;true;0;;true;0"));
        QCOMPARE(engine.evaluate("MUART.hideMethodCount").toInt32(), 17);
    }

    // A script sends text out of a port and takes it back in its callback
    // recivedMUART; the simulator wires each port's output to its input.
    void scriptLoopsTextThroughTheController()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress()));
        auto *module = static_cast<ZqModuleUART *>(sim.device.getModule(ZqModule::typeMUART));
        QVERIFY(module);
        QCOMPARE(module->getCount(), 2);
        QScriptEngine engine;
        engine.globalObject().setProperty("MUART", engine.newQObject(module));
        engine.evaluate("var got = ''; function recivedMUART(index) { got += MUART.getReciveStr(index); }");
        // The engine is the context object of this connection, so Qt drops the lambda when the
        // engine is destroyed and its captured reference cannot outlive it. The signal carries
        // just the index; the script callback fetches the bytes.
        connect(module, &ZqModuleUART::changedRecive, &engine, [&engine](int index) {
            engine.globalObject().property("recivedMUART").call(QScriptValue(), QScriptValueList{index});
        });

        // 600 digits and one character of two UTF-8 bytes make 602 bytes. The callback appends, so
        // the text may arrive in more than one piece.
        const QString longText = QString("0123456789").repeated(60) + QString::fromUtf8("\xc3\xa4");
        engine.evaluate("MUART.setEnable(1, true); MUART.setBaudrate(1, 115200);"
                        "MUART.transmitData(1, 'hello');");
        // The echo arrives through the event loop, which QTRY_COMPARE keeps running until the text
        // matches or the wait ends. A plain comparison would look too early.
        QTRY_COMPARE(engine.evaluate("got").toString(), QString("hello"));
        engine.evaluate("got = ''");
        engine.globalObject().setProperty("longText", longText);
        engine.evaluate("MUART.transmitData(1, longText)");
        QTRY_COMPARE(engine.evaluate("got").toString(), longText);
        QVERIFY(!engine.hasUncaughtException());
        // The script never set a delay, so the simulator must still show 12.
        QCOMPARE(sim.state("uart 1"), QString("uart 1 baud=115200 delay=12 on=1"));

        // Moves the delay away from its default, so that a setting lost in the round trip would
        // show.
        module->getUART(0)->setDelayFrame(30);
        const auto files = configRoundTrip(sim.device, ZqModule::typeMUART);
        QVERIFY(files.first.contains("delayFrame=\"30\""));
        QCOMPARE(files.second, files.first);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleUART)
#include "tst_zqmoduleuart.moc"
