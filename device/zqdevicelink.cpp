#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <utility>

// The link as the device's thread sees it: the frame queue, opening,
// closing and recovery, and reading what the link's own thread took.

namespace {
// Closing waits this long for the controller to acknowledge the last frames.
constexpr int closeWaitMs = 500;
constexpr int serialFlushMs = 100;
// The device's thread left what the link took unread for this many
// heartbeat periods, and at least this long: the program hangs, and the
// heartbeat is left unanswered so that the controller stops the machine.
// Shorter hold-ups (a loaded computer) do not lapse it.
constexpr int heldUpPeriods = 5;
constexpr int minHeldUpMs = 1000;
}

ZqDevicePrivate::ZqDevicePrivate()
    : m_link(new ZqLink(&m_queue))
{
    m_linkThread.setObjectName(QStringLiteral("LinkThread"));
    m_link->moveToThread(&m_linkThread);
}

ZqDevicePrivate::~ZqDevicePrivate()
{
    stopLink();
}

void ZqDevicePrivate::stopLink()
{
    ZqLink *link = std::exchange(m_link, nullptr);
    if (!link)
        return;
    if (m_linkThread.isRunning()) {
        QMetaObject::invokeMethod(link, [link] { delete link; }, Qt::BlockingQueuedConnection);
        m_linkThread.quit();
        m_linkThread.wait();
    } else {
        delete link;
    }
}

// The link's news reach the device's thread queued, as every other.
void ZqDevice::connectLink()
{
    connect(d->m_link, &ZqLink::arrived, this, &ZqDevice::takeArrivals, Qt::QueuedConnection);
    connect(d->m_link, &ZqLink::told, this, [this](const QString &text, int code) {
        emit sendMessage(this, text, code);
    }, Qt::QueuedConnection);
    connect(d->m_link, &ZqLink::reopenFailed, this, &ZqDevice::reconnected, Qt::QueuedConnection);
    connect(d->m_link, &ZqLink::reopened, this, [this] {
        if (ZqModuleConnect *connection = getModuleConnect())
            connection->setBackupConnect();
    }, Qt::QueuedConnection);
    connect(&d->m_linkThread, &QThread::started, d->m_link, &ZqLink::raisePriority);
}

// Started with the first opening: a device never opened (discovery's
// questions aside, the tests' and fuzzers' devices) runs no thread.
void ZqDevice::startLink()
{
    if (!d->m_linkThread.isRunning())
        d->m_linkThread.start();
}

// Runs a piece of the link in its own thread and waits for it.
void ZqDevice::inLinkThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == &d->m_linkThread || !d->m_linkThread.isRunning())
        work();
    else
        QMetaObject::invokeMethod(d->m_link, work, Qt::BlockingQueuedConnection);
}

void ZqDevice::setHeartPeriod(quint16 periodMs)
{
    d->m_link->setHeldUpMs(qMax(minHeldUpMs, heldUpPeriods * int(periodMs)));
}

// The fuzzers' ways in: the link's judgement and the reading, in the
// caller's thread.
void ZqDevice::receiveBytes(const QByteArray &bytes)
{
    d->m_link->receiveSerial(bytes);
    takeArrivals();
}

void ZqDevice::receiveDatagrams(const QVector<Datagram> &datagrams)
{
    d->m_link->receiveUdp(datagrams);
    takeArrivals();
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
    return d->m_link->sinceHeardMs(acknowledgements);
}

bool ZqDevice::sendCommand(const QByteArray &data)
{
    const QByteArray frame = ZqLinkFrame::frame(data);
    if (frame.isEmpty()) {
        if (!data.isEmpty())
            qCDebug(lcDevice) << "ZqDevice::sendCommand refused, frame of" << data.size() + 1
                     << "bytes" << data.left(3).toHex(' ');
        return false;
    }
    if (!isIdentityQuestion(data)) {
        const ZqDevicePrivate::Owner owner = d->m_owner;
        if (owner == ZqDevicePrivate::Owner::InUse)
            return false;
        // Nothing but questions until the controller is this program's.
        if (owner != ZqDevicePrivate::Owner::Owned && isOpen()) {
            QMutexLocker lock(&d->m_outLock);
            d->m_pendingOwned.append(frame);
            return true;
        }
    }
    queueFrame(frame);
    return true;
}

// The claim's own commands, which go before the controller is this program's.
void ZqDevice::sendClaim(const QByteArray &command)
{
    queueFrame(ZqLinkFrame::frame(char(typeDevice) + command));
}

void ZqDevice::queueFrame(const QByteArray &frame)
{
    // Only the device's thread gathers. Another thread's command meanwhile
    // is newer than what the restore read: it follows the restore's run.
    if (QThread::currentThread() == thread() && d->m_gathering) {
        d->m_gathered.append(frame);
        return;
    }
    QMutexLocker lock(&d->m_outLock);
    if (d->m_gathering) {
        d->m_afterGathered.append(frame);
        return;
    }
    d->m_queue.append(frame);
}

