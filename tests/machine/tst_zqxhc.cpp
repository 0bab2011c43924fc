/*
 * Drives ZqXHC over a fake HID transport and checks what it makes of raw pendant reports: the
 * signals raised, the state kept, the jog velocity derived and the display blocks sent back. The
 * tests of reports, velocity and display go through Pendant, which queues reports on the fake,
 * calls update() once and logs the signals as text. Because the log keeps arrival order, the
 * expectations cover order and count as well as content. The last test leaves polling to ZqXHC
 * itself and waits on the event loop, since it measures the search for a lost device.
 */
#include "fakehidtransport.h"
#include "zqxhc.h"

#include <QMetaMethod>
#include <QtTest>

namespace {
// A pendant on the fake that polls only when the test says so.
struct Pendant
{
    // The raw pointer stays in use for queueing and inspection after xhc has taken ownership, so
    // nothing here may delete it. It must stand before xhc: members are initialised in declaration
    // order and xhc's initialiser reads it.
    FakeHidTransport *hid = new FakeHidTransport;
    ZqXHC xhc{std::unique_ptr<ZqHidTransport>(hid)};
    QStringList events;

    Pendant()
    {
        QObject::connect(&xhc, &ZqXHC::sendSelectedMode, [this](int axis, bool mode, int value) {
            events << QStringLiteral("mode(%1,%2,%3)").arg(axis).arg(mode).arg(value);
        });
        QObject::connect(&xhc, &ZqXHC::changedButtons,
                         [this](int a, int b) { events << QStringLiteral("buttons(%1,%2)").arg(a).arg(b); });
        QObject::connect(&xhc, &ZqXHC::changedSelectorA,
                         [this](int p) { events << QStringLiteral("selectorA(%1)").arg(p); });
        QObject::connect(&xhc, &ZqXHC::changedSelectorX,
                         [this](int p) { events << QStringLiteral("selectorX(%1)").arg(p); });
        QObject::connect(&xhc, &ZqXHC::changedWhell, [this](int d) { events << QStringLiteral("wheel(%1)").arg(d); });
        QObject::connect(&xhc, &ZqXHC::changedStopJog, [this] { events << QStringLiteral("stop"); });
        // Runs after the connections, so a signal raised from here on is not missed. The very
        // large third argument keeps the object's own polling out of the way and leaves update()
        // to poll().
        xhc.init(ZqXHC::defaultVendorId, ZqXHC::defaultProductId, 3600000);
    }
    // One poll over the reports given, separated by '|'.
    void poll(const QString &reports = QString())
    {
        // An empty string queues nothing, yet update() below still runs; the velocity tests use
        // that to let quiet polls pass. Several reports in one string are all taken in a single
        // update().
        for (const QString &r : reports.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            hid->queue(r.trimmed().toLatin1().constData());
        QMetaObject::invokeMethod(&xhc, "update");
    }
};

// Starts at methodOffset() to leave out the methods of the base classes. A method with default
// arguments has one entry for each shorter way to call it, so these forms are part of the list
// too.
QStringList methodList(const QMetaObject &mo)
{
    QStringList list;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        list << QString::fromLatin1(mo.method(i).methodSignature());
    return list;
}
}

// Qt Test runs each private slot as a test, once for every row that the slot of the same name
// ending in _data supplies. Each run builds its own pendant, so no state passes between rows.
class tst_ZqXHC : public QObject
{
    Q_OBJECT
private slots:
    void scriptSurface();
    void reports_data();
    void reports();
    void velocity_data();
    void velocity();
    void velocityStops_data();
    void velocityStops();
    void filterLength();
    void display_data();
    void display();
    void displayFailures();
    void lostAndFound();
};

void tst_ZqXHC::scriptSurface()
{
    const QStringList expected = {
        "changedButtons(int,int)", "changedWhell(int)", "changedSelectorA(int)", "changedSelectorX(int)",
        "changedStopJog()", "sendSelectedMode(int,bool,int)",
        "setDisplayData(float,float,float,float,float,float)", "setDisplayData(float,float,float,float,float)",
        "setDisplayData(float,float,float,float)", "attemptToInit()", "sendData()", "update()",
        "init(int,int,int)", "init(int,int)", "init(int)", "init()", "isInit()", "deInit()",
        "getJogVelcocityPercent()", "getMpgMode()", "getFirstButton()", "getSecondButton()",
        "setCountWhell(long)", "setCountWhell()", "getCountWhell()", "getSelectorA()", "getSelectorX()",
        "getJogVelocity()"};
    // The comparison is exact, order included, so adding, renaming or moving an invokable method
    // fails here. setMPGFilter(), getMPGFilter() and getMpgOnline() are used below but are not in
    // the list: they are plain C++ and not callable by name.
    QCOMPARE(methodList(ZqXHC::staticMetaObject), expected);
    QCOMPARE(ZqXHC::staticMetaObject.propertyCount(), ZqXHC::staticMetaObject.propertyOffset());
}

// Reports as the pendant sends them: id, -, key 1, key 2, feed, axis, wheel, check.
void tst_ZqXHC::reports_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("state");   // first key, selector A, selector X, wheel count, mode, online

