#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <utility>

// The link: the frame queue, UDP packets with their counters, acknowledgement
// and resend, the serial port, recovery, opening and closing.

namespace {
// Consecutive failed UDP writes before the operator is told.
constexpr int sendFailureReport = 8;
constexpr quint16 maxResendInterval = 256;
constexpr int reopenMs = 50;
// Closing waits this long for the controller to acknowledge the last frames.
constexpr int closeWaitMs = 500;
constexpr int serialFlushMs = 100;
constexpr int connectWaitMs = 1000;   // an address needs no lookup: at once in practice
constexpr int maxDatagram = 512;
}

ZqDevice::typeInterface ZqDevice::getTypeInterface() const
{
    return d->m_interface;
}

void ZqDevice::setTypeInterface(const typeInterface &type)
{
    d->m_interface = type;
}

QString ZqDevice::getPortName() const
{
    return d->m_serial.portName();
}

QHostAddress ZqDevice::getAddress() const
{
    return d->m_address;
}

bool ZqDevice::isOpen() const
{
    return d->m_flags & ZqDevicePrivate::flagOpen;
}

bool ZqDevice::isConnected() const
{
    return d->m_flags & ZqDevicePrivate::flagReceived;
}

bool ZqDevice::isUdpOpen() const
{
    return d->m_udp.state() == QAbstractSocket::ConnectedState;
}

bool ZqDevice::sendCommand(const QByteArray &data)
{
    if (d->m_inUse && !isIdentityQuestion(data))
        return false;
    const QByteArray frame = ZqLinkFrame::frame(data);
    if (frame.isEmpty()) {
        if (!data.isEmpty())
            qCDebug(lcDevice) << "ZqDevice::sendCommand refused, frame of" << data.size() + 1
                     << "bytes" << data.left(3).toHex(' ');
        return false;
    }
    // Only the device's thread gathers. Another thread's command meanwhile
    // is newer than what the restore read: it follows the restore's run.
    if (QThread::currentThread() == thread() && d->m_gathering) {
        d->m_gathered.append(frame);
        return true;
    }
    QMutexLocker lock(&d->m_outLock);
    if (d->m_gathering) {
        d->m_afterGathered.append(frame);
        return true;
    }
    d->m_out.append(frame);
    d->m_queriesFrom = d->m_out.size();
    return true;
}

// One packet is in flight at a time: while it waits, the timers' polls would
// queue up behind it without end (a link slowed to a packet in 300 ms gathers
// seconds of them) and a stop sent then would wait behind them all. The same
// request waiting since the last command brings the same answer; one queued
// before a command is answered before the command acts.
bool ZqDevice::sendQuery(const QByteArray &data)
{
    if (d->m_inUse && !isIdentityQuestion(data))
        return false;
    const QByteArray frame = ZqLinkFrame::frame(data);
    if (frame.isEmpty() || (QThread::currentThread() == thread() && d->m_gathering))
        return sendCommand(data);   // refused or gathered there
    QMutexLocker lock(&d->m_outLock);
    for (int at = d->m_queriesFrom; at < d->m_out.size() && quint8(d->m_out.at(at)) != 0; at += quint8(d->m_out.at(at)))
        if (quint8(d->m_out.at(at)) == frame.size() && at + frame.size() <= d->m_out.size()
            && memcmp(d->m_out.constData() + at, frame.constData(), size_t(frame.size())) == 0)
            return true;
    d->m_out.append(frame);
    return true;
}

bool ZqDevice::sendDevice(const QByteArray &command)
{
    return ZqModule::sendCommand(command);
}

void ZqDevice::sendData()
{
    QMutexLocker out(&d->m_outLock);
    QMutexLocker packet(&d->m_packetLock);
    if (d->m_out.isEmpty())
        return;
    if (d->m_serial.isOpen()) {
        d->m_serial.write(d->m_out);
        d->m_serial.flush();
        d->m_out.clear();
        d->m_queriesFrom = 0;
    } else if (isUdpOpen() && !(d->m_flags & ZqDevicePrivate::flagWaitAck)) {
        ++d->m_sendCount;
        d->m_packet = char(d->m_sendCount) + ZqLinkFrame::takePacket(d->m_out);
        const int taken = d->m_packet.size() - 1;
        d->m_queriesFrom = qMax(0, d->m_queriesFrom - taken);
        if (d->m_questionAt > 0 && (d->m_questionAt -= taken) <= 0) {
            d->m_questionAt = 0;
            d->m_questionPacket = d->m_sendCount;
        }
        transmitPacket();
    }
}

