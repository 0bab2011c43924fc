/*
 * Checks the module for Modbus devices: the frames sent for its settings and raw calls, the
 * replies it turns into signals, and its configuration in XML. FrameCapture gathers the frames as
 * text, and take() before the calls of interest separates them from those of the set-up. The
 * replies are fed in by hand through readCommand(), except in the last test, where a simulated
 * controller answers and the results have to be waited for. Settings go out when they are made and
 * are also kept in the module, which is what backup() and the written configuration draw on.
 */
#include <QtTest>

#include "framecapture.h"
#include "configroundtrip.h"
#include "simdevice.h"
#include "zqmoduledmodbus.h"

class tst_ZqModuleDModbus : public QObject
{
    Q_OBJECT
private:
    // writeXMLData() fills an element that is already open, so the root is written here and its
    // attributes land on it.
    static QString write(ZqModule *module)
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqModuleDModbus");
        module->writeXMLData(writer);
        writer.writeEndElement();
        return xml;
    }
    // The reader must stand on the root element before readXMLData() can take its attributes and
    // children.
    static void read(ZqModule *module, const QString &xml)
    {
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        module->readXMLData(reader);
    }
    static ZqRemElement rem(int kind, quint16 local, quint16 remote)
    {
        ZqRemElement r;
        r.kind = kind;
        r.local = local;
        r.remote = remote;
        return r;
    }

