/*
 * Checks which axis and multiplier a wheel reports when the host chooses them and when switches on
 * digital inputs choose the axis, and that enabling the wheel drives an output. Commands go out as
 * hex frames over UDP, input levels through the control channel. A wheel report ends in flags,
 * axis and multiplier.
 */
#include "simprocess.h"
#include "udphost.h"

class tst_ZqSimMPG : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    void init()
    {
        m_sim.control("reboot");
        // The selector test uses inputs 2 to 4, so a level left on could choose an axis too early.
        for (int i = 2; i < 7; ++i)
            m_sim.control(QStringLiteral("input %1 0").arg(i));
    }

    void selectionByTheHost_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("power-on selection") << "04 02 0C 00" << QStringList{"07 02 01 00 00 00 00"};
        QTest::newRow("axis 3 chosen by the host")
            << "05 02 05 00 E0 05 02 08 00 03" << QStringList{"07 02 01 00 E0 03 00"};
        // Velocity mode shows as 80 hex in the multiplier byte: 02 becomes 82.
        QTest::newRow("multiplier 2 and velocity mode")
            << "05 02 05 00 E0 05 02 09 00 02 05 02 0A 00 01"
            << QStringList{"07 02 01 00 E0 00 02", "07 02 01 00 E0 00 82"};
        QTest::newRow("nine selector inputs refused")
            << "0D 02 02 00 01 02 03 04 05 06 07 08 09" << QStringList{"05 02 FF 01 00"};
        QTest::newRow("slot 8 refused") << "0A 02 06 00 08 01 00 00 80 3E" << QStringList{"05 02 FF 01 00"};
        QTest::newRow("wheel 1 does not exist") << "04 02 0C 01" << QStringList{"05 02 FF FE 01"};
    }
    void selectionByTheHost()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

    void selectorSwitchOnTheInputs_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("report");
        // Input 3 is second in the list 2, 3, 4. Counted from 1 it means axis 2, and as a binary
        // digit it weighs 2, so both rows end at the same axis.
        QTest::newRow("one input per axis: the second selects 2") << "00" << "07 02 01 00 00 02 00";
        QTest::newRow("binary: the second counts 2") << "08" << "07 02 01 00 08 02 00";
    }
    void selectorSwitchOnTheInputs()
    {
        QFETCH(QString, flags);
        QFETCH(QString, report);
        UdpHost host(m_address);
        // axis selector on inputs 2, 3 and 4
        host.exchange("07 02 02 00 02 03 04 05 02 05 00 " + flags, 0);
        m_sim.control("input 3 1");
        // 0A has bits 1 and 3 set, for inputs 1 and 3; this bitmap comes ahead of the wheel's
        // report.
        QCOMPARE(host.frames(2), (QStringList{"05 05 C8 00 0A", report}));
    }

    void enableDrivesTheEnableOutput()
    {
        UdpHost host(m_address);
        QCOMPARE(host.exchange("05 02 07 00 05 05 02 01 00 01", 2),
                 (QStringList{"05 05 CA 05 0A", "07 02 01 00 01 00 00"}));
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimMPG)
#include "tst_zqsimmpg.moc"
