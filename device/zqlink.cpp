#include "zqlink.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QMetaEnum>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Consecutive failed UDP writes before the operator is told.
constexpr int sendFailureReport = 8;
constexpr quint16 maxResendInterval = 256;
constexpr int reopenMs = 50;
constexpr int maxDatagram = 512;
constexpr int connectWaitMs = 1000;   // an address needs no lookup: at once in practice
// Strays ask the controller's status at most this often: a flood of them
// (anyone may send datagrams with its address) must not flood the link.
constexpr qint64 strayAskMs = 100;
// The heartbeat's request and its answer: module kind 9, code 100.
const QByteArray heartRequest = QByteArray::fromHex("0964");
const QByteArray heartAnswer = QByteArray::fromHex("030964");
const QByteArray statusQuestion = QByteArray::fromHex("030006");
// Above the desktop's threads: the lowest real-time priority, else a nice value.
constexpr int linkRealtimePriority = 1;
constexpr int linkNice = -15;

qint64 nowMs()
{
    return ZqModuleConnect::clockMs();
}
}

ZqLink::ZqLink(ZqLinkQueue *queue)
    : m_queue(queue)
    , m_serial(new QSerialPort(this))
    , m_udp(new QUdpSocket(this))
    , m_sendTimer(new QTimer(this))
    , m_resendTimer(new QTimer(this))
    , m_reopenTimer(new QTimer(this))
    , m_strayTimer(new QTimer(this))
{
    m_sendTimer->setTimerType(Qt::PreciseTimer);
    m_resendTimer->setTimerType(Qt::PreciseTimer);
    m_resendTimer->setSingleShot(true);
    m_reopenTimer->setSingleShot(true);
    m_strayTimer->setSingleShot(true);
    connect(m_sendTimer, &QTimer::timeout, this, [this] {
        readStalledSocket();
        sendQueued();
    });
    connect(m_resendTimer, &QTimer::timeout, this, &ZqLink::resend);
    connect(m_strayTimer, &QTimer::timeout, this, [this] {
        if (isAsking())
            askAfterStray();
    });
    connect(m_serial, &QSerialPort::readyRead, this, &ZqLink::readPending);
    connect(m_udp, &QUdpSocket::readyRead, this, &ZqLink::readPending);
    connect(m_udp, &QAbstractSocket::errorOccurred, this, [this] { m_readStalled = true; });
    connect(m_serial, &QSerialPort::errorOccurred, this, &ZqLink::onSerialError);
    connect(m_reopenTimer, &QTimer::timeout, this, &ZqLink::reopenSerialPort);
}

ZqLink::~ZqLink() = default;

// Where the system allows it; the link works the same at normal priority.
void ZqLink::raisePriority()
{
    sched_param param{};
    param.sched_priority = linkRealtimePriority;
    if (sched_setscheduler(0, SCHED_RR, &param) == 0)
        return;
    if (setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), linkNice) != 0)
        qCDebug(lcDevice) << "link thread keeps its priority";
}

// The port or socket of the link kind, with its send timer.
bool ZqLink::open(ZqDevice::typeInterface kind, const QString &portName, const QHostAddress &address)
{
    {
        QMutexLocker lock(&m_lock);
        m_waitAck = false;
    }
    if (kind == ZqDevice::interfaceSerial) {
        if (m_serial->isOpen())
            m_serial->close();
        m_serial->setPortName(portName);
        if (!m_serial->open(QIODevice::ReadWrite)) {
            qCDebug(lcDevice) << "no init serial Port ZqDevice" << portName << m_serial->errorString();
            return false;
        }
        m_serial->clear();
        m_serialOpen = true;
        m_sendTimer->start(2);
        qCDebug(lcDevice) << "Open QSerialPort" << m_serial->isOpen();
    } else if (kind == ZqDevice::interfaceEthernet && !openUdp(address)) {
        return false;
    }
    QMutexLocker lock(&m_lock);
    m_serialIn.clear();
    return true;
}

// Connected to the controller, so the system takes datagrams from its
// address and port only. A refusal (the controller off or restarting)
// stops the socket's read notices: see readStalledSocket.
bool ZqLink::openUdp(const QHostAddress &address)
{
    m_address = address;
    if (m_udp->state() != QAbstractSocket::UnconnectedState)
        m_udp->abort();
    m_udp->connectToHost(address, ZqDevice::controllerPort);
    if (!m_udp->waitForConnected(connectWaitMs)) {
        qCDebug(lcDevice) << "no init udp ZqDevice" << address << m_udp->errorString();
        m_udp->abort();
        return false;
    }
    m_udpOpen = true;
    m_readStalled = false;
    m_sendTimer->start(1);
    QMutexLocker lock(&m_lock);
    m_packet.clear();
    m_window.restart();
    m_heldPackets.clear();
    m_questionPacket = -1;
    return true;
}

