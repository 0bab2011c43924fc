#include "zqdevice.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqerrortables.h"
#include "zqframereader.h"
#include "zqmoduleconnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

ZqVersion ZqDevice::minVersion = 0x02030B00;
ZqVersion ZqDevice::maxVersion = 0x02031200;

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
// A held reply waits for a status report; a request lost (a controller that
// restarted with it) is asked again after this.
constexpr int confirmRetryMs = 500;
// Beyond this the oldest held reply goes: a poll's report, a later one follows.
constexpr int maxHeld = 4096;
// A controller in use by another program is asked this often whether it is free.
constexpr int inUsePollMs = 1000;
}

ZqDevice::ZqDevice(QObject *parent)
    : ZqModule(nullptr)
    , m_serial(this)
    , m_udp(this)
    , m_resendTimer(this)
    , m_sendTimer(this)
    , m_reopenTimer(this)
    , m_confirmTimer(this)
    , m_inUseTimer(this)
{
    qRegisterMetaType<ZqVersion>();
    qRegisterMetaType<ZqDevice::statusDevice>();
    qRegisterMetaType<ZqModule::typeModule>();
    setParent(parent);
    setTypeModule(typeDevice);
    setDevice(this);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    m_resendTimer.setTimerType(Qt::PreciseTimer);
    m_resendTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &ZqDevice::readStalledSocket);
    connect(&m_sendTimer, &QTimer::timeout, this, &ZqDevice::sendData);
    connect(&m_resendTimer, &QTimer::timeout, this, &ZqDevice::sendEthData);
    connect(&m_serial, &QSerialPort::readyRead, this, &ZqDevice::readSlot);
    connect(&m_udp, &QUdpSocket::readyRead, this, &ZqDevice::readSlot);
    connect(&m_udp, &QAbstractSocket::errorOccurred, this, [this] { m_readStalled = true; });
    connect(&m_serial, &QSerialPort::errorOccurred, this, &ZqDevice::onErrorSerialPort);
    m_reopenTimer.setSingleShot(true);
    connect(&m_reopenTimer, &QTimer::timeout, this, &ZqDevice::reconnectSerialPort);
    m_inUseTimer.setInterval(inUsePollMs);
    connect(&m_inUseTimer, &QTimer::timeout, this, [this] { callStatus(); });
    m_confirmTimer.setInterval(confirmRetryMs);
    connect(&m_confirmTimer, &QTimer::timeout, this, [this] { callStatus(); });
}

ZqDevice::~ZqDevice()
{
    qCDebug(lcDevice) << "~ZqDevice()";
    m_closing = true;
    closeConnect();
    blockSignals(true);
    m_sendTimer.stop();
    m_resendTimer.stop();
    m_reopenTimer.stop();
    m_confirmTimer.stop();
    m_inUseTimer.stop();
    removeModules();
    qCDebug(lcDevice) << "~ZqDevice()+";
}

// ---- transport ----------------------------------------------------------

bool ZqDevice::sendCommand(const QByteArray &data)
{
    if (m_inUse && !isIdentityQuestion(data))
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
    if (QThread::currentThread() == thread() && m_gathering) {
        m_gathered.append(frame);
        return true;
    }
    QMutexLocker lock(&m_outLock);
    if (m_gathering) {
        m_afterGathered.append(frame);
        return true;
    }
    m_out.append(frame);
    m_queriesFrom = m_out.size();
    return true;
}

// One packet is in flight at a time: while it waits, the timers' polls would
// queue up behind it without end (a link slowed to a packet in 300 ms gathers
// seconds of them) and a stop sent then would wait behind them all. The same
// request waiting since the last command brings the same answer; one queued
// before a command is answered before the command acts.
bool ZqDevice::sendQuery(const QByteArray &data)
{
    if (m_inUse && !isIdentityQuestion(data))
        return false;
    const QByteArray frame = ZqLinkFrame::frame(data);
    if (frame.isEmpty() || (QThread::currentThread() == thread() && m_gathering))
        return sendCommand(data);   // refused or gathered there
    QMutexLocker lock(&m_outLock);
    for (int at = m_queriesFrom; at < m_out.size() && quint8(m_out.at(at)) != 0; at += quint8(m_out.at(at)))
        if (quint8(m_out.at(at)) == frame.size() && at + frame.size() <= m_out.size()
            && memcmp(m_out.constData() + at, frame.constData(), size_t(frame.size())) == 0)
            return true;
    m_out.append(frame);
    return true;
}

