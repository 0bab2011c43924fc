#include "simprocess.h"
#include "udphost.h"

// The oscilloscope on a paused clock: one sample per 10 ms advanced.
class tst_ZqSimOscp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_sim.start(m_address, {"--speed", "0"})); }
    void init() { m_sim.control("reboot"); }

    void sourcesAreListed()
    {
        UdpHost host(m_address);
        QCOMPARE(host.exchange("03 11 04", 1),
                 QStringList{"25 11 05 01 00 01 01 01 02 02 00 02 01 02 02 05 01 0A 01 04 00 03 00 03 01"
                             " 06 00 06 01 06 02 0D 00 0D 01 0D 02"});
    }

    // The axis and planner quantities cover the value types the others do not.
    void axisAndPlannerValues()
    {
        UdpHost host(m_address);
        // channels 0 to 2: axis 0 position, speed, direction; channel 3: planner places; run
        host.exchange("07 11 02 00 06 00 00 07 11 02 01 06 00 01 07 11 02 02 06 00 02 07 11 02 03 0D 00 00"
                      " 04 11 01 01", 0);
        m_sim.control("advance 10");
        const QByteArray a = UdpHost::bytes(qPrintable(host.frames(1).value(0)));
        QCOMPARE(UdpHost::hex(a.mid(7)), QString("09 00 00 00 00 00 00 00 00 08 00 00 00 00 02 00 03 40 00"));
        host.exchange("07 11 02 00 0D 00 01 07 11 02 01 0D 00 02", 0);
        m_sim.control("advance 10");
        const QByteArray b = UdpHost::bytes(qPrintable(host.frames(1).value(0)));
        QCOMPARE(UdpHost::hex(b.mid(7, 8)), QString("05 00 00 00 00 04 64 00"));
    }

    // The axis channels sample the axis as it moves: its step counter as its
    // state reports it, its speed and its direction.
    void axisChannelsFollowTheAxis()
    {
        UdpHost host(m_address);
        // axis 0 on, then to 1000 counts at 500 counts/s
        host.exchange("05 01 1A 00 01", 1);
        host.exchange("0D 01 01 02 00 E8 03 00 00 00 00 FA 43", 1);
        m_sim.control("advance 1000");
        // channels 0 to 2: axis 0 position, speed, direction; run
        host.exchange("07 11 02 00 06 00 00 07 11 02 01 06 00 01 07 11 02 02 06 00 02 04 11 01 01", 0);
        host.frames(20, 200);
        m_sim.control("advance 10");
        QByteArray sample;
        for (const QString &f : host.frames(10, 500))
            if (f.startsWith("18 11 04"))   // channel 3 has no source: type 0
                sample = UdpHost::bytes(qPrintable(f));
        QCOMPARE(sample.size(), 0x18);
        QCOMPARE(UdpHost::hex(sample.mid(7, 1) + sample.mid(16, 1) + sample.mid(21, 1)), QString("09 08 02"));
        const qint64 counter = qFromLittleEndian<qint64>(sample.constData() + 8);
        const float speed = qFromLittleEndian<float>(sample.constData() + 17);
        const qint8 direction = qint8(sample.at(22));
        QVERIFY2(counter > 100 && counter < 900, qPrintable(QString::number(counter)));
        QCOMPARE(counter, qint64(axisPosition(0)));
        QVERIFY2(qAbs(speed - 500) < 1, qPrintable(QString::number(speed)));
        QCOMPARE(direction, qint8(1));
    }

    void samplesFollowTheSources()
    {
        UdpHost host(m_address);
        // channel 0: input 1 value; channel 1: counter 0; channel 2: analog input 3; counter 0 on; run
        host.exchange("07 11 02 00 01 01 00 07 11 02 01 04 00 00 07 11 02 02 05 03 01 05 08 02 00 01 04 11 01 01", 0);
        m_sim.control("encoder 0 -2");
        m_sim.control("ainput 3 0.5");
        host.frames(2);
        m_sim.control("advance 10");
        const QByteArray a = UdpHost::bytes(qPrintable(host.frames(1).value(0)));
        m_sim.control("advance 10");
        const QByteArray b = UdpHost::bytes(qPrintable(host.frames(1).value(0)));
        // length, kind, code, time stamp, then type and value per channel
        QCOMPARE(UdpHost::hex(a.mid(7)), QString("01 01 06 FE FF FF FF 07 00 00 00 3F 00"));
        QCOMPARE(a.left(3), UdpHost::bytes("14 11 04"));
        QCOMPARE(b.mid(7), a.mid(7));
        const auto stamp = [](const QByteArray &f) { return qFromLittleEndian<quint32>(f.constData() + 3); };
        // Each sample carries its step, 10 ms.
        QCOMPARE(stamp(a), 10000u);
        QCOMPARE(stamp(b), 10000u);
    }

    void stoppedScopeSendsNothing()
    {
        UdpHost host(m_address);
        host.exchange("04 11 01 01 04 11 01 00", 0);
        m_sim.control("advance 50");
        QCOMPARE(host.frames(1, 200), QStringList());
    }

    void channel4DoesNotExist()
    {
        UdpHost host(m_address);
        QCOMPARE(host.exchange("07 11 02 04 01 01 00", 1), QStringList{"05 11 FF FE 04"});
    }

private:
    int axisPosition(int axis)
    {
        for (const QString &l : m_sim.control("state axis")) {
            if (l.startsWith(QStringLiteral("axis %1 status=").arg(axis))) {
                const int at = l.indexOf(" pos=") + 5;
                return l.mid(at, l.indexOf(' ', at) - at).toInt();
            }
        }
        return INT_MIN;
    }

    const QString m_address = testAddress();
    SimProcess m_sim;
};

QTEST_GUILESS_MAIN(tst_ZqSimOscp)
#include "tst_zqsimoscp.moc"