// Nothing more comes in or goes out, and nothing taken waits.
void ZqLink::close()
{
    m_reopenTimer->stop();
    m_strayTimer->stop();
    if (m_serialOpen) {
        qCDebug(lcDevice) << "Close Serial Port";
        m_serial->close();
    } else if (m_udpOpen) {
        qCDebug(lcDevice) << "Close UDP Socket";
        m_udp->abort();
    }
    m_serialOpen = false;
    m_udpOpen = false;
    m_answering = false;
    m_sendTimer->stop();
    m_resendTimer->stop();
    m_lastHeardMs = 0;
    m_lastAckMs = 0;
    m_serialLost = false;
    QMutexLocker lock(&m_lock);
    m_packet.clear();
    m_serialIn.clear();
    m_arrivals.clear();
    m_arrivalsSince = 0;
}

void ZqLink::flushSerial(int ms)
{
    sendQueued();
    m_serial->waitForBytesWritten(ms);
}

bool ZqLink::isSent() const
{
    QMutexLocker lock(&m_lock);
    return m_queue->isEmpty() && !m_waitAck;
}

qint64 ZqLink::sinceHeardMs(bool acknowledgements) const
{
    qint64 heard = m_lastHeardMs;
    if (acknowledgements)
        heard = qMax<qint64>(heard, m_lastAckMs);
    return heard == 0 ? -1 : nowMs() - heard;
}

bool ZqLink::isAsking() const
{
    QMutexLocker lock(&m_lock);
    return m_window.isAsking();
}

quint16 ZqLink::resendInterval() const
{
    QMutexLocker lock(&m_lock);
    return m_resendInterval;
}

int ZqLink::sendFailures() const
{
    QMutexLocker lock(&m_lock);
    return m_sendFailures;
}

QVector<ZqLinkArrival> ZqLink::takeArrivals()
{
    QMutexLocker lock(&m_lock);
    m_arrivalsSince = 0;
    return std::exchange(m_arrivals, {});
}

// ---- reading ------------------------------------------------------------

// What the port or socket has.
void ZqLink::readPending()
{
    if (m_serialOpen) {
        receiveSerial(m_serial->readAll());
        return;
    }
    QVector<Datagram> datagrams;
    while (udpConnected() && m_udp->hasPendingDatagrams()) {
        Datagram datagram{QByteArray(maxDatagram, Qt::Uninitialized), {}, 0};
        const qint64 size = m_udp->readDatagram(datagram.data.data(), datagram.data.size(), &datagram.sender,
                                                &datagram.port);
        if (size < 0)
            break;
        m_readStalled = false;
        datagram.data.truncate(int(size));
        datagrams << datagram;
    }
    receiveUdp(datagrams);
}

// The socket, open and still connected to the controller.
bool ZqLink::udpConnected() const
{
    return m_udpOpen && m_udp->state() == QAbstractSocket::ConnectedState;
}

// The socket notices nothing after a refusal until a datagram is read.
void ZqLink::readStalledSocket()
{
    if (m_readStalled && udpConnected() && m_udp->hasPendingDatagrams())
        readPending();
}

void ZqLink::receiveSerial(const QByteArray &bytes)
{
    int answers = 0;
    {
        QMutexLocker lock(&m_lock);
        m_serialIn.append(bytes);
        ZqLinkArrival arrival;
        arrival.frames = ZqLinkFrame::cut(m_serialIn);
        answers = answerHeart(arrival);
        m_lastHeardMs = nowMs();
        queueArrival(std::move(arrival));
    }
    sendHeartAnswers(answers);
}

void ZqLink::receiveUdp(const QVector<Datagram> &datagrams)
{
    Reception reception;
    {
        QMutexLocker lock(&m_lock);
        for (const Datagram &datagram : datagrams) {
            if (datagram.data.isEmpty() || datagram.port != ZqDevice::controllerPort
                || !datagram.sender.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4))
                continue;
            if (datagram.data.size() == 1)
                receiveAcknowledgement(quint8(datagram.data.at(0)), reception);
            else
                receivePacket(datagram.data, reception);
        }
    }
    // The controller numbers its packets without a gap: a stray may be one
    // of a controller that restarted. Its status, asked now and answered in
    // a later packet of the new numbering, lets that numbering be taken.
    if (reception.stray)
        askAfterStray();
    sendHeartAnswers(reception.answers);
    // The next packet leaves with the acknowledgement of the last, not at the next tick.
    if (reception.acknowledged)
        sendQueued();
}