// What a program may ask of a controller another program uses.
bool ZqDevice::isIdentityQuestion(const QByteArray &data)
{
    if (data.size() < 2 || quint8(data.at(0)) != typeDevice)
        return false;
    const quint8 code = quint8(data.at(1));
    return code == cmdVersion || code == cmdProp || code == cmdUID || code == cmdStatus || code == cmdReadUser;
}

bool ZqDevice::sendDevice(const QByteArray &command)
{
    return ZqModule::sendCommand(command);
}

void ZqDevice::sendData()
{
    QMutexLocker out(&m_outLock);
    QMutexLocker packet(&m_packetLock);
    if (m_out.isEmpty())
        return;
    if (m_serial.isOpen()) {
        m_serial.write(m_out);
        m_serial.flush();
        m_out.clear();
        m_queriesFrom = 0;
    } else if (isUdpOpen() && !(m_flags & flagWaitAck)) {
        ++m_sendCount;
        m_packet = char(m_sendCount) + ZqLinkFrame::takePacket(m_out);
        m_queriesFrom = qMax(0, m_queriesFrom - (m_packet.size() - 1));
        transmitPacket();
    }
}

// The socket notices nothing after a refusal until a datagram is read.
void ZqDevice::readStalledSocket()
{
    if (m_readStalled && isUdpOpen() && m_udp.hasPendingDatagrams())
        readSlot();
}

void ZqDevice::sendEthData()
{
    QMutexLocker lock(&m_packetLock);
    transmitPacket();
}

// With the packet lock held: sends the packet in flight and arms its resend.
void ZqDevice::transmitPacket()
{
    if (m_packet.isEmpty())
        return;
    // A failed write counts as a lost packet: it is resent on the usual schedule.
    reportSendFailure(m_udp.writeDatagram(m_packet, m_address, controllerPort) != m_packet.size());
    m_flags |= flagWaitAck;
    if (m_resendInterval == 0) {
        m_resendInterval = 2;
    } else {
        m_resendInterval *= 2;
        if (m_resendInterval > maxResendInterval) {
            m_resendInterval = maxResendInterval;
            // Once while the packet waits: the link's time-out reports the loss.
            if ((m_flags & flagReceived) && !std::exchange(m_pingReported, true))
                emit sendMessage(this, tr("Detect maximal ping Ethernet.") + QStringLiteral(" ping:")
                                           + QString::number(maxResendInterval), 1);
        }
    }
    m_resendTimer.start(m_resendInterval);
}

void ZqDevice::reportSendFailure(bool failed)
{
    if (!failed) {
        m_sendFailures = 0;
        return;
    }
    qCDebug(lcDevice) << "ZqDevice >> error send udp socket = " << m_udp.errorString();
    if (++m_sendFailures == sendFailureReport)
        emit sendMessage(this, tr("Cannot send to the controller over Ethernet: ") + m_udp.errorString(), 0);
}

void ZqDevice::readSlot()
{
    if (m_serial.isOpen()) {
        receiveBytes(m_serial.readAll());
        return;
    }
    QVector<Datagram> datagrams;
    while (isUdpOpen() && m_udp.hasPendingDatagrams()) {
        Datagram datagram{QByteArray(maxDatagram, Qt::Uninitialized), {}, 0};
        const qint64 size = m_udp.readDatagram(datagram.data.data(), datagram.data.size(), &datagram.sender,
                                               &datagram.port);
        if (size < 0)
            break;
        m_readStalled = false;
        datagram.data.truncate(int(size));
        datagrams << datagram;
    }
    receiveDatagrams(datagrams);
}

void ZqDevice::receiveDatagrams(const QVector<Datagram> &datagrams)
{
    Arrival arrival;
    {
        QMutexLocker read(&m_readLock);
        QMutexLocker packet(&m_packetLock);
        for (const Datagram &datagram : datagrams) {
            const bool accepted = arrival.accepted;
            const bool taken = receiveDatagram(datagram.data, datagram.sender, datagram.port, arrival);
            // Only the controller's own traffic keeps the link's timers running.
            if (arrival.accepted && !accepted)
                emit readDataDevice();
            if (taken)
                decodeInput();
        }
    }
    // The controller numbers its packets without a gap while it runs: a jump
    // means it restarted (or gave a packet up), so its status is asked for,
    // and a restart is answered by sending every setting again.
    if (arrival.counterJumped || arrival.outOfWindow)
        callStatus();
    else if (arrival.lateCopy)
        ZqModule::sendQuery(ZqLinkFrame::command(cmdStatus));
    // The next packet leaves with the acknowledgement of the last, not at the next tick.
    if (arrival.acknowledged)
        sendData();
}