private slots:
    void deviceCommands()
    {
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        // A new module holds one device; the second must be created before getDModbus(1) can be
        // used.
        module->Init(2);
        ZqDModbus *slave = module->getDModbus(1);
        device.take();
        QVERIFY(slave->setAdrModbus(0x1f));
        QVERIFY(slave->setEnable(true));
        // The remote number has two bytes here, low byte first: 300 is 012c and ends the frame as
        // 2c 01.
        QVERIFY(slave->addRemoteElement(rem(ZqElement::typeEInput, 5, 300)));
        QVERIFY(!slave->addRemoteElement(rem(ZqElement::typeEEmpty, 1, 1)));
        QCOMPARE(slave->getRemoteElements().size(), 1);
        // Empties the module's list as well as the controller's (0f 01), but leaves the device
        // switched on.
        QVERIFY(slave->clearAllRemoteElement());
        QVERIFY(slave->sendGetData());
        QVERIFY(module->setInterfaceUART(2));
        // The refused empty binding is absent. The other frames come in the order of the calls,
        // with the device index after the command byte; the last one chooses the UART for the
        // whole module and carries no index.
        QCOMPARE(device.take(), (QStringList{"0a 01 1f", "0d 01 01", "0e 01 01 05 2c 01", "0f 01",
                                             "10 01", "09 04 02"}));
        QVERIFY(slave->getRemoteElements().isEmpty());
        QVERIFY(slave->isEnable());
    }

    // A raw call goes out unchanged while it fits one frame; a longer one is
    // refused and the operator told, instead of vanishing silently.
    void rawCallMustFitOneFrame()
    {
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        device.take();
        QSignalSpy messages(module, &ZqElement::sendMessage);
        QVERIFY(module->sendCallData(QByteArray::fromHex("0103000a0001")));
        // The longest call that fits: two bytes go in front of the data, so 252 become 254. One
        // byte more is refused.
        QVERIFY(module->sendCallData(QByteArray(252, 'x')));
        QVERIFY(!module->sendCallData(QByteArray(253, 'x')));
        QCOMPARE(device.sent.size(), 2);
        QCOMPARE(device.sent.at(0), QByteArray::fromHex("0f050103000a0001"));
        QCOMPARE(device.sent.at(1).size(), 254);
        QCOMPARE(messages.size(), 1);
        // The refusal is told with the code 0, unlike the device errors, which carry a negative
        // one.
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
        QVERIFY(messages.at(0).at(1).toString().contains("253 bytes not sent"));
    }

    void replies()
    {
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        QSignalSpy timeouts(module, &ZqModuleDModbus::timeoutCallData);
        QSignalSpy answers(module, &ZqModuleDModbus::reciveCallData);
        module->readCommand(QByteArray::fromHex("fe02"));
        QVERIFY(module->isReady());
        QCOMPARE(module->getCount(), 2);
        // The error 255 concerns no device: it comes from the module with its positive code, and
        // the 07 behind it does not show in the text.
        module->readCommand(QByteArray::fromHex("ffff07"));
        // Error 1 of device 0: the error comes before the index. It is told with the code -1 and
        // the device as the sender.
        module->readCommand(QByteArray::fromHex("ff0100"));
        module->readCommand(QByteArray::fromHex("ff0102"));   // no device 2
        // c8 reports a call without an answer and hands on the bytes after it; c9 brings an
        // answer, which may be empty, as the next line shows.
        module->readCommand(QByteArray::fromHex("c8010300"));
        module->readCommand(QByteArray::fromHex("c9"));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).at(1).toString(), QString("(no module) code255"));
        QCOMPARE(messages.at(0).at(2).toInt(), 255);
        QCOMPARE(messages.at(1).at(0).value<QObject *>(), module->getDModbus(0));
        QCOMPARE(messages.at(1).at(1).toString(), QString(".typeMDModbus.typeEDModbus[0]>>(set data) code:-1"));
        QCOMPARE(messages.at(1).at(2).toInt(), -1);
        QCOMPARE(timeouts.size(), 1);
        QCOMPARE(timeouts.at(0).at(0).toByteArray(), QByteArray::fromHex("010300"));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray());
    }

    void configurationRoundTrip()
    {
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        module->Init(2);
        QCOMPARE(write(module), QString("<ZqModuleDModbus size=\"2\" interface=\"???\">"
                                        "<ZqDModbus index=\"0\" enable=\"0\" adr=\"0\"><remoteElements>"
                                        "<typeEEmpty ilocal=\"0\" iremote=\"0\"/></remoteElements></ZqDModbus>"
                                        "<ZqDModbus index=\"1\" enable=\"0\" adr=\"0\"><remoteElements>"
                                        "<typeEEmpty ilocal=\"0\" iremote=\"0\"/></remoteElements></ZqDModbus>"
                                        "</ZqModuleDModbus>"));
        // From here on the port is written as the attribute UART in place of interface.
        module->setInterfaceUART(1);
        ZqDModbus *slave = module->getDModbus(1);
        // Written in hexadecimal, so 31 must appear as 1F in the text.
        slave->setAdrModbus(31);
        slave->setEnable(true);
        slave->addRemoteElement(rem(ZqElement::typeEOutput, 3, 40000));
        slave->addRemoteElement(rem(ZqElement::typeEAInput, 1, 2));
        const QString xml = write(module);
        QVERIFY(xml.contains("<ZqModuleDModbus size=\"2\" UART=\"1\">"));
        QVERIFY(xml.contains("<ZqDModbus index=\"1\" enable=\"1\" adr=\"1F\"><remoteElements>"
                             "<typeEOutput ilocal=\"3\" iremote=\"40000\"/>"
                             "<typeEAInput ilocal=\"1\" iremote=\"2\"/></remoteElements>"));

        FrameCapture other;
        auto *copy = new ZqModuleDModbus(&other);
        other.take();
        // Reading sends the port first, then for each device its address, its switch, the clearing
        // command and the bindings. Address 0 is sent too. The remote 40000 is 9c40 and goes out
        // as 40 9c.
        read(copy, xml);
        QCOMPARE(copy->getInterfacePort(), quint8(1));
        QCOMPARE(copy->getCount(), 2);
        QCOMPARE(copy->getDModbus(1)->getAdrModbus(), quint8(31));
        QCOMPARE(copy->getDModbus(1)->getRemoteElements().size(), 2);
        QCOMPARE(write(copy), xml);
        // The placeholder of device 0 sends only the clearing command.
        QCOMPARE(other.take(), (QStringList{"09 04 01", "0a 00 00", "0d 00 00", "0f 00", "0a 01 1f", "0d 01 01",
                                            "0f 01", "0e 01 02 03 40 9c", "0e 01 05 01 02 00"}));
    }

    void enableFollowsAddressWhenMissing_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("enable");
        // Without an enable attribute the switch follows the address: on for 5, off for 0 or none.
        // An explicit enable="0" overrides this.
        QTest::newRow("address set") << "adr=\"5\"" << true;
        QTest::newRow("address 0") << "adr=\"0\"" << false;
        QTest::newRow("no address") << "" << false;
        QTest::newRow("explicit off") << "adr=\"5\" enable=\"0\"" << false;
    }
    void enableFollowsAddressWhenMissing()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, enable);
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        read(module, "<ZqModuleDModbus><ZqDModbus index=\"0\" " + attributes
                         + "><remoteElements><typeEFreq ilocal=\"1\" iremote=\"1\"/></remoteElements>"
                           "</ZqDModbus></ZqModuleDModbus>");
        QCOMPARE(module->getDModbus(0)->isEnable(), enable);
        // The typeEFreq binding is not one this module takes: it is dropped while reading, and the
        // rest of the device is still set.
        QVERIFY(module->getDModbus(0)->getRemoteElements().isEmpty());
    }

    void backupResendsEverything()
    {
        FrameCapture device;
        auto *module = new ZqModuleDModbus(&device);
        module->setInterfaceUART(0);
        ZqDModbus *slave = module->getDModbus(0);
        slave->setAdrModbus(2);
        for (int i = 1; i <= 3; ++i)
            slave->addRemoteElement(rem(ZqElement::typeEInput, quint16(i), quint16(i)));
        device.take();
        // Must clear the controller's list (0f 00) before sending the bindings, or they would be
        // added to those already there. The module's own list has to survive this, unlike with
        // clearAllRemoteElement().
        module->backup();
        QCOMPARE(device.take(), (QStringList{"09 04 00", "0a 00 02", "0d 00 00", "0f 00",
                                             "0e 00 01 01 01 00", "0e 00 01 02 02 00",
                                             "0e 00 01 03 03 00"}));
        QCOMPARE(slave->getRemoteElements().size(), 3);
        // Asks for the data of the device and sends no settings.
        module->update();
        QCOMPARE(device.take(), QStringList{"10 00"});
    }

    void againstTheController()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress()));
        auto *module = static_cast<ZqModuleDModbus *>(sim.device.getModule(ZqModule::typeMDModbus));
        QVERIFY(module);
        // The number comes from the controller, so the second device exists without a call of
        // Init().
        QCOMPARE(module->getCount(), 2);
        module->setInterfaceUART(1);
        ZqDModbus *slave = module->getDModbus(1);
        slave->setAdrModbus(7);
        slave->setEnable(true);
        slave->addRemoteElement(rem(ZqElement::typeEOutput, 3, 40000));
        slave->addRemoteElement(rem(ZqElement::typeEAInput, 1, 2));
        const QString configured = "modbus 1 address=7 on=1 remotes=2:3:40000,5:1:2";
        // The settings reach the controller through the connection, so its state is waited for.
        // The bindings read kind:local:remote.
        QTRY_COMPARE(sim.state("modbus 1"), configured);
        QVERIFY(sim.state("modbus").endsWith(" uart=1"));

        QSignalSpy answers(module, &ZqModuleDModbus::reciveCallData);
        QSignalSpy timeouts(module, &ZqModuleDModbus::timeoutCallData);
        // The first byte, 07, is the address given to the slave above. The simulated slave returns
        // this request unchanged as its answer.
        module->sendCallData(QByteArray::fromHex("0706000a00ff"));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray::fromHex("0706000a00ff"));
        module->sendCallData(QByteArray::fromHex("0903000a0001"));   // nobody at address 9
        QTRY_COMPARE(timeouts.size(), 1);
        QCOMPARE(timeouts.at(0).at(0).toByteArray(), QByteArray::fromHex("0903000a0001"));
        // The unanswered call must not count as an answer as well.
        QCOMPARE(answers.size(), 1);

        // A controller reset, found by the next status report: every setting goes out again.
        QVERIFY(sim.reboot());
        QTRY_COMPARE(sim.state("modbus 1"), configured);

        const auto files = configRoundTrip(sim.device, ZqModule::typeMDModbus);
        QVERIFY(files.first.contains("adr=\"7\""));
        QCOMPARE(files.second, files.first);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleDModbus)
#include "tst_zqmoduledmodbus.moc"