// m_lock held. An acknowledgement counts only for the packet in flight.
void ZqLink::receiveAcknowledgement(quint8 counter, Reception &reception)
{
    if (!m_waitAck || counter != m_sendCount)
        return;
    m_waitAck = false;
    m_resendInterval = 0;
    m_pingReported = false;
    m_resendTimer->stop();
    if (m_questionPacket == counter) {
        m_questionPacket = -1;
        m_window.questionDelivered();
    }
    reception.acknowledged = true;
    m_lastAckMs = nowMs();
    ZqLinkArrival arrival;
    arrival.acknowledged = true;
    queueArrival(std::move(arrival));
}

// m_lock held.
void ZqLink::receivePacket(const QByteArray &datagram, Reception &reception)
{
    const quint8 counter = quint8(datagram.at(0));
    const QByteArray payload = datagram.mid(1);
    const ZqPacketWindow::Verdict verdict = m_window.judge(counter, carriesStatus(payload));
    switch (verdict) {
    case ZqPacketWindow::Verdict::Take:
        m_heldPackets.clear();
        break;
    case ZqPacketWindow::Verdict::Stray:
        qCDebug(lcDevice) << "packet" << counter << "outside the window, not acknowledged";
        m_heldPackets.clear();
        reception.stray = true;
        return;
    case ZqPacketWindow::Verdict::StrayAgain:
        // Asked again when the packet that carried the question was lost.
        reception.stray |= !m_queue->hasMark() && m_questionPacket < 0;
        return;
    case ZqPacketWindow::Verdict::Repeat:
    case ZqPacketWindow::Verdict::Hold:
    case ZqPacketWindow::Verdict::Renumber:
        break;
    }
    // Taken or kept: the controller need not send it again.
    if (udpConnected())
        m_udp->writeDatagram(datagram.left(1), m_address, ZqDevice::controllerPort);
    if (verdict == ZqPacketWindow::Verdict::Repeat)
        return;
    if (verdict == ZqPacketWindow::Verdict::Hold) {
        m_heldPackets << payload;
        return;
    }
    if (verdict == ZqPacketWindow::Verdict::Renumber)
        qCDebug(lcDevice) << "set new count pack RX" << counter << "after" << m_heldPackets.size() << "held";
    m_lastHeardMs = nowMs();
    QList<QByteArray> taken = std::exchange(m_heldPackets, {});
    taken << payload;
    for (QByteArray &packet : taken) {
        ZqLinkArrival arrival;
        arrival.frames = ZqLinkFrame::cut(packet);
        reception.answers += answerHeart(arrival);
        queueArrival(std::move(arrival));
    }
}

// A report of the controller's status among the packet's frames.
bool ZqLink::carriesStatus(const QByteArray &payload)
{
    QByteArray frames = payload;
    const QVector<QByteArray> cut = ZqLinkFrame::cut(frames);
    return std::any_of(cut.cbegin(), cut.cend(), [](const QByteArray &frame) {
        return frame.size() >= 3 && quint8(frame.at(0)) == ZqModule::typeDevice
            && quint8(frame.at(1)) == ZqDevice::replyStatus;
    });
}

// m_lock held. The heartbeat's requests are answered here, and taken out of
// what the device's thread reads, unless this program may not answer: the
// link closed, another program's controller, or a device's thread that has
// not read for so long that the program is taken to hang. Then the requests
// go on to the connection module, which answers them when the device's
// thread comes back.
int ZqLink::answerHeart(ZqLinkArrival &arrival)
{
    const qint64 now = nowMs();
    if (!m_answering || (m_arrivalsSince != 0 && now - m_arrivalsSince >= m_heldUpMs))
        return 0;
    const int before = arrival.frames.size();
    arrival.frames.removeAll(heartRequest);
    arrival.heartAnswered.fill(now, before - arrival.frames.size());
    return arrival.heartAnswered.size();
}

// m_lock held: the device's thread reads it next.
void ZqLink::queueArrival(ZqLinkArrival &&arrival)
{
    const bool first = m_arrivals.isEmpty();
    m_arrivals << std::move(arrival);
    if (!first)
        return;
    m_arrivalsSince = nowMs();
    emit arrived();
}

// Ahead of whatever waits: an answer late by a queue of polls is no answer.
void ZqLink::sendHeartAnswers(int answers)
{
    if (answers == 0)
        return;
    m_queue->prepend(heartAnswer.repeated(answers));
    sendQueued();
}

