/*
 * Finds controllers on the serial ports and the local networks, and copies a device's description
 * to and from a record. A search opens the serial ports first, then broadcasts one question over
 * UDP and opens a link to each address that answered. It then runs the event loop until all are
 * identified or time is up, since queued calls in this thread read what the links receive. The
 * temporary devices end with the search; only the records remain.
 */
#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QSerialPortInfo>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <vector>

QList<ZqDeviceInfo> ZqDevice::availableDevices()
{
    QStringList ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.portName();
    return availableDevices(ports, broadcastAddresses());
}

QList<QHostAddress> ZqDevice::broadcastAddresses()
{
    QList<QHostAddress> targets;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().toString().isEmpty())
                targets << entry.broadcast();
        }
    }
    return targets;
}

QList<ZqDeviceInfo> ZqDevice::availableDevices(const QStringList &ports, const QList<QHostAddress> &targets)
{
    qCDebug(lcDevice) << "ZqDevice::availableDevices()";
    // Discovery only asks who each controller is: it never claims one.
    const auto identifying = [] {
        auto device = std::make_unique<ZqDevice>();
        device->d->m_claims = false;
        return device;
    };
    std::vector<std::unique_ptr<ZqDevice>> devices;
    for (const QString &port : ports) {
        auto device = identifying();
        device->initSerialPort(port);
        if (device->openConnect())
            devices.push_back(std::move(device));
    }

    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    // Packet counter 0, then the device's UID request frame.
    const QByteArray request = QByteArray::fromHex("00030005");
    for (const QHostAddress &target : targets)
        socket.writeDatagram(request, target, controllerPort);
    QList<QHostAddress> found;
    // Waits the full 500 ms, as the number of controllers is not known beforehand; one that
    // answers through two interfaces is kept once.
    processEventsFor(500, [&socket, &found] {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(512, Qt::Uninitialized);
            QHostAddress sender;
            quint16 port = 0;
            const qint64 size = socket.readDatagram(datagram.data(), datagram.size(), &sender, &port);
            if (size > 0 && port == controllerPort && !found.contains(sender))
                found << sender;
        }
        return false;
    });
    socket.close();

    for (const QHostAddress &address : qAsConst(found)) {
        auto device = identifying();
        device->initUdpSocket(address);
        device->openConnect();
        devices.push_back(std::move(device));
    }
    const auto allIdentified = [&devices] {
        return std::all_of(devices.begin(), devices.end(), [](const auto &d) { return d->isIdentified(); });
    };
    QElapsedTimer clock;
    clock.start();
    // The events run at least once, and with no devices the loop then ends. A port with something
    // other than a controller on it holds the search for the whole 3 seconds.
    do {
        processEventsFor(10);
    } while (!allIdentified() && clock.elapsed() < 3000);

    QList<ZqDeviceInfo> result;
    for (const auto &device : devices) {
        if (!device->getUID96().isEmpty())
            result << device->getInfo();
    }
    return result;
}

ZqDeviceInfo ZqDevice::getInfo() const
{
    ZqDeviceInfo info;
    info.name = d->m_name;
    info.typeFW = d->m_typeFW;
    info.portName = getPortName();
    info.address = d->m_address;
    info.uid = d->m_uid;
    info.version = d->m_version;
    for (ZqModule *module : d->m_modules)
        info.modules << module->getTypeModule();
    return info;
}

// The later non-empty link wins: with both a port name and an address, the device ends on
// Ethernet. An open device keeps its link but still takes the UID and version, even empty ones.
// The record's typeFW and modules are not taken over.
void ZqDevice::setInfo(const ZqDeviceInfo &info)
{
    if (!info.name.isEmpty())
        takeName(info.name);
    if (!isOpen()) {
        initSerialPort(info.portName);
        initUdpSocket(info.address);
    }
    d->m_uid = info.uid;
    d->m_version = info.version;
}
