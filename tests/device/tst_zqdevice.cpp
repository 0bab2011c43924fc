#include <QtTest>

#include "linkpeer.h"
#include "zqdevice.h"
#include "zqmoduleconnect.h"

#include <QRandomGenerator>

#include <sys/socket.h>

namespace {
const QHostAddress peerAddress(testAddress(0));
// Who the controller is, and nothing else until it is known free.
const QByteArray openingRequests = QByteArray::fromHex("030006" "030003" "030002" "030005");
const QByteArray openingPacket = char(1) + openingRequests;
// What the device sends once it took the controller.
const QByteArray takenRequests = QByteArray::fromHex("030004" "030001");
// A question of identity of any length, for the transport's own tests.
QByteArray question(int size)
{
    return QByteArray::fromHex("0002") + QByteArray(size - 2, '\x01');
}

// The device opened on the peer: true once its opening requests came as packet 1.
bool opens(ZqDevice &device, UdpPeer &peer)
{
    device.initUdpSocket(peerAddress);
    return device.openConnect() && peer.nextPacket() == openingPacket;
}

QByteArray propFrame(const QByteArray &text)
{
    return char(text.size() + 4) + QByteArray::fromHex("0064") + text + '\0';
}

// Firmware version 2.3.n, within the accepted window for n from 11 to 18.
QByteArray versionFrame(quint8 n)
{
    return QByteArray::fromHex("0600680203") + char(n);
}

QByteArray statusFrame(quint8 status)
{
    return QByteArray::fromHex("040067") + char(status);
}

// A module of any kind that records what reaches it.
class KindModule : public ZqModule
{
public:
    KindModule(ZqDevice *device, typeModule kind) : ZqModule(device) { setTypeModule(kind); }
    void readCommand(const QByteArray &data) override { replies << data; }
    void backup() override { sendCommand(QByteArray::fromHex("42")); }
    bool carriesSetting(const QByteArray &data) const override { return data.startsWith(char(0x80)); }
    void stopElements() override { ++stops; }
    QList<QByteArray> replies;
    int stops = 0;
};

// Records which kinds the device asked its factory for.
class FactoryDevice : public ZqDevice
{
public:
    ZqModule *createModule(typeModule kind) override
    {
        asked << kind;
        return ZqDevice::createModule(kind);
    }
    using ZqDevice::createModule;
    QList<int> asked;
};

// A device opened on a pseudo-terminal that took the controller, with what
// it sent up to then read off.
struct SerialLink
{
    SerialLink()
    {
        device.initSerialPort(peer.portName());
        opened = device.openConnect() && playClaim(device, peer, controller)
            && peer.read(takenRequests.size()) == takenRequests;
    }
    PtyPeer peer;
    PlayedController controller;
    FactoryDevice device;
    bool opened = false;
};
}

// A device opened on a UDP peer that took the controller, every packet up
// to then acknowledged, and a connection module, whose timers a first
// packet of the controller starts.
struct UdpLink
{
    UdpLink()
    {
        opened = device.initUdpSocket(peerAddress) && device.openConnect()
            && playClaim(device, peer, controller, counter, last) && nextNew().mid(1) == takenRequests;
        peer.ack(last);
        connection = static_cast<ZqModuleConnect *>(device.createModule(ZqModule::typeMConnect));
        opened = opened && nextNew().mid(1) == QByteArray::fromHex("0309ff");   // its properties request
        peer.ack(last);
    }
    // Sends frames as the controller's next packet.
    void send(const QByteArray &frames) { peer.sendFrames(counter++, frames); }
    // The device's next packet, resends of the last one skipped.
    QByteArray nextNew()
    {
        QByteArray packet = peer.nextPacket();
        while (!packet.isEmpty() && quint8(packet.at(0)) == last)
            packet = peer.nextPacket();
        if (!packet.isEmpty())
            last = quint8(packet.at(0));
        return packet;
    }
    // Acknowledges every packet the device sent so far; the frames they
    // carried (without the counter), in order.
    QByteArray acknowledgeAll()
    {
        QByteArray frames;
        while (peer.hasPending()) {
            const QByteArray datagram = peer.next(0);
            if (datagram.size() < 2)
                continue;
            peer.ack(quint8(datagram.at(0)));
            if (quint8(datagram.at(0)) != last) {
                last = quint8(datagram.at(0));
                frames += datagram.mid(1);
            }
        }
        return frames;
    }
    UdpPeer peer{peerAddress};
    PlayedController controller;
    FactoryDevice device;
    ZqModuleConnect *connection = nullptr;
    bool opened = false;
    quint8 counter = 0;   // the controller's next packet
    quint8 last = 0;      // the device's last packet
};

class tst_ZqDevice : public QObject
{
    Q_OBJECT
private slots:
    // A command queued while the link is closed, or while the controller
    // is not yet this program's, waits: the controller is asked who it is,
    // then claimed, and only then does the command go, first.
    void framesQueuedWhileClosedWaitForTheController()
    {
        PtyPeer peer;
        QVERIFY(peer.isValid());
        ZqDevice device;
        QVERIFY(device.sendCommand(QByteArray::fromHex("0501")));
        QVERIFY(!device.sendCommand(QByteArray()));
        QVERIFY(device.initSerialPort(peer.portName()));
        QCOMPARE(device.getTypeInterface(), ZqDevice::interfaceSerial);
        QVERIFY(device.openConnect());
        QVERIFY(device.sendCommand(QByteArray::fromHex("0502")));
        QVERIFY(!device.initSerialPort("other"));   // refused while open
        QByteArray opening = peer.read(openingRequests.size());
        QCOMPARE(opening.toHex(), openingRequests.toHex());
        QCOMPARE(peer.read(1, 100), QByteArray());
        PlayedController controller;
        peer.write(controller.answer(opening));
        QVERIFY(playClaim(device, peer, controller));
        QCOMPARE(controller.status, quint8(ZqDevice::statusWork));
        QCOMPARE(peer.read(12).toHex(), (QByteArray::fromHex("030501" "030502") + takenRequests).toHex());
    }

