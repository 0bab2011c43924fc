#pragma once

// Test stand-ins for the controller's end of the link: a pseudo-terminal
// master for the serial link and a UDP socket on the controller's port.

#include "zqdevice.h"
#include "zqdevice_p.h"
#include "devicesocket.h"
#include "zqlinkframe.h"
#include "waitfor.h"
#include "zqtestaddress.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUdpSocket>

#include <functional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A device that keeps every queued frame instead of sending it.
class CaptureDevice : public ZqDevice
{
public:
    bool sendCommand(const QByteArray &data) override
    {
        if (data.isEmpty() || data.size() > 254)
            return false;
        sent << data;
        return true;
    }
    bool sendQuery(const QByteArray &data) override { return sendCommand(data); }
    QList<QByteArray> sent;
};

// The controller's answers to the device's own frames: its identity, status
// and user data, as the device asks them and claims the controller. `sent`
// holds whole frames (length byte first); the answers come back as one run.
class PlayedController
{
public:
    quint8 status = 0;
    QByteArray uid = QByteArray(12, '\x11');
    QByteArray prop = "TQR71B.M3";
    QByteArray userData = QByteArray(256, '\0');
    // Another program took it: its status and writes go nowhere.
    bool taken = false;

    // Whole frames are taken off the front of `sent`.
    QByteArray answer(QByteArray &sent)
    {
        QByteArray out;
        for (const QByteArray &frame : ZqLinkFrame::cut(sent)) {
            if (frame.size() < 2 || frame.at(0) != 0)
                continue;
            const QByteArray args = frame.mid(2);
            switch (quint8(frame.at(1))) {
            case ZqDevice::cmdStatus: out += reply(103, QByteArray(1, char(status))); break;
            case ZqDevice::cmdProp: out += reply(100, prop + '\0'); break;
            case ZqDevice::cmdVersion: out += reply(104, QByteArray::fromHex("02030f")); break;
            case ZqDevice::cmdUID: out += reply(102, uid); break;
            case ZqDevice::cmdModules: out += reply(101, modules); break;
            case ZqDevice::cmdSetStatus:
                if (!taken)
                    status = quint8(args.at(0));
                break;
            case ZqDevice::cmdWriteUser:
                if (!taken)
                    userData.replace(quint8(args.at(0)), quint8(args.at(1)), args.mid(2));
                break;
            case ZqDevice::cmdReadUser:
                out += reply(110, args.left(2) + userData.mid(quint8(args.at(0)), quint8(args.at(1))));
                break;
            }
        }
        return out;
    }
    QByteArray modules;   // the kinds the module list reports

    static QByteArray reply(quint8 code, const QByteArray &args)
    {
        return char(args.size() + 3) + QByteArray(1, '\0') + char(code) + args;
    }
};