// The question counts once the controller acknowledged the packet that
// carried it: a packet of a new numbering sent after that answers it. One
// is on its way at a time, and one leaves at most each strayAskMs.
void ZqLink::askAfterStray()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_queue->hasMark() || m_questionPacket >= 0)
            return;
        const qint64 since = nowMs() - m_strayAskedMs;
        if (since < strayAskMs) {
            if (!m_strayTimer->isActive())
                m_strayTimer->start(int(strayAskMs - since));
            return;
        }
        m_strayAskedMs = nowMs();
    }
    m_queue->appendMarked(statusQuestion);
}

// ---- sending ------------------------------------------------------------

// Everything queued goes out, as far as the link allows.
void ZqLink::sendQueued()
{
    QMutexLocker lock(&m_lock);
    if (m_serialOpen) {
        const QByteArray out = m_queue->takeAll();
        if (!out.isEmpty()) {
            m_serial->write(out);
            m_serial->flush();
        }
        return;
    }
    if (!udpConnected() || m_waitAck || m_queue->isEmpty())
        return;
    bool questionLeft = false;
    const QByteArray frames = m_queue->takePacket(&questionLeft);
    ++m_sendCount;
    m_packet = char(m_sendCount) + frames;
    if (questionLeft)
        m_questionPacket = m_sendCount;
    transmitPacket();
}

void ZqLink::resend()
{
    QMutexLocker lock(&m_lock);
    transmitPacket();
}

// m_lock held: sends the packet in flight and arms its resend.
void ZqLink::transmitPacket()
{
    if (m_packet.isEmpty())
        return;
    // A failed write counts as a lost packet: it is resent on the usual schedule.
    reportSendFailure(!udpConnected()
                      || m_udp->writeDatagram(m_packet, m_address, ZqDevice::controllerPort) != m_packet.size());
    m_waitAck = true;
    if (m_resendInterval == 0) {
        m_resendInterval = 2;
    } else {
        m_resendInterval *= 2;
        if (m_resendInterval > maxResendInterval) {
            m_resendInterval = maxResendInterval;
            // Once while the packet waits: the link's time-out reports the loss.
            if (m_heard && !std::exchange(m_pingReported, true))
                emit told(ZqDevice::tr("Detect maximal ping Ethernet.") + QStringLiteral(" ping:")
                              + QString::number(maxResendInterval),
                          1);
        }
    }
    m_resendTimer->start(m_resendInterval);
}

// m_lock held.
void ZqLink::reportSendFailure(bool failed)
{
    if (!failed) {
        m_sendFailures = 0;
        return;
    }
    qCDebug(lcDevice) << "ZqDevice >> error send udp socket = " << m_udp->errorString();
    if (++m_sendFailures == sendFailureReport)
        emit told(ZqDevice::tr("Cannot send to the controller over Ethernet: ") + m_udp->errorString(), 0);
}

void ZqLink::forgetPacket()
{
    QMutexLocker lock(&m_lock);
    m_packet.clear();
    m_questionPacket = -1;
    m_waitAck = false;
}

// ---- the serial port ----------------------------------------------------

// A port that goes away (unplugged, a restarting controller) is opened again
// by its name until it is back, heartbeat or not: the link stays open.
void ZqLink::onSerialError(QSerialPort::SerialPortError error)
{
    const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    qCDebug(lcDevice) << "onErrorSerialPort" << name;
    const bool lost = error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError;
    if (!lost || !m_serialOpen || m_serialLost.exchange(true))
        return;
    emit told(ZqDevice::tr("Error from serial device.") + QStringLiteral("QSerialPort::") + QLatin1String(name), 0);
    // Not from inside the port's own signal.
    m_reopenTimer->start(0);
}

// Opens the lost port again, every 50 ms until it is back.
void ZqLink::reopenSerialPort()
{
    if (!m_serialOpen)
        return;
    qCDebug(lcDevice) << "reconnect serial port" << m_serial->portName();
    if (m_serial->isOpen()) {
        m_serial->clear();
        m_serial->close();
    }
    {
        QMutexLocker lock(&m_lock);
        m_serialIn.clear();
    }
    if (!m_serial->open(QIODevice::ReadWrite)) {
        // One retry pending at a time, however many losses were noticed.
        m_reopenTimer->start(reopenMs);
        emit reopenFailed();
        return;
    }
    m_reopenTimer->stop();
    m_serialLost = false;
    m_serial->clear();
    qCDebug(lcDevice) << "reconnect serial port true";
    emit reopened();
}