    void overlongCommandIsRefused()
    {
        SerialLink link;
        QVERIFY(link.opened);
        QVERIFY(!link.device.sendCommand(QByteArray(255, '\x05')));
        QVERIFY(link.device.sendCommand(QByteArray(254, '\x05')));
        QVERIFY(!link.device.writeDataUser(0, 251, reinterpret_cast<const uchar *>(QByteArray(251, 'x').constData())));
        const QByteArray frame = link.peer.read(255);
        QCOMPARE(frame.size(), 255);
        QCOMPARE(quint8(frame.at(0)), quint8(255));
        // Nothing of the refused ones: the next frame is the one sent next.
        QVERIFY(link.device.sendCommand(QByteArray::fromHex("0006")));
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("030006"));
    }

    void propertyText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typeFW");
        QTest::addColumn<bool>("warned");
        QTest::newRow("name and type") << QByteArray("TQR71B.M3") << "TQR71B" << "M3" << false;
        QTest::newRow("loader") << QByteArray("ZqFW.B1.TQR71B") << "TQR71B" << "B1" << false;
        QTest::newRow("no dot") << QByteArray("TQR71B") << "TQR71B" << "" << false;
        QTest::newRow("leading dot keeps name") << QByteArray("../etc.M3") << "OLD" << "" << false;
        QTest::newRow("slash") << QByteArray("a/b.M3") << "OLD" << "M3" << true;
        QTest::newRow("markup") << QByteArray("a<b>.M3") << "OLD" << "M3" << true;
        QTest::newRow("space") << QByteArray("TQR 71.M3") << "OLD" << "M3" << true;
        QTest::newRow("digit first") << QByteArray("7QR.M3") << "OLD" << "M3" << true;
        QTest::newRow("33 letters") << QByteArray(33, 'A') + ".M3" << "OLD" << "M3" << true;
        QTest::newRow("32 letters") << QByteArray(32, 'A') + ".M3" << QString(32, 'A') << "M3" << false;
        QTest::newRow("dash and underscore") << QByteArray("_T-1.M3") << "_T-1" << "M3" << false;
    }
    void propertyText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, typeFW);
        QFETCH(bool, warned);
        SerialLink link;
        QVERIFY(link.opened);
        ZqDeviceInfo info;
        info.name = "OLD";
        link.device.setInfo(info);
        QSignalSpy props(&link.device, &ZqDevice::changedProp);
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        link.peer.write(propFrame(text));
        QTRY_COMPARE(props.count(), 1);
        QCOMPARE(link.device.getName(), name);
        QCOMPARE(link.device.getTypeFW(), typeFW);
        QCOMPARE(link.device.getProp(), QString::fromLatin1(text));
        QCOMPARE(messages.count(), warned ? 1 : 0);
        QCOMPARE(link.peer.read(1, 100), QByteArray());   // it sets no status
    }

    void emptyPropertyTextChangesNothing()
    {
        SerialLink link;
        QVERIFY(link.opened);
        QSignalSpy props(&link.device, &ZqDevice::changedProp);
        link.peer.write(QByteArray::fromHex("04006400"));
        link.peer.write(QByteArray::fromHex("03000a"));   // reply 10 shows the run has been decoded
        QTRY_COMPARE(props.count(), 1);
        QCOMPARE(link.device.getProp(), QString("TQR71B.M3"));   // as the controller told it before
        QVERIFY(link.device.isReady());   // reply 10 marks the loader device ready
    }

    void uidAndVersion()
    {
        SerialLink link;
        QVERIFY(link.opened);
        QSignalSpy uids(&link.device, &ZqDevice::changedUID96);
        QSignalSpy versions(&link.device, &ZqDevice::changedVersion);
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        link.peer.write(QByteArray::fromHex("0f0066000102030405060708090a0b")
                        + QByteArray::fromHex("0f0066ffeeddccbbaa998877665544"));
        QTRY_COMPARE(uids.count(), 2);
        QCOMPARE(uids.at(0).at(0).toString(), QString("000102030405060708090a0b"));
        QCOMPARE(link.device.getUID96(), QString("ffeeddccbbaa998877665544"));

        link.peer.write(QByteArray::fromHex("06006802030b"));
        QTRY_COMPARE(versions.count(), 1);
        QCOMPARE(quint32(link.device.getVersion()), 0x02030B00u);
        QCOMPARE(messages.count(), 0);
        link.peer.write(QByteArray::fromHex("060068020313"));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(),
                 QString("Controller firmware is not correct.current=2.3.19 need=2.3.11-2.3.18"));
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
        link.peer.write(QByteArray::fromHex("06006802030a"));
        QTRY_COMPARE(messages.count(), 2);   // below the window too
    }

    // A "no module" error names the module. One the controller listed when
    // it was opened stays (the run it drives is stopped by the error's
    // reset); one it never listed goes, stopped first when it had answered.
    void noModuleError_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("told");
        QTest::newRow("listed") << true << true
                                << "(error no module) code20: the controller reports no module TQR71B.typeMIOPut, "
                                   "which it listed when it was opened: the module is kept.";
        QTest::newRow("not listed, answered") << false << true
                                              << "(error no module) code20: the controller has no module "
                                                 "TQR71B.typeMIOPut: it is stopped and removed.";
        QTest::newRow("not listed, never answered") << false << false
                                                    << "(error no module) code20: the controller has no module "
                                                       "TQR71B.typeMIOPut: it is removed.";
    }

    void noModuleError()
    {
        QFETCH(bool, listed);
        QFETCH(bool, ready);
        QFETCH(QString, told);
        SerialLink link;
        QVERIFY(link.opened);
        link.peer.write(propFrame("TQR71B.M3"));
        QTRY_COMPARE(link.device.getName(), QString("TQR71B"));
        auto *module = new KindModule(&link.device, ZqModule::typeMIOPut);
        link.device.addModule(module);
        module->setReady(ready);
        QSignalSpy modules(&link.device, &ZqDevice::changedModules);
        if (listed)
            link.peer.write(QByteArray::fromHex("04006505"));   // read before the errors below
        QPointer<ZqModule> held = module;
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);

        link.peer.write(QByteArray::fromHex("0500ff0705"));   // another error: the common path
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), QString(" code7"));
        QCOMPARE(messages.at(0).at(2).toInt(), -7);
        QVERIFY(link.device.getModule(ZqModule::typeMIOPut));

        // The holder's pointer stays usable in the same run, then turns null;
        // by then the module was stopped.
        int stopsWhenRemoved = -1;
        QObject::connect(&link.device, &ZqDevice::changedModules, [&held, &stopsWhenRemoved] {
            QVERIFY(held);
            held->getTypeModuleStr();
            stopsWhenRemoved = static_cast<KindModule *>(held.data())->stops;
        });
        link.peer.write(QByteArray::fromHex("0500ff1405"));
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(messages.at(1).at(1).toString(), told);
        QCOMPARE(messages.at(1).at(2).toInt(), -20);
        if (listed) {
            link.peer.write(QByteArray::fromHex("03050a"));   // still its module's
            QTRY_COMPARE(module->replies.size(), 1);
            QCOMPARE(link.device.getModule(ZqModule::typeMIOPut), module);
            QCOMPARE(module->stops, 0);
            QCOMPARE(modules.count(), 0);
            return;
        }
        QCOMPARE(stopsWhenRemoved, ready ? 1 : 0);
        QCOMPARE(link.device.getModule(ZqModule::typeMIOPut), nullptr);
        QCOMPARE(modules.count(), 1);
        QCOMPARE(modules.at(0).at(0).toInt(), 0);
        QTRY_VERIFY(held.isNull());
        QVERIFY(link.device.isReady());   // no module left that waits

        link.peer.write(QByteArray::fromHex("04000506"));   // its replies are now dropped
        link.peer.write(QByteArray::fromHex("0500ff1405"));  // and a second removal finds nothing
        QTRY_COMPARE(messages.count(), 3);
        QCOMPARE(messages.at(2).at(1).toString(),
                 QString("(error no module) code20: the controller has no module TQR71B.typeMIOPut."));
    }

    void repliesReachTheirModule()
    {
        SerialLink link;
        QVERIFY(link.opened);
        auto *module = new KindModule(&link.device, ZqModule::typeMAxis);
        link.device.addModule(module);
        link.peer.write(QByteArray::fromHex("0401fe04" "04050506" "03010a"));
        QTRY_COMPARE(module->replies.size(), 2);
        QCOMPARE(module->replies.at(0), QByteArray::fromHex("fe04"));
        QCOMPARE(module->replies.at(1), QByteArray::fromHex("0a"));
    }

    void moduleListCreatesMissingKinds()
    {
        SerialLink link;
        QVERIFY(link.opened);
        link.device.createModule(ZqModule::typeMConnect);
        link.device.asked.clear();
        QSignalSpy modules(&link.device, &ZqDevice::changedModules);
        link.peer.write(QByteArray::fromHex("06006509050a"));
        QTRY_COMPARE(link.device.asked.size(), 2);
        QCOMPARE(link.device.asked, (QList<int>{5, 10}));
        QCOMPARE(modules.count(), 0);   // the base factory knows neither
        // The connection module was asked for its properties when adopted.
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("0309ff"));
    }

    // One status report of a reset is not believed: anyone may send it. The
    // device asks the controller's UID, status and owner's area together
    // with a reading of its user data at a place chosen then, and believes
    // only the answers that come in one piece with that reading's echo.
    void controllerResetIsConfirmed_data()
    {
        QTest::addColumn<quint8>("status");    // the status the check's answer reports
        QTest::addColumn<QByteArray>("uid");   // the UID it reports
        QTest::addColumn<QString>("echo");     // how the answers stand to the two echoes
        QTest::addColumn<QString>("message");  // empty: nothing done
        const QByteArray own(12, '\x11'), other(12, '\x22');
        QTest::newRow("restart") << quint8(0) << own << "between" << "The controller has been reset.";
        QTest::newRow("released") << quint8(1) << own << "between"
                                  << "The controller stopped the machine: it lost the program's link.";
        QTest::newRow("split over two reads") << quint8(0) << own << "split" << "The controller has been reset.";
        QTest::newRow("second report of work") << quint8(2) << own << "between" << QString();
        QTest::newRow("another controller's UID") << quint8(0) << other << "between" << QString();
        // As forged datagrams carry them: answers without the second echo, or before the first.
        QTest::newRow("no second echo") << quint8(0) << own << "missing" << QString();
        QTest::newRow("answers before the first echo") << quint8(0) << own << "before" << QString();
    }
    void controllerResetIsConfirmed()
    {
        QFETCH(quint8, status);
        QFETCH(QByteArray, uid);
        QFETCH(QString, echo);
        QFETCH(QString, message);
        SerialLink link;
        QVERIFY(link.opened);
        link.device.addModule(new KindModule(&link.device, ZqModule::typeMPWM));
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("0303ff"));
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        QSignalSpy resets(&link.device, &ZqDevice::controllerReset);
        // A running status sends nothing: the bytes read below are all the reset's.
        QVERIFY(link.peer.writeRead(link.device, statusFrame(2)));
        link.peer.write(statusFrame(3));
        QByteArray check = link.peer.read(21);
        QCOMPARE(check.left(3).toHex(), QByteArray("05000e"));
        QCOMPARE(check.mid(5, 11).toHex(), QByteArray("030005" "030006" "05000ec040"));
        link.controller.status = status;
        link.controller.uid = uid;
        const QByteArray answers = link.controller.answer(check);
        // The first echo, the UID, the status, the area, the second echo.
        const int firstEcho = 5 + quint8(answers.at(4));
        const int secondEcho = firstEcho + 15 + 4 + 69;
        if (echo == "between") {
            QVERIFY(link.peer.writeRead(link.device, answers));
        } else if (echo == "split") {
            QVERIFY(link.peer.writeRead(link.device, answers.left(firstEcho + 15)));
            QVERIFY(link.peer.writeRead(link.device, answers.mid(firstEcho + 15)));
        } else if (echo == "missing") {
            QVERIFY(link.peer.writeRead(link.device, answers.left(secondEcho)));
        } else {
            QVERIFY(link.peer.writeRead(link.device, answers.mid(firstEcho, secondEcho - firstEcho)));
            QVERIFY(link.peer.writeRead(link.device, answers.left(firstEcho) + answers.mid(secondEcho)));
        }
        QCOMPARE(link.device.getUID96(), QString(24, '1'));
        if (message.isEmpty()) {
            QCOMPARE(messages.count(), 0);
            QCOMPARE(resets.count(), 0);
            // No claim and no restore: at most the check asked again.
            QVERIFY(!link.peer.read(1 << 20, 200).contains(QByteArray::fromHex("04000a02")));
            QCOMPARE(link.device.getStatus(), ZqDevice::statusWork);
            return;
        }
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), message);
        QCOMPARE(messages.at(0).at(2).toInt(), -1);
        QCOMPARE(resets.count(), status == 0 ? 1 : 0);
        // The controller claimed again, then the module's time-out actions
        // before its own settings, then the status asked.
        QVERIFY(playClaim(link.device, link.peer, link.controller));
        QCOMPARE(link.peer.read(14).toHex(), QByteArray("04030800" "04030900" "030342" "030006"));
        QCOMPARE(link.device.getStatus(), ZqDevice::statusWork);
    }

    // A reply with a setting waits for the status report after it: the
    // controller may have been reset since the last one, and sent its
    // power-on values.
    void settingReplyWaitsForTheStatus_data()
    {
        QTest::addColumn<quint8>("status");
        QTest::addColumn<bool>("taken");
        QTest::newRow("work: taken in order") << quint8(2) << true;
        QTest::newRow("reset: dropped") << quint8(3) << false;
    }
    void settingReplyWaitsForTheStatus()
    {
        QFETCH(quint8, status);
        QFETCH(bool, taken);
        SerialLink link;
        QVERIFY(link.opened);
        auto *module = new KindModule(&link.device, ZqModule::typeMPWM);
        link.device.addModule(module);
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("0303ff"));
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);

        // A setting and a reply behind it; the status is asked after them.
        link.peer.write(QByteArray::fromHex("04038001" "04038102"));
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("030006"));
        QVERIFY(module->replies.isEmpty());
        QVERIFY(link.peer.writeRead(link.device, statusFrame(status)));
        if (taken) {
            QCOMPARE(module->replies, (QList<QByteArray>{QByteArray::fromHex("8001"), QByteArray::fromHex("8102")}));
            QCOMPARE(messages.count(), 0);
        } else {
            // Confirmed by the answers to the check.
            QByteArray check = link.peer.read(21);
            QCOMPARE(check.mid(5, 3).toHex(), QByteArray("030005"));
            link.controller.status = status;
            QVERIFY(link.peer.writeRead(link.device, link.controller.answer(check)));
            QCOMPARE(module->replies, QList<QByteArray>());
            QTRY_COMPARE(messages.count(), 1);
            QVERIFY(playClaim(link.device, link.peer, link.controller));
            QCOMPARE(link.peer.read(14).toHex(), QByteArray("04030800" "04030900" "030342" "030006"));
        }
        // Nothing waits any more: a reply without a setting is taken at once.
        module->replies.clear();
        QVERIFY(link.peer.writeRead(link.device, QByteArray::fromHex("04038103")));
        QCOMPARE(module->replies, QList<QByteArray>{QByteArray::fromHex("8103")});
    }

    void malformedInputIsHarmless_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no code") << QByteArray::fromHex("0200");
        QTest::newRow("short uid") << QByteArray::fromHex("0500660102");
        QTest::newRow("short version") << QByteArray::fromHex("05006802" "03");
        QTest::newRow("short status") << QByteArray::fromHex("030067");
        QTest::newRow("short error") << QByteArray::fromHex("0400ff14");
        QTest::newRow("user data past end") << QByteArray::fromHex("06006e0009aa");
        QTest::newRow("zero length") << QByteArray::fromHex("00ff0102");
        QTest::newRow("unknown kind") << QByteArray::fromHex("0463fe01");
        QTest::newRow("unknown code") << QByteArray::fromHex("030077");
    }
    void malformedInputIsHarmless()
    {
        QFETCH(QByteArray, input);
        SerialLink link;
        QVERIFY(link.opened);
        QSignalSpy props(&link.device, &ZqDevice::changedProp);
        QSignalSpy uids(&link.device, &ZqDevice::changedUID96);
        QSignalSpy versions(&link.device, &ZqDevice::changedVersion);
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        QVERIFY(link.peer.writeRead(link.device, input));
        link.peer.write(propFrame("T.M3"));   // a good frame after it still decodes
        QTRY_COMPARE(props.count(), 1);
        QCOMPARE(link.device.getName(), QString("T"));
        QCOMPARE(uids.count() + versions.count() + messages.count(), 0);
    }

    void randomBytesOnTheSerialLink()
    {
        SerialLink link;
        QVERIFY(link.opened);
        QRandomGenerator random(1234);
        for (int i = 0; i < 50; ++i) {
            QByteArray noise(int(random.bounded(1, 300)), Qt::Uninitialized);
            for (char &byte : noise)
                byte = char(random.bounded(256));
            link.peer.write(noise);
        }
        link.peer.write(QByteArray(300, '\0'));   // a zero length byte resynchronises
        // A frame read together with the zeros goes with them: written until one decodes.
        QSignalSpy props(&link.device, &ZqDevice::changedProp);
        QVERIFY(waitFor([&] {
            link.peer.write(propFrame("T.M3"));
            return waitFor([&] { return !props.isEmpty(); }, 200);
        }));
        QCOMPARE(link.device.getName(), QString("T"));
    }

    void reopeningDropsAHalfFrame()
    {
        SerialLink link;
        QVERIFY(link.opened);
        QVERIFY(link.peer.writeRead(link.device, QByteArray::fromHex("0d0064")));   // cut off by the reconnection
        link.device.closeConnect();
        QVERIFY(link.device.openConnect());
        QSignalSpy props(&link.device, &ZqDevice::changedProp);
        link.peer.write(propFrame("TQR71B.M3"));
        QTRY_COMPARE(props.count(), 1);
        QCOMPARE(link.device.getName(), QString("TQR71B"));
    }

    void closing()
    {
        SerialLink link;
        QVERIFY(link.opened);
        link.device.createModule(ZqModule::typeMConnect);
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("0309ff"));
        QSignalSpy connects(&link.device, &ZqDevice::changedConnect);
        // A serial port brings no acknowledgement to wait for: closing is
        // immediate and runs no other event meanwhile.
        bool eventRan = false;
        // On the link's device: the timer goes with it, not left due to a
        // later test with a reference to this one's stack.
        QTimer::singleShot(0, &link.device, [&eventRan] { eventRan = true; });
        link.device.closeConnect();
        QVERIFY(!eventRan);
        QCOMPARE(connects.count(), 1);
        QCOMPARE(connects.at(0).at(0).toBool(), false);
        QVERIFY(!link.device.isOpen());
        QVERIFY(!link.device.getModuleConnect()->isConnect());
        // Heartbeat off, then status 1 and its request.
        QCOMPARE(link.peer.read(11).toHex(), QByteArray("040902000400" "0a01030006").left(22));
        link.device.closeConnect();
        QCOMPARE(connects.count(), 1);   // a closed link closes nothing

        // Opened again and not taken: its close sends the controller nothing.
        QVERIFY(link.device.openConnect());
        QCOMPARE(link.peer.read(openingRequests.size()).toHex(), openingRequests.toHex());
        link.device.closeConnect();
        QCOMPARE(link.peer.read(1, 100), QByteArray());
    }

    void waitForReady()
    {
        ZqDevice device;
        // No time to wait: it answers at once, without running even an event already due.
        bool eventRan = false;
        QTimer::singleShot(0, &device, [&eventRan] { eventRan = true; });
        QVERIFY(!device.waitForReady(0));
        QVERIFY(!eventRan);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!device.waitForReady(200));
        QVERIFY(clock.elapsed() >= 200);
        QVERIFY(eventRan);
        QTimer::singleShot(50, &device, [&device] { device.setReady(true); });
        QVERIFY(device.waitForReady(eventWaitMs));
    }

    // ---- module list and configuration file -------------------------------

    void adoption()
    {
        CaptureDevice device;
        QCOMPARE(device.getModule(ZqModule::typeMAxis), nullptr);
        QCOMPARE(device.createModule(ZqModule::typeMIOPut), nullptr);
        QSignalSpy modules(&device, &ZqDevice::changedModules);
        ZqModule *connection = device.createModule(ZqModule::typeMConnect);
        QCOMPARE(device.createModule(ZqModule::typeMConnect), connection);
        QCOMPARE(modules.count(), 1);
        QCOMPARE(modules.at(0).at(0).toInt(), 1);
        QCOMPARE(device.sent, QList<QByteArray>{QByteArray::fromHex("09ff")});

        auto *second = new KindModule(&device, ZqModule::typeMConnect);
        device.addModule(second);
        QCOMPARE(device.getModules().size(), 1);
        QCOMPARE(modules.count(), 1);
        QCOMPARE(second->parent(), &device);   // destroyed with the device
        device.addModule(nullptr);

        auto *axis = new KindModule(&device, ZqModule::typeMAxis);
        device.addModule(axis);
        QCOMPARE(device.getModule(ZqModule::typeMAxis), axis);
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        emit axis->sendMessage(axis, "m", 1);   // module messages travel on
        QCOMPARE(messages.count(), 1);
        // The device is ready when all its modules are.
        axis->setReady(true);
        QVERIFY(!device.isReady());
        connection->setReady(true);
        QVERIFY(device.isReady());
        QVERIFY(device.sent.contains(QByteArray::fromHex("0006")));   // and asks for fresh data
        axis->setReady(false);
        QVERIFY(!device.isReady());
    }

    void removeModulesLastFirst()
    {
        ZqDevice device;
        QStringList destroyed;
        for (auto kind : {ZqModule::typeMAxis, ZqModule::typeMIOPut, ZqModule::typeMPWM}) {
            auto *module = new KindModule(&device, kind);
            device.addModule(module);
            const QString name = module->getTypeModuleStr();
            connect(module, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
        }
        QSignalSpy modules(&device, &ZqDevice::changedModules);
        device.removeModules();
        QCOMPARE(destroyed, (QStringList{"typeMPWM", "typeMIOPut", "typeMAxis"}));
        QCOMPARE(modules.count(), 1);
        QCOMPARE(modules.at(0).at(0).toInt(), 0);
        QVERIFY(device.getModules().isEmpty());
    }

    void fileRoundTrip()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("in.xml");
        QFile in(source);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ZqDevice><TQR71B VCP=\"ttyACM0\" "
                 "UID96=\"000102030405060708090a0b\" ver=\"9.9\" typeFW=\"M3\"><Modules>"
                 "<ZqModuleConnect timeoutConnect_ms=\"700\" timeHeart_ms=\"100\"><Unknown/></ZqModuleConnect>"
                 "<ZqModuleNobody a=\"1\"/></Modules></TQR71B></ZqDevice>\n");
        in.close();

        ZqDevice device;
        QSignalSpy uids(&device, &ZqDevice::changedUID96);
        QVERIFY(device.initFromFile(source));
        QCOMPARE(device.getName(), QString("TQR71B"));
        QCOMPARE(device.getPortName(), QString("ttyACM0"));
        QCOMPARE(device.getTypeInterface(), ZqDevice::interfaceSerial);
        QCOMPARE(device.getTypeFW(), QString("M3"));
        QCOMPARE(uids.count(), 1);
        QCOMPARE(quint32(device.getVersion()), 0u);   // "ver" is for information only
        QCOMPARE(device.getModules().size(), 1);
        QCOMPARE(int(device.getModuleConnect()->getTimeoutConnect()), 700);

        device.setVersion(0x02030B00);
        const QString target = dir.filePath("TQR71B.xml");
        QVERIFY(device.writeToFile(target));
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(out.readAll()),
                 QString("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                         "<ZqDevice>\n"
                         "    <TQR71B VCP=\"ttyACM0\" UID96=\"000102030405060708090a0b\" ver=\"2.3.11\" typeFW=\"M3\">\n"
                         "        <Modules>\n"
                         "            <ZqModuleConnect timeoutConnect_ms=\"700\" timeHeart_ms=\"100\"/>\n"
                         "        </Modules>\n"
                         "    </TQR71B>\n"
                         "</ZqDevice>\n"));

        ZqDevice network;
        ZqDeviceInfo info;
        info.name = "N1";
        info.address = QHostAddress("10.0.0.7");
        network.setInfo(info);
        QVERIFY(network.writeToFile(target));
        QVERIFY(out.seek(0));
        out.close();
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(out.readAll()).contains("<N1 IP=\"10.0.0.7\" UID96=\"\" ver=\"0\" typeFW=\"\">"));
    }

    void fileForAnotherDevice()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("TQR92C.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<ZqDevice><TQR92C VCP=\"ttyUSB9\"><Modules><ZqModuleConnect timeoutConnect_ms=\"700\" "
                   "timeHeart_ms=\"0\"/></Modules></TQR92C></ZqDevice>");
        file.close();
        ZqDevice device;
        ZqDeviceInfo info;
        info.name = "TQR71B";
        device.setInfo(info);
        QVERIFY(device.initFromFile(file.fileName()));
        QCOMPARE(device.getName(), QString("TQR71B"));
        QCOMPARE(device.getPortName(), QString());
        // The connection module is created after every read, with its defaults.
        QCOMPARE(int(device.getModuleConnect()->getTimeoutConnect()), 5000);
    }

    void readyDeviceKeepsItsModules()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("T.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<ZqDevice><T><Modules><ZqModuleConnect timeoutConnect_ms=\"700\" timeHeart_ms=\"0\"/>"
                   "</Modules></T></ZqDevice>");
        file.close();
        FactoryDevice device;
        device.setReady(true);
        QVERIFY(device.initFromFile(file.fileName()));
        QCOMPARE(device.asked, QList<int>{9});   // only the one after the read
        QCOMPARE(int(device.getModuleConnect()->getTimeoutConnect()), 5000);
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        ZqDevice device;
        QVERIFY(!device.initFromFile(dir.filePath("missing.xml")));
        QVERIFY(device.getModules().isEmpty());
        // A refused save reaches the operator.
        QSignalSpy refusals(&device, &ZqElement::sendMessage);
        QVERIFY(!device.writeToFile(dir.filePath("x.xml")));   // no name to write under
        QCOMPARE(refusals.count(), 1);
        QVERIFY(refusals.at(0).at(1).toString().contains("x.xml"));

        ZqDeviceInfo info;
        info.name = "T";
        device.setInfo(info);
        QVERIFY(QDir(dir.path()).mkdir("taken.xml"));
        QVERIFY(!device.writeToFile(dir.filePath("taken.xml")));
        QCOMPARE(refusals.count(), 2);
        QCOMPARE(refusals.at(1).at(2).toInt(), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("x.xml")));

        QFile broken(dir.filePath("broken.xml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<ZqDevice><T><Modules><ZqModuleConnect");
        broken.close();
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QVERIFY(device.initFromFile(broken.fileName()));
        QCOMPARE(messages.count(), 1);   // the operator hears of the damaged file
        QVERIFY(device.getModuleConnect());
    }

    // The name becomes an XML element name and a file name, wherever it comes from.
    void unusableNamesAreKept_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("file, dot") << "file" << "TQR.71";
        QTest::newRow("file, 33 letters") << "file" << QString(33, 'A');
        QTest::newRow("record, slash") << "record" << "../TQR71B";
        QTest::newRow("record, space") << "record" << "TQR 71B";
    }
    void unusableNamesAreKept()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QTemporaryDir dir;
        ZqDevice device;
        ZqDeviceInfo info;
        info.name = "OLD";
        device.setInfo(info);
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        if (source == "file") {
            QFile file(dir.filePath("in.xml"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QString("<ZqDevice><%1 VCP=\"ttyX\" typeFW=\"M3\"/></ZqDevice>").arg(name).toLatin1());
            file.close();
            QVERIFY(device.initFromFile(file.fileName()));
            QCOMPARE(device.getPortName(), QString());   // nothing of it is read
        } else {
            info.name = name;
            device.setInfo(info);
        }
        QCOMPARE(device.getName(), QString("OLD"));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
    }

    void info()
    {
        SerialLink link;
        QVERIFY(link.opened);
        link.device.createModule(ZqModule::typeMConnect);
        link.peer.write(propFrame("TQR71B.M3") + QByteArray::fromHex("06006802030b"));
        QTRY_COMPARE(link.device.getName(), QString("TQR71B"));
        QTRY_COMPARE(quint32(link.device.getVersion()), 0x02030B00u);
        const ZqDeviceInfo info = link.device.getInfo();
        QCOMPARE(info.name, QString("TQR71B"));
        QCOMPARE(info.typeFW, QString("M3"));
        QCOMPARE(info.portName, link.peer.portName().remove("/dev/"));
        QVERIFY(info.address.isNull());
        QCOMPARE(info.modules, QList<ZqModule::typeModule>{ZqModule::typeMConnect});

        // An open device takes over only the name, the UID and the version.
        ZqDeviceInfo other;
        other.portName = "ttyX";
        other.uid = "u";
        other.version = 7;
        link.device.setInfo(other);
        QCOMPARE(link.device.getName(), QString("TQR71B"));
        QCOMPARE(link.device.getPortName(), link.peer.portName().remove("/dev/"));
        QCOMPARE(link.device.getUID96(), QString("u"));
        QCOMPARE(quint32(link.device.getVersion()), 7u);
    }

    // ---- UDP ------------------------------------------------------------

    void udpPacketsAndAcknowledgement()
    {
        UdpPeer peer(peerAddress);
        QVERIFY(peer.isBound());
        ZqDevice device;
        QVERIFY(device.initUdpSocket(peerAddress));
        QCOMPARE(device.getTypeInterface(), ZqDevice::interfaceEthernet);
        QVERIFY(device.openConnect());
        QCOMPARE(peer.next().toHex(), openingPacket.toHex());
        QCOMPARE(peer.next().toHex(), openingPacket.toHex());   // no acknowledgement: resent
        peer.ack(7);                                    // a wrong one changes nothing
        QCOMPARE(peer.next().toHex(), openingPacket.toHex());
        peer.ack(1);
        device.sendCommand(QByteArray::fromHex("0006"));
        QByteArray packet = peer.next();
        while (packet == openingPacket)                         // resends already in flight
            packet = peer.next();
        QCOMPARE(packet.toHex(), QByteArray("02030006"));
        peer.ack(2);

        // 200 + 60 bytes queued: the first frame goes alone, the second after the acknowledgement.
        device.sendCommand(question(199));
        device.sendCommand(question(59));
        packet = peer.packetAfter(2);
        QCOMPARE(packet.size(), 201);
        QCOMPARE(quint8(packet.at(0)), quint8(3));
        peer.ack(3);
        packet = peer.nextPacket();
        while (quint8(packet.at(0)) == 3)
            packet = peer.nextPacket();
        QCOMPARE(packet.size(), 61);
        QCOMPARE(quint8(packet.at(0)), quint8(4));
    }

    // While a packet waits for its acknowledgement, a request for data already
    // waiting is not queued again: polls do not pile up ahead of a command.
    void udpQueriesWaitingOnce()
    {
        UdpPeer peer(peerAddress);
        ZqDevice device;
        QVERIFY(opens(device, peer));
        const QByteArray poll = QByteArray::fromHex("0006");
        const QByteArray other = QByteArray::fromHex("0002");
        for (int i = 0; i < 3; ++i) {
            QVERIFY(device.sendQuery(poll));
            QVERIFY(device.sendQuery(other));
        }
        QVERIFY(device.sendCommand(QByteArray::fromHex("000ec040")));
        QVERIFY(device.sendQuery(poll));   // behind the command: it waits once more
        peer.ack(1);
        QByteArray packet = peer.nextPacket();
        while (packet == openingPacket)
            packet = peer.nextPacket();
        QCOMPARE(packet.toHex(), QByteArray("02" "030006" "030002" "05000ec040" "030006"));
        peer.ack(2);
        QVERIFY(device.sendQuery(poll));   // sent already: asked again
        packet = peer.nextPacket();
        while (quint8(packet.at(0)) == 2)
            packet = peer.nextPacket();
        QCOMPARE(packet.toHex(), QByteArray("03" "030006"));
    }

    void udpCounterWraps()
    {
        UdpPeer peer(peerAddress);
        ZqDevice device;
        device.initUdpSocket(peerAddress);
        device.openConnect();
        quint8 expected = 1;
        int acknowledged = 0;
        for (int i = 0; i < 5000 && acknowledged < 257; ++i) {
            const QByteArray packet = peer.nextPacket();
            QVERIFY(!packet.isEmpty());
            if (quint8(packet.at(0)) != expected)
                continue;   // a resend of the one before
            peer.ack(expected);
            ++expected;
            ++acknowledged;
            device.sendCommand(QByteArray::fromHex("0006"));
        }
        QCOMPARE(expected, quint8(2));   // 1 ... 255, 0, 1: wrapped
    }

    void udpIncomingDatagrams()
    {
        UdpPeer peer(peerAddress);
        UdpPeer stranger(peerAddress, 2021);
        QVERIFY(stranger.isBound());
        ZqDevice device;
        QVERIFY(opens(device, peer));
        peer.ack(1);
        QSignalSpy props(&device, &ZqDevice::changedProp);

        peer.sendFrames(255, propFrame("A.M3"));   // first counter 255: taken for a repeat
        QCOMPARE(peer.nextAck(), QByteArray(1, char(255)));
        peer.sendFrames(5, propFrame("B.M3"));       // the first packet starts the numbering
        QCOMPARE(peer.nextAck(), QByteArray(1, char(5)));
        QTRY_COMPARE(props.count(), 1);
        QCOMPARE(device.getName(), QString("B"));
        // Outside the window: neither acknowledged nor read; the status is asked.
        peer.sendFrames(7, propFrame("C.M3"));
        QCOMPARE(peer.packetAfter(1).toHex(), QByteArray("02" "030006"));
        peer.sendFrames(7, propFrame("D.M3"));   // sent again: still not
        // From another port of the same address: not even acknowledged.
        stranger.sendFrames(8, propFrame("E.M3"));
        // The packet after the stray, before the stray itself was held: no numbering begun anew.
        peer.sendFrames(8, propFrame("F.M3"));
        // The controller's next packet is read, and the first answer the device gives.
        peer.sendFrames(6, propFrame("G.M3"));
        QCOMPARE(peer.nextAck(), QByteArray(1, char(6)));
        QTRY_COMPARE(props.count(), 2);
        QCOMPARE(device.getName(), QString("G"));
        QVERIFY(!stranger.hasPending());
    }

    // A copy of a packet taken earlier, held by the link while the controller
    // went on, is not acknowledged and not read again, however many packets
    // came between and across the counter's wrap; the device asks for the
    // status, which would show a controller that restarted and repeated a
    // packet. The controller's next packet is read, even when word for word
    // the one that had its counter a round before.
    void udpLateCopies()
    {
        UdpPeer peer(peerAddress);
        ZqDevice device;
        QVERIFY(opens(device, peer));
        peer.ack(1);
        QSignalSpy versions(&device, &ZqDevice::changedVersion);
        const auto packet = [](int i) { return char(quint8(i)) + versionFrame(quint8(11 + i % 8)); };
        const int packets = 300;
        for (int i = 0; i < packets; ++i) {
            peer.send(packet(i));
            QCOMPARE(peer.nextAck(), QByteArray(1, char(quint8(i))));
        }
        QTRY_COMPARE(versions.count(), packets);
        QVERIFY(!peer.hasPending());

        int sent = 1;
        for (int copied : {250, 200}) {   // 50 and (over the wrap) 100 packets behind
            peer.send(packet(copied));
            QCOMPARE(peer.packetAfter(quint8(sent)).toHex(), (char(sent + 1) + QByteArray::fromHex("030006")).toHex());
            ++sent;
            QCOMPARE(versions.count(), packets);
            peer.ack(quint8(sent));
        }
        peer.send(packet(packets));
        QCOMPARE(peer.nextAck(), QByteArray(1, char(quint8(packets))));
        QTRY_COMPARE(versions.count(), packets + 1);
    }

    // A controller that restarted numbers its packets anew. Its first packet
    // is a stray, not acknowledged: the controller sends it again, and once
    // the status asked after it has reached the controller, the packet is
    // acknowledged and kept. The packet after it answers the status: the new
    // numbering is read from its first packet on, and the restart it
    // reports, confirmed by the answers to the check asked then, is found.
    void udpRestartIsTakenOnceItsStatusAnswers()
    {
        UdpLink link;
        QVERIFY(link.opened);
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        QSignalSpy versions(&link.device, &ZqDevice::changedVersion);
        for (int i = 0; i < 3; ++i)
            link.send(versionFrame(11));
        QTRY_COMPARE(versions.count(), 3);

        // Restarted: packet 1 again. Not acknowledged: the status is asked.
        link.peer.sendFrames(1, versionFrame(12));
        QCOMPARE(link.nextNew().mid(1).toHex(), QByteArray("030006"));
        link.peer.sendFrames(1, versionFrame(12));   // sent again before the question arrived: still not
        link.peer.ack(link.last);
        // Sent again after it: acknowledged and kept, not yet read.
        link.peer.sendFrames(1, versionFrame(12));
        QCOMPARE(link.peer.nextAck(), QByteArray(1, char(1)));
        QCOMPARE(versions.count(), 3);
        // The answer in the next packet: both are read, and the restart checked.
        link.peer.sendFrames(2, statusFrame(0));
        QCOMPARE(link.peer.nextAck(), QByteArray(1, char(2)));
        QTRY_COMPARE(versions.count(), 4);
        QCOMPARE(link.device.getVersion().toString(), QString("2.3.12"));
        QByteArray check = link.nextNew().mid(1);
        QVERIFY2(check.mid(5).startsWith(QByteArray::fromHex("030005" "030006" "05000ec040")), check.toHex().constData());
        link.peer.ack(link.last);
        QCOMPARE(messages.count(), 0);
        link.controller.status = 0;
        link.peer.sendFrames(3, link.controller.answer(check));
        QTRY_VERIFY(std::any_of(messages.cbegin(), messages.cend(), [](const QList<QVariant> &message) {
            return message.at(1).toString() == "The controller has been reset.";
        }));
    }

    // With the heartbeat on, only the controller's own packets taken keep
    // the link: its last packet again, packets outside the window, or
    // acknowledgements of the packets in flight (one byte anyone may send
    // with its address) leave the heartbeat's silence told.
    void heartbeatSilenceNotHiddenByTheLink_data()
    {
        QTest::addColumn<QString>("traffic");
        QTest::newRow("its last packet again") << "repeat";
        QTest::newRow("packets outside the window") << "stray";
        QTest::newRow("acknowledgements") << "acknowledge";
    }
    void heartbeatSilenceNotHiddenByTheLink()
    {
        QFETCH(QString, traffic);
        UdpLink link;
        QVERIFY(link.opened);
        QVERIFY(link.connection->setTimersConnect(5000, 100));
        QVERIFY(link.connection->setEnableHeart(true));
        QSignalSpy silences(link.connection, &ZqModuleConnect::timeoutHeart);
        QSignalSpy versions(&link.device, &ZqDevice::changedVersion);
        link.send(versionFrame(11));   // taken: the timers run
        QTRY_COMPARE(versions.count(), 1);
        quint8 stray = 100;
        QTimer traffic_;
        QObject::connect(&traffic_, &QTimer::timeout, [&] {
            if (traffic == "repeat") {
                link.peer.sendFrames(quint8(link.counter - 1), versionFrame(11));
            } else if (traffic == "stray") {
                link.peer.sendFrames(stray++, versionFrame(11));
            } else {
                link.device.callStatus();
                link.acknowledgeAll();
            }
        });
        traffic_.start(30);
        QTRY_COMPARE(silences.count(), 1);
        QCOMPARE(versions.count(), 1);
        QVERIFY(!link.connection->isConnect());
    }

    // With the heartbeat off, a controller that acknowledges what it is
    // sent is not silent, though it sends nothing of its own; once it no
    // longer acknowledges, its silence is told.
    void acknowledgingControllerIsNotSilent()
    {
        UdpLink link;
        QVERIFY(link.opened);
        QVERIFY(link.connection->setTimersConnect(1000, 0));
        QSignalSpy silences(link.connection, &ZqModuleConnect::timeoutConnect);
        QSignalSpy versions(&link.device, &ZqDevice::changedVersion);
        link.send(versionFrame(11));   // taken: the timers run
        QTRY_COMPARE(versions.count(), 1);
        bool acknowledging = true;
        int acknowledged = 0;
        QTimer commands;
        QObject::connect(&commands, &QTimer::timeout, [&] {
            link.device.sendCommand(QByteArray::fromHex("0501"));
            if (acknowledging) {
                link.acknowledgeAll();
                ++acknowledged;
            }
        });
        commands.start(50);
        // Rounds of 50 ms enough to fill the 1 s time-out twice over: one not
        // kept by the acknowledgements lapses long before the last of them.
        QVERIFY(waitFor([&] { return acknowledged >= 50 || !silences.isEmpty(); }));
        QCOMPARE(silences.count(), 0);
        acknowledging = false;
        QTRY_COMPARE(silences.count(), 1);
    }

    // A packet outside the window asks for the controller's status at once,
    // ahead of anything sent after it.
    void strayAsksTheStatusAtOnce()
    {
        UdpLink link;
        QVERIFY(link.opened);
        link.send(versionFrame(11));
        QCOMPARE(link.peer.nextAck(), QByteArray(1, char(link.counter - 1)));
        link.peer.sendFrames(130, versionFrame(12));
        const ZqLink *link_ = ZqDevicePrivate::get(&link.device)->m_link;
        QVERIFY(waitFor([link_] { return link_->isAsking(); }));   // judged by the link's thread
        link.device.sendCommand(QByteArray::fromHex("0501"));
        QVERIFY(link.nextNew().mid(1).startsWith(QByteArray::fromHex("030006")));
    }

    // While another program owns the controller, this one sends it only
    // questions of identity, whatever arrives: a module list creates no
    // module, a heartbeat request is not answered, and a module's own
    // commands go nowhere.
    void inUseSendsOnlyIdentityQuestions()
    {
        UdpPeer peer(peerAddress);
        FactoryDevice device;
        QVERIFY(opens(device, peer));
        auto *connection = static_cast<ZqModuleConnect *>(device.createModule(ZqModule::typeMConnect));
        peer.sendFrames(0, statusFrame(2));   // the first report is of work: another program's
        QTRY_VERIFY(device.isInUse());
        device.asked.clear();
        peer.sendFrames(1, propFrame("TQR71B.M3") + QByteArray::fromHex("0600650905" "01") + QByteArray::fromHex("030964"));
        connection->setTimersConnect(1000, 100);
        QByteArray frames;
        quint8 last = 0;
        QVERIFY(waitFor([&] {
            while (peer.hasPending()) {
                const QByteArray datagram = peer.next(0);
                if (datagram.size() < 2)
                    continue;
                peer.ack(quint8(datagram.at(0)));
                if (quint8(datagram.at(0)) != last)
                    frames += datagram.mid(1);
                last = quint8(datagram.at(0));
            }
            return frames.count(QByteArray::fromHex("030006")) >= 3;   // asked again each second
        }));
        QCOMPARE(device.getName(), QString("TQR71B"));   // the text was read
        QVERIFY(device.getStatus() != ZqDevice::statusWork);
        QCOMPARE(device.asked, QList<int>());
        for (const QByteArray &frame : ZqLinkFrame::cut(frames)) {
            QVERIFY2(frame.size() >= 2 && quint8(frame.at(0)) == ZqModule::typeDevice, frame.toHex().constData());
            QVERIFY2(QList<quint8>({ZqDevice::cmdVersion, ZqDevice::cmdProp, ZqDevice::cmdUID, ZqDevice::cmdStatus,
                                    ZqDevice::cmdReadUser})
                         .contains(quint8(frame.at(1))),
                     frame.toHex().constData());
        }
    }

    // The first report of work comes while frames wait behind the opening's
    // packet: the commands among them go, the questions of identity stay.
    void inUseKeepsTheQuestionsQueued()
    {
        UdpPeer peer(peerAddress);
        ZqDevice device;
        QVERIFY(opens(device, peer));
        device.callVersion();
        device.sendCommand(QByteArray::fromHex("0501"));
        device.callProp();
        peer.sendFrames(0, statusFrame(2));
        QTRY_VERIFY(device.isInUse());
        peer.ack(1);
        QCOMPARE(peer.packetAfter(1).toHex(), QByteArray("02" "030002" "030003" "05000ec040"));
    }

    // A controller found free is taken only once this program reads its
    // own mark back in the answer to a check: of two programs that saw it
    // free at once and both set its status, the one whose claim did not
    // take finds the other's mark, waits, and sends no command.
    void claimTakesOnlyWithItsMarkReadBack_data()
    {
        QTest::addColumn<bool>("beaten");
        QTest::newRow("its own mark read back") << false;
        QTest::newRow("another program claimed first") << true;
    }
    void claimTakesOnlyWithItsMarkReadBack()
    {
        QFETCH(bool, beaten);
        PtyPeer peer;
        FactoryDevice device;
        device.initSerialPort(peer.portName());
        QVERIFY(device.openConnect());
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QSignalSpy inUse(&device, &ZqDevice::changedInUse);
        device.sendCommand(QByteArray::fromHex("0501"));
        PlayedController controller;
        QByteArray opening = peer.read(openingRequests.size());
        peer.write(controller.answer(opening));   // free
        if (beaten) {
            // The other program's claim reached the controller first: its
            // status and mark are there, and this one's writes go nowhere.
            controller.taken = true;
            controller.status = ZqDevice::statusWork;
            const QByteArray other = QByteArray("VESKAR:workshop-2") + QByteArray(47, '\0');
            controller.userData.replace(ZqDevice::ownerOffset, other.size(), other);
        }
        QByteArray sent, pending;
        QVERIFY(waitFor([&] {
            if (device.isOwner() || device.isInUse())
                return true;
            const QByteArray bytes = peer.read(1 << 20, 0);
            sent += bytes;
            pending += bytes;
            if (const QByteArray answers = controller.answer(pending); !answers.isEmpty())
                peer.write(answers);
            return false;
        }));
        QCOMPARE(sent.left(4).toHex(), QByteArray("04000a02"));   // first its status, alone
        if (!beaten) {
            QVERIFY(device.isOwner());
            QCOMPARE(peer.read(9).toHex(), (QByteArray::fromHex("030501") + takenRequests).toHex());
            QCOMPARE(inUse.count(), 0);
            return;
        }
        QVERIFY(!device.isOwner());
        QCOMPARE(inUse.count(), 1);
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(),
                 QString("The controller is in use by another program on host \"workshop-2\": nothing is sent to it. "
                         "It is taken as soon as it is free: close that program to take it now."));
        // Its questions go on; no module list, no reset, not the held command.
        sent = peer.read(1 << 20, 0);
        QVERIFY(waitFor([&] {
            sent += peer.read(1 << 20, 0);
            return sent.count(QByteArray::fromHex("030006")) >= 1;
        }));
        for (const QByteArray &frame : ZqLinkFrame::cut(sent))
            QVERIFY2(frame.size() >= 2 && frame.at(0) == 0 && (frame.at(1) == ZqDevice::cmdStatus
                                                                || frame.at(1) == ZqDevice::cmdReadUser),
                     frame.toHex().constData());
    }

    // After this program or its link was held up, it asks whether the
    // controller is still its own: still its mark, nothing happens; another
    // program's mark, it lost the controller (the controller stopped the
    // machine first) and waits like a second program; let go, it claims the
    // controller again and sends every setting.
    void ownerCheckedAfterAHoldUp_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("still its own") << "own";
        QTest::newRow("another program took it") << "taken";
        QTest::newRow("let go") << "free";
    }
    void ownerCheckedAfterAHoldUp()
    {
        QFETCH(QString, found);
        SerialLink link;
        QVERIFY(link.opened);
        QSignalSpy dropped(&link.device, &ZqDevice::controllerDropped);
        QSignalSpy messages(&link.device, &ZqElement::sendMessage);
        link.device.checkOwner();
        QByteArray check = link.peer.read(21);
        QCOMPARE(check.mid(5, 11).toHex(), QByteArray("030005" "030006" "05000ec040"));
        if (found == "taken") {
            link.controller.taken = true;
            const QByteArray other = QByteArray("VESKAR:workshop-2") + QByteArray(47, '\0');
            link.controller.userData.replace(ZqDevice::ownerOffset, other.size(), other);
        } else if (found == "free") {
            link.controller.status = ZqDevice::statusClose;
        }
        QVERIFY(link.peer.writeRead(link.device, link.controller.answer(check)));
        if (found == "own") {
            QVERIFY(link.device.isOwner());
            QCOMPARE(dropped.count(), 0);
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(dropped.count(), 1);
        QTRY_VERIFY(!messages.isEmpty());
        QCOMPARE(messages.at(0).at(1).toString(),
                 QString("The controller stopped the machine: it lost the program's link."));
        if (found == "taken") {
            QVERIFY(link.device.isInUse());
            QVERIFY(!link.device.isReady());
            QTRY_COMPARE(messages.count(), 2);
            QVERIFY(messages.at(1).at(1).toString().startsWith("The controller is in use by another program"));
            return;
        }
        QVERIFY(playClaim(link.device, link.peer, link.controller));
        QCOMPARE(link.peer.read(3).toHex(), QByteArray("030006"));   // the restore: its status asked last
    }

    // A flood of datagrams with the controller's address and counters
    // outside its numbering asks the controller's status at most once in a
    // tenth of a second, however fast the controller acknowledges.
    void strayFloodAsksTheStatusSeldom()
    {
        UdpLink link;
        QVERIFY(link.opened);
        QRandomGenerator random(94);
        int questions = 0;
        int rounds = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer flood;
        QObject::connect(&flood, &QTimer::timeout, [&] {
            for (int i = 0; i < 20; ++i) {
                quint8 counter = quint8(random.bounded(256));
                while (counter == quint8(link.counter - 1) || counter == link.counter)
                    counter = quint8(random.bounded(256));
                link.peer.sendFrames(counter, versionFrame(11));
            }
            questions += link.acknowledgeAll().count(QByteArray::fromHex("030006"));
            ++rounds;
        });
        flood.start(5);
        QVERIFY(waitFor([&] { return rounds >= 100; }));
        flood.stop();
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(questions >= 1 && questions <= elapsed / 100 + 2,
                 qPrintable(QString("%1 questions in %2 ms").arg(questions).arg(elapsed)));
    }

    void udpFailedWritesAreResent()
    {
        UdpPeer peer(peerAddress);
        ZqDevice device;
        QVERIFY(opens(device, peer));

        // Swap a socket of another family under the device's descriptor: every send fails.
        int fd = -1;
        onSocket(device, [&fd](QUdpSocket *socket) { fd = int(socket->socketDescriptor()); });
        const int saved = ::dup(fd);
        // Non-blocking as the socket it stands for: the device reads it too.
        const int unconnected = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        ::dup2(unconnected, fd);
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        const ZqLink *link = ZqDevicePrivate::get(&device)->m_link;
        const auto failures = [link] { return link->sendFailures(); };
        QTRY_VERIFY(!messages.isEmpty());
        QVERIFY2(messages.at(0).at(1).toString().startsWith("Cannot send to the controller over Ethernet"),
                 qPrintable(messages.at(0).at(1).toString()));
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
        const int reported = failures();
        QTRY_VERIFY(failures() >= reported + 2);
        QCOMPARE(messages.count(), 1);   // told once, not at every resend
        while (peer.hasPending())   // sent before the failures
            peer.next(0);

        // The link comes back: the same packet arrives, sending goes on.
        ::dup2(saved, fd);
        ::close(saved);
        ::close(unconnected);
        QCOMPARE(peer.next().toHex(), openingPacket.toHex());
        peer.ack(1);
        device.sendCommand(QByteArray::fromHex("0006"));
        QCOMPARE(peer.nextPacket().toHex(), QByteArray("02030006"));
    }
};

QTEST_GUILESS_MAIN(tst_ZqDevice)
#include "tst_zqdevice.moc"
