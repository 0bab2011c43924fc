/*
 * Drives the simulator over two channels: raw frames over UDP command the axes, while text
 * commands on the control channel move the clock, switch the inputs and read the state. A test
 * usually starts a move, advances the clock by a chosen number of milliseconds and compares the
 * frame or position with a value worked out from the profile set in init(). That profile and the
 * enabled axis 0 are the starting point of the tests, so changing them changes the expected
 * numbers.
 */
#include "axisframes.h"
#include "simprocess.h"
#include "zqtestaddress.h"

// The simulator's axes on a paused clock: moves along their profile, stops,
// inputs with their actions, latches and encoder feedback, as raw frames.
class tst_ZqSimAxis : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // At speed 0 time passes through "advance" alone, so positions can be compared exactly,
        // however slow the computer is.
        QVERIFY(m_sim.start(m_address, {"--speed", "0"}));
    }

    void init()
    {
        // Sensors are cleared explicitly because the switches on the machine outlive a reboot, as
        // rebootKeepsThePlace() shows.
        m_sim.control("sensor clear");
        m_sim.control("reboot");
        // Inputs 2 to 6 are the ones the tests below use; one left at 1 could stop the next test's
        // axis.
        for (int i = 2; i < 7; ++i)
            m_sim.control(QStringLiteral("input %1 0").arg(i));
        // A new host has a socket of its own, so frames a former test left unread cannot be taken
        // for answers. The packet counter starts over with it.
        m_host.reset(new UdpHost(m_address));
        m_counter = 0;
        // axis 0 enabled; 1000 counts/s² both ways, so a move's corners fall on whole milliseconds
        QCOMPARE(exchange("05 01 1A 00 01", 1), QStringList{state(0, 0x00, 0x10, 0, 0)});
        // The deceleration is given as a negative number. This frame has no reply.
        exchange(mpar(0, 1000, -1000, 0, 100000, 0), 0);
    }

    void moveReachesItsTargetAlongATrapezoid()
    {
        // At 1000 counts/s², 500 counts/s is reached after 0.5 s and 125 counts. Braking takes the
        // same, which leaves 750 counts or 1.5 s of cruise: 2.5 s in all. The checks at 2490 and
        // 2510 ms enclose that end.
        QCOMPARE(exchange(movPos(0, 1000, 500), 1), QStringList{state(0, 0x10, 0x10, 0, 0)});
        m_sim.control("advance 500");   // end of the acceleration: 125 counts
        QCOMPARE(position(0), 125);
        m_sim.control("advance 1500");  // cruise of 750
        QCOMPARE(position(0), 875);
        m_sim.control("advance 490");
        QCOMPARE(frames(1, 100), QStringList());
        m_sim.control("advance 20");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 1000, 0)});
    }

    void sCurveRoundsTheCornersAndArrivesLater()
    {
        // The half second of smoothing lengthens the 2.5 s move to 3 s, so nothing may arrive by
        // 2900 ms and the final state must be there by 3100 ms.
        exchange("08 01 05 00 00 00 80 3F", 0);   // S-curve share 1: half a second of smoothing
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 500");
        QVERIFY(position(0) < 125 - 20);
        m_sim.control("advance 2400");
        QCOMPARE(frames(1, 100), QStringList());
        m_sim.control("advance 200");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 1000, 0)});
    }

    void refusedMoves_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("replies");   // the error, then the state of an axis there is
        QTest::newRow("disabled axis") << "05 01 1A 00 00" << movPos(0, 100, 500) << "05 01 FF 0A 00" << 2;
        // The frame's last two integers are the limits, 0 and 0x64 = 100, so a target of 101 is
        // the first one outside.
        QTest::newRow("outside the soft limits") << "0C 01 12 00 00 00 00 00 64 00 00 00" << movPos(0, 101, 500)
                                                 << "05 01 FF 09 00" << 2;
        QTest::newRow("negative feed") << "" << movPos(0, 100, -5) << "05 01 FF 12 00" << 2;
        QTest::newRow("axis 4 of 4") << "" << movPos(4, 100, 500) << "05 01 FF FE 04" << 1;
    }
    void refusedMoves()
    {
        QFETCH(QString, setup);
        QFETCH(QString, move);
        QFETCH(QString, error);
        QFETCH(int, replies);
        // The enable command (1A) answers with a state, the soft limits do not. An answer left
        // unread here would be taken for the move's error below.
        if (!setup.isEmpty())
            exchange(setup, setup.contains(" 1A ") ? 1 : 0);
        const QStringList got = exchange(move, replies);
        QCOMPARE(got.size(), replies);
        QCOMPARE(got.value(0), error);
        QVERIFY(m_sim.control("state axis").join('\n').contains("axis 0 status=0"));
    }

    // The limit switch stops the axis by its action; starting towards it
    // again is refused with the limit fault.
    void limitInputStopsAContinuousMove_data()
    {
        // The action is the last byte of the 11 frame sent below; "brakes" tells whether the axis
        // still runs down its ramp after the switch closes.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("brakes");
        QTest::newRow("emergency stop") << 2 << false;
        QTest::newRow("smooth stop") << 1 << true;
    }
    void limitInputStopsAContinuousMove()
    {
        QFETCH(int, action);
        QFETCH(bool, brakes);
        exchange("06 01 0B 00 02 03", 0);   // plus limit on input 3
        // Pads the action to two digits, so 2 becomes the byte "02". The digits are decimal but
        // are read as hex, which agrees for values up to 9.
        exchange(QStringLiteral("06 01 11 00 02 %1").arg(action, 2, 10, QLatin1Char('0')), 0);
        exchange("09 01 1C 40 00 00 00 FA 43", 1);   // plus, 500 counts/s
        // After 1 s the axis is at 125 + 500 x 0.5 = 375. An emergency stop leaves it there at
        // speed 0; a smooth stop needs another 500²/(2 x 1000) = 125 counts and ends at 500.
        m_sim.control("advance 1000");
        m_sim.control("input 3 1");
        QCOMPARE(frames(1), QStringList{brakes ? state(0, 0x30, 0x10, 375, 500) : state(0, 0x00, 0x10, 375, 0)});
        m_sim.control("advance 600");
        if (brakes)
            QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 500, 0)});
        QCOMPARE(position(0), brakes ? 500 : 375);
        // the axis keeps off the limit: a new move towards it is refused, away from it allowed
        QCOMPARE(exchange("09 01 1C 40 00 00 00 FA 43", 2).value(0), QString("05 01 FF 07 00"));
        // The first 17 characters are six bytes, up to the flags; position and speed are left out
        // of the comparison.
        QCOMPARE(exchange("09 01 1C 00 00 00 00 FA 43", 1).value(0).left(17), QString("0E 01 CA 00 20 10"));
    }

    void limitWithoutActionIsIgnored()
    {
        // Input 3 is assigned as the plus limit, but no 11 frame gives it an action, so the move
        // must still be running after 200 ms.
        exchange("06 01 0B 00 02 03", 0);
        m_sim.control("input 3 1");
        exchange("09 01 1C 40 00 00 00 FA 43", 1);
        m_sim.control("advance 200");
        QVERIFY(m_sim.control("state axis").join('\n').contains("axis 0 status=2"));
    }

    // Switching the limits off frees moves beyond the soft limits; the limit
    // switches still stop the axis.
    void limitsOffLeavesTheSwitchesOn()
    {
        exchange("0C 01 12 00 00 00 00 00 64 00 00 00", 0);   // soft limits 0..100
        // Switching the limits off shows as 0x80 in the flags: 0x10 becomes 0x90.
        QCOMPARE(exchange("05 01 17 00 01", 1), QStringList{state(0, 0x00, 0x90, 0, 0)});
        // The same target that refusedMoves() sees rejected with these limits.
        QCOMPARE(exchange(movPos(0, 101, 500), 1), QStringList{state(0, 0x10, 0x90, 0, 0)});
        m_sim.control("advance 2000");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x90, 101, 0)});
        exchange("06 01 0B 00 02 03", 0);
        exchange("06 01 11 00 02 02", 0);
        m_sim.control("input 3 1");
        QCOMPARE(exchange("09 01 1C 40 00 00 00 FA 43", 2).value(0), QString("05 01 FF 07 00"));
    }

    // A search onto a limit switch latches on it and stops by its action,
    // without a fault.
    void limitSwitchAsLatchInputEndsASearch()
    {
        exchange("06 01 0B 00 02 03", 0);
        exchange("06 01 11 00 02 02", 0);
        exchange("05 01 18 00 03", 0);
        exchange("09 01 1C C0 00 00 00 FA 43", 1);
        m_sim.control("advance 1000");
        m_sim.control("input 3 1");
        // The latch report comes first, with position 0x177 = 375, then the stopped state. The
        // next line makes sure that no fault frame follows.
        QCOMPARE(frames(2), (QStringList{"09 01 80 00 02 77 01 00 00", state(0, 0x00, 0x10, 375, 0)}));
        QCOMPARE(frames(1, 200), QStringList());
    }

    // A slave follows its main axis at rest and runs its own moves on top;
    // a move of the main axis alone (a home search's) leaves it standing.
    void slaveFollowsItsMainAxis()
    {
        QCOMPARE(exchange("05 01 1D 01 00", 1), QStringList{state(1, 0x02, 0x00, 0, 0)});
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 3000");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 1000, 0)});
        // The slave has moved along without sending a state of its own, so its position is read
        // over the control channel.
        QCOMPARE(position(1), 1000);
        exchange("0D 01 01 80 00 9C FF FF FF 00 00 FA 43", 1);   // main alone, 100 back
        m_sim.control("advance 2000");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 900, 0)});
        QCOMPARE(position(1), 1000);
        exchange("05 01 1A 01 01", 1);
        // Not movPos(): the fourth byte is 00 instead of 02, which makes the distance relative.
        // From 1000, -50 leads to 950, and the main axis stays at 900.
        exchange(hexOf(QByteArray::fromHex("0D010100") + char(1) + le32(quint32(-50)) + lef(500)), 1);
        m_sim.control("advance 2000");
        QCOMPARE(frames(1), QStringList{state(1, 0x02, 0x10, 950, 0)});
        QCOMPARE(position(1), 950);
        QCOMPARE(position(0), 900);
        QCOMPARE(exchange("05 01 1D 01 01", 1), QStringList{state(1, 0x00, 0x10, 950, 0)});   // itself: free
    }

    void latchReportsThePositionOnBothEdges()
    {
        exchange("05 01 18 00 04", 0);
        exchange(movPos(0, 1000, 500), 1);
        // The input closes at the end of the ramp, at 125 = 0x7D, and opens 100 ms later, after 50
        // more counts at 500 counts/s, at 175 = 0xAF. The byte before the position is 02 for
        // closing and 03 for opening.
        m_sim.control("advance 500");
        m_sim.control("input 4 1");
        QCOMPARE(frames(1), QStringList{"09 01 80 00 02 7D 00 00 00"});
        m_sim.control("advance 100");
        m_sim.control("input 4 0");
        QCOMPARE(frames(1), QStringList{"09 01 80 00 03 AF 00 00 00"});
    }

    void homeInputStopsTheSearch()
    {
        exchange("06 01 0B 00 00 05", 0);
        exchange("06 01 11 00 00 02", 0);
        exchange("09 01 1C C0 00 00 00 FA 43", 1);
        // Still accelerating: 1000 x 0.3² / 2 = 45 counts. The stop has no ramp, so the state
        // reports exactly that position.
        m_sim.control("advance 300");
        m_sim.control("input 5 1");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 45, 0)});
    }

    // A home switch set over the control channel closes where the axis
    // reaches it and stops the search there; cleared, its input is off.
    void homeSwitchStopsTheSearchWhereItCloses()
    {
        QCOMPARE(m_sim.control("home 5 0 100 +").last(), QStringLiteral("ok"));
        exchange("06 01 0B 00 00 05", 0);
        exchange("06 01 11 00 00 02", 0);
        exchange("09 01 1C C0 00 00 00 FA 43", 1);
        // Without the switch a full second would carry the axis to 375. It must stop at 100, so
        // the switch has to act within the step and not at its end.
        m_sim.control("advance 1000");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 100, 0)});
        QCOMPARE(m_sim.control("state ioput").filter(QStringLiteral("ioput in 5 level=1 inv=0 value=1 ")).size(), 1);
        QCOMPARE(m_sim.control("home 5 clear").last(), QStringLiteral("ok"));
        QVERIFY(m_sim.control("state ioput").filter(QStringLiteral("ioput in 5 level=0")).size() == 1);
        QCOMPARE(m_sim.control("home 5 0 100").last(), QStringLiteral("error: usage: home I A COUNTS +|-|I clear"));
        QCOMPARE(m_sim.control("home 5 9 100 +").last(), QStringLiteral("error: no axis 9 or input 5"));
    }

    void moduleEmergencyInputStopsEveryAxis()
    {
        exchange("05 01 14 00 06", 0);
        exchange(movPos(0, 1000, 500), 1);
        // 100 ms into the ramp the axis is at 1000 x 0.1² / 2 = 5 counts.
        m_sim.control("advance 100");
        m_sim.control("input 6 1");
        QCOMPARE(frames(2), (QStringList{state(0, 0x00, 0x10, 5, 0), "05 01 FF 04 00"}));
        // The input is still closed, so a new move is refused with the same error.
        QCOMPARE(exchange(movPos(0, 1000, 500), 2).value(0), QString("05 01 FF 04 00"));
    }

    void pauseAndResume()
    {
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 1000");
        // The reply still shows 375 and full speed, since braking begins here; the ramp adds 125
        // counts, hence 500 below. Resuming keeps the old target of 1000.
        QCOMPARE(exchange("04 01 0C 00", 1), QStringList{state(0, 0x50, 0x10, 375, 500)});
        m_sim.control("advance 1000");
        QCOMPARE(position(0), 500);
        QCOMPARE(exchange("04 01 07 00", 1), QStringList{state(0, 0x10, 0x10, 500, 0)});
        m_sim.control("advance 3000");
        QCOMPARE(frames(1), QStringList{state(0, 0x00, 0x10, 1000, 0)});
    }

    void dataItems()
    {
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 1000");
        // Three requests in one packet, answered in order: item 00 is the position, 375, and item
        // 01 the speed, 500 as a float. Item 09 is zero here; the next test makes it count.
        QCOMPARE(exchange("05 01 81 00 00 05 01 81 00 01 05 01 81 00 09", 3),
                 (QStringList{"09 01 80 00 00 77 01 00 00", "09 01 80 00 01 00 00 FA 43",
                              "09 01 80 00 09 00 00 00 00"}));
    }

    void encoderClosedAxisPullsBackLostSteps()
    {
        exchange("05 01 1F 00 00", 0);   // encoder 0
        exchange("05 01 20 00 02", 0);   // encoder-closed step motor
        // Slipping 40 counts puts the position at -40 (D8 FF FF FF) and item 09 at 40 (28). No
        // move is commanded: the correction alone must bring the position back to 0 while the
        // clock advances.
        m_sim.control("slip 0 40");
        QCOMPARE(exchange("05 01 81 00 00 05 01 81 00 09", 2),
                 (QStringList{"09 01 80 00 00 D8 FF FF FF", "09 01 80 00 09 28 00 00 00"}));
        m_sim.control("advance 300");
        QCOMPARE(exchange("05 01 81 00 00", 1), QStringList{"09 01 80 00 00 00 00 00 00"});
    }

    void encoderErrorAboveTheAllowedStopsTheAxis()
    {
        exchange("05 01 1F 00 00", 0);
        exchange("05 01 20 00 04", 0);   // step motor with encoder watch, no correction
        exchange("14 01 22 00 00 00 00 00 00 00 A0 40 00 00 00 00 00 00 A0 40", 0);   // 5 counts allowed
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 100");
        // Six counts is one more than allowed. The clock then has to step before the error is
        // looked for, as the second frame.
        m_sim.control("slip 0 6");
        m_sim.control("advance 1");
        QCOMPARE(frames(2).value(1), QString("05 01 FF 28 00"));
    }

    void summedAxisFollowsItsSource()
    {
        exchange("09 01 25 01 00 00 00 00 C0", 0);   // axis 1 += -2 x axis 0
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 3000");
        // Axis 1 was neither enabled nor given a move; its position comes from the sum alone: -2 x
        // 1000.
        QVERIFY(m_sim.control("state axis").join('\n').contains("axis 1 status=0 mode=0 flags=0x00 pos=-2000 "));
    }

    void rebootForgetsTheSettings()
    {
        exchange("0C 01 12 00 00 00 00 00 64 00 00 00", 0);
        m_sim.control("reboot");
        // Without soft limits the range is that of a signed 32-bit integer.
        QVERIFY(m_sim.control("state axis").join('\n').contains("min=-2147483648 max=2147483647"));
    }

    // A restarting board counts from 0 where the machine stands: the place
    // on the machine, and the switches there, stay.
    void rebootKeepsThePlace()
    {
        m_sim.control("sensor 2 0 1500 2000");
        exchange(movPos(0, 1000, 500), 1);
        m_sim.control("advance 3000");
        // Compared with its own earlier value and not with 1000, because the place also survives
        // the reboots in init() and so carries the travel of earlier tests.
        const QString place = m_sim.state("axis 0", "place");
        m_sim.control("reboot");
        QCOMPARE(m_sim.state("axis 0", "pos"), QString("0"));
        QCOMPARE(m_sim.state("axis 0", "place"), place);
        QCOMPARE(m_sim.state("ioput in 2", "level"), QString("0"));
        exchange("05 01 1A 00 01", 1);
        exchange(mpar(0, 1000, -1000, 0, 100000, 0), 0);
        // The count restarted at 0 where 1000 had been reached, so 500 now means 1500 in the old
        // counts, where the sensor's range begins. The axis had to be enabled and given its
        // profile again first.
        exchange(movPos(0, 500, 500), 1);
        m_sim.control("advance 3000");
        QCOMPARE(m_sim.state("ioput in 2", "level"), QString("1"));
    }