void ZqDevice::receiveBytes(const QByteArray &bytes)
{
    QMutexLocker read(&m_readLock);
    QMutexLocker packet(&m_packetLock);
    emit readDataDevice();
    m_in.append(bytes);
    decodeInput();
}

// True when the datagram is a packet taken: its frames are in the input.
bool ZqDevice::receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 port,
                               Arrival &arrival)
{
    if (datagram.isEmpty() || port != controllerPort
        || !sender.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4))
        return false;
    const quint8 counter = quint8(datagram.at(0));
    if (datagram.size() == 1) {
        if ((m_flags & flagWaitAck) && counter == m_sendCount) {
            m_flags &= ~flagWaitAck;
            m_resendInterval = 0;
            m_pingReported = false;
            m_resendTimer.stop();
            arrival.acknowledged = true;
            arrival.accepted = true;
            markReceived();
        }
        return false;
    }
    if (isUdpOpen())
        m_udp.writeDatagram(datagram.left(1), m_address, controllerPort);
    if (counter == m_recvCount)
        return false;
    // The first packet since the socket opened starts the numbering.
    if (m_numbered && counter != quint8(m_recvCount + 1)) {
        if (isLateCopy(datagram)) {
            qCDebug(lcDevice) << "late copy of packet" << counter << "dropped";
            arrival.lateCopy = true;
            return false;
        }
        // One packet in flight at a time: the controller's next is always the
        // one after the last. Anything else is taken only once the packet after
        // it follows, as from a controller that numbers anew after a restart.
        if (m_counterCandidate < 0 || counter != quint8(m_counterCandidate + 1)) {
            qCDebug(lcDevice) << "packet" << counter << "outside the window after" << m_recvCount;
            m_counterCandidate = counter;
            arrival.outOfWindow = true;
            return false;
        }
    }
    if (counter != quint8(m_recvCount + 1)) {
        qCDebug(lcDevice) << "set new count pack RX" << m_recvCount << counter;
        arrival.counterJumped = m_flags & flagReceived;
    }
    m_numbered = true;
    m_counterCandidate = -1;
    m_taken[counter] = {datagram, ++m_takenSerial};
    m_recvCount = counter;
    m_in = datagram.mid(1);
    arrival.accepted = true;
    return true;
}

// The controller resends a packet until it hears the acknowledgement, and a
// link that held a copy may bring it after any number of later packets: read
// again, it would replay stale reports (a running planner after its stop,
// positions from before it). A copy is word for word the packet taken last
// with its counter, within one round of the counter; the controller's next
// packet is never one. A restarted controller numbering anew may repeat an
// earlier packet word for word too: its status, asked after every copy
// dropped, shows the restart.
bool ZqDevice::isLateCopy(const QByteArray &datagram) const
{
    const Taken &taken = m_taken.at(quint8(datagram.at(0)));
    return m_takenSerial - taken.serial < quint32(m_taken.size()) && taken.datagram == datagram;
}

void ZqDevice::markReceived()
{
    if (!(m_flags & flagReceived)) {
        m_flags |= flagReceived;
        emit changedConnect(true);
    }
}

void ZqDevice::decodeInput()
{
    markReceived();
    const QVector<QByteArray> frames = ZqLinkFrame::cut(m_in);
    for (const QByteArray &frame : frames)
        decodeFrame(frame);
}

void ZqDevice::clearInput()
{
    QMutexLocker lock(&m_packetLock);
    m_in.clear();
}

void ZqDevice::clearBuf()
{
    QMutexLocker read(&m_readLock);
    QMutexLocker out(&m_outLock);
    m_out.clear();
    m_queriesFrom = 0;
    m_in.clear();
}

bool ZqDevice::initSerialPort(const QString &portName)
{
    if (isOpen())
        return false;
    closeConnect();
    m_serial.setPortName(portName);
    if (!portName.isEmpty())
        m_interface = interfaceSerial;
    qCDebug(lcDevice) << m_name << "Init Serial port:" << portName;
    return true;
}

bool ZqDevice::initUdpSocket(const QHostAddress &address)
{
    if (isOpen())
        return false;
    closeConnect();
    m_address = address;
    if (!address.isNull())
        m_interface = interfaceEthernet;
    qCDebug(lcDevice) << m_name << "initUdpSocket" << address;
    return true;
}

