#pragma once

#include "waitfor.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSet>
#include <QUdpSocket>

// Plays the host's side of the UDP link: numbered packets out, the simulator's
// packets acknowledged (unless told otherwise) and cut into frames.
class UdpHost
{
public:
    // The simulator drops a packet that repeats the counter of the last one
    // from the same address and port, and every host starts at the same
    // counter: a host never takes a port an earlier host of this test had,
    // which the system may hand out again.
    explicit UdpHost(const QString &address) : m_address(address)
    {
        static QSet<quint16> used;
        QList<QUdpSocket *> taken;
        quint16 port = 0;
        for (;;) {
            auto *probe = new QUdpSocket;
            probe->bind(m_address, 0);
            port = probe->localPort();
            if (port != 0 && used.contains(port)) {
                taken << probe;   // held, so the system offers another
                continue;
            }
            delete probe;
            break;
        }
        qDeleteAll(taken);
        // Only this test binds on the simulator's own loopback address.
        m_socket.bind(m_address, port);
        used << port;
    }

    void send(const QByteArray &datagram) { m_socket.writeDatagram(datagram, m_address, 2020); }
    void packet(quint8 counter, const QByteArray &frames) { send(QByteArray(1, char(counter)) + frames); }

    // The next datagram from the simulator's port 2020, or a null array after ms.
    QByteArray datagram(int ms = eventWaitMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (!m_socket.hasPendingDatagrams())
                m_socket.waitForReadyRead(qMax<int>(1, ms - int(t.elapsed())));
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket.receiveDatagram();
                if (d.senderPort() == 2020 && d.senderAddress() == m_address)
                    return d.data();
            }
        }
        return QByteArray();
    }

    // Collects reply frames (length byte included, as hex) until count arrived
    // or ms passed; every packet is acknowledged and acks are noted. A packet
    // with the counter of the one before is the simulator's resend of it, sent
    // when our ack came late: acknowledged again, its frames read once, as the
    // device does.
    QStringList frames(int count, int ms = eventWaitMs)
    {
        QStringList out;
        QElapsedTimer t;
        t.start();
        while (out.size() < count && t.elapsed() < ms) {
            const QByteArray d = datagram(int(ms - t.elapsed()));
            if (d.size() == 1) {
                acks << quint8(d[0]);
            } else if (d.size() > 1) {
                send(QByteArray(1, d[0]));
                if (m_lastPacket == quint8(d[0]))
                    continue;
                m_lastPacket = quint8(d[0]);
                packets << quint8(d[0]);
                QByteArray rest = d.mid(1);
                while (!rest.isEmpty() && quint8(rest[0]) > 0 && quint8(rest[0]) <= rest.size()) {
                    out << hex(rest.left(quint8(rest[0])));
                    rest.remove(0, quint8(rest[0]));
                }
            }
        }
        return out;
    }

    // Sends frames in the next numbered packet and collects replies frames
    // (waiting a short while for none when replies is 0).
    QStringList exchange(const QString &frames, int replies)
    {
        packet(++m_counter, bytes(qPrintable(frames)));
        return this->frames(replies, replies ? eventWaitMs : 200);
    }

    // The controller rebooted: its counting starts again, so its next packet
    // is new whatever its counter.
    void rebooted() { m_lastPacket = -1; }

    static QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')).toUpper(); }
    static QByteArray bytes(const char *hexText) { return QByteArray::fromHex(QByteArray(hexText).replace(' ', "")); }

    QList<quint8> acks;
    QList<quint8> packets;

private:
    QHostAddress m_address;
    QUdpSocket m_socket;
    quint8 m_counter = 0;
    int m_lastPacket = -1;
};
