#include "axisframes.h"
#include "simprocess.h"
#include "zqtestaddress.h"

// The simulator's planner on a paused clock, as raw frames: where a stop
// leaves the axes.
class tst_ZqSimPlanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address, {"--speed", "0"})); }

    void init()
    {
        m_sim.control("reboot");
        m_host.reset(new UdpHost(m_address));
        m_counter = 0;
        // Axis 0 enabled, jogging at 1000 counts/s² both ways; the planner drives it alone.
        QCOMPARE(exchange("05 01 1A 00 01", 1).size(), 1);
        exchange(mpar(0, 1000, -1000, 0, 100000, 0), 0);
        exchange("05 06 11 01 00", 0);
    }

    // A stop leaves the axes where they stand: a running line's where the
    // line has brought them, a paused line's also after a jog moved them
    // off it (no jump back to the planner's own place).
    void stopLeavesTheAxesWhereTheyStand_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::addColumn<int>("jogTo");   // 0: no jog
        QTest::addColumn<int>("stoppedAt");
        QTest::newRow("running") << false << 0 << 2000;
        QTest::newRow("paused") << true << 0 << 2000;
        QTest::newRow("paused, then jogged") << true << 5000 << 5000;
        QTest::newRow("paused, then jogged back over the start") << true << -700 << -700;
    }
    void stopLeavesTheAxesWhereTheyStand()
    {
        QFETCH(bool, pause);
        QFETCH(int, jogTo);
        QFETCH(int, stoppedAt);
        // 10000 counts at 1000 counts/s.
        exchange(hexOf(QByteArray::fromHex("1606030001") + char(0) + le32(10000) + lef(0) + lef(1000) + le32(1)), 0);
        exchange("03 06 04", 0);
        m_sim.control("advance 2000");
        QCOMPARE(position(0), 2000);
        if (pause)
            QCOMPARE(exchange("03 06 06", 1), QStringList{points(0x16, 2000)});
        if (jogTo != 0) {
            QCOMPARE(exchange(movPos(0, jogTo, 500), 1).size(), 1);
            m_sim.control("advance 20000");
            QCOMPARE(position(0), jogTo);
            QCOMPARE(replies(1).size(), 1);   // the jog's end
        }
        QCOMPARE(exchange("03 06 05", 1), QStringList{points(0x15, stoppedAt)});
        QCOMPARE(position(0), stoppedAt);
        m_sim.control("advance 1000");
        QCOMPARE(position(0), stoppedAt);
        QCOMPARE(m_sim.state("planner", "status"), QString("0"));
    }

private:
    // The planner's pause (0x16) or stop (0x15) point of its one axis.
    static QString points(quint8 code, qint32 at) { return hexOf(QByteArray::fromHex("0706") + char(code) + le32(quint32(at))); }
    int position(int axis)
    {
        return m_sim.state(QStringLiteral("axis %1").arg(axis), QStringLiteral("pos")).toInt();
    }
    QStringList exchange(const QString &frames, int count)
    {
        m_host->packet(++m_counter, UdpHost::bytes(qPrintable(frames)));
        return replies(count);
    }
    // The replies of the planner and the axes, the input bitmaps left out;
    // with a count of 0, whatever comes in a short while.
    QStringList replies(int count)
    {
        const int ms = count ? eventWaitMs : 100;
        QStringList out;
        QElapsedTimer t;
        t.start();
        while ((count == 0 || out.size() < count) && t.elapsed() < ms)
            for (const QString &f : m_host->frames(1, int(ms - t.elapsed())))
                if (f.mid(3, 2) != "05")
                    out << f;
        return out;
    }

    const QString m_address = testAddress();
    SimProcess m_sim;
    QScopedPointer<UdpHost> m_host;
    quint8 m_counter = 0;
};

QTEST_GUILESS_MAIN(tst_ZqSimPlanner)
#include "tst_zqsimplanner.moc"