void ZqDevice::reconnectSerialPort()
{
    QMutexLocker lock(&m_connectLock);
    // Only a serial link: a device moved to UDP may still remember a port name.
    if (!isOpen() || m_interface != interfaceSerial || m_serial.portName().isEmpty())
        return;
    qCDebug(lcDevice) << "reconnect serial port" << m_serial.portName();
    if (m_serial.isOpen()) {
        m_serial.clear();
        m_serial.close();
    }
    clearInput();
    if (!m_serial.open(QIODevice::ReadWrite)) {
        // One retry pending at a time, however many losses were noticed.
        m_reopenTimer.start(reopenMs);
        emit reconnected();
        return;
    }
    m_reopenTimer.stop();
    m_serialLost = false;
    m_serial.clear();
    qCDebug(lcDevice) << "reconnect serial port true";
    if (ZqModuleConnect *connection = getModuleConnect())
        connection->setBackupConnect();
}

void ZqDevice::reconnectEthernet()
{
    QMutexLocker lock(&m_connectLock);
    {
        QMutexLocker packet(&m_packetLock);
        if (!isOpen() || !isUdpOpen())
            return;
        qCDebug(lcDevice) << "reconnect ethernet" << m_address;
        m_packet.clear();
        m_in.clear();
        m_flags &= ~(flagReceived | flagWaitAck);
    }
    if (ZqModuleConnect *connection = getModuleConnect())
        connection->setBackupConnect();
}

void ZqDevice::reconnectTOHeart()
{
    if (m_flags & flagHeartReconnect)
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
    if (!lost || !isOpen() || m_interface != interfaceSerial || m_serialLost)
        return;
    m_serialLost = true;
    emit sendMessage(this, tr("Error from serial device.") + QStringLiteral("QSerialPort::") + QLatin1String(name), 0);
    // Not from inside the port's own signal.
    m_reopenTimer.start(0);
}

// ---- opening and closing ------------------------------------------------

bool ZqDevice::openConnect()
{
    {
        QMutexLocker lock(&m_connectLock);
        m_flags &= ~flagWaitAck;
        if (m_interface == interfaceSerial) {
            if (m_serial.isOpen())
                m_serial.close();
            if (!m_serial.open(QIODevice::ReadWrite)) {
                qCDebug(lcDevice) << "no init serial Port ZqDevice" << m_serial.portName() << m_serial.errorString();
                return false;
            }
            m_serial.clear();
            m_sendTimer.start(2);
            qCDebug(lcDevice) << "Open QSerialPort" << m_serial.isOpen();
        } else if (m_interface == interfaceEthernet) {
            // Connected to the controller, so the system takes datagrams from
            // its address and port only. A refusal (the controller off or
            // restarting) stops the socket's read notices: see readStalledSocket.
            if (m_udp.state() != QAbstractSocket::UnconnectedState)
                m_udp.abort();
            m_udp.connectToHost(m_address, controllerPort);
            if (!m_udp.waitForConnected(connectWaitMs)) {
                qCDebug(lcDevice) << "no init udp ZqDevice" << m_address << m_udp.errorString();
                m_udp.abort();
                return false;
            }
            m_readStalled = false;
            m_numbered = false;
            m_counterCandidate = -1;
            m_sendTimer.start(1);
            QMutexLocker packet(&m_packetLock);
            m_packet.clear();
        }
        clearInput();
        m_flags |= flagOpen;
    }
    m_inUse = false;
    m_firstStatus = true;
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
    if (!isOpen() || m_inClose)
        return;
    m_inClose = true;
    ZqModuleConnect *connection = getModuleConnect();
    if (connection)
        connection->setEnableHeart(false);
    setStatus(statusClose);
    // The last frames leave before the port closes: written at once on a serial
    // port; on UDP until the controller acknowledged them, or it stays silent.
    if (m_serial.isOpen()) {
        sendData();
        m_serial.waitForBytesWritten(serialFlushMs);
    } else if (isUdpOpen()) {
        processEventsFor(closeWaitMs, [this] { return isSent(); });
    }
    m_flags &= ~flagOpen;
    {
        QMutexLocker lock(&m_connectLock);
        m_reopenTimer.stop();
        m_serialLost = false;
        if (m_serial.isOpen()) {
            qCDebug(lcDevice) << "Close Serial Port";
            m_serial.close();
        } else if (isUdpOpen()) {
            qCDebug(lcDevice) << "Close UDP Socket";
            m_udp.abort();
            QMutexLocker packet(&m_packetLock);
            m_packet.clear();
        }
        clearInput();
        if (connection)
            connection->setConnect(false);
        m_sendTimer.stop();
        m_resendTimer.stop();
    }
    m_flags &= ~flagReceived;
    m_inUse = false;
    m_inUseTimer.stop();
    m_inClose = false;
    emit changedConnect(false);
    setReady(false);
}