class PtyPeer
{
public:
    PtyPeer()
    {
        int slave = -1;
        char name[128] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            struct termios raw;
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            m_name = QString::fromLatin1(name);
            m_slave = slave;   // kept open so the master never sees a hang-up
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPeer()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    bool isValid() const { return m_master >= 0; }
    QString portName() const { return m_name; }

    void write(const QByteArray &bytes) { (void)!::write(m_master, bytes.constData(), size_t(bytes.size())); }

    // Everything the device wrote so far (polled for `ms`, until `count` bytes).
    QByteArray read(int count, int ms = eventWaitMs)
    {
        waitFor([&] {
            char chunk[4096];
            ssize_t n;
            while ((n = ::read(m_master, chunk, sizeof chunk)) > 0)
                m_received.append(chunk, int(n));
            return m_received.size() >= count;
        }, ms);
        const QByteArray out = m_received.left(count);
        m_received.remove(0, out.size());
        return out;
    }
    QByteArray readAvailable(int ms) { return read(1 << 20, ms); }

    // Writes a few bytes (less than the terminal's 4 KB input queue) and waits
    // until the device has read them: they reach it in one piece.
    bool writeRead(ZqDevice &device, const QByteArray &bytes)
    {
        QSignalSpy reads(&device, &ZqDevice::readDataDevice);
        write(bytes);
        return waitFor([&] {
            int pending = 0;
            return !reads.isEmpty() && ::ioctl(m_slave, FIONREAD, &pending) == 0 && pending == 0;
        });
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
    QByteArray m_received;
};

class UdpPeer
{
public:
    explicit UdpPeer(const QHostAddress &address, quint16 port = ZqDevice::controllerPort)
    {
        m_socket.bind(address, port);
    }
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    QHostAddress address() const { return m_socket.localAddress(); }

    // Next datagram from the device, empty after `ms`.
    QByteArray next(int ms = eventWaitMs)
    {
        waitFor([&] { return m_socket.hasPendingDatagrams(); }, ms);
        if (!m_socket.hasPendingDatagrams())
            return QByteArray();
        QByteArray datagram(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
        m_socket.readDatagram(datagram.data(), datagram.size(), &m_device, &m_devicePort);
        return datagram;
    }
    // Next packet (2 bytes or more), skipping the device's acknowledgements.
    QByteArray nextPacket(int ms = eventWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QByteArray datagram = next(int(qMax<qint64>(1, ms - clock.elapsed())));
            if (datagram.size() != 1 || clock.elapsed() >= ms)
                return datagram;
        }
    }
    // Next packet that is not the one numbered `last` again: the device's
    // link resends on its own, and a resend may cross an acknowledgement.
    QByteArray packetAfter(quint8 last, int ms = eventWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QByteArray packet = nextPacket(int(qMax<qint64>(1, ms - clock.elapsed())));
            if (packet.isEmpty() || quint8(packet.at(0)) != last || clock.elapsed() >= ms)
                return packet;
        }
    }
    // Next acknowledgement (one byte), skipping the device's packets.
    QByteArray nextAck(int ms = eventWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QByteArray datagram = next(int(qMax<qint64>(1, ms - clock.elapsed())));
            if (datagram.size() <= 1 || clock.elapsed() >= ms)
                return datagram;
        }
    }
    bool hasPending() { return m_socket.hasPendingDatagrams(); }
    void send(const QByteArray &datagram) { m_socket.writeDatagram(datagram, m_device, m_devicePort); }
    void ack(quint8 counter) { send(QByteArray(1, char(counter))); }
    void sendFrames(quint8 counter, const QByteArray &frames) { send(char(counter) + frames); }

private:
    QUdpSocket m_socket;
    QHostAddress m_device;
    quint16 m_devicePort = 0;
};

// Plays the controller while the device opens and claims it, until the device
// owns it. What the device sends once it does (the module list asked and the
// reset) is left unread.
inline bool playClaim(ZqDevice &device, PtyPeer &peer, PlayedController &controller)
{
    QByteArray pending;
    return waitFor([&] {
        if (device.isOwner())
            return true;
        pending += peer.read(1 << 20, 0);
        const QByteArray answers = controller.answer(pending);
        if (!answers.isEmpty())
            peer.write(answers);
        return false;
    });
}

// The same over UDP: each packet acknowledged, the answers numbered from
// `counter` on; `last` ends as the device's last packet.
inline bool playClaim(ZqDevice &device, UdpPeer &peer, PlayedController &controller, quint8 &counter, quint8 &last)
{
    return waitFor([&] {
        if (device.isOwner())
            return true;
        while (peer.hasPending()) {
            const QByteArray datagram = peer.next(0);
            if (datagram.size() < 2)
                continue;
            peer.ack(quint8(datagram.at(0)));
            if (quint8(datagram.at(0)) == last)
                continue;   // a resend
            last = quint8(datagram.at(0));
            QByteArray frames = datagram.mid(1);
            const QByteArray answers = controller.answer(frames);
            if (!answers.isEmpty())
                peer.sendFrames(counter++, answers);
        }
        return false;
    });
}
