#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QMetaEnum>

#include <algorithm>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The link's own thread: it reads the port or the socket, judges the
// controller's packets by their counters, acknowledges them, answers the
// heartbeat and sends. Everything the frames mean is read in the device's
// thread, which may be held up by other work: the controller's heartbeat
// must not wait for it.

namespace {
// Consecutive failed UDP writes before the operator is told.
constexpr int sendFailureReport = 8;
constexpr quint16 maxResendInterval = 256;
constexpr int reopenMs = 50;
constexpr int maxDatagram = 512;
// The device's thread left what the link took unread this long: the program
// hangs, and the heartbeat is left unanswered so that the controller stops
// the machine. Shorter hold-ups (a loaded computer) do not lapse it.
constexpr qint64 heldUpMs = 1000;
// The heartbeat's request and its answer: module kind 9, code 100.
const QByteArray heartRequest = QByteArray::fromHex("0964");
const QByteArray heartAnswer = QByteArray::fromHex("030964");
// Above the desktop's threads: the lowest real-time priority, else a nice value.
constexpr int linkRealtimePriority = 1;
constexpr int linkNice = -15;
}

ZqDevicePrivate::ZqDevicePrivate()
    : m_link(new QObject)
    , m_serial(new QSerialPort(m_link))
    , m_udp(new QUdpSocket(m_link))
    , m_sendTimer(new QTimer(m_link))
    , m_resendTimer(new QTimer(m_link))
    , m_reopenTimer(new QTimer(m_link))
{
    m_linkThread.setObjectName(QStringLiteral("LinkThread"));
    m_link->moveToThread(&m_linkThread);
}

ZqDevicePrivate::~ZqDevicePrivate()
{
    stopLink();
}

// The port and socket are released in their own thread, which then ends.
void ZqDevicePrivate::stopLink()
{
    QObject *link = std::exchange(m_link, nullptr);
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

qint64 ZqDevicePrivate::nowMs()
{
    return ZqModuleConnect::clockMs();
}

void ZqDevice::connectLink()
{
    d->m_sendTimer->setTimerType(Qt::PreciseTimer);
    d->m_resendTimer->setTimerType(Qt::PreciseTimer);
    d->m_resendTimer->setSingleShot(true);
    d->m_reopenTimer->setSingleShot(true);
    connect(d->m_sendTimer, &QTimer::timeout, d->m_link, [this] {
        readStalledSocket();
        sendQueued();
    });
    connect(d->m_resendTimer, &QTimer::timeout, d->m_link, [this] { sendEthData(); });
    connect(d->m_serial, &QSerialPort::readyRead, d->m_link, [this] { readSlot(); });
    connect(d->m_udp, &QUdpSocket::readyRead, d->m_link, [this] { readSlot(); });
    connect(d->m_udp, &QAbstractSocket::errorOccurred, d->m_link, [this] { d->m_readStalled = true; });
    connect(d->m_serial, &QSerialPort::errorOccurred, d->m_link,
            [this](QSerialPort::SerialPortError error) { onErrorSerialPort(error); });
    connect(d->m_reopenTimer, &QTimer::timeout, d->m_link, [this] { reopenSerialPort(); });
    connect(&d->m_linkThread, &QThread::started, d->m_link, &ZqDevice::raiseLinkPriority);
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

// Where the system allows it; the link works the same at normal priority.
void ZqDevice::raiseLinkPriority()
{
    sched_param param{};
    param.sched_priority = linkRealtimePriority;
    if (sched_setscheduler(0, SCHED_RR, &param) == 0)
        return;
    if (setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), linkNice) != 0)
        qCDebug(lcDevice) << "link thread keeps its priority";
}

// Link thread, or a caller that drives the link by hand: gathers what came.
void ZqDevice::readSlot()
{
    if (d->m_serialOpen) {
        receiveSerial(d->m_serial->readAll());
        return;
    }
    QVector<Datagram> datagrams;
    while (udpConnected() && d->m_udp->hasPendingDatagrams()) {
        Datagram datagram{QByteArray(maxDatagram, Qt::Uninitialized), {}, 0};
        const qint64 size = d->m_udp->readDatagram(datagram.data.data(), datagram.data.size(), &datagram.sender,
                                                   &datagram.port);
        if (size < 0)
            break;
        d->m_readStalled = false;
        datagram.data.truncate(int(size));
        datagrams << datagram;
    }
    receiveUdp(datagrams);
}

// Link thread: the socket, open and still connected to the controller.
bool ZqDevice::udpConnected() const
{
    return d->m_udpOpen && d->m_udp->state() == QAbstractSocket::ConnectedState;
}

// The socket notices nothing after a refusal until a datagram is read.
void ZqDevice::readStalledSocket()
{
    if (d->m_readStalled && udpConnected() && d->m_udp->hasPendingDatagrams())
        readSlot();
}