bool ZqDevice::isSent()
{
    QMutexLocker out(&m_outLock);
    QMutexLocker packet(&m_packetLock);
    return m_out.isEmpty() && !(m_flags & flagWaitAck);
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

// ---- device commands ----------------------------------------------------

void ZqDevice::callProp()
{
    sendDevice(ZqLinkFrame::command(cmdProp));
}

void ZqDevice::reset()
{
    sendDevice(ZqLinkFrame::command(cmdReset));
}

void ZqDevice::callStatus()
{
    sendDevice(ZqLinkFrame::command(cmdStatus));
}

void ZqDevice::callVersion()
{
    sendDevice(ZqLinkFrame::command(cmdVersion));
}

void ZqDevice::callUID()
{
    qCDebug(lcDevice) << "Call getUID";
    sendDevice(ZqLinkFrame::command(cmdUID));
}

void ZqDevice::callModules()
{
    qCDebug(lcDevice) << "comDev_getModule";
    sendDevice(ZqLinkFrame::command(cmdModules));
}

void ZqDevice::setStatus(statusDevice status)
{
    sendDevice(ZqLinkFrame::command(cmdSetStatus, quint8(status)));
    // Closing: nothing will tell what the held replies are worth.
    if (status != statusWork)
        dropHeld();
    m_status = status;
    qCDebug(lcDevice) << "setStatus Device" << int(status);
    callStatus();
    // Each time it takes the controller: one restarted since may hold no name.
    if (status == statusWork)
        writeOwner();
}

void ZqDevice::reboot(uchar value)
{
    sendDevice(ZqLinkFrame::command(cmdReboot, quint8(value)));
    QTimer::singleShot(100, this, &ZqDevice::closeConnect);
}

bool ZqDevice::writeDataUser(uchar offset, uchar n, const uchar *data)
{
    if (n > maxUserData || (n > 0 && !data))
        return false;
    return sendDevice(ZqLinkFrame::command(cmdWriteUser, quint8(offset), quint8(n))
                      + QByteArray(reinterpret_cast<const char *>(data), n));
}

bool ZqDevice::readDataUser(uchar offset, uchar n)
{
    return sendDevice(ZqLinkFrame::command(cmdReadUser, quint8(offset), quint8(n)));
}

void ZqDevice::off()
{
    if (m_serial.isOpen())
        reset();
}

void ZqDevice::update()
{
    qCDebug(lcDevice) << "ZqDevice::update()";
    callStatus();
    for (ZqModule *module : qAsConst(m_modules)) {
        qCDebug(lcDevice) << module->metaObject()->className() << "update";
        module->update();
    }
}

// The frames go out as one run: a request of another thread comes before the
// status set here or after every setting, never between, so a reply sent
// after the status report of work is one of the restored controller.
void ZqDevice::backup()
{
    qCDebug(lcDevice) << "ZqDevice::backup()";
    const bool gather = QThread::currentThread() == thread() && !m_gathering;
    if (gather) {
        QMutexLocker lock(&m_outLock);
        m_gathering = true;
    }
    callStatus();
    setStatus(m_status);
    for (ZqModule *module : qAsConst(m_modules)) {
        qCDebug(lcDevice) << module->metaObject()->className() << "backup";
        module->backupActions();
        module->backup();
    }
    if (!gather)
        return;
    QMutexLocker lock(&m_outLock);
    m_gathering = false;
    m_out.append(m_gathered);
    m_out.append(m_afterGathered);
    m_queriesFrom = m_out.size();
    m_gathered.clear();
    m_afterGathered.clear();
}

// ---- replies ------------------------------------------------------------

void ZqDevice::decodeFrame(const QByteArray &frame)
{
    const quint8 kind = quint8(frame.at(0));
    if (kind == typeDevice) {
        decodeDevice(frame.mid(1));
        return;
    }
    ZqModule *module = getModule(typeModule(kind));
    if (!module)
        return;
    const QByteArray reply = frame.mid(1);
    // A module's replies keep their order: behind a held one, all are held.
    if (m_status == statusWork && !m_closing && (module->carriesSetting(reply) || isHeldKind(kind))) {
        holdReply(frame);
        return;
    }
    if (m_inClose && module->carriesSetting(reply))
        return;
    module->readCommand(reply);
}

bool ZqDevice::isHeldKind(quint8 kind) const
{
    return std::any_of(m_held.cbegin(), m_held.cend(),
                       [kind](const QByteArray &frame) { return quint8(frame.at(0)) == kind; });
}

// The status request goes after the reply: its report tells whether the
// controller had been reset when it sent the reply.
void ZqDevice::holdReply(const QByteArray &frame)
{
    if (m_held.isEmpty()) {
        callStatus();
        m_confirmTimer.start();
    }
    if (m_held.size() >= maxHeld)
        m_held.removeFirst();
    m_held.append(frame);
}

void ZqDevice::releaseHeld()
{
    m_confirmTimer.stop();
    const QList<QByteArray> held = std::exchange(m_held, {});
    for (const QByteArray &frame : held)
        if (ZqModule *module = getModule(typeModule(quint8(frame.at(0)))))
            module->readCommand(frame.mid(1));
}

void ZqDevice::dropHeld()
{
    m_confirmTimer.stop();
    if (!m_held.isEmpty())
        qCDebug(lcDevice) << "ZqDevice dropped" << m_held.size() << "replies of a reset controller";
    m_held.clear();
}

void ZqDevice::decodeDevice(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyLoader:
        if (!getModule(typeMFW))
            createModule(typeMFW);
        emit changedProp(m_prop);
        setReady(true);
        break;
    case replyProp:
        readPropText(data);
        break;
    case replyModules:
        if (!m_inUse)
            readModuleList(data);
        break;
    case replyUID: {
        QByteArray uid;
        if (reader.readBytes(12, uid))
            readUID(QString::fromLatin1(uid.toHex()));
        break;
    }
    case replyStatus: {
        quint8 status = 0;
        if (reader.read(status))
            readStatus(status);
        break;
    }
    case replyVersion: {
        quint8 major = 0, minor = 0, build = 0;
        if (reader.read(major, minor, build))
            setVersion((quint32(major) << 24) | (quint32(minor) << 16) | (quint32(build) << 8));
        break;
    }
    case replyUser: {
        quint8 offset = 0, count = 0;
        QByteArray bytes;
        if (!reader.read(offset, count) || !reader.readBytes(count, bytes))
            break;
        qCDebug(lcDevice) << "offset" << offset << "size" << count;
        if (m_inUse && offset == ownerOffset)
            reportInUse(bytes);
        for (int i = 0; i < bytes.size(); ++i)
            qCDebug(lcDevice) << "data[" << i << "]=" << quint8(bytes.at(i));
        break;
    }
    case replyError:
        readError(reader);
        break;
    default:
        break;
    }
}

