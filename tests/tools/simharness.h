#ifndef SIMHARNESS_H
#define SIMHARNESS_H

// Starts the controller simulator for one test file and talks raw bytes to it.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

class SimProcess
{
public:
    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(2000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Another build's tests may hold the same address for a moment: a
    // simulator that cannot bind is started again for up to 30 s.
    bool start(const QString &address, const QStringList &extra = QStringList())
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (startOnce(address, extra))
                return true;
            m_process.waitForFinished(2000);
            const bool busy = m_process.readAllStandardError().contains("cannot bind");
            if (!busy || t.elapsed() > 30000)
                return false;
            QTest::qWait(200);
        }
    }

    // Runs one control command; the output lines, the last being "ok" or "error: ...".
    QStringList control(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QStringList out;
        for (;;) {
            const QString line = readLine();
            if (line.isNull())
                return out;
            out << line;
            if (line == "ok" || line.startsWith("error"))
                return out;
        }
    }

    // The frames the simulator logged in direction dir ("rx" or "tx"), as hex text.
    QStringList logged(const QString &dir)
    {
        QStringList frames;
        for (const QString &l : control("log " + dir)) {
            const QStringList w = l.split(' ');
            if (w.size() > 3 && w[1] == dir)
                frames << w.mid(3).join(' ');
        }
        return frames;
    }

    QString pty() const { return m_pty; }

private:
    bool startOnce(const QString &address, const QStringList &extra)
    {
        m_process.setProgram(QStringLiteral(VESKAR_SIMULATOR));
        m_process.setArguments(QStringList{"--address", address} + extra);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        for (;;) {
            const QString line = readLine();
            if (line.isNull())
                return false;
            if (line.startsWith("pty "))
                m_pty = line.mid(4);
            if (line == "ready")
                return true;
        }
    }

    QString readLine()
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (t.elapsed() > 5000 || m_process.state() == QProcess::NotRunning)
                return QString();
            m_process.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QString m_pty;
};

// Plays the host's side of the UDP link: numbered packets out, the simulator's
// packets acknowledged (unless told otherwise) and cut into frames.
class UdpHost
{
public:
    explicit UdpHost(const QString &address) : m_address(address)
    {
        m_socket.bind(QHostAddress(address), 0);
    }

    void send(const QByteArray &datagram) { m_socket.writeDatagram(datagram, m_address, 2020); }
    void packet(quint8 counter, const QByteArray &frames) { send(QByteArray(1, char(counter)) + frames); }

    // The next datagram from the simulator's port 2020, or a null array after ms.
    QByteArray datagram(int ms = 1000)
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
    // or ms passed; every packet is acknowledged and acks are noted.
    QStringList frames(int count, int ms = 1000)
    {
        QStringList out;
        QElapsedTimer t;
        t.start();
        while (out.size() < count && t.elapsed() < ms) {
            const QByteArray d = datagram(int(ms - t.elapsed()));
            if (d.size() == 1) {
                acks << quint8(d[0]);
            } else if (d.size() > 1) {
                packets << quint8(d[0]);
                send(QByteArray(1, d[0]));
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
        return this->frames(replies, replies ? 1000 : 200);
    }

    static QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')).toUpper(); }
    static QByteArray bytes(const char *hexText) { return QByteArray::fromHex(QByteArray(hexText).replace(' ', "")); }

    QList<quint8> acks;
    QList<quint8> packets;

private:
    QHostAddress m_address;
    QUdpSocket m_socket;
    quint8 m_counter = 0;
};

#endif
