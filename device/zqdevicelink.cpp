#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <utility>

// The link as the device's thread sees it: the frame queue, opening,
// closing and recovery, and reading what the link's own thread took.

namespace {
// Closing waits this long for the controller to acknowledge the last frames.
constexpr int closeWaitMs = 500;
constexpr int serialFlushMs = 100;
constexpr int connectWaitMs = 1000;   // an address needs no lookup: at once in practice
}

ZqDevice::typeInterface ZqDevice::getTypeInterface() const
{
    return d->m_interface;
}

void ZqDevice::setTypeInterface(const typeInterface &type)
{
    d->m_interface = type;
}

// As the serial port names itself: without the system's "/dev/".
QString ZqDevice::getPortName() const
{
    static const QString system = QStringLiteral("/dev/");
    return d->m_portName.startsWith(system) ? d->m_portName.mid(system.size()) : d->m_portName;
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

qint64 ZqDevice::sinceHeardMs(bool acknowledgements) const
{
    qint64 heard = d->m_lastHeardMs;
    if (acknowledgements)
        heard = qMax<qint64>(heard, d->m_lastAckMs);
    return heard == 0 ? -1 : ZqDevicePrivate::nowMs() - heard;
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

// The link thread sends at its next tick anyway; this saves the wait.
void ZqDevice::sendData()
{
    if (d->m_linkThread.isRunning())
        QMetaObject::invokeMethod(d->m_link, [this] { sendQueued(); }, Qt::QueuedConnection);
}

// Device's thread: reads in order what the link thread took. Every module
// reply is read here, with the read lock held.
void ZqDevice::takeArrivals()
{
    QVector<ZqDevicePrivate::Arrival> arrivals;
    {
        QMutexLocker packet(&d->m_packetLock);
        arrivals.swap(d->m_arrivals);
        d->m_arrivalsSince = 0;
    }
    QMutexLocker read(&d->m_readLock);
    ZqModuleConnect *connection = getModuleConnect();
    bool heard = false;
    for (const ZqDevicePrivate::Arrival &arrival : qAsConst(arrivals)) {
        markReceived();
        if (arrival.acknowledged) {
            if (connection)
                connection->acknowledged();
            continue;
        }
        // Only the controller's own packets keep the link's timers running.
        if (!std::exchange(heard, true))
            emit readDataDevice();
        if (connection)
            for (qint64 at : arrival.heartAnswered)
                connection->heartbeatAnswered(at);
        ++d->m_packetSerial;
        for (const QByteArray &frame : arrival.frames)
            decodeFrame(frame);
    }
}

void ZqDevice::markReceived()
{
    if (!(d->m_flags & ZqDevicePrivate::flagReceived)) {
        d->m_flags |= ZqDevicePrivate::flagReceived;
        emit changedConnect(true);
    }
}

void ZqDevice::clearBuf()
{
    QMutexLocker read(&d->m_readLock);
    QMutexLocker out(&d->m_outLock);
    d->m_out.clear();
    d->m_queriesFrom = 0;
    QMutexLocker packet(&d->m_packetLock);
    d->m_serialIn.clear();
}

bool ZqDevice::initSerialPort(const QString &portName)
{
    if (isOpen())
        return false;
    closeConnect();
    d->m_portName = portName;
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
    // Only a serial link: a device moved to UDP may still remember a port name.
    if (!isOpen() || d->m_interface != interfaceSerial || d->m_portName.isEmpty())
        return;
    QMetaObject::invokeMethod(d->m_link, [this] { reopenSerialPort(); }, Qt::QueuedConnection);
}

void ZqDevice::reconnectEthernet()
{
    QMutexLocker lock(&d->m_connectLock);
    {
        QMutexLocker packet(&d->m_packetLock);
        if (!isOpen() || !d->m_udpOpen)
            return;
        qCDebug(lcDevice) << "reconnect ethernet" << d->m_address;
        d->m_packet.clear();
        d->m_questionPacket = -1;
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

// ---- opening and closing ------------------------------------------------

bool ZqDevice::openConnect()
{
    startLink();
    {
        QMutexLocker lock(&d->m_connectLock);
        d->m_flags &= ~ZqDevicePrivate::flagWaitAck;
        bool opened = true;
        inLinkThread([this, &opened] { opened = openPort(); });
        if (!opened)
            return false;
        d->m_flags |= ZqDevicePrivate::flagOpen;
    }
    d->m_inUse = false;
    d->m_firstStatus = true;
    askOpening();
    return true;
}

// Link thread: the port or socket of the link kind, with its send timer.
bool ZqDevice::openPort()
{
    if (d->m_interface == interfaceSerial) {
        if (d->m_serial->isOpen())
            d->m_serial->close();
        d->m_serial->setPortName(d->m_portName);
        if (!d->m_serial->open(QIODevice::ReadWrite)) {
            qCDebug(lcDevice) << "no init serial Port ZqDevice" << d->m_portName << d->m_serial->errorString();
            return false;
        }
        d->m_serial->clear();
        d->m_serialOpen = true;
        d->m_sendTimer->start(2);
        qCDebug(lcDevice) << "Open QSerialPort" << d->m_serial->isOpen();
    } else if (d->m_interface == interfaceEthernet) {
        // Connected to the controller, so the system takes datagrams from
        // its address and port only. A refusal (the controller off or
        // restarting) stops the socket's read notices: see readStalledSocket.
        if (d->m_udp->state() != QAbstractSocket::UnconnectedState)
            d->m_udp->abort();
        d->m_udp->connectToHost(d->m_address, controllerPort);
        if (!d->m_udp->waitForConnected(connectWaitMs)) {
            qCDebug(lcDevice) << "no init udp ZqDevice" << d->m_address << d->m_udp->errorString();
            d->m_udp->abort();
            return false;
        }
        d->m_readStalled = false;
        d->m_udpOpen = true;
        d->m_sendTimer->start(1);
        QMutexLocker packet(&d->m_packetLock);
        d->m_packet.clear();
        d->m_window.restart();
        d->m_heldPackets.clear();
        d->m_questionAt = 0;
        d->m_questionPacket = -1;
    }
    clearInput();
    return true;
}

// The status first: a controller that another program uses reports work
// before this one set it.
// As one run: the link thread, sending as frames come, would split it.
void ZqDevice::askOpening()
{
    queueAsOneRun([this] {
        callStatus();
        callProp();
        callVersion();
        callUID();
        callModules();
        reset();
    });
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
    if (d->m_serialOpen) {
        inLinkThread([this] {
            sendQueued();
            d->m_serial->waitForBytesWritten(serialFlushMs);
        });
    } else if (d->m_udpOpen) {
        processEventsFor(closeWaitMs, [this] { return isSent(); });
    }
    d->m_flags &= ~ZqDevicePrivate::flagOpen;
    {
        QMutexLocker lock(&d->m_connectLock);
        inLinkThread([this] { closePort(); });
        if (connection)
            connection->setConnect(false);
    }
    d->m_flags &= ~ZqDevicePrivate::flagReceived;
    d->m_inUse = false;
    d->m_inUseTimer.stop();
    d->m_inClose = false;
    emit changedConnect(false);
    setReady(false);
}

// Link thread: nothing more comes in or goes out, and nothing taken waits.
void ZqDevice::closePort()
{
    d->m_reopenTimer->stop();
    d->m_serialLost = false;
    if (d->m_serialOpen) {
        qCDebug(lcDevice) << "Close Serial Port";
        d->m_serial->close();
    } else if (d->m_udpOpen) {
        qCDebug(lcDevice) << "Close UDP Socket";
        d->m_udp->abort();
    }
    d->m_serialOpen = false;
    d->m_udpOpen = false;
    d->m_sendTimer->stop();
    d->m_resendTimer->stop();
    QMutexLocker packet(&d->m_packetLock);
    d->m_packet.clear();
    d->m_serialIn.clear();
    d->m_arrivals.clear();
    d->m_arrivalsSince = 0;
    d->m_lastHeardMs = 0;
    d->m_lastAckMs = 0;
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
