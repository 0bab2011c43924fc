/*
 * Talks to the simulator over its pseudo-terminal, where frames have no packet borders and the
 * length byte tells where one ends. init() clears faults and log and opens a raw descriptor,
 * cleanup() closes it, and the simulator is not rebooted in between. The log shows which frames
 * were taken in and whether the port is open.
 */
#include "simprocess.h"
#include "udphost.h"

#include <QSerialPort>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The serial side of the simulator: frames back to back on a pseudo-terminal.
class tst_ZqSimPtyLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start(m_address));
        QVERIFY(m_sim.pty().startsWith("/dev/"));
    }

    void init()
    {
        m_sim.control("faults clear");
        m_sim.control("log clear");
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal;
        // O_NONBLOCK leaves the waiting to poll() in read().
        m_fd = ::open(qPrintable(m_sim.pty()), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(m_fd >= 0);
        termios t;
        QCOMPARE(tcgetattr(m_fd, &t), 0);
        // A terminal in its usual mode holds input until a line end and changes bytes such as 0D,
        // which would spoil binary frames.
        cfmakeraw(&t);
        QCOMPARE(tcsetattr(m_fd, TCSANOW, &t), 0);
    }

    void cleanup()
    {
        closePort();
    }

    void openingSequence()
    {
        write("03 00 06 03 00 03 03 00 02 03 00 05 03 00 04 03 00 01");
        // The sum is the five reply lengths, 54 bytes in all; the request 03 00 01 adds nothing to
        // it and is checked through the log.
        const QString text = UdpHost::hex(read(4 + 13 + 6 + 15 + 16));
        QVERIFY2(text.startsWith("04 00 67 00 0D 00 64 54 51 52 37 31 42 2E 4D 33 00 06 00 68 02 03 0F 0F 00 66"), qPrintable(text));
        QVERIFY(text.endsWith("10 00 65 09 05 01 03 10 06 0D 08 02 0E 0F 0B 11"));
        QCOMPARE(m_sim.logged("rx"), (QStringList{"03 00 06", "03 00 03", "03 00 02", "03 00 05", "03 00 04", "03 00 01"}));
    }

    void frameArrivingInPiecesIsExecutedWhenWhole()
    {
        write("03 00");
        QCOMPARE(read(1, 200), QByteArray());
        write("06");
        QCOMPARE(UdpHost::hex(read(4)), QString("04 00 67 00"));
    }

    void lengthZeroDiscardsTheInput()
    {
        write("00 03 00 06");
        // The next frame waits for this log line, or it could be discarded along with the old
        // input.
        QTRY_VERIFY(m_sim.control("log ev").join('\n').contains("length 0, input discarded"));
        write("03 00 06");
        QCOMPARE(UdpHost::hex(read(4)), QString("04 00 67 00"));
        QCOMPARE(read(1, 0), QByteArray());
        QCOMPARE(m_sim.logged("rx"), QStringList{"03 00 06"});
    }

    void droppedFrameIsNotExecuted()
    {
        m_sim.control("drop 1");
        write("03 00 02 03 00 06");
        // A reply to the dropped 03 00 02 would have come first, beginning with 06 00 68.
        QCOMPARE(UdpHost::hex(read(4)), QString("04 00 67 00"));
        QCOMPARE(m_sim.logged("rx"), QStringList{"03 00 06"});
    }

    void unsolicitedFramesReachTheOpenPort()
    {
        write("03 00 06");
        QCOMPARE(read(4).size(), 4);
        m_sim.control("error 5 3 2");
        QCOMPARE(UdpHost::hex(read(5)), QString("05 05 FF 03 02"));
    }

    // The program opens the link as a serial port: the pseudo-terminal must take that.
    void serialPortClientIsServed()
    {
        closePort();
        QSerialPort port(m_sim.pty());
        port.setBaudRate(QSerialPort::Baud115200);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QCOMPARE(port.write(UdpHost::bytes("03 00 06 03 00 02")), qint64(6));
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Replies can come in pieces, so reading goes on until both are in: 4 + 6 = 10 bytes.
        while (got.size() < 10 && t.elapsed() < eventWaitMs) {
            port.waitForReadyRead(100);
            got += port.readAll();
        }
        QCOMPARE(UdpHost::hex(got), QString("04 00 67 00 06 00 68 02 03 0F"));
        port.close();
        // closePort() has already closed the old descriptor and QSerialPort its own, so cleanup()
        // is given a fresh one that it may close.
        m_fd = ::open("/dev/null", O_RDONLY);
    }

private:
    // Closes the port and waits until the simulator has seen it closed (if it
    // saw it open), so the next opening is not taken for this one.
    void closePort()
    {
        ::close(m_fd);
        QTRY_VERIFY(lastPortEvent() != "opened");
    }
    QString lastPortEvent()
    {
        // Stays empty while the log, cleared by init(), has no such line, and closePort() then
        // goes on at once.
        QString last;
        for (const QString &line : m_sim.control("log ev"))
            if (line.endsWith(" opened") || line.endsWith(" closed"))
                last = line.section(' ', -1);
        return last;
    }

    void write(const char *hexText)
    {
        const QByteArray b = UdpHost::bytes(hexText);
        QCOMPARE(::write(m_fd, b.constData(), size_t(b.size())), ssize_t(b.size()));
    }

    // Reads n bytes, or what came within ms.
    QByteArray read(int n, int ms = eventWaitMs)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < n && t.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
                break;
            char buf[512];
            // No more than the missing bytes are taken, so what follows stays for the next read().
            const ssize_t r = ::read(m_fd, buf, size_t(qMin<int>(n - got.size(), int(sizeof buf))));
            if (r > 0)
                got.append(buf, int(r));
        }
        return got;
    }

    const QString m_address = testAddress();
    SimProcess m_sim;
    int m_fd = -1;
};

QTEST_GUILESS_MAIN(tst_ZqSimPtyLink)
#include "tst_zqsimptylink.moc"
