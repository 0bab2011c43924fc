/*
 * Sends hex frames to a running simulator and compares the frames that come back. One simulator
 * process serves the whole class, and the reboot before each test and each data row keeps settings
 * made by one row out of the next.
 */
#include "simprocess.h"
#include "udphost.h"

class tst_ZqSimAIOPut : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    void init() { m_sim.control("reboot"); }

    void commandsAndReports_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        // The first byte is the frame's length, itself included, and the last four are a
        // little-endian float: 00 00 20 40 is 0x40200000, or 2.5.
        QTest::newRow("output 0 set to 2.5 reports back")
            << "09 0D 82 00 01 00 00 20 40" << QStringList{"09 0D 82 00 01 00 00 20 40"};
        QTest::newRow("output 1 flags: enabled") << "05 0D 83 01 03" << QStringList{"06 0D 82 01 03 08"};
        // Two frames in one command: the inversion brings no report of its own, so one is
        // expected.
        QTest::newRow("input 1 inverted, flags") << "06 0D 80 01 02 01 05 0D 81 01 03" << QStringList{"06 0D 80 01 03 1C"};
        QTest::newRow("input 3 inversion") << "05 0D 81 03 02" << QStringList{"06 0D 80 03 02 00"};
        QTest::newRow("a value sent to an input is ignored") << "09 0D 80 00 01 00 00 80 3F" << QStringList{};
        QTest::newRow("input 4 does not exist") << "05 0D 81 04 01" << QStringList{"05 0D FF FE 04"};
        QTest::newRow("output 2 does not exist") << "09 0D 82 02 01 00 00 20 40" << QStringList{"05 0D FF FE 02"};
    }
    void commandsAndReports()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

    void inputValueIsSentAndReadBack()
    {
        UdpHost host(m_address);
        host.exchange("03 00 06", 1);
        QCOMPARE(m_sim.control("ainput 2 1.0").last(), QString("ok"));
        // Nothing was requested here: the changed input reports by itself, and the request below
        // must give the same frame.
        QCOMPARE(host.frames(1), QStringList{"09 0D 80 02 01 00 00 80 3F"});
        QCOMPARE(host.exchange("05 0D 81 02 01", 1), QStringList{"09 0D 80 02 01 00 00 80 3F"});
        QVERIFY(m_sim.control("ainput 4 1").last().startsWith("error"));
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimAIOPut)
#include "tst_zqsimaioput.moc"