// The socket notices nothing after a refusal until a datagram is read.
void ZqDevice::readStalledSocket()
{
    if (d->m_readStalled && isUdpOpen() && d->m_udp.hasPendingDatagrams())
        readSlot();
}

void ZqDevice::sendEthData()
{
    QMutexLocker lock(&d->m_packetLock);
    transmitPacket();
}

// With the packet lock held: sends the packet in flight and arms its resend.
void ZqDevice::transmitPacket()
{
    if (d->m_packet.isEmpty())
        return;
    // A failed write counts as a lost packet: it is resent on the usual schedule.
    reportSendFailure(d->m_udp.writeDatagram(d->m_packet, d->m_address, controllerPort) != d->m_packet.size());
    d->m_flags |= ZqDevicePrivate::flagWaitAck;
    if (d->m_resendInterval == 0) {
        d->m_resendInterval = 2;
    } else {
        d->m_resendInterval *= 2;
        if (d->m_resendInterval > maxResendInterval) {
            d->m_resendInterval = maxResendInterval;
            // Once while the packet waits: the link's time-out reports the loss.
            if ((d->m_flags & ZqDevicePrivate::flagReceived) && !std::exchange(d->m_pingReported, true))
                emit sendMessage(this, tr("Detect maximal ping Ethernet.") + QStringLiteral(" ping:")
                                           + QString::number(maxResendInterval), 1);
        }
    }
    d->m_resendTimer.start(d->m_resendInterval);
}

void ZqDevice::reportSendFailure(bool failed)
{
    if (!failed) {
        d->m_sendFailures = 0;
        return;
    }
    qCDebug(lcDevice) << "ZqDevice >> error send udp socket = " << d->m_udp.errorString();
    if (++d->m_sendFailures == sendFailureReport)
        emit sendMessage(this, tr("Cannot send to the controller over Ethernet: ") + d->m_udp.errorString(), 0);
}

void ZqDevice::readSlot()
{
    if (d->m_serial.isOpen()) {
        receiveBytes(d->m_serial.readAll());
        return;
    }
    QVector<Datagram> datagrams;
    while (isUdpOpen() && d->m_udp.hasPendingDatagrams()) {
        Datagram datagram{QByteArray(maxDatagram, Qt::Uninitialized), {}, 0};
        const qint64 size = d->m_udp.readDatagram(datagram.data.data(), datagram.data.size(), &datagram.sender,
                                               &datagram.port);
        if (size < 0)
            break;
        d->m_readStalled = false;
        datagram.data.truncate(int(size));
        datagrams << datagram;
    }
    receiveDatagrams(datagrams);
}

void ZqDevice::receiveDatagrams(const QVector<Datagram> &datagrams)
{
    Arrival arrival;
    {
        QMutexLocker read(&d->m_readLock);
        QMutexLocker packet(&d->m_packetLock);
        for (const Datagram &datagram : datagrams) {
            if (datagram.data.isEmpty() || datagram.port != controllerPort
                || !datagram.sender.isEqual(d->m_address, QHostAddress::ConvertV4MappedToIPv4))
                continue;
            if (datagram.data.size() == 1)
                receiveAcknowledgement(quint8(datagram.data.at(0)), arrival);
            else
                receivePacket(datagram.data, arrival);
        }
    }
    // The controller numbers its packets without a gap: a stray may be one
    // of a controller that restarted. Its status, asked now and answered in
    // a later packet of the new numbering, lets that numbering be taken.
    if (arrival.stray)
        askAfterStray();
    if (arrival.acknowledged) {
        if (ZqModuleConnect *connection = getModuleConnect())
            connection->acknowledged();
        // The next packet leaves with the acknowledgement of the last, not at the next tick.
        sendData();
    }
}