// Not queued again while the same request waits since the last command.
bool ZqDevice::sendQuery(const QByteArray &data)
{
    const QByteArray frame = ZqLinkFrame::frame(data);
    if (frame.isEmpty() || (QThread::currentThread() == thread() && d->m_gathering)
        || (!isIdentityQuestion(data) && d->m_owner != ZqDevicePrivate::Owner::Owned))
        return sendCommand(data);   // refused, gathered or held there
    QMutexLocker lock(&d->m_outLock);
    if (d->m_gathering)
        d->m_afterGathered.append(frame);
    else
        d->m_queue.appendQuery(frame);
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
        QMetaObject::invokeMethod(d->m_link, &ZqLink::sendQueued, Qt::QueuedConnection);
}

// Device's thread: reads in order what the link thread took. Every module
// reply is read here, with the read lock held.
void ZqDevice::takeArrivals()
{
    const QVector<ZqLinkArrival> arrivals = d->m_link->takeArrivals();
    QMutexLocker read(&d->m_readLock);
    ZqModuleConnect *connection = getModuleConnect();
    bool heard = false;
    for (const ZqLinkArrival &arrival : arrivals) {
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
        d->m_link->setHeard(true);
        emit changedConnect(true);
    }
}

void ZqDevice::clearBuf()
{
    QMutexLocker read(&d->m_readLock);
    d->m_queue.clear();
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
    QMetaObject::invokeMethod(d->m_link, &ZqLink::reopenSerialPort, Qt::QueuedConnection);
}

void ZqDevice::reconnectEthernet()
{
    QMutexLocker lock(&d->m_connectLock);
    if (!isOpen() || !d->m_link->isUdpOpen())
        return;
    qCDebug(lcDevice) << "reconnect ethernet" << d->m_address;
    inLinkThread([this] { d->m_link->forgetPacket(); });
    d->m_flags &= ~ZqDevicePrivate::flagReceived;
    d->m_link->setHeard(false);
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
        // What was queued while closed waits for the controller to be
        // this program's: it is set aside before the link sends anything.
        QMutexLocker lock(&d->m_outLock);
        d->m_queue.keepOnly([this](const QByteArray &frame) {
            if (isIdentityQuestion(frame))
                return true;
            d->m_pendingOwned += ZqLinkFrame::frame(frame);
            return false;
        });
    }
    {
        QMutexLocker lock(&d->m_connectLock);
        bool opened = true;
        const typeInterface kind = d->m_interface;
        const QString port = d->m_portName;
        const QHostAddress address = d->m_address;
        inLinkThread([this, &opened, kind, port, address] { opened = d->m_link->open(kind, port, address); });
        if (!opened)
            return false;
        d->m_flags |= ZqDevicePrivate::flagOpen;
    }
    d->m_owner = ZqDevicePrivate::Owner::Unknown;
    d->m_link->setAnswering(true);
    d->m_firstStatus = true;
    d->m_identityIn = 0;
    d->m_identified = false;
    d->m_checking = false;
    d->m_restoring = false;
    d->m_restoreOnClaim = false;
    d->m_wasInUse = false;
    askOpening();
    return true;
}

// Questions of identity only, the status first: a controller that another
// program uses reports work before this one set it. As one run: the link
// thread, sending as frames come, would split it.
void ZqDevice::askOpening()
{
    queueAsOneRun([this] {
        callStatus();
        callProp();
        callVersion();
        callUID();
    });
}

void ZqDevice::closeConnect()
{
    if (!isOpen() || d->m_inClose)
        return;
    d->m_inClose = true;
    ZqModuleConnect *connection = getModuleConnect();
    // Only the owner's commands reach the controller: another's are held.
    if (isOwner()) {
        if (connection)
            connection->setEnableHeart(false);
        setStatus(statusClose);
    }
    // The last frames leave before the port closes: written at once on a serial
    // port; on UDP until the controller acknowledged them, or it stays silent.
    if (d->m_link->isSerialOpen())
        inLinkThread([this] { d->m_link->flushSerial(serialFlushMs); });
    else if (d->m_link->isUdpOpen())
        processEventsFor(closeWaitMs, [this] { return d->m_link->isSent(); });
    d->m_flags &= ~ZqDevicePrivate::flagOpen;
    {
        QMutexLocker lock(&d->m_connectLock);
        inLinkThread([this] { d->m_link->close(); });
        if (connection)
            connection->setConnect(false);
    }
    d->m_flags &= ~ZqDevicePrivate::flagReceived;
    d->m_link->setHeard(false);
    const bool wasInUse = isInUse();
    d->m_owner = ZqDevicePrivate::Owner::Unknown;
    d->m_inUseTimer.stop();
    d->m_confirmTimer.stop();
    d->m_checking = false;
    {
        QMutexLocker lock(&d->m_outLock);
        d->m_pendingOwned.clear();
    }
    d->m_inClose = false;
    if (wasInUse)
        emit changedInUse(false);
    emit changedConnect(false);
    setReady(false);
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
