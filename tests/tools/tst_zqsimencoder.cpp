/*
 * Checks the simulator's pulse counters from two sides: raw hex frames sent over UDP, and pulses
 * given by control command. One simulator process serves all rows and is rebooted before each, so
 * that a row does not build on the settings of the one before. Each frame opens with its own
 * length, and counts are little-endian.
 */
#include "simprocess.h"
#include "udphost.h"

class tst_ZqSimEncoder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address)); }
    void init() { m_sim.control("reboot"); }

    void pulsesAreCountedAndSent_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("pulses");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("counting up") << "05 08 02 00 01" << "encoder 0 100" << QStringList{"09 08 80 00 00 64 00 00 00"};
        // FB FF FF FF is -5: the five pulses count down once 05 08 05 01 01 has inverted counter
        // 1.
        QTest::newRow("inverted direction") << "05 08 02 01 01 05 08 05 01 01" << "encoder 1 5"
                                            << QStringList{"09 08 80 01 00 FB FF FF FF"};
        QTest::newRow("switched off: not counted") << "05 08 02 00 00" << "encoder 0 100" << QStringList{};
    }
    void pulsesAreCountedAndSent()
    {
        QFETCH(QString, setup);
        QFETCH(QString, pulses);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        host.exchange(setup, 0);
        QCOMPARE(m_sim.control(pulses).last(), QString("ok"));
        // Silence can only be confirmed by waiting, so an empty expectation gets 200 ms instead of
        // eventWaitMs.
        QCOMPARE(host.frames(reports.size(), reports.isEmpty() ? 200 : eventWaitMs), reports);
    }

    void commandsAndReports_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("preset -5 on counter 2")
            << "09 08 80 02 00 FB FF FF FF 05 08 81 02 00" << QStringList{"09 08 80 02 00 FB FF FF FF"};
        QTest::newRow("flags: on and inverted") << "05 08 02 01 01 05 08 05 01 01 05 08 81 01 02" << QStringList{"06 08 80 01 02 09"};
        QTest::newRow("scale 0 refused") << "06 08 03 00 00 00" << QStringList{"05 08 FF 01 00"};
        // Refusals carry code FF; FE then marks an index out of range, here counter 4.
        QTest::newRow("counter 4 does not exist") << "05 08 81 04 00" << QStringList{"05 08 FF FE 04"};
    }
    void commandsAndReports()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        UdpHost host(m_address);
        QCOMPARE(host.exchange(command, reports.size()), reports);
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimEncoder)
#include "tst_zqsimencoder.moc"