void ZqDevice::receiveBytes(const QByteArray &bytes)
{
    QMutexLocker read(&d->m_readLock);
    QMutexLocker packet(&d->m_packetLock);
    emit readDataDevice();
    d->m_in.append(bytes);
    ++d->m_packetSerial;
    decodeInput();
}

// An acknowledgement counts only for the packet in flight.
void ZqDevice::receiveAcknowledgement(quint8 counter, Arrival &arrival)
{
    if (!(d->m_flags & ZqDevicePrivate::flagWaitAck) || counter != d->m_sendCount)
        return;
    d->m_flags &= ~ZqDevicePrivate::flagWaitAck;
    d->m_resendInterval = 0;
    d->m_pingReported = false;
    d->m_resendTimer.stop();
    if (d->m_questionPacket == counter) {
        d->m_questionPacket = -1;
        d->m_window.questionDelivered();
    }
    arrival.acknowledged = true;
    markReceived();
}

void ZqDevice::receivePacket(const QByteArray &datagram, Arrival &arrival)
{
    const quint8 counter = quint8(datagram.at(0));
    const QByteArray payload = datagram.mid(1);
    const ZqPacketWindow::Verdict verdict = d->m_window.judge(counter, carriesStatus(payload));
    switch (verdict) {
    case ZqPacketWindow::Verdict::Take:
        d->m_heldPackets.clear();
        break;
    case ZqPacketWindow::Verdict::Stray:
        qCDebug(lcDevice) << "packet" << counter << "outside the window, not acknowledged";
        d->m_heldPackets.clear();
        arrival.stray = true;
        return;
    case ZqPacketWindow::Verdict::StrayAgain:
        // Asked again when the packet that carried the question was lost.
        arrival.stray |= d->m_questionAt == 0 && d->m_questionPacket < 0;
        return;
    case ZqPacketWindow::Verdict::Repeat:
    case ZqPacketWindow::Verdict::Hold:
    case ZqPacketWindow::Verdict::Renumber:
        break;
    }
    // Taken or kept: the controller need not send it again.
    if (isUdpOpen())
        d->m_udp.writeDatagram(datagram.left(1), d->m_address, controllerPort);
    if (verdict == ZqPacketWindow::Verdict::Repeat)
        return;
    if (verdict == ZqPacketWindow::Verdict::Hold) {
        d->m_heldPackets << payload;
        return;
    }
    if (verdict == ZqPacketWindow::Verdict::Renumber)
        qCDebug(lcDevice) << "set new count pack RX" << counter << "after" << d->m_heldPackets.size() << "held";
    // Only the controller's own packets keep the link's timers running.
    if (!std::exchange(arrival.taken, true))
        emit readDataDevice();
    for (const QByteArray &held : std::exchange(d->m_heldPackets, {}))
        takePacket(held);
    takePacket(payload);
}

void ZqDevice::takePacket(const QByteArray &payload)
{
    d->m_in = payload;
    ++d->m_packetSerial;
    decodeInput();
}

// A report of the controller's status among the packet's frames.
bool ZqDevice::carriesStatus(const QByteArray &payload)
{
    QByteArray frames = payload;
    const QVector<QByteArray> cut = ZqLinkFrame::cut(frames);
    return std::any_of(cut.cbegin(), cut.cend(), [](const QByteArray &frame) {
        return frame.size() >= 3 && quint8(frame.at(0)) == typeDevice && quint8(frame.at(1)) == replyStatus;
    });
}

// The question counts once the controller acknowledged the packet that
// carried it: a packet of a new numbering sent after that answers it.
void ZqDevice::askAfterStray()
{
    ZqModule::sendQuery(ZqLinkFrame::command(cmdStatus));
    QMutexLocker out(&d->m_outLock);
    QMutexLocker packet(&d->m_packetLock);
    d->m_questionAt = d->m_out.size();
    d->m_questionPacket = -1;
}

