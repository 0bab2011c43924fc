/*
 * Sets frequency, duty and flags of the PWM outputs with hex frames and reads them back by
 * request. A second test lets the heartbeat get lost and looks for the switch-off in the state
 * text. The simulator's clock is not paused here, and it is rebooted before each row.
 */
#include "simprocess.h"
#include "udphost.h"

class tst_ZqSimPWM : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    void init() { m_sim.control("reboot"); }

    void settingsAreReportedOnRequest_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        // Values are little-endian floats: 00 00 FA 45 is 0x45FA0000, or 8000. The last byte of
        // request 81 picks the kind: 00 duty, 01 frequency, 04 flags.
        QTest::newRow("frequency 8000 on output 0")
            << "08 03 06 00 00 00 FA 45 05 03 81 00 01" << QStringList{"09 03 80 00 01 00 00 FA 45"};
        QTest::newRow("power-on frequency 1000") << "05 03 81 02 01" << QStringList{"09 03 80 02 01 00 00 7A 44"};
        QTest::newRow("duty 0.5 on output 1")
            << "08 03 01 01 00 00 00 3F 05 03 81 01 00" << QStringList{"09 03 80 01 00 00 00 00 3F"};
        QTest::newRow("on and inverted") << "05 03 02 02 01 05 03 05 02 01 05 03 81 02 04" << QStringList{"06 03 80 02 04 05"};
        // 00 00 C0 3F is 1.5.
        QTest::newRow("duty above 1 refused") << "08 03 01 00 00 00 C0 3F" << QStringList{"05 03 FF 01 00"};
        QTest::newRow("frequency 0 refused") << "08 03 06 01 00 00 00 00" << QStringList{"05 03 FF 02 01"};
        QTest::newRow("unknown data kind") << "05 03 81 00 02" << QStringList{};
        QTest::newRow("output 3 does not exist") << "05 03 81 03 00" << QStringList{"05 03 FF FE 03"};
    }
    void settingsAreReportedOnRequest()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

    void heartbeatActionSwitchesOutputsOff()
    {
        UdpHost host(m_address);
        // heartbeat action "to default", period 50 ms, heartbeat on, output 0 on
        host.exchange("04 03 08 01 07 09 01 E8 03 32 00 04 09 02 01 05 03 02 00 01", 0);
        // Time runs by itself, so the state is polled until the output is off; the log line
        // checked next ties this to the heartbeat.
        QTRY_VERIFY(m_sim.control("state pwm").join('\n').contains("pwm out 0 value=0 freq=1000 on=0"));
        QVERIFY(m_sim.control("log ev").join('\n').contains("heartbeat lost"));
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimPWM)
#include "tst_zqsimpwm.moc"
