/*
 * Checks the module for CAN devices: the frames its calls send, the errors it passes on, and its
 * configuration in XML. Most tests compare frames as hex text from a FrameCapture, whose take()
 * hands over what was gathered so far, so a take() after the set-up marks where the comparison
 * starts. The last test runs against the simulated controller and waits for its state instead.
 * Addresses are hexadecimal in the XML and go out low byte first, while a binding has one byte
 * each for its local and remote number.
 */
#include <QtTest>

#include "framecapture.h"
#include "configroundtrip.h"
#include "simdevice.h"
#include "zqmoduledcan.h"

class tst_ZqModuleDCan : public QObject
{
    Q_OBJECT
private:
    // The root element is opened and closed here, because writeXMLData() adds its attributes and
    // children to an element that is already open.
    static QString write(ZqModule *module)
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqModuleDCan");
        module->writeXMLData(writer);
        writer.writeEndElement();
        return xml;
    }
    // readXMLData() expects the reader to stand on the module's start element, hence the step to
    // it first.
    static void read(ZqModule *module, const QString &xml)
    {
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        module->readXMLData(reader);
    }

private slots:
    void deviceCommands()
    {
        FrameCapture device;
        auto *module = new ZqModuleDCan(&device);
        ZqDCan *can = module->getDCan(0);
        device.take();
        // Address 0 is refused without a frame, as the list of frames below shows.
        QVERIFY(!can->setAdrCan(0));
        QVERIFY(can->setAdrCan(0x1234));
        QVERIFY(can->setEnable(true));
        ZqRemElement rem;
        // A binding with nothing filled in is refused.
        QVERIFY(!can->addRemoteElement(rem));
        rem.kind = ZqElement::typeEOutput;
        rem.local = 2;
        rem.remote = 300;   // one byte on the wire: refused, not cut to 44
        QVERIFY(!can->addRemoteElement(rem));
        rem.remote = 44;
        rem.local = 256;
        QVERIFY(!can->addRemoteElement(rem));
        rem.local = 2;
        QVERIFY(can->addRemoteElement(rem));
        QVERIFY(can->sendGetData());
        // The refused calls left no frame. The address 1234 goes out as 34 12; the binding is 0e,
        // device 00, kind 02, local 02 and remote 2c, which is 44.
        QCOMPARE(device.take(), (QStringList{"0a 00 34 12", "0d 00 01", "0e 00 02 02 2c", "10 00"}));
        QCOMPARE(can->getRemoteElements().size(), 1);
        QVERIFY(write(module).contains("<typeEOutput ilocal=\"2\" iremote=\"44\"/>"));
    }

    // Device errors reach the operator through the module.
    void errors()
    {
        FrameCapture device;
        auto *module = new ZqModuleDCan(&device);
        // The controller reports four devices, so index 2 in the errors below exists and index 4
        // does not.
        module->readCommand(QByteArray::fromHex("fe04"));
        QCOMPARE(module->getCount(), 4);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        module->readCommand(QByteArray::fromHex("fffe03"));
        // The byte after ff is the error and the last one the device: error 2 of device 2 is told
        // with the code -2 and with the device itself as the sender, not the module.
        module->readCommand(QByteArray::fromHex("ff0202"));
        module->readCommand(QByteArray::fromHex("ff0204"));   // no device 4
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).at(1).toString(), QString("(wrong index element) code:3"));
        QCOMPARE(messages.at(0).at(2).toInt(), 254);
        QCOMPARE(messages.at(1).at(0).value<QObject *>(), module->getDCan(2));
        QCOMPARE(messages.at(1).at(1).toString(), QString(".typeMDCan.typeEDCan[2]>>(error connect) code:-2"));
        QCOMPARE(messages.at(1).at(2).toInt(), -2);
    }

    void addressAttributes_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("sent");
        // Both attributes are applied in turn, so two address frames go out and the later one
        // stays. With no enable attribute the device is switched on because its address is not 0.
        QTest::newRow("adr wins") << "adrCan=\"10\" adr=\"20\"" << 0x20 << true
                                  << QStringList{"0a 00 10 00", "0a 00 20 00", "0d 00 01", "0f 00"};
        QTest::newRow("zero refused") << "adr=\"0\"" << 0 << false << QStringList{"0d 00 00", "0f 00"};
        // The address is read as hexadecimal, so A is 10. An explicit enable wins over the rule
        // that an address switches the device on.
        QTest::newRow("explicit off") << "adr=\"A\" enable=\"0\"" << 10 << false
                                      << QStringList{"0a 00 0a 00", "0d 00 00", "0f 00"};
    }
    void addressAttributes()
    {
        QFETCH(QString, attributes);
        QFETCH(int, address);
        QFETCH(bool, enable);
        QFETCH(QStringList, sent);
        FrameCapture device;
        auto *module = new ZqModuleDCan(&device);
        device.take();
        // The empty binding is the placeholder for an empty list. It adds nothing, so the list is
        // cleared (0f 00) and no 0e frame follows.
        read(module, "<ZqModuleDCan><ZqDCan index=\"0\" " + attributes
                         + "><remoteElements><typeEEmpty ilocal=\"0\" iremote=\"0\"/>"
                           "</remoteElements></ZqDCan></ZqModuleDCan>");
        QCOMPARE(module->getDCan(0)->getAdrCan(), quint16(address));
        QCOMPARE(module->getDCan(0)->isEnable(), enable);
        QCOMPARE(device.take(), sent);
    }

    void configurationRoundTrip()
    {
        FrameCapture device;
        auto *module = new ZqModuleDCan(&device);
        module->Init(2);
        ZqDCan *can = module->getDCan(1);
        can->setAdrCan(0xab);
        ZqRemElement rem;
        rem.kind = ZqElement::typeEMPG;   // 9: stored by name position, so as "typeEAOutput"
        rem.local = 1;
        rem.remote = 7;
        can->addRemoteElement(rem);
        const QString xml = write(module);
        QVERIFY(xml.startsWith("<ZqModuleDCan size=\"2\"><ZqDCan index=\"0\" enable=\"0\" adr=\"0\">"));
        QVERIFY(xml.contains("<ZqDCan index=\"1\" enable=\"0\" adr=\"AB\"><remoteElements>"
                             "<typeEAOutput ilocal=\"1\" iremote=\"7\"/>"));

        FrameCapture other;
        auto *copy = new ZqModuleDCan(&other);
        read(copy, xml);
        QCOMPARE(copy->getCount(), 2);
        QCOMPARE(copy->getDCan(1)->getAdrCan(), quint16(0xab));
        // The name read back gives the number 9 again, so the kind survives although its name in
        // the file is that of another.
        QCOMPARE(copy->getDCan(1)->getRemoteElements().at(0).kind, 9);
        QCOMPARE(write(copy), xml);
    }

    void backupSkipsAddressZero()
    {
        FrameCapture device;
        auto *module = new ZqModuleDCan(&device);
        ZqRemElement rem;
        // Local and remote stay 0, which is valid for a binding: it is sent below as 0e 00 01 00
        // 00.
        rem.kind = ZqElement::typeEInput;
        module->getDCan(0)->addRemoteElement(rem);
        device.take();
        module->backup();
        // No 0a frame is sent for address 0, which the module would refuse to set anyway. Clearing
        // comes before the binding, so the controller's list is rebuilt and not added to.
        QCOMPARE(device.take(), (QStringList{"0d 00 00", "0f 00", "0e 00 01 00 00"}));
    }

    // Reading the configuration sends the devices to the controller.
    void configuredFromTheFile()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress()));
        auto *module = static_cast<ZqModuleDCan *>(sim.device.getModule(ZqModule::typeMDCan));
        QVERIFY(module);
        QCOMPARE(module->getCount(), 2);
        QSignalSpy messages(module, &ZqElement::sendMessage);
        read(module, "<ZqModuleDCan size=\"2\"><ZqDCan index=\"1\" adr=\"1A0\"><remoteElements>"
                     "<typeEInput ilocal=\"4\" iremote=\"9\"/><typeEOutPWM ilocal=\"0\" iremote=\"300\"/>"
                     "<typeEOutput ilocal=\"1\" iremote=\"8\"/></remoteElements></ZqDCan></ZqModuleDCan>");
        // 1A0 is hexadecimal for 416, and the device is on because it has an address. The bindings
        // read kind:local:remote; the one to 300 was left out, and the one after it was still
        // taken.
        QTRY_COMPARE(sim.state("can 1"), QString("can 1 address=416 on=1 remotes=1:4:9,2:1:8"));
        QCOMPARE(sim.state("can 0"), QString("can 0 address=0 on=0 remotes="));
        // The operator hears of the binding that does not fit the bus.
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.at(0).at(1).toString().contains("typeEOutPWM 0:300"), qPrintable(messages.at(0).at(1).toString()));

        // The refused binding was not stored, so it is missing from the written file, and a second
        // pass must give the same text.
        const auto files = configRoundTrip(sim.device, ZqModule::typeMDCan);
        QVERIFY(!files.first.contains("iremote=\"300\""));
        QCOMPARE(files.second, files.first);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleDCan)
#include "tst_zqmoduledcan.moc"