void ZqDevice::markReceived()
{
    if (!(d->m_flags & ZqDevicePrivate::flagReceived)) {
        d->m_flags |= ZqDevicePrivate::flagReceived;
        emit changedConnect(true);
    }
}

void ZqDevice::decodeInput()
{
    markReceived();
    const QVector<QByteArray> frames = ZqLinkFrame::cut(d->m_in);
    for (const QByteArray &frame : frames)
        decodeFrame(frame);
}

void ZqDevice::clearInput()
{
    QMutexLocker lock(&d->m_packetLock);
    d->m_in.clear();
}

void ZqDevice::clearBuf()
{
    QMutexLocker read(&d->m_readLock);
    QMutexLocker out(&d->m_outLock);
    d->m_out.clear();
    d->m_queriesFrom = 0;
    d->m_in.clear();
}

bool ZqDevice::initSerialPort(const QString &portName)
{
    if (isOpen())
        return false;
    closeConnect();
    d->m_serial.setPortName(portName);
    if (!portName.isEmpty())
        d->m_interface = interfaceSerial;
    qCDebug(lcDevice) << d->m_name << "Init Serial port:" << portName;
    return true;
}

bool ZqDevice::initUdpSocket(const QHostAddress &address)
{
    if (isOpen())
        return false;
    closeConnect();
    d->m_address = address;
    if (!address.isNull())
        d->m_interface = interfaceEthernet;
    qCDebug(lcDevice) << d->m_name << "initUdpSocket" << address;
    return true;
}

void ZqDevice::reconnectSerialPort()
{
    QMutexLocker lock(&d->m_connectLock);
    // Only a serial link: a device moved to UDP may still remember a port name.
    if (!isOpen() || d->m_interface != interfaceSerial || d->m_serial.portName().isEmpty())
        return;
    qCDebug(lcDevice) << "reconnect serial port" << d->m_serial.portName();
    if (d->m_serial.isOpen()) {
        d->m_serial.clear();
        d->m_serial.close();
    }
    clearInput();
    if (!d->m_serial.open(QIODevice::ReadWrite)) {
        // One retry pending at a time, however many losses were noticed.
        d->m_reopenTimer.start(reopenMs);
        emit reconnected();
        return;
    }
    d->m_reopenTimer.stop();
    d->m_serialLost = false;
    d->m_serial.clear();
    qCDebug(lcDevice) << "reconnect serial port true";
    if (ZqModuleConnect *connection = getModuleConnect())
        connection->setBackupConnect();
}

void ZqDevice::reconnectEthernet()
{
    QMutexLocker lock(&d->m_connectLock);
    {
        QMutexLocker packet(&d->m_packetLock);
        if (!isOpen() || !isUdpOpen())
            return;
        qCDebug(lcDevice) << "reconnect ethernet" << d->m_address;
        d->m_packet.clear();
        d->m_questionPacket = -1;
        d->m_in.clear();
        d->m_flags &= ~(ZqDevicePrivate::flagReceived | ZqDevicePrivate::flagWaitAck);
    }
    if (ZqModuleConnect *connection = getModuleConnect())
        connection->setBackupConnect();
}

void ZqDevice::reconnectTOHeart()
{
    if (d->m_flags & ZqDevicePrivate::flagHeartReconnect)
        reconnectSerialPort();
}

void ZqDevice::reconnectTOConnect()
{
    reconnectSerialPort();
    reconnectEthernet();
}

// A port that goes away (unplugged, a restarting controller) is opened again
// by its name until it is back, heartbeat or not: the link stays open.
void ZqDevice::onErrorSerialPort(QSerialPort::SerialPortError error)
{
    const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    qCDebug(lcDevice) << "onErrorSerialPort" << name;
    const bool lost = error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError;
    if (!lost || !isOpen() || d->m_interface != interfaceSerial || d->m_serialLost)
        return;
    d->m_serialLost = true;
    emit sendMessage(this, tr("Error from serial device.") + QStringLiteral("QSerialPort::") + QLatin1String(name), 0);
    // Not from inside the port's own signal.
    d->m_reopenTimer.start(0);
}

// ---- opening and closing ------------------------------------------------