bool ZqDevice::isValidName(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]{0,31}$"));
    return identifier.match(name).hasMatch();
}

// The name becomes an XML element name and a file name, wherever it comes from.
void ZqDevice::takeName(const QString &name)
{
    if (isValidName(name))
        m_name = name;
    else if (name != m_name)
        reportUnusableName(name);
}

void ZqDevice::reportUnusableName(const QString &name)
{
    qCDebug(lcDevice) << "ZqDevice invalid controller name" << name;
    emit sendMessage(this, tr("Unusable controller name, kept \"%1\": ").arg(m_name) + name.left(40),
                     0);
}

void ZqDevice::readPropText(const QByteArray &data)
{
    // [code][text][one byte that is not part of the text]
    const QString text = QString::fromLatin1(data.mid(1, data.size() - 2));
    if (text.isEmpty())
        return;
    m_prop = text;
    const QStringList parts = text.split(QLatin1Char('.'));
    QString name = parts.at(0).isEmpty() ? m_name : parts.at(0);
    m_typeFW = parts.value(1);
    if (name == QLatin1String("ZqFW") && !parts.value(2).isEmpty())
        name = parts.at(2);
    takeName(name);
    emit changedProp(m_prop);
    if (!m_inUse)
        setStatus(statusWork);
}

// The owner names itself in the controller's user data, where another
// program reads whom to ask.
void ZqDevice::writeOwner()
{
    const QByteArray host = QSysInfo::machineHostName().toLatin1().left(ownerSize - 1);
    const QByteArray data = host + QByteArray(ownerSize - host.size(), '\0');
    writeDataUser(ownerOffset, ownerSize, reinterpret_cast<const uchar *>(data.constData()));
}

void ZqDevice::reportInUse(const QByteArray &owner)
{
    const int end = owner.indexOf('\0');
    const QString host = QString::fromLatin1(end < 0 ? owner : owner.left(end));
    emit sendMessage(this, (host.isEmpty()
                                ? tr("The controller is in use by another program: nothing is sent to it.")
                                : tr("The controller is in use by another program on host \"%1\": nothing is sent "
                                     "to it.").arg(host))
                               + QLatin1Char(' ')
                               + tr("It is taken as soon as it is free: close that program to take it now."),
                     -1);
}