    // Starting point of nearly all rows: feed byte 0d is 13 and axis byte 11 is 17, hence the 17
    // and 13 in the expected states.
    const QString on = "04 00 00 00 0d 11 00 00";
    QTest::newRow("selectors at power-on") << "" << on
        << QStringList{"mode(17,1,13)", "selectorA(17)"} << QList<int>{0, 17, 13, 0, 1, 1};
    QTest::newRow("key 1 pressed") << on << "04 00 01 00 0d 11 00 1f"
        << QStringList{"mode(17,1,13)", "buttons(1,0)"} << QList<int>{1, 17, 13, 0, 1, 1};
    // Both reports arrive in one poll, so a repeat is recognised report by report and not just
    // between polls.
    QTest::newRow("key held: one event") << on << "04 00 01 00 0d 11 00 1f | 04 00 01 00 0d 11 00 1f"
        << QStringList{"mode(17,1,13)", "buttons(1,0)"} << QList<int>{1, 17, 13, 0, 1, 1};
    QTest::newRow("key released: stored, no event") << on << "04 00 01 00 0d 11 00 1f | 04 00 00 00 0d 11 00 00"
        << QStringList{"mode(17,1,13)", "buttons(1,0)"} << QList<int>{0, 17, 13, 0, 1, 1};
    // Key 02 comes with check 1f, which belongs to key 01 in the rows above. The key is stored, so
    // getFirstButton() gives 2, but no event goes out.
    QTest::newRow("key with a wrong check") << on << "04 00 02 00 0d 11 00 1f"
        << QStringList{} << QList<int>{2, 17, 13, 0, 1, 1};
    QTest::newRow("two keys") << on << "04 00 03 05 0d 11 00 1d"
        << QStringList{"mode(17,1,13)", "buttons(3,5)"} << QList<int>{3, 17, 13, 0, 1, 1};
    // Key 0f turns the mode to 0 and key 0e turns it back to 1. The mode signal precedes the
    // button signal, so a listener already knows the new mode when the key arrives.
    QTest::newRow("step key, then continuous key") << on
        << "04 00 0f 00 0d 11 00 11 | 04 00 00 00 0d 11 00 00 | 04 00 0e 00 0d 11 00 12"
        << QStringList{"mode(17,0,13)", "buttons(15,0)", "mode(17,1,13)", "buttons(14,0)"}
        << QList<int>{14, 17, 13, 0, 1, 1};
    // The whole report is dropped: neither the new selectors nor the wheel byte fe leave a trace
    // in the state.
    QTest::newRow("damaged check byte: no change") << on << "04 00 01 00 1b 12 fe 05"
        << QStringList{} << QList<int>{0, 17, 13, 0, 1, 1};
    QTest::newRow("short report: no change") << on << "04 00 01 00 1b 12"
        << QStringList{} << QList<int>{0, 17, 13, 0, 1, 1};
    QTest::newRow("other report id") << on << "05 00 01 00 1b 12 fe 1f"
        << QStringList{} << QList<int>{0, 17, 13, 0, 1, 1};
    // Both selectors fall to 0 and the pendant counts as offline, but the mode stays 1 and only
    // the stop is signalled.
    QTest::newRow("switched off") << on << "04 07 00 00 00 00 00 00"
        << QStringList{"stop"} << QList<int>{0, 0, 0, 0, 1, 0};
    QTest::newRow("axis selector 9 ignored") << on << "04 00 00 00 0d 09 00 00"
        << QStringList{} << QList<int>{0, 17, 13, 0, 1, 1};
    QTest::newRow("axis selector off") << on << "04 00 00 00 0d 06 00 00"
        << QStringList{"mode(6,1,13)", "selectorA(6)"} << QList<int>{0, 6, 13, 0, 1, 1};
    // Without the check value 10 of the next row, feed 1b is stored as 27 but stays silent.
    QTest::newRow("feed selector without check") << on << "04 00 00 00 1b 11 00 00"
        << QStringList{} << QList<int>{0, 17, 27, 0, 1, 1};
    QTest::newRow("feed selector with check") << on << "04 00 00 00 1a 11 00 10"
        << QStringList{"mode(17,1,26)", "selectorX(26)"} << QList<int>{0, 17, 26, 0, 1, 1};
    QTest::newRow("feed selector 17 ignored") << on << "04 00 00 00 11 11 00 10"
        << QStringList{} << QList<int>{0, 17, 13, 0, 1, 1};
    // The wheel byte is signed: fe is -2, and 7f in the next row is the largest step forward, 127.
    QTest::newRow("wheel back 2") << on << "04 00 00 00 0d 11 fe 00"
        << QStringList{"wheel(-2)"} << QList<int>{0, 17, 13, -2, 1, 1};
    // The count is a running sum, 5 + 127 = 132, and goes on although the axis selector is off.
    QTest::newRow("wheel counted with axis off") << on << "04 00 00 00 0d 06 05 00 | 04 00 00 00 0d 06 7f 00"
        << QStringList{"mode(6,1,13)", "selectorA(6)", "wheel(5)", "wheel(127)"}
        << QList<int>{0, 6, 13, 132, 1, 1};
}