bool ZqDevice::openConnect()
{
    {
        QMutexLocker lock(&d->m_connectLock);
        d->m_flags &= ~ZqDevicePrivate::flagWaitAck;
        if (d->m_interface == interfaceSerial) {
            if (d->m_serial.isOpen())
                d->m_serial.close();
            if (!d->m_serial.open(QIODevice::ReadWrite)) {
                qCDebug(lcDevice) << "no init serial Port ZqDevice" << d->m_serial.portName() << d->m_serial.errorString();
                return false;
            }
            d->m_serial.clear();
            d->m_sendTimer.start(2);
            qCDebug(lcDevice) << "Open QSerialPort" << d->m_serial.isOpen();
        } else if (d->m_interface == interfaceEthernet) {
            // Connected to the controller, so the system takes datagrams from
            // its address and port only. A refusal (the controller off or
            // restarting) stops the socket's read notices: see readStalledSocket.
            if (d->m_udp.state() != QAbstractSocket::UnconnectedState)
                d->m_udp.abort();
            d->m_udp.connectToHost(d->m_address, controllerPort);
            if (!d->m_udp.waitForConnected(connectWaitMs)) {
                qCDebug(lcDevice) << "no init udp ZqDevice" << d->m_address << d->m_udp.errorString();
                d->m_udp.abort();
                return false;
            }
            d->m_readStalled = false;
            d->m_sendTimer.start(1);
            QMutexLocker packet(&d->m_packetLock);
            d->m_packet.clear();
            d->m_window.restart();
            d->m_heldPackets.clear();
            d->m_questionAt = 0;
            d->m_questionPacket = -1;
        }
        clearInput();
        d->m_flags |= ZqDevicePrivate::flagOpen;
    }
    d->m_inUse = false;
    d->m_firstStatus = true;
    askOpening();
    return true;
}

// The status first: a controller that another program uses reports work
// before this one set it.
void ZqDevice::askOpening()
{
    callStatus();
    callProp();
    callVersion();
    callUID();
    callModules();
    reset();
}

void ZqDevice::closeConnect()
{
    if (!isOpen() || d->m_inClose)
        return;
    d->m_inClose = true;
    ZqModuleConnect *connection = getModuleConnect();
    if (connection)
        connection->setEnableHeart(false);
    setStatus(statusClose);
    // The last frames leave before the port closes: written at once on a serial
    // port; on UDP until the controller acknowledged them, or it stays silent.
    if (d->m_serial.isOpen()) {
        sendData();
        d->m_serial.waitForBytesWritten(serialFlushMs);
    } else if (isUdpOpen()) {
        processEventsFor(closeWaitMs, [this] { return isSent(); });
    }
    d->m_flags &= ~ZqDevicePrivate::flagOpen;
    {
        QMutexLocker lock(&d->m_connectLock);
        d->m_reopenTimer.stop();
        d->m_serialLost = false;
        if (d->m_serial.isOpen()) {
            qCDebug(lcDevice) << "Close Serial Port";
            d->m_serial.close();
        } else if (isUdpOpen()) {
            qCDebug(lcDevice) << "Close UDP Socket";
            d->m_udp.abort();
            QMutexLocker packet(&d->m_packetLock);
            d->m_packet.clear();
        }
        clearInput();
        if (connection)
            connection->setConnect(false);
        d->m_sendTimer.stop();
        d->m_resendTimer.stop();
    }
    d->m_flags &= ~ZqDevicePrivate::flagReceived;
    d->m_inUse = false;
    d->m_inUseTimer.stop();
    d->m_inClose = false;
    emit changedConnect(false);
    setReady(false);
}

bool ZqDevice::isSent()
{
    QMutexLocker out(&d->m_outLock);
    QMutexLocker packet(&d->m_packetLock);
    return d->m_out.isEmpty() && !(d->m_flags & ZqDevicePrivate::flagWaitAck);
}

void ZqDevice::processEventsFor(int ms, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;   // bounds each wait for events
    wake.start(2);
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool ZqDevice::waitForReady(int ms)
{
    processEventsFor(ms, [this] { return isReady(); });
    return isReady();
}