// On a link opened again every module may be known and ready already: then no
// module's ready change would make the device ready, so the list does.
void ZqDevice::readModuleList(const QByteArray &data)
{
    m_listed.clear();
    for (int i = 1; i < data.size(); ++i)
        m_listed.insert(quint8(data.at(i)));
    for (int i = 1; i < data.size(); ++i) {
        const typeModule kind = typeModule(quint8(data.at(i)));
        if (!getModule(kind))
            createModule(kind);
    }
    if (!isReady())
        updateReady();
}

void ZqDevice::readStatus(quint8 status)
{
    if (m_closing) {
        if (status != m_status) {
            m_status = statusDevice(status);
            emit changedStatus(m_status);
        }
        return;
    }
    if (readStatusInUse(status))
        return;
    if (m_status != statusWork)
        return;
    if (status == statusWork) {
        if (std::exchange(m_confirm, Confirm::None) != Confirm::None)
            qCDebug(lcDevice) << "ZqDevice a status report of a reset was not confirmed";
        releaseHeld();
        if (std::exchange(m_restoring, false))
            emit controllerRestored();
        return;
    }
    // One report does not make a reset: anyone may send a frame with the
    // controller's address. The controller's own UID, then its status asked
    // again after this report, do.
    if (m_confirm != Confirm::UidSeen) {
        m_confirm = Confirm::Asked;
        callUID();
        callStatus();
        return;
    }
    m_confirm = Confirm::None;
    dropHeld();
    // While the settings go back, a report of a request sent before them
    // tells of the same reset: they are sent again, without a second report.
    if (!std::exchange(m_restoring, true))
        reportReset(status);
    backup();
}

// Before the program set its status, a report of work is another program's:
// this one then only asks, now and then, until the controller is free.
bool ZqDevice::readStatusInUse(quint8 status)
{
    if (m_inUse) {
        if (status == statusWork)
            return true;
        m_inUse = false;
        m_inUseTimer.stop();
        qCDebug(lcDevice) << "ZqDevice the controller is free";
        m_firstStatus = true;
        askOpening();
        // Modules read from the file meanwhile had their questions refused.
        callPropModules();
        return true;
    }
    // Only the first report after opening: later ones answer this program.
    if (!std::exchange(m_firstStatus, false) || m_status == statusWork || status != statusWork)
        return false;
    m_inUse = true;
    {
        QMutexLocker lock(&m_outLock);
        m_out.clear();   // the opening's commands, behind this report
        m_queriesFrom = 0;
    }
    readDataUser(ownerOffset, ownerSize);
    m_inUseTimer.start();
    return true;
}

// A controller that lost the program (its heartbeat or link lapsed) stops
// the machine and reports itself closed; any other status is a restart.
void ZqDevice::reportReset(quint8 status)
{
    if (status == statusClose) {
        emit controllerDropped();
        // A heartbeat this program answered late is told by the machine,
        // which knows whether the axes were moving.
        const ZqModuleConnect *connection = getModuleConnect();
        if (!connection || connection->missedHeartMs() == 0)
            emit sendMessage(this, tr("The controller stopped the machine: it lost the program's link."), -1);
        return;
    }
    emit controllerReset();
    emit sendMessage(this, tr("The controller has been reset."), -1);
}

void ZqDevice::readUID(const QString &uid)
{
    if (m_confirm == Confirm::Asked) {
        if (!m_uid.isEmpty() && uid != m_uid) {
            qCDebug(lcDevice) << "ZqDevice another UID during a reset's confirmation" << uid;
            return;
        }
        m_confirm = Confirm::UidSeen;
    }
    setUID96(uid);
}

// [error code][module kind], through the common error path; error 20 names
// the module and is read apart.
bool ZqDevice::readError(ZqFrameReader &reader)
{
    ZqFrameReader peek = reader;
    quint8 code = 0, kind = 0;
    if (!peek.read(code, kind))
        return false;
    qCDebug(lcDevice) << "ZqDevice Detect Error" << kind << code;
    if (code != errorNoModule)
        return ZqModule::readError(reader);
    readNoModule(kind);
    return true;
}