void ZqDevice::receiveSerial(const QByteArray &bytes)
{
    int answers = 0;
    {
        QMutexLocker packet(&d->m_packetLock);
        d->m_serialIn.append(bytes);
        ZqDevicePrivate::Arrival arrival;
        arrival.frames = ZqLinkFrame::cut(d->m_serialIn);
        answers = answerHeart(arrival);
        d->m_lastHeardMs = ZqDevicePrivate::nowMs();
        queueArrival(std::move(arrival));
    }
    sendHeartAnswers(answers);
}

void ZqDevice::receiveUdp(const QVector<Datagram> &datagrams)
{
    Reception reception;
    {
        QMutexLocker packet(&d->m_packetLock);
        for (const Datagram &datagram : datagrams) {
            if (datagram.data.isEmpty() || datagram.port != controllerPort
                || !datagram.sender.isEqual(d->m_address, QHostAddress::ConvertV4MappedToIPv4))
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

// An acknowledgement counts only for the packet in flight.
void ZqDevice::receiveAcknowledgement(quint8 counter, Reception &reception)
{
    if (!(d->m_flags & ZqDevicePrivate::flagWaitAck) || counter != d->m_sendCount)
        return;
    d->m_flags &= ~ZqDevicePrivate::flagWaitAck;
    d->m_resendInterval = 0;
    d->m_pingReported = false;
    d->m_resendTimer->stop();
    if (d->m_questionPacket == counter) {
        d->m_questionPacket = -1;
        d->m_window.questionDelivered();
    }
    reception.acknowledged = true;
    d->m_lastAckMs = ZqDevicePrivate::nowMs();
    ZqDevicePrivate::Arrival arrival;
    arrival.acknowledged = true;
    queueArrival(std::move(arrival));
}

void ZqDevice::receivePacket(const QByteArray &datagram, Reception &reception)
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
        reception.stray = true;
        return;
    case ZqPacketWindow::Verdict::StrayAgain:
        // Asked again when the packet that carried the question was lost.
        reception.stray |= d->m_questionAt == 0 && d->m_questionPacket < 0;
        return;
    case ZqPacketWindow::Verdict::Repeat:
    case ZqPacketWindow::Verdict::Hold:
    case ZqPacketWindow::Verdict::Renumber:
        break;
    }
    // Taken or kept: the controller need not send it again.
    if (udpConnected())
        d->m_udp->writeDatagram(datagram.left(1), d->m_address, controllerPort);
    if (verdict == ZqPacketWindow::Verdict::Repeat)
        return;
    if (verdict == ZqPacketWindow::Verdict::Hold) {
        d->m_heldPackets << payload;
        return;
    }
    if (verdict == ZqPacketWindow::Verdict::Renumber)
        qCDebug(lcDevice) << "set new count pack RX" << counter << "after" << d->m_heldPackets.size() << "held";
    d->m_lastHeardMs = ZqDevicePrivate::nowMs();
    QList<QByteArray> taken = std::exchange(d->m_heldPackets, {});
    taken << payload;
    for (QByteArray &packet : taken) {
        ZqDevicePrivate::Arrival arrival;
        arrival.frames = ZqLinkFrame::cut(packet);
        reception.answers += answerHeart(arrival);
        queueArrival(std::move(arrival));
    }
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

// Packet lock held. The heartbeat's requests are answered here, and taken
// out of what the device's thread reads, unless this program may not
// answer: the link closed, another program's controller, or a device's
// thread that has not read for so long that the program is taken to hang.
// Then the requests go on to the connection module, which answers them
// when the device's thread comes back.
int ZqDevice::answerHeart(ZqDevicePrivate::Arrival &arrival)
{
    const qint64 now = ZqDevicePrivate::nowMs();
    const bool answering = (d->m_flags & ZqDevicePrivate::flagOpen) && !d->m_inUse
        && (d->m_arrivalsSince == 0 || now - d->m_arrivalsSince < heldUpMs);
    if (!answering)
        return 0;
    const int before = arrival.frames.size();
    arrival.frames.removeAll(heartRequest);
    arrival.heartAnswered.fill(now, before - arrival.frames.size());
    return arrival.heartAnswered.size();
}

// Packet lock held: the device's thread reads it next.
void ZqDevice::queueArrival(ZqDevicePrivate::Arrival &&arrival)
{
    const bool first = d->m_arrivals.isEmpty();
    d->m_arrivals << std::move(arrival);
    if (!first)
        return;
    d->m_arrivalsSince = ZqDevicePrivate::nowMs();
    QMetaObject::invokeMethod(this, &ZqDevice::takeArrivals, Qt::QueuedConnection);
}

// Ahead of whatever waits: an answer late by a queue of polls is no answer.
void ZqDevice::sendHeartAnswers(int answers)
{
    if (answers == 0)
        return;
    {
        QMutexLocker out(&d->m_outLock);
        QMutexLocker packet(&d->m_packetLock);
        const QByteArray frames = heartAnswer.repeated(answers);
        d->m_out.prepend(frames);
        d->m_queriesFrom += frames.size();
        if (d->m_questionAt > 0)
            d->m_questionAt += frames.size();
    }
    sendQueued();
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

// Link thread: everything queued goes out, as far as the link allows.
void ZqDevice::sendQueued()
{
    QMutexLocker out(&d->m_outLock);
    QMutexLocker packet(&d->m_packetLock);
    if (d->m_out.isEmpty())
        return;
    if (d->m_serialOpen) {
        d->m_serial->write(d->m_out);
        d->m_serial->flush();
        d->m_out.clear();
        d->m_queriesFrom = 0;
    } else if (udpConnected() && !(d->m_flags & ZqDevicePrivate::flagWaitAck)) {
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
    reportSendFailure(!udpConnected()
                      || d->m_udp->writeDatagram(d->m_packet, d->m_address, controllerPort) != d->m_packet.size());
    d->m_flags |= ZqDevicePrivate::flagWaitAck;
    if (d->m_resendInterval == 0) {
        d->m_resendInterval = 2;
    } else {
        d->m_resendInterval *= 2;
        if (d->m_resendInterval > maxResendInterval) {
            d->m_resendInterval = maxResendInterval;
            // Once while the packet waits: the link's time-out reports the loss.
            if ((d->m_flags & ZqDevicePrivate::flagReceived) && !std::exchange(d->m_pingReported, true))
                tell(tr("Detect maximal ping Ethernet.") + QStringLiteral(" ping:") + QString::number(maxResendInterval),
                     1);
        }
    }
    d->m_resendTimer->start(d->m_resendInterval);
}

void ZqDevice::reportSendFailure(bool failed)
{
    if (!failed) {
        d->m_sendFailures = 0;
        return;
    }
    qCDebug(lcDevice) << "ZqDevice >> error send udp socket = " << d->m_udp->errorString();
    if (++d->m_sendFailures == sendFailureReport)
        tell(tr("Cannot send to the controller over Ethernet: ") + d->m_udp->errorString(), 0);
}

// The operator hears the link's news from the device's thread, as every other.
void ZqDevice::tell(const QString &text, int code)
{
    QMetaObject::invokeMethod(this, [this, text, code] { emit sendMessage(this, text, code); }, Qt::QueuedConnection);
}

// A port that goes away (unplugged, a restarting controller) is opened again
// by its name until it is back, heartbeat or not: the link stays open.
void ZqDevice::onErrorSerialPort(QSerialPort::SerialPortError error)
{
    const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    qCDebug(lcDevice) << "onErrorSerialPort" << name;
    const bool lost = error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError;
    if (!lost || !isOpen() || !d->m_serialOpen || d->m_serialLost)
        return;
    d->m_serialLost = true;
    tell(tr("Error from serial device.") + QStringLiteral("QSerialPort::") + QLatin1String(name), 0);
    // Not from inside the port's own signal.
    d->m_reopenTimer->start(0);
}

// Link thread: opens the lost port again, every 50 ms until it is back.
void ZqDevice::reopenSerialPort()
{
    if (!isOpen() || !d->m_serialOpen)
        return;
    qCDebug(lcDevice) << "reconnect serial port" << d->m_portName;
    if (d->m_serial->isOpen()) {
        d->m_serial->clear();
        d->m_serial->close();
    }
    clearInput();
    if (!d->m_serial->open(QIODevice::ReadWrite)) {
        // One retry pending at a time, however many losses were noticed.
        d->m_reopenTimer->start(reopenMs);
        QMetaObject::invokeMethod(this, &ZqDevice::reconnected, Qt::QueuedConnection);
        return;
    }
    d->m_reopenTimer->stop();
    d->m_serialLost = false;
    d->m_serial->clear();
    qCDebug(lcDevice) << "reconnect serial port true";
    QMetaObject::invokeMethod(this, [this] {
        if (ZqModuleConnect *connection = getModuleConnect())
            connection->setBackupConnect();
    }, Qt::QueuedConnection);
}

void ZqDevice::clearInput()
{
    QMutexLocker lock(&d->m_packetLock);
    d->m_serialIn.clear();
}

// The fuzzers' ways in: the link's judgement and the reading, in the
// caller's thread.
void ZqDevice::receiveBytes(const QByteArray &bytes)
{
    receiveSerial(bytes);
    takeArrivals();
}

void ZqDevice::receiveDatagrams(const QVector<Datagram> &datagrams)
{
    receiveUdp(datagrams);
    takeArrivals();
}
