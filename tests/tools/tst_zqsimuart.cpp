/*
 * Sends frames to the simulator's serial ports and checks the echo, the refusals, the kept
 * settings and the splitting of long input. Bytes reach a port from the host or, as received
 * input, through the uart control command.
 */
#include "simprocess.h"
#include "udphost.h"

class tst_ZqSimUART : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    void init() { m_sim.control("reboot"); }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("transmitted bytes come back") << "07 0E 01 01 41 42 43" << QStringList{"07 0E 14 01 41 42 43"};
        QTest::newRow("baud rate 0 refused") << "09 0E 80 00 01 00 00 00 00" << QStringList{"05 0E FF 01 01"};
        QTest::newRow("port 2 does not exist") << "05 0E 01 02 41" << QStringList{"05 0E FF FE 02"};
        QTest::newRow("data request is not answered") << "05 0E 81 00 00" << QStringList{};
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

    void baudRateIsKept()
    {
        UdpHost host(m_address);
        // 00 C2 01 00 is 0x0001C200, or 115200 baud, and 14 00 is a delay of 20.
        host.exchange("09 0E 80 00 01 00 C2 01 00 06 0E 04 01 14 00", 0);
        QVERIFY(m_sim.control("state uart").contains("uart 1 baud=115200 delay=20 on=0"));
    }

    void receivedBytesFillWholeFrames()
    {
        UdpHost host(m_address);
        host.exchange("03 00 06", 1);
        // A frame's length byte ends at 255, and four bytes are head, so 251 of the 300 fit in the
        // first frame. The second carries the other 49 and has length 49 + 4 = 53, or 35 hex.
        QCOMPARE(m_sim.control("uart 0 " + QString("AB").repeated(300)).last(), QString("ok"));
        const QStringList f = host.frames(2);
        QCOMPARE(f.size(), 2);
        QCOMPARE(UdpHost::bytes(qPrintable(f[0])).size(), 255);
        QCOMPARE(UdpHost::bytes(qPrintable(f[1])), UdpHost::bytes("35 0E 14 00") + QByteArray(49, char(0xAB)));
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimUART)
#include "tst_zqsimuart.moc"
