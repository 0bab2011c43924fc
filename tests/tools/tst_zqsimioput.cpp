/*
 * Switches outputs, inverts lines and moves input levels, then compares the reports frame by
 * frame. The host's frames set things up, while input levels and time change through the control
 * channel. In CA reports the last byte holds flags: 01 is the previous value, 02 the present one,
 * 04 inversion, and 10 appears for inputs. Level changes arrive instead as a C8 bitmap with one
 * bit per input.
 */
#include "simprocess.h"
#include "udphost.h"

// Digital inputs and outputs of the simulator on a paused clock, so pulses
// and time-outs end exactly when the test advances the time.
class tst_ZqSimIOPut : public QObject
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
        // Levels raised by one test are lowered here for the next, before the new host exists.
        for (int i = 2; i < 7; ++i)
            m_sim.control(QStringLiteral("input %1 0").arg(i));
        m_host.reset(new UdpHost(m_address));
    }

    void commandsAndReports_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("set output 3") << "05 05 04 03 01" << QStringList{"05 05 CA 03 0A"};
        QTest::newRow("invert input 5: reads on, marker, enabled")
            << "05 05 01 05 01" << QStringList{"05 05 CA 05 1E"};
        QTest::newRow("invert output 5") << "05 05 02 05 01" << QStringList{"05 05 CA 05 0C"};
        QTest::newRow("input 0 is off") << "04 05 66 00" << QStringList{"05 05 CA 00 10"};
        QTest::newRow("input 1 is on") << "04 05 66 01" << QStringList{"05 05 CA 01 13"};
        QTest::newRow("user input 6") << "04 05 66 06" << QStringList{"05 05 CA 06 18"};
        QTest::newRow("output 12") << "04 05 67 0C" << QStringList{"05 05 CA 0C 08"};
        // Group 1 begins at output 8, and of its eight bits only five have an output behind them,
        // 8 to 12. The value 05 has bits 0 and 2 set, so 8 and 10 report 0A and the others 08.
        QTest::newRow("group 1 of 13 outputs: 8 and 10 on")
            << "06 05 03 01 05 FF"
            << QStringList{"05 05 CA 08 0A", "05 05 CA 09 08", "05 05 CA 0A 0A", "05 05 CA 0B 08", "05 05 CA 0C 08"};
        QTest::newRow("input 7 does not exist") << "04 05 66 07" << QStringList{"05 05 FF FE 07"};
        QTest::newRow("output 13 does not exist") << "05 05 04 0D 01" << QStringList{"05 05 FF FE 0D"};
        QTest::newRow("group 2 does not exist") << "06 05 03 02 FF FF" << QStringList{"05 05 FF FE 02"};
        // The value byte is left out, so length 04 is too short for this command.
        QTest::newRow("short command is not executed") << "04 05 04 03" << QStringList{};
    }
    void commandsAndReports()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, reports);
        QCOMPARE(exchange(command, reports.size()), reports);
    }

    void outputSwitchedOffKeepsItsPreviousValue()
    {
        exchange("05 05 04 02 01", 1);
        // 09 is 08 plus 01: off now, on before.
        QCOMPARE(exchange("05 05 04 02 00", 1), QStringList{"05 05 CA 02 09"});
    }

    void inputLevelGoesOutAsBitmap()
    {
        exchange("03 00 06", 1);
        QCOMPARE(m_sim.control("input 5 1").last(), QString("ok"));
        // 22 hex has bits 1 and 5 set: input 1, which is on without being driven, and input 5.
        QCOMPARE(m_host->frames(1), QStringList{"05 05 C8 00 22"});
        QCOMPARE(exchange("04 05 66 05", 1), QStringList{"05 05 CA 05 1A"});
    }

    void invertedInputReadsTheOtherWay()
    {
        exchange("05 05 01 04 01", 1);
        m_sim.control("input 4 1");
        // Bit 4 is clear because level 1 reads as 0 once inverted; the 02 that remains is input 1.
        QCOMPARE(m_host->frames(1), QStringList{"05 05 C8 00 02"});
        QVERIFY(m_sim.control("state ioput").contains("ioput in 4 level=1 inv=1 value=0 flags=0x1d"));
    }

    void inputWithoutChangeSendsNothing()
    {
        exchange("03 00 06", 1);
        m_sim.control("input 3 0");
        QCOMPARE(m_host->frames(1, 200), QStringList());
    }

    void missingInputIsRefused()
    {
        QVERIFY(m_sim.control("input 7 1").last().startsWith("error"));
    }

    void pulseEndsWhenItsTimeHasPassed()
    {
        // output 2, level on, 500 ms
        QCOMPARE(exchange("09 05 08 02 01 F4 01 00 00", 1), QStringList{"05 05 CA 02 0A"});
        // Stopping one millisecond short shows that the pulse does not end early; the next step
        // completes the 500.
        m_sim.control("advance 499");
        QCOMPARE(m_host->frames(1, 200), QStringList());
        m_sim.control("advance 1");
        QCOMPARE(m_host->frames(1), QStringList{"05 05 CA 02 09"});
    }

    void newCommandEndsARunningPulse()
    {
        exchange("09 05 08 02 01 F4 01 00 00", 1);
        // The plain on command replaces the pulse. A timer left running would switch the output
        // off at 500 ms, well inside the 1000 advanced below.
        exchange("05 05 04 02 01", 1);
        m_sim.control("advance 1000");
        QCOMPARE(m_host->frames(1, 200), QStringList());
        QVERIFY(m_sim.control("state ioput").join('\n').contains("ioput out 2 value=1"));
    }

    void connectionTimeoutPutsOutputsToDefault()
    {
        // action "to default" on connection loss, time-out 500 ms, output 1 on
        exchange("04 05 0A 01 07 09 01 F4 01 00 00 05 05 04 01 01", 1);
        m_sim.control("advance 499");
        QCOMPARE(m_host->frames(1, 100), QStringList());
        m_sim.control("advance 1");
        QCOMPARE(m_host->frames(1), QStringList{"05 05 CA 01 09"});
    }

    void outputsKeepTheirValueWithoutAnAction()
    {
        // Same time-out as in the test above but without the frame 04 05 0A 01, so twice the 500
        // ms goes by with no report.
        exchange("07 09 01 F4 01 00 00 05 05 04 01 01", 1);
        m_sim.control("advance 1000");
        QCOMPARE(m_host->frames(1, 100), QStringList());
    }

private:
    QStringList exchange(const QString &frames, int replies) { return m_host->exchange(frames, replies); }

    const QString m_address = testAddress();
    SimProcess m_sim;
    QScopedPointer<UdpHost> m_host;
};

QTEST_GUILESS_MAIN(tst_ZqSimIOPut)
#include "tst_zqsimioput.moc"