void tst_ZqXHC::reports()
{
    QFETCH(QString, before);
    QFETCH(QString, reports);
    QFETCH(QStringList, events);
    QFETCH(QList<int>, state);
    Pendant p;
    p.poll(before);
    // Drops the events of the preparing poll, so that only those caused by the row's own reports
    // are compared.
    p.events.clear();
    p.poll(reports);
    QVERIFY(p.hid->drained());
    QCOMPARE(p.events, events);
    const QList<int> got{p.xhc.getFirstButton(), p.xhc.getSelectorA(), p.xhc.getSelectorX(),
                         int(p.xhc.getCountWhell()), p.xhc.getMpgMode(), p.xhc.getMpgOnline()};
    QCOMPARE(got, state);
    // Damaged reports and a switched-off pendant must not count as a lost device.
    QVERIFY(p.xhc.isInit());
}

// The jog velocity percent follows the wheel's speed averaged over the
// filter length, scaled by the feed selector, with the wheel's sign.
void tst_ZqXHC::velocity_data()
{
    QTest::addColumn<QString>("report");   // each poll
    QTest::addColumn<int>("polls");
    QTest::addColumn<QList<int>>("percents");   // after each poll

    // The numbers agree with a mean over five polls, divided by 1.4 and rounded. One delta of 5
    // gives 5 / 5 / 1.4 = 0.71, so 1; five of them give 3.57, so 4, and a sixth changes nothing.
    QTest::newRow("forward, feed 27") << "04 00 00 00 1b 11 05 00" << 6 << QList<int>{1, 1, 2, 3, 4, 4};
    QTest::newRow("backward, feed 27") << "04 00 00 00 1b 11 fb 00" << 6 << QList<int>{-1, -1, -2, -3, -4, -4};
    QTest::newRow("feed 13") << "04 00 00 00 0d 11 46 00" << 5 << QList<int>{0, 0, 1, 1, 1};
    // Two reports in one poll add up to 254: 254 / 5 / 1.4 = 36.3, so 36, then 73. The third poll
    // would give 109 and is held to 100.
    QTest::newRow("top of the range") << "04 00 00 00 1b 11 7f 00 | 04 00 00 00 1b 11 7f 00" << 5
                                      << QList<int>{36, 73, 100, 100, 100};
    QTest::newRow("axis off") << "04 00 00 00 1b 06 05 00" << 3 << QList<int>{0, 0, 0};
    QTest::newRow("step mode") << "04 00 0f 00 1b 11 05 11" << 3 << QList<int>{0, 0, 0};
}

