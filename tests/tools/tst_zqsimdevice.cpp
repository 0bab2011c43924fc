/*
 * Checks the simulator's device module, its link supervision and its fault injection by exchanging
 * raw frames with one long-lived process. A datagram starts with a packet counter, followed by
 * frames of length, module kind, command and data; a datagram of the counter alone acknowledges a
 * packet. Tests send requests through a UdpHost and steer the simulator through control commands,
 * whose replies end in "ok" or an error line. No reboot separates the tests, so one that changes
 * lasting state has to put it back.
 */
#include "simprocess.h"
#include "udphost.h"

#include <csignal>

// The device side of the simulator (module kind 0), the module list and the
// properties replies of the default TQR71B, as raw frames over UDP.
class tst_ZqSimDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A fixed identifier of 24 hex digits makes the 12 bytes in the 66 replies predictable.
        QVERIFY(m_sim.start(m_address, {"--uid", "000102030405060708090a0b"}));
    }

    // Runs after a failed test too, where the failing check has already left the function. Without
    // it the clock paused by heartbeatIsRequestedEveryPeriod would stay paused for the tests that
    // follow.
    void cleanup() { m_sim.control("speed 1"); }

    void openingSequence()
    {
        UdpHost host(m_address);
        // Six requests travel in one packet. The replies come in the order asked: 06, 03, 02, 05
        // and 04 give 67, 64, 68, 66 and 65, while the last, 01, adds no frame to the five
        // awaited.
        host.packet(1, UdpHost::bytes("03 00 06 03 00 03 03 00 02 03 00 05 03 00 04 03 00 01"));
        const QStringList expected{
            "04 00 67 00",
            // "TQR71B.M3" and a terminating zero
            "0D 00 64 54 51 52 37 31 42 2E 4D 33 00",
            "06 00 68 02 03 0F",
            "0F 00 66 00 01 02 03 04 05 06 07 08 09 0A 0B",
            "10 00 65 09 05 01 03 10 06 0D 08 02 0E 0F 0B 11",
        };
        QCOMPARE(host.frames(5), expected);
        // One acknowledgement covers the packet, however many frames it carried.
        QCOMPARE(host.acks, QList<quint8>{1});
    }

    void discoveryRequestIsAnswered()
    {
        UdpHost host(m_address);
        // The leading 00 is the counter byte; send() takes the datagram as it goes out, while
        // packet() is given the counter separately.
        host.send(UdpHost::bytes("00 03 00 05"));
        QCOMPARE(host.frames(1), QStringList{"0F 00 66 00 01 02 03 04 05 06 07 08 09 0A 0B"});
    }

    void properties_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        // Command FF asks a module for its properties and FE answers. Numbers have their low byte
        // first: 88 13 is 0x1388, 5000, and the axis row's A0 86 01 00 is 0x186A0, 100000. The
        // rows follow the order of the module list in openingSequence.
        QTest::newRow("connect: time-out 5000, no heartbeat") << "03 09 FF" << "07 09 FE 88 13 00 00";
        QTest::newRow("ioput: 7 inputs, 13 outputs") << "03 05 FF" << "05 05 FE 07 0D";
        QTest::newRow("axis: 4 axes, 100 kHz") << "03 01 FF" << "08 01 FE 04 A0 86 01 00";
        QTest::newRow("pwm: 3 outputs") << "03 03 FF" << "04 03 FE 03";
        QTest::newRow("spindle: 1") << "03 10 FF" << "04 10 FE 01";
        QTest::newRow("planner: 64 elements") << "03 06 FF" << "04 06 FE 40";
        QTest::newRow("aioput: 4 inputs, 2 outputs") << "03 0D FF" << "05 0D FE 04 02";
        QTest::newRow("encoder: 4") << "03 08 FF" << "04 08 FE 04";
        QTest::newRow("mpg: 1") << "03 02 FF" << "04 02 FE 01";
        QTest::newRow("uart: 2") << "03 0E FF" << "04 0E FE 02";
        QTest::newRow("modbus: 2") << "03 0F FF" << "04 0F FE 02";
        QTest::newRow("can: 2") << "03 0B FF" << "04 0B FE 02";
        QTest::newRow("oscp: 4 channels") << "03 11 FF" << "04 11 FE 04";
    }
    void properties()
    {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes(qPrintable(request)));
        QCOMPARE(host.frames(1), QStringList{reply});
    }

    void commandForAMissingModuleIsErrorTwenty()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 04 FF"));
        // Kind 04 is not in the module list, so the device module (kind 00) answers for it: error
        // 0x14, which is 20, with the missing kind as its argument.
        QCOMPARE(host.frames(1), QStringList{"05 00 FF 14 04"});
    }

    void statusSetAndFallsBackOnReboot()
    {
        UdpHost host(m_address);
        // Sets the status to 2 and reads it back in the same packet, which shows that frames are
        // carried out in order.
        host.packet(1, UdpHost::bytes("04 00 0A 02 03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 02"});
        QCOMPARE(m_sim.control("reboot").last(), QString("ok"));
        host.rebooted();
        host.packet(2, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
    }

    void rebootForgetsThePacketCounters()
    {
        UdpHost host(m_address);
        // Counter 4 is used on both sides of the reboot and has to be answered both times. The
        // simulator's own numbering starts over as well, hence the two packets numbered 1 at the
        // end.
        host.packet(4, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1).size(), 1);
        m_sim.control("reboot");
        host.rebooted();
        host.packet(4, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
        QCOMPARE(host.packets, (QList<quint8>{1, 1}));
    }

    void rebootCommandResetsTheStatus()
    {
        UdpHost host(m_address);
        // A status other than 0 must be set first, or the 00 read at the end would not show that
        // command 0B reset anything.
        host.packet(1, UdpHost::bytes("04 00 0A 02"));
        host.frames(0, 100);
        host.packet(2, UdpHost::bytes("04 00 0B 00"));
        host.frames(0, 100);
        host.packet(3, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
    }

    void userDataIsKeptAndReadBack()
    {
        UdpHost host(m_address);
        // Writes 3 bytes at 0x10, then reads 5 from 0x0F. The extra byte on either side must still
        // be 00, so a write that lands one place off is noticed.
        host.packet(1, UdpHost::bytes("08 00 0D 10 03 AA BB CC 05 00 0E 0F 05"));
        QCOMPARE(host.frames(1), QStringList{"0A 00 6E 0F 05 00 AA BB CC 00"});
    }

    // A test fills the user data as a machine builder would; the host reads it.
    void userDataFilledByATest()
    {
        const QStringList out = m_sim.control("userdata 192 534E2D34");
        QCOMPARE(out.last(), QString("ok"));
        // The first reply line is the area as hex, two digits a byte, so offset 192 starts at
        // character 384. In the frame below the same offset is C0.
        QCOMPARE(out.first().mid(2 * 192, 8), QString("534e2d34"));
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("05 00 0E C0 04"));
        QCOMPARE(host.frames(1), QStringList{"09 00 6E C0 04 53 4E 2D 34"});
    }

    // Frames forged into one datagram with a counter of the test's choice.
    void forgedDatagramOfSeveralFrames()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
        // The counter is decimal, 77 being 0x4D, and the frames are given without their length
        // byte: 006700 goes out as 04 00 67 00.
        QCOMPARE(m_sim.control("forge 77 006700,00FF1406").last(), QString("ok"));
        QCOMPARE(host.datagram(), UdpHost::bytes("4D 04 00 67 00 05 00 FF 14 06"));
    }

    void userDataOutsideTheAreaIsRefused()
    {
        UdpHost host(m_address);
        // Two bytes from offset 255: the first would still fit, the second would fall at 256, past
        // the end.
        host.packet(1, UdpHost::bytes("07 00 0D FF 02 01 02"));
        QCOMPARE(host.frames(1), QStringList{"05 00 FF 01 00"});
    }

    void firmwareVersionCanLeaveTheWindow()
    {
        UdpHost host(m_address);
        QCOMPARE(m_sim.control("version 2.3.19").last(), QString("ok"));
        host.packet(1, UdpHost::bytes("03 00 02"));
        QCOMPARE(host.frames(1), QStringList{"06 00 68 02 03 13"});
        // Back to the version openingSequence expects, 2.3.15, which it reads as 02 03 0F.
        m_sim.control("version 2.3.15");
    }

    void injectedErrorReply_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("frame");
        // The error command takes decimal numbers for module, code and argument: 20 goes out as
        // 14. The send command takes hex bytes and puts the length, here 07, in front.
        QTest::newRow("device: no module 5") << "error 0 20 5" << "05 00 FF 14 05";
        QTest::newRow("ioput: pulse error") << "error 5 2 7" << "05 05 FF 02 07";
        QTest::newRow("raw frame") << "send 02 FF FF 41 42 00" << "07 02 FF FF 41 42 00";
    }
    void injectedErrorReply()
    {
        QFETCH(QString, command);
        QFETCH(QString, frame);
        UdpHost host(m_address);
        // The control command names no receiver, so the host speaks first. Its reply is taken out
        // before the injection, which leaves the injected frame as the next one read.
        host.packet(1, UdpHost::bytes("03 00 06"));
        host.frames(1);
        QCOMPARE(m_sim.control(command).last(), QString("ok"));
        QCOMPARE(host.frames(1), QStringList{frame});
    }

    // On the paused clock: a request sent before the heartbeat was switched
    // off, and still unanswered, is not taken for one sent after.
    void heartbeatIsRequestedEveryPeriod()
    {
        UdpHost host(m_address);
        m_sim.control("speed 0");
        // time-out 1000 ms, period 100 ms, heartbeat on
        host.packet(1, UdpHost::bytes("07 09 01 E8 03 64 00 04 09 02 01"));
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        // Two periods of 100 ms pass at once and must give two requests, not one.
        m_sim.control("advance 200");
        QCOMPARE(host.frames(2), (QStringList{"03 09 64", "03 09 64"}));
        // Answers the heartbeat and switches it off in one packet. The 300 ms advanced next would
        // otherwise bring three more requests.
        host.packet(2, UdpHost::bytes("03 09 64 04 09 02 00"));
        QCOMPARE(host.datagram(), QByteArray(1, 2));
        m_sim.control("advance 300");
        QCOMPARE(host.frames(1, 300), QStringList());
        QVERIFY(m_sim.control("state connect").first().contains("heartbeat=0"));
    }

    // The host falls silent past the link's time-out: a simulator that
    // watched the silence loses the host; one stopped through it, as a paused
    // virtual machine stops every process, did not see it and watches anew.
    void silenceCountsOnlyWhileRunning_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("watched") << false;
        QTest::newRow("stopped through it") << true;
    }
    void silenceCountsOnlyWhileRunning()
    {
        QFETCH(bool, stopped);
        UdpHost host(m_address);
        // time-out 1000 ms, no heartbeat
        host.packet(1, UdpHost::bytes("07 09 01 E8 03 00 00"));
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        QCOMPARE(m_sim.state("connect", "hostLost"), QString("0"));
        if (stopped) {
            const auto pid = pid_t(m_sim.processId());
            // SIGSTOP cannot be caught or ignored, so the simulator runs no code at all until
            // SIGCONT.
            QCOMPARE(kill(pid, SIGSTOP), 0);
            QTest::qSleep(1500);  // the pause itself, half again the time-out
            QCOMPARE(kill(pid, SIGCONT), 0);
            // The first question after waking comes after the overdue timer.
            m_sim.control("state");
            QCOMPARE(m_sim.state("connect", "hostLost"), QString("0"));
        }
        // Both rows end here: the host stays silent, so being stopped may only put off the loss,
        // not prevent it.
        QTRY_COMPARE(m_sim.state("connect", "hostLost"), QString("1"));
    }

    void badControlCommandsAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("unknown") << "fly";
        QTest::newRow("drop without count") << "drop";
        QTest::newRow("negative delay") << "delay -5";
        QTest::newRow("version in two parts") << "version 2.3";
        QTest::newRow("odd hex") << "send 05 0";
        // Needs the running clock that cleanup() restores; on a paused one the command is valid.
        QTest::newRow("advance while running") << "advance 10";
        QTest::newRow("user data past the end") << "userdata 255 0102";
        QTest::newRow("user data without bytes") << "userdata 192";
        // The second frame is a single byte, too short to hold both module kind and command.
        QTest::newRow("forged frame too short") << "forge 5 0067,00";
    }
    void badControlCommandsAreRefused()
    {
        QFETCH(QString, command);
        QVERIFY(m_sim.control(command).last().startsWith("error: "));
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimDevice)
#include "tst_zqsimdevice.moc"