// A module the controller listed stays: dropping it would leave whatever it
// drives running with nothing left to stop it. One it never listed goes, but
// not before what it may drive is brought to rest.
void ZqDevice::readNoModule(quint8 kind)
{
    ZqModule *module = getModule(typeModule(kind));
    const char *key = QMetaEnum::fromType<typeModule>().valueToKey(kind);
    const QString name = m_name + QLatin1Char('.') + (key ? QString::fromLatin1(key) : QString::number(kind));
    QString text = getErrorStr(errorDevice, errorNoModule) + QStringLiteral(" code%1: ").arg(errorNoModule);
    if (!module)
        text += tr("the controller has no module %1.").arg(name);
    else if (m_listed.contains(kind))
        text += tr("the controller reports no module %1, which it listed when it was opened: the module is kept.")
                    .arg(name);
    else if (module->isReady())
        text += tr("the controller has no module %1: it is stopped and removed.").arg(name);
    else
        text += tr("the controller has no module %1: it is removed.").arg(name);
    emit sendMessage(this, text, -int(errorNoModule));
    if (!module || m_listed.contains(kind))
        return;
    // A module that never answered holds nothing in the controller.
    if (module->isReady())
        module->stopElements();
    removeModule(typeModule(kind));
}

void ZqDevice::setVersion(ZqVersion version)
{
    m_version = version;
    emit changedVersion(version);
    if (minVersion == 0 && maxVersion == 0)
        return;
    if ((maxVersion != 0 && version > maxVersion) || version < minVersion)
        emit sendMessage(this, tr("Controller firmware is not correct.")
                                   + tr("current=%1 need=%2-%3")
                                         .arg(version.toString(), minVersion.toString(), maxVersion.toString()),
                         0);
}

void ZqDevice::setUID96(const QString &uid)
{
    m_uid = uid;
    emit changedUID96(uid);
}

// ---- module list --------------------------------------------------------

ZqModule *ZqDevice::getModule(typeModule kind) const
{
    for (ZqModule *module : m_modules) {
        if (module->getTypeModule() == kind)
            return module;
    }
    return nullptr;
}

ZqModuleConnect *ZqDevice::getModuleConnect() const
{
    return qobject_cast<ZqModuleConnect *>(getModule(typeMConnect));
}

void ZqDevice::addModule(ZqModule *module)
{
    if (!module)
        return;
    module->setParent(this);
    if (getModule(module->getTypeModule()))
        return;
    m_modules.append(module);
    connect(module, &ZqElement::sendMessage, this, &ZqElement::sendMessage);
    connect(module, &ZqModule::changedReady, this, &ZqDevice::updateReady);
    module->callProp();
    emit changedModules(m_modules.size());
}

// The controller says the module is gone. Others may still hold the pointer
// (through QPointer), so it is announced and deleted later, never at once.
void ZqDevice::removeModule(typeModule kind)
{
    ZqModule *module = getModule(kind);
    if (!module)
        return;
    m_modules.removeOne(module);
    disconnect(module, nullptr, this, nullptr);
    disconnect(this, nullptr, module, nullptr);
    module->deleteLater();
    emit changedModules(m_modules.size());
    updateReady();
}

ZqModule *ZqDevice::createModule(typeModule kind)
{
    if (ZqModule *module = getModule(kind))
        return module;
    if (kind != typeMConnect)
        return nullptr;
    auto *connection = new ZqModuleConnect(this);
    connect(this, &ZqDevice::readDataDevice, connection, &ZqModuleConnect::restartHeart);
    connect(connection, &ZqModuleConnect::timeoutHeart, this, &ZqDevice::reconnectTOHeart, Qt::DirectConnection);
    connect(connection, &ZqModuleConnect::timeoutConnect, this, &ZqDevice::reconnectTOConnect,
            Qt::DirectConnection);
    connect(connection, &ZqModuleConnect::backupConnect, this, &ZqDevice::update, Qt::DirectConnection);
    addModule(connection);
    return connection;
}

ZqModule *ZqDevice::createModule(const QString &name)
{
    if (name == QLatin1String("ZqModuleConnect"))
        return createModule(typeMConnect);
    return nullptr;
}

void ZqDevice::removeModules()
{
    while (!m_modules.isEmpty())
        delete m_modules.takeLast();
    emit changedModules(0);
    setReady(false);
}

void ZqDevice::callPropModules()
{
    for (ZqModule *module : qAsConst(m_modules))
        module->callProp();
}

void ZqDevice::updateReady()
{
    const QList<ZqModule *> modules = m_modules;
    for (ZqModule *module : modules) {
        if (!module->isReady()) {
            if (isReady())
                setReady(false);
            qCDebug(lcDevice) << "ZqDevice::updateReady() false size" << modules.size() << module->getTypeModule();
            return;
        }
    }
    qCDebug(lcDevice) << "ZqDevice::updateReady() true size" << modules.size();
    setReady(true);
    // A controller just opened holds its power-on time-out actions, which
    // may be none: it gets the ones kept here, stored defaults included.
    for (ZqModule *module : modules)
        module->sendActTimeouts();
    update();
}