void tst_ZqXHC::velocity()
{
    QFETCH(QString, report);
    QFETCH(int, polls);
    QFETCH(QList<int>, percents);
    Pendant p;
    QList<int> got;
    for (int i = 0; i < polls; ++i) {
        p.poll(report);
        got << int(p.xhc.getJogVelocity());
        QCOMPARE(p.xhc.getJogVelcocityPercent(), p.xhc.getJogVelocity());
    }
    QCOMPARE(got, percents);
    // In the last two rows the jog never starts, so there is nothing to stop.
    QVERIFY(!p.events.contains("stop"));
}

// Whatever stops the jog leaves no velocity behind for a script that reads it.
void tst_ZqXHC::velocityStops_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("stops");
    QTest::newRow("wheel at rest") << "" << 1;
    QTest::newRow("axis selector off") << "04 00 00 00 1b 06 00 00" << 1;
    QTest::newRow("step key") << "04 00 0f 00 1b 11 00 11" << 1;
    QTest::newRow("switched off") << "04 00 00 00 00 00 00 00" << 1;
}

void tst_ZqXHC::velocityStops()
{
    QFETCH(QString, stop);
    QFETCH(int, stops);
    Pendant p;
    for (int i = 0; i < 5; ++i)
        p.poll("04 00 00 00 1b 11 0a 00");
    // Five deltas of 10 fill the filter: 10 / 1.4 = 7.14, rounded to 7.
    QCOMPARE(p.xhc.getJogVelocity(), 7.0);
    p.poll(stop);
    // Quiet polls push the old deltas out of the filter, which the row "wheel at rest" needs to
    // reach zero. They also show that the stop is signalled once and not at each further poll.
    for (int i = 0; i < 6; ++i)
        p.poll();
    QCOMPARE(p.xhc.getJogVelocity(), 0.0);
    QCOMPARE(p.xhc.getJogVelcocityPercent(), 0.0);
    QCOMPARE(p.events.count("stop"), stops);
}

// The ring holds 26 deltas: a longer filter is held to it and still averages right.
void tst_ZqXHC::filterLength()
{
    Pendant p;
    p.xhc.setMPGFilter(100);
    QCOMPARE(p.xhc.getMPGFilter(), ZqXHC::ringSize);
    // More polls than the ring has places, so the write position must wrap round without upsetting
    // the mean.
    for (int i = 0; i < 40; ++i)
        p.poll("04 00 00 00 1b 11 05 00");
    QCOMPARE(p.xhc.getJogVelocity(), 4.0);
    p.xhc.setMPGFilter(0);
    QCOMPARE(p.xhc.getMPGFilter(), 1);
    // With a length of 1 the earlier fives no longer count: 14 / 1.4 = 10. Averaged over 26 polls
    // the result would still be 4.
    p.poll("04 00 00 00 1b 11 0e 00");
    QCOMPARE(p.xhc.getJogVelocity(), 10.0);
}

