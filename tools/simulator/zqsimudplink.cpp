/*
 * Runs a stop-and-wait exchange with each peer over one socket. Incoming datagrams pass from
 * readPending to receive, which settles acknowledgements and delivers new packets; outgoing frames
 * pass from send through the peer's queue to compose, resend and transmit. The peer last heard
 * from or selected is the current one, and send and forge address it, so nothing can be sent
 * before a first datagram has arrived. Injected faults act in readPending, receive and transmit.
 */
#include "zqsimudplink.h"

#include "zqsimfaults.h"
#include "zqsimframelog.h"

#include <QNetworkDatagram>

static const int maxPayload = 255;
static const int firstResendMs = 20;
static const int maxResendMs = 256;
static const int maxTries = 40;   // about ten seconds at the longest interval
static const int maxPeers = 16;

ZqSimUdpLink::ZqSimUdpLink(ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent)
    : ZqSimLink(QStringLiteral("udp"), faults, log, parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ZqSimUdpLink::readPending);
}

ZqSimUdpLink::~ZqSimUdpLink()
{
    qDeleteAll(m_peers);
}

bool ZqSimUdpLink::bind(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_socket.bind(address, port))
        return true;
    *error = m_socket.errorString();
    return false;
}

void ZqSimUdpLink::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram();
        // receive reads the first byte as the counter, so an empty datagram must not reach it.
        if (!d.isValid() || d.data().isEmpty())
            continue;
        if (m_faults->silent()) {
            m_log->event(name(), QStringLiteral("silent, ignored ") + ZqSimFrameLog::hex(d.data()));
            continue;
        }
        receive(peerAt(d.senderAddress(), quint16(d.senderPort())), d.data());
    }
}

void ZqSimUdpLink::receive(Peer *p, const QByteArray &datagram)
{
    const quint8 counter = quint8(datagram[0]);
    if (ZqSimFaults::take(m_faults->dropIn)) {
        m_log->event(name(), QStringLiteral("dropped %1 %2").arg(datagram.size() == 1 ? "ack" : "packet").arg(counter));
        return;
    }
    if (datagram.size() == 1) {
        // Only the packet in flight can be acknowledged; the second ack of a duplicated packet
        // ends up as a stray. A match frees the peer for its next packet, hence the flush.
        if (!p->inFlight.isEmpty() && counter == p->txCounter) {
            p->inFlight.clear();
            p->resend.stop();
            p->resendMs = 0;
            flushSoon();
        } else {
            m_log->event(name(), QStringLiteral("stray ack %1").arg(counter));
        }
        return;
    }
    // Acknowledged before the repeat check: a repeat may mean that the earlier ack was lost, and
    // the sender would go on resending without a new one.
    if (ZqSimFaults::take(m_faults->dropAck))
        m_log->event(name(), QStringLiteral("ack withheld %1").arg(counter));
    else
        transmit(p, QByteArray(1, char(counter)), false);
    if (counter == p->lastRx) {
        m_log->event(name(), QStringLiteral("repeat %1 dropped").arg(counter));
        return;
    }
    p->lastRx = counter;
    // Set before delivery, so that frames sent while the payload is handled are queued for its
    // sender.
    m_current = p;
    QByteArray payload = datagram.mid(1);
    deliver(payload);
}

QString ZqSimUdpLink::key(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

QString ZqSimUdpLink::peer() const
{
    return m_current ? key(m_current->address, m_current->port) : QString();
}

void ZqSimUdpLink::select(const QString &peer)
{
    if (Peer *p = m_peers.value(peer))
        m_current = p;
}

void ZqSimUdpLink::forge(int counter, const QByteArray &frames)
{
    if (!m_current)
        return;
    // A negative counter is relative: -1 with txCounter 7 gives 8, the next number due. The
    // datagram bypasses the queue and the faults and leaves txCounter unchanged.
    const quint8 byte = quint8(counter < 0 ? m_current->txCounter - counter : counter);
    m_socket.writeDatagram(QByteArray(1, char(byte)) + frames, m_current->address, m_current->port);
}

ZqSimUdpLink::Peer *ZqSimUdpLink::peerAt(const QHostAddress &address, quint16 port)
{
    const QString key = ZqSimUdpLink::key(address, port);
    Peer *p = m_peers.value(key);
    if (p)
        return p;
    if (m_peers.size() >= maxPeers) {
        // Forget a peer that has nothing pending; discovery sockets come and go.
        for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
            // The current peer stays because m_current points to it. If no peer qualifies, none is
            // forgotten and the table grows past maxPeers.
            if (it.value() != m_current && it.value()->inFlight.isEmpty()) {
                delete it.value();
                m_peers.erase(it);
                break;
            }
        }
    }
    p = new Peer;
    p->address = address;
    p->port = port;
    p->resend.setSingleShot(true);
    connect(&p->resend, &QTimer::timeout, this, [this, p] { resend(p); });
    m_peers.insert(key, p);
    return p;
}

