/*
 * Sends raw CAN (kind 0B) and Modbus (kind 0F) frames to a running simulator over UDP and compares
 * the reports that come back, or the state text read through the control channel. One simulator
 * process serves the whole class, and each test opens its own host. A frame's first byte is its
 * length, itself included, so one string can hold several frames.
 */
#include "simprocess.h"
#include "udphost.h"

// CAN devices and the Modbus master (which builds on the same device list).
class tst_ZqSimBusModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    // Qt runs this before each test function and each data row. modbusWithoutAPortTimesOut depends
    // on it, as modbusCalls sets up a port in the same process.
    void init() { m_sim.control("reboot"); }

    void canDevicesKeepTheirConfiguration()
    {
        UdpHost host(m_address);
        // address 0x20, on, input 3 bound to remote 0x2C
        host.exchange("06 0B 0A 00 20 00 05 0B 0D 00 01 07 0B 0E 00 01 03 2C", 0);
        // The state text is decimal: 0x20 reads 32, and the binding 01 03 2C reads 1:3:44.
        QVERIFY(m_sim.control("state can").contains("can 0 address=32 on=1 remotes=1:3:44"));
        QCOMPARE(host.exchange("04 0B 0F 00", 0), QStringList());
        QVERIFY(m_sim.control("state can").contains("can 0 address=32 on=1 remotes="));
    }

    void refusedCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("CAN remote element of no kind") << "07 0B 0E 00 00 03 2C" << QStringList{"05 0B FF 01 00"};
        QTest::newRow("CAN device 2 does not exist") << "05 0B 0D 02 01" << QStringList{"05 0B FF FE 02"};
        QTest::newRow("CAN data request is not answered") << "04 0B 10 00" << QStringList{};
        // Two frames, 8 and 4 bytes long. The remote index 2C 01 has its low byte first: 0x012C,
        // 300.
        QTest::newRow("Modbus remote element, 16-bit remote index")
            << "08 0F 0E 01 02 05 2C 01 04 0F 10 01" << QStringList{};
    }
    void refusedCommands()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

    void modbusCalls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        // After the slave address comes the plain Modbus request, high byte first and without a
        // checksum: function 03, start 0, count 2. C9 carries the answer, here 4 data bytes.
        QTest::newRow("read two registers of slave 0x11")
            << "" << "09 0F 05 11 03 00 00 00 02" << "0A 0F C9 11 03 04 00 00 00 00";
        QTest::newRow("write one register is confirmed")
            << "" << "09 0F 05 11 06 00 01 00 2A" << "09 0F C9 11 06 00 01 00 2A";
        // An exception returns the function with its top bit set: 0x2B becomes 0xAB, followed by
        // code 01.
        QTest::newRow("unknown function: exception")
            << "" << "05 0F 05 11 2B" << "06 0F C9 11 AB 01";
        // C8 reports a time-out and repeats the call's own bytes in place of an answer.
        QTest::newRow("slave 0x12 is not configured: time-out")
            << "" << "09 0F 05 12 03 00 00 00 02" << "09 0F C8 12 03 00 00 00 02";
        QTest::newRow("answer set by the test")
            << "modbus answer 11 83 02" << "09 0F 05 11 03 00 00 00 02" << "06 0F C9 11 83 02";
        QTest::newRow("time-out forced by the test")
            << "modbus timeout" << "09 0F 05 11 03 00 00 00 02" << "09 0F C8 11 03 00 00 00 02";
    }
    void modbusCalls()
    {
        QFETCH(QString, control);
        QFETCH(QString, call);
        QFETCH(QString, answer);
        UdpHost host(m_address);
        // serial port 1, slave 0 at address 0x11 switched on
        host.exchange("05 0F 09 04 01 05 0F 0A 00 11 05 0F 0D 00 01", 0);
        if (!control.isEmpty())
            QCOMPARE(m_sim.control(control).last(), QString("ok"));
        QCOMPARE(host.exchange(call, 1), QStringList{answer});
    }

    void modbusWithoutAPortTimesOut()
    {
        UdpHost host(m_address);
        // The same slave set-up as in modbusCalls without the port frame, so only the port can
        // cause the time-out.
        host.exchange("05 0F 0A 00 11 05 0F 0D 00 01", 0);
        QCOMPARE(host.exchange("09 0F 05 11 03 00 00 00 02", 1), QStringList{"09 0F C8 11 03 00 00 00 02"});
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimBusModule)
#include "tst_zqsimbusmodule.moc"