private:
    static QString state(int axis, int stateByte, int flags, qint32 pos, float feed)
    {
        // Fourteen bytes (0E): three of header, one each for axis, state and flags, then position
        // and speed with four each.
        return hexOf(QByteArray::fromHex("0E01CA") + char(axis) + char(stateByte) + char(flags)
                     + le32(quint32(pos)) + lef(feed));
    }
    int position(int axis)
    {
        // Read as text over the control channel, so no request or reply mixes with the frames a
        // test is waiting for.
        for (const QString &l : m_sim.control("state axis")) {
            if (l.startsWith(QStringLiteral("axis %1 status=").arg(axis))) {
                const int at = l.indexOf(" pos=") + 5;
                return l.mid(at, l.indexOf(' ', at) - at).toInt();
            }
        }
        // No test expects this value, so an axis missing from the listing fails the comparison.
        return INT_MIN;
    }
    QStringList exchange(const QString &frames, int replies)
    {
        m_host->packet(++m_counter, UdpHost::bytes(qPrintable(frames)));
        return this->frames(replies, replies ? eventWaitMs : 100);
    }
    // The axis module's frames; the input bitmaps the tests cause are left out.
    QStringList frames(int count, int ms = eventWaitMs)
    {
        // Frames that are filtered out do not count, so the host is asked again for the rest until
        // enough have arrived or the time is up. Characters 3 and 4 of the hex text are the second
        // byte, 01 for this module.
        QStringList out;
        QElapsedTimer t;
        t.start();
        while (out.size() < count && t.elapsed() < ms) {
            for (const QString &f : m_host->frames(count - out.size(), int(ms - t.elapsed())))
                if (f.mid(3, 2) == "01")
                    out << f;
        }
        return out;
    }

    const QString m_address = testAddress();
    SimProcess m_sim;
    QScopedPointer<UdpHost> m_host;
    quint8 m_counter = 0;
};

QTEST_GUILESS_MAIN(tst_ZqSimAxis)
#include "tst_zqsimaxis.moc"