void ZqSimUdpLink::send(const QByteArray &frame)
{
    if (!m_current)
        return;
    m_current->queue += frame;
    flushSoon();
}

void ZqSimUdpLink::restart()
{
    // Deleting the peers also stops their resend timers and forgets their counters.
    qDeleteAll(m_peers);
    m_peers.clear();
    m_current = nullptr;
}

void ZqSimUdpLink::flushSoon()
{
    if (m_flushPending)
        return;
    m_flushPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Runs from the event loop, so frames sent in one go share a packet. The flag is cleared
        // first, so a later send can schedule another flush.
        m_flushPending = false;
        for (Peer *p : qAsConst(m_peers))
            compose(p);
    }, Qt::QueuedConnection);
}

void ZqSimUdpLink::compose(Peer *p)
{
    if (!p->inFlight.isEmpty() || p->queue.isEmpty())
        return;
    int take = 0;
    while (take < p->queue.size()) {
        // A length byte of 0 counts as 1, or the loop would not advance. Frames of 100, 100 and 60
        // bytes: the third would make 260, over 255, and waits for the next packet.
        const int len = qMax(1, int(quint8(p->queue[take])));
        if (take > 0 && take + len > maxPayload)
            break;
        take += len;
    }
    QByteArray frames = p->queue.left(take);
    for (const QByteArray &f : cut(frames))
        m_log->frame(QStringLiteral("tx"), name(), f);
    p->txCounter = quint8(p->txCounter + 1);
    p->inFlight = QByteArray(1, char(p->txCounter)) + p->queue.left(take);
    p->queue.remove(0, take);
    p->tries = 0;
    p->resendMs = 0;
    resend(p);
}

void ZqSimUdpLink::resend(Peer *p)
{
    if (p->inFlight.isEmpty())
        return;
    // Reached when the wait after the fortieth transmission runs out; the queued frames are
    // dropped along with the packet.
    if (p->tries >= maxTries) {
        m_log->event(name(), QStringLiteral("peer %1:%2 gone, packet %3 given up")
                                 .arg(p->address.toString()).arg(p->port).arg(p->txCounter));
        p->inFlight.clear();
        p->queue.clear();
        return;
    }
    if (p->tries > 0)
        m_log->event(name(), QStringLiteral("resend %1").arg(p->txCounter));
    ++p->tries;
    transmit(p, p->inFlight, true);
    // Waits run 20, 40, 80, 160, then 256 ms: over 40 tries 300 + 36 × 256 = 9516 ms.
    p->resendMs = p->resendMs == 0 ? firstResendMs : qMin(maxResendMs, p->resendMs * 2);
    p->resend.start(p->resendMs);
}

void ZqSimUdpLink::transmit(Peer *p, const QByteArray &datagram, bool packet)
{
    if (m_faults->silent())
        return;
    // Acks do not use up a duplicate fault, since packet is tested first.
    const int copies = packet && ZqSimFaults::take(m_faults->duplicate) ? 2 : 1;
    // Copied, because the peer may be deleted before a delayed write runs.
    const QHostAddress address = p->address;
    const quint16 port = p->port;
    auto write = [this, datagram, address, port, copies] {
        for (int i = 0; i < copies; ++i)
            m_socket.writeDatagram(datagram, address, port);
    };
    if (m_faults->delayMs > 0) {
        ++m_faults->held;
        QTimer::singleShot(m_faults->delayMs, this, [this, write] {
            --m_faults->held;
            write();
        });
    } else {
        write();
    }
}
