/*
 * Drives the simulator with hex frames and checks what comes back over the network or shows up in
 * its state text. Every test begins with a reboot, a new UdpHost and a packet counter at 0;
 * exchange() then numbers and sends each packet. Several frames can share one packet.
 */
#include "simharness.h"

// Serial ports, Modbus and CAN devices and the oscilloscope of the simulator,
// on a paused clock so answers, time-outs and samples come when the test says.
class tst_ZqSimFieldBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start(m_address, {"--speed", "0"}));
    }

    void init()
    {
        m_sim.control("reboot");
        m_host.reset(new UdpHost(m_address));
        m_counter = 0;
    }

    void commandsAndReplies_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("serial port off sends nothing") << "06 0E 01 00 41 42" << QStringList{};
        // The first frame switches port 1 on, the second sends 41 42, which return under code 14.
        QTest::newRow("serial port 1 loops back")
            << "05 0E 03 01 01 06 0E 01 01 41 42" << QStringList{"06 0E 14 01 41 42"};
        QTest::newRow("no serial port 2") << "05 0E 03 02 01" << QStringList{"05 0E FF FE 02"};
        QTest::newRow("oscilloscope sources")
            << "03 11 04" << QStringList{"17 11 05 01 00 02 00 06 00 06 01 06 02 04 00 05 00 0A 00 03 00 0D 00"};
        QTest::newRow("CAN remote of empty kind") << "07 0B 0E 01 00 02 03" << QStringList{"05 0B FF 01 01"};
        QTest::newRow("no Modbus device 2") << "05 0F 0A 02 07" << QStringList{"05 0F FF FE 02"};
    }
    void commandsAndReplies()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, replies);
        QCOMPARE(exchange(command, replies.size()), replies);
    }

    void busConfiguration()
    {
        // Numbers are little-endian: 34 12 is address 0x1234, shown as 4660, and 2C 01 is 0x012C,
        // shown as 300.
        exchange("06 0B 0A 01 34 12 05 0B 0D 01 01 07 0B 0E 01 02 03 2C"
                 " 05 0F 09 04 01 05 0F 0A 00 1F 08 0F 0E 00 01 05 2C 01",
                 0);
        const QString state = m_sim.control("state").join('\n');
        QVERIFY2(state.contains("can device 1 adr=4660 enable=1 remote=2:3:44"), qPrintable(state));
        QVERIFY2(state.contains("modbus device 0 adr=31 enable=0 remote=1:5:300"), qPrintable(state));
        QVERIFY2(state.contains("interface=4 port=1"), qPrintable(state));
        exchange("04 0F 0F 00", 0);
        // contains() on the list wants a whole line to be equal, so this passes only if nothing
        // follows "remote="; on the joined text above it matches a part.
        QVERIFY(m_sim.control("state modbus").contains("modbus device 0 adr=31 enable=0 remote="));
    }

    void modbusCallAnsweredOrTimedOut()
    {
        exchange("05 0F 09 04 00 05 0F 0A 01 07 05 0F 0D 01 01", 0);
        exchange("06 0F 05 07 06 01", 0);
        m_sim.control("advance 5");
        QCOMPARE(m_host->frames(1), QStringList{"06 0F C9 07 06 01"});
        // The test has set up only device 1, at address 7, so address 8 stays silent and its
        // time-out falls at 99 + 1 = 100 ms.
        exchange("05 0F 05 08 06", 0);
        m_sim.control("advance 99");
        QCOMPARE(m_host->frames(1, 100), QStringList());
        m_sim.control("advance 1");
        QCOMPARE(m_host->frames(1), QStringList{"05 0F C8 08 06"});
    }

    void oscilloscopeSamplesEveryPeriod()
    {
        // Channel 0 on input 1 (always on), channel 1 on the PWM duty, 2 and 3 without source.
        exchange("07 11 02 00 01 01 00 07 11 02 01 03 00 00 04 11 01 01", 0);
        const double start = m_sim.control("time").first().toDouble();
        m_sim.control("advance 10");
        const QStringList frame = m_host->frames(1).value(0).split(' ');
        QCOMPARE(frame.mid(0, 3).join(' '), QString("10 11 04"));
        // The four bytes are joined and read high byte first, then swapped: 10 27 00 00 gives
        // 0x10270000, and on a little-endian machine 0x2710, or 10000 µs.
        const quint32 stampUs = frame.mid(3, 4).join("").toUInt(nullptr, 16);
        QCOMPARE(qFromBigEndian(stampUs), quint32((start + 10) * 1000));
        // Type and value per channel: 01 with 01, 08 with the float 0.25 (00 00 80 3E), and a lone
        // 00 for each channel without source.
        QCOMPARE(frame.mid(7).join(' '), QString("01 01 08 00 00 80 3E 00 00"));
        exchange("04 11 01 00", 0);
        m_sim.control("advance 30");
        QCOMPARE(m_host->frames(1, 100), QStringList());
    }

private:
    QStringList exchange(const QString &frames, int replies)
    {
        m_host->packet(++m_counter, UdpHost::bytes(qPrintable(frames)));
        return m_host->frames(replies, replies ? 1000 : 200);
    }

    const QString m_address = "127.0.0.141";
    SimProcess m_sim;
    QScopedPointer<UdpHost> m_host;
    quint8 m_counter = 0;
};

QTEST_GUILESS_MAIN(tst_ZqSimFieldBus)
#include "tst_zqsimfieldbus.moc"