void tst_ZqXHC::display_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("-1.5") << QList<float>{-1.5f, 0, 0, 0}
                          << QStringList{"06fefd0b00010088", "0693000000000000", "0600000000000000",
                                         "0600000000000000", "0665006600670068", "0600000000670068"};
    QTest::newRow("six values") << QList<float>{250.25f, -0.75f, 3, 1200, 0, 65.5f}
                                << QStringList{"06fefd0b00fa00c4", "060900004c9d0300", "060000b004000000",
                                               "0600000041008813", "0665006600670068", "0600000000670068"};
}

void tst_ZqXHC::display()
{
    QFETCH(QList<float>, values);
    QFETCH(QStringList, sent);
    Pendant p;
    // Fills short rows with zeros, since all six values are read by index below.
    while (values.size() < 6)
        values << 0;
    p.xhc.setDisplayData(values[0], values[1], values[2], values[3], values[4], values[5]);
    QStringList hex;
    for (const QByteArray &r : qAsConst(p.hid->sent))
        hex << QString::fromLatin1(r.toHex());
    // Compares everything sent since the pendant was made, so init() must not send anything
    // itself.
    QCOMPARE(hex, sent);
}

void tst_ZqXHC::displayFailures()
{
    Pendant p;
    // A result of 3 ends the block after its first report, while the -2 further down lets all six
    // go out.
    p.hid->sendResult = 3;
    p.xhc.setDisplayData(1, 2, 3, 4);
    QCOMPARE(p.hid->sent.size(), 1);   // the rest of the block is dropped

    p.hid->sendResult = -2;
    p.hid->sent.clear();
    p.xhc.setDisplayData(1, 2, 3, 4);
    QCOMPARE(p.hid->sent.size(), 6);   // the next call sends a whole block

    p.hid->sent.clear();
    p.xhc.deInit();
    p.xhc.setDisplayData(1, 2, 3, 4);
    QVERIFY(p.hid->sent.isEmpty());
}

// A lost pendant stops the jog, is looked for once a second without a
// message, and works again when it comes back.
void tst_ZqXHC::lostAndFound()
{
    auto *hid = new FakeHidTransport;
    ZqXHC xhc{std::unique_ptr<ZqHidTransport>(hid)};
    QSignalSpy stops(&xhc, &ZqXHC::changedStopJog);
    QSignalSpy wheel(&xhc, &ZqXHC::changedWhell);
    xhc.init();
    QVERIFY(xhc.isInit());
    QCOMPARE(hid->vendorId, quint16(0x10CE));
    QCOMPARE(hid->productId, quint16(0xEB93));
    hid->queue("04 00 00 00 1b 11 05 00");
    QTRY_COMPARE(wheel.count(), 1);
    QTRY_VERIFY(xhc.getJogVelocity() > 0);

    // Absent before the error is queued, so that the search which follows cannot find the device
    // at once.
    hid->present = false;
    hid->queueError();
    QTRY_VERIFY(!xhc.isInit());
    QCOMPARE(stops.count(), 1);
    QCOMPARE(xhc.getJogVelocity(), 0.0);
    QCOMPARE(xhc.getSelectorA(), 0);
    QVERIFY(!xhc.getMpgOnline());

    QTRY_VERIFY(hid->openTimes.size() >= 4);
    // Starts at 2 because the gap between the first open, made by init(), and the first search
    // depends on when the loss was noticed. The 20 ms leave room for timer jitter.
    for (int i = 2; i < hid->openTimes.size(); ++i)
        QVERIFY2(hid->openTimes[i] - hid->openTimes[i - 1] >= ZqXHC::reconnectMs - 20,
                 qPrintable(QString::number(hid->openTimes[i] - hid->openTimes[i - 1])));

    hid->present = true;
    QTRY_VERIFY(xhc.isInit());
    hid->queue("04 00 00 00 1b 11 03 00");
    QTRY_COMPARE(wheel.count(), 2);
    // 5 from before the loss plus 3 after it: the wheel count survives a reconnect, while the
    // selectors were reset.
    QCOMPARE(xhc.getCountWhell(), qint64(8));
}

QTEST_MAIN(tst_ZqXHC)
#include "tst_zqxhc.moc"
