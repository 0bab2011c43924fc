/*
 * Runs one simulator process for the whole class and compares its UDP traffic with expected
 * frames, acknowledgements and packet counters. Each test opens its own UdpHost and sends a
 * numbered packet. It then reads through frames(), which acknowledges packets and cuts them up, or
 * through datagram(), which returns them raw and acknowledges nothing. Faults and the log go
 * through control() and logged(), beside the UDP link, and a fault has to be armed before the
 * datagram it is meant to hit. Controller state outlives a test, so a test that changes it sets it
 * back.
 */
#include "simprocess.h"
#include "udphost.h"

#include <QScopeGuard>

// The UDP side of the simulator: packet counters, acknowledgements, repeats
// and the injected faults, seen from the host's socket.
class tst_ZqSimUdpLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start(m_address));
    }

    void init()
    {
        // Runs before each test and each data row. The log has to start empty because logged("rx")
        // is compared as a whole list, and a fault left armed would hit the next test's first
        // packet.
        m_sim.control("faults clear");
        m_sim.control("log clear");
    }

    void packetIsAckedAndAnswered()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
        QCOMPARE(host.acks, QList<quint8>{1});
        QCOMPARE(host.packets.size(), 1);
    }

    void severalFramesInOnePacket()
    {
        UdpHost host(m_address);
        // The length byte counts itself: the first 03 covers three bytes, so the second frame
        // starts at offset 3. One packet carries both answers in the order of the questions.
        host.packet(9, UdpHost::bytes("03 00 06 03 00 02"));
        QCOMPARE(host.frames(2), (QStringList{"04 00 67 00", "06 00 68 02 03 0F"}));
    }

    // A packet of another host than the owner: each of its questions is
    // answered to it, and its other frames reach nothing, wherever they lie
    // in the packet.
    void strangersFramesStayTheStrangers()
    {
        UdpHost owner(m_address), stranger(m_address);
        QCOMPARE(owner.exchange("04 00 0A 02", 0), QStringList());
        // The controller is free again for the tests after this one.
        const auto release = qScopeGuard([&owner] { owner.exchange("04 00 0A 01", 0); });
        // Frames 06 and 02 are the questions. 03 00 01 lies between them and 03 00 04 at the end,
        // and neither may take effect. The 02 closing 04 00 67 02 is the value the owner has just
        // set.
        QCOMPARE(stranger.exchange("03 00 06 03 00 01 03 00 02 03 00 04", 2),
                 (QStringList{"04 00 67 02", "06 00 68 02 03 0F"}));
        // Asking for one frame that must not come makes frames() listen for the full 300 ms.
        QCOMPARE(owner.frames(1, 300), QStringList());
        QVERIFY(!m_sim.control("log ev").join('\n').contains("device reset"));
    }

    void repeatedCounterIsAckedButNotExecuted()
    {
        UdpHost host(m_address);
        host.packet(5, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1).size(), 1);
        host.packet(5, UdpHost::bytes("03 00 06"));
        // No frame may arrive, but the wait is also what collects the second acknowledgement: a
        // repeat is acknowledged although it is dropped.
        QCOMPARE(host.frames(1, 300), QStringList());
        QCOMPARE(host.acks, (QList<quint8>{5, 5}));
        QCOMPARE(m_sim.logged("rx"), QStringList{"03 00 06"});
        QVERIFY(m_sim.control("log ev").join('\n').contains("repeat 5 dropped"));
    }

    void firstPacketIsNeverARepeat_data()
    {
        QTest::addColumn<int>("counter");
        // A link that began with 0 or 255 as its remembered counter would take one of these rows
        // for a repeat.
        QTest::newRow("0, as discovery sends") << 0;
        QTest::newRow("255") << 255;
    }
    void firstPacketIsNeverARepeat()
    {
        QFETCH(int, counter);
        UdpHost host(m_address);
        host.packet(quint8(counter), UdpHost::bytes("03 00 05"));
        const QStringList f = host.frames(1);
        // The size is checked first, since f[0] on an empty list would abort the program instead
        // of failing the test.
        QCOMPARE(f.size(), 1);
        QVERIFY(f[0].startsWith("0F 00 66"));
    }

    void droppedAckIsResentByTheHostAndExecutedOnce()
    {
        UdpHost host(m_address);
        QCOMPARE(m_sim.control("dropack 1").last(), QString("ok"));
        // This frame draws no reply, so the acknowledgement is the one datagram to expect and
        // silence means that it was dropped.
        host.packet(7, UdpHost::bytes("04 00 0A 02"));
        QCOMPARE(host.datagram(200), QByteArray());
        host.packet(7, UdpHost::bytes("04 00 0A 02"));
        QCOMPARE(host.datagram(), QByteArray(1, 7));
        QCOMPARE(m_sim.logged("rx"), QStringList{"04 00 0A 02"});
        // The answer ends in 02: the first packet 7 took effect although its acknowledgement was
        // lost.
        host.packet(8, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 02"});
        host.packet(9, UdpHost::bytes("04 00 0A 00"));
        host.frames(0, 100);
    }

    void droppedPacketIsNotExecuted()
    {
        UdpHost host(m_address);
        m_sim.control("drop 1");
        host.packet(3, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.datagram(200), QByteArray());
        QCOMPARE(m_sim.logged("rx"), QStringList());
        // Counter 3 again, yet not a repeat: a packet dropped on arrival must not be remembered as
        // the last one.
        host.packet(3, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
    }

    void unackedPacketIsResentWithTheSameCounter()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 00 06"));
        // Read raw from here on, because frames() would acknowledge the reply and no resend would
        // follow. The bare acknowledgement comes first, then the reply with its counter in byte 0.
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        const QByteArray first = host.datagram();
        QCOMPARE(UdpHost::hex(first.mid(1)), QString("04 00 67 00"));
        const QByteArray again = host.datagram();
        QCOMPARE(again, first);
        host.send(QByteArray(1, first[0]));
        // The simulator reads in order: once it acknowledges a packet sent
        // after the ack, it has the ack. A resend may cross the ack until then.
        host.packet(2, UdpHost::bytes("03 00 06"));
        QByteArray d;
        // A timeout gives a null array, which equals neither the acknowledgement nor the first
        // packet, so the check inside ends the loop with a failure.
        while ((d = host.datagram()) != QByteArray(1, 2))
            QVERIFY2(d == first, qPrintable(UdpHost::hex(d)));
        // From then on the first packet rests; the answer to the second may come again.
        QElapsedTimer window;
        window.start();
        while (window.elapsed() < 400)
            QVERIFY(host.datagram(int(400 - window.elapsed())) != first);
        QVERIFY(m_sim.control("log ev").join('\n').contains("resend"));
    }

    void droppedHostAckMakesTheControllerResend()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        const QByteArray reply = host.datagram();
        QVERIFY(reply.size() > 1);
        // Armed after the reply has arrived, so that the fault hits the host's acknowledgement and
        // not packet 1.
        m_sim.control("drop 1");
        host.send(QByteArray(1, reply[0]));
        QCOMPARE(host.datagram(), reply);
        host.send(QByteArray(1, reply[0]));
        QVERIFY(m_sim.control("log ev").join('\n').contains(QStringLiteral("dropped ack %1").arg(quint8(reply[0]))));
    }

    void packetsAreNumberedOnePerPacket()
    {
        UdpHost host(m_address);
        host.packet(1, UdpHost::bytes("03 00 06"));
        host.frames(1);
        host.packet(2, UdpHost::bytes("03 00 06"));
        host.frames(1);
        QCOMPARE(host.packets.size(), 2);
        // The cast makes the difference wrap as the counter does: from 255 to 0 it is -255 as an
        // int, which becomes 1 as a quint8.
        QCOMPARE(quint8(host.packets[1] - host.packets[0]), quint8(1));
    }

    void duplicatedPacketKeepsItsCounter()
    {
        UdpHost host(m_address);
        m_sim.control("dup 1");
        host.packet(1, UdpHost::bytes("03 00 06"));
        // Raw reads again, since frames() would skip the second copy by its counter. The
        // acknowledgement itself is expected once.
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        const QByteArray a = host.datagram();
        const QByteArray b = host.datagram(100);
        QVERIFY(a.size() > 1);
        QCOMPARE(b, a);
    }

    void silenceHearsAndSaysNothing()
    {
        UdpHost host(m_address);
        m_sim.control("silence 300");
        // A different question from the one below: an answer to it would begin 06 00 68 and could
        // not pass for 04 00 67 00.
        host.packet(1, UdpHost::bytes("03 00 02"));   // the version: never answered
        QTRY_VERIFY(m_sim.control("log ev").join('\n').contains("silent, ignored"));
        QTRY_VERIFY(m_sim.control("faults").value(0).endsWith(" silence=0"));
        // Heard again, under the same counter: the first never arrived.
        host.packet(1, UdpHost::bytes("03 00 06"));
        QCOMPARE(host.frames(1), QStringList{"04 00 67 00"});
        QCOMPARE(host.acks, QList<quint8>{1});
    }

    void delayHoldsTheAnswerBack()
    {
        UdpHost host(m_address);
        m_sim.control("delay 150");
        // Measured from the send: a loaded machine may run the test late, never the answer early.
        QElapsedTimer clock;
        clock.start();
        host.packet(1, UdpHost::bytes("03 00 06"));
        // The acknowledgement is the first datagram back, so this shows that the delay holds it
        // too and not just the reply.
        QCOMPARE(host.datagram(), QByteArray(1, 1));
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
    }

    void lengthZeroDiscardsTheRestOfThePacket()
    {
        UdpHost host(m_address);
        // The three bytes after the 00 would be a valid frame by themselves. Two frames are asked
        // for so that a second answer has the full 300 ms to show up.
        host.packet(1, UdpHost::bytes("03 00 06 00 03 00 06"));
        QCOMPARE(host.frames(2, 300), QStringList{"04 00 67 00"});
    }

    void partialFrameAtThePacketEndIsNotExecuted()
    {
        UdpHost host(m_address);
        // The last frame claims four bytes and has three. The whole frame before it is still
        // answered.
        host.packet(1, UdpHost::bytes("03 00 06 04 00 0A"));
        QCOMPARE(host.frames(2, 300), QStringList{"04 00 67 00"});
        QCOMPARE(m_sim.logged("rx"), QStringList{"03 00 06"});
    }

private:
    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimUdpLink)
#include "tst_zqsimudplink.moc"
