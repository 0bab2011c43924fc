/*
 * Feeds sequences of packet counters to a ZqPacketWindow and compares the verdicts it returns.
 * Each row is a list of short event strings; run plays them on a fresh window and joins the
 * verdicts into one line. The rows cover the normal numbering with its wrap at 255, packets that
 * do not fit it, and the steps by which a restarted controller gets its new numbering accepted.
 */
#include <QtTest>

#include "zqpacketwindow.h"

namespace {
QString name(ZqPacketWindow::Verdict verdict)
{
    // There is no default case, so a compiler can warn when a verdict is added but not named here.
    switch (verdict) {
    case ZqPacketWindow::Verdict::Take: return "take";
    case ZqPacketWindow::Verdict::Repeat: return "repeat";
    case ZqPacketWindow::Verdict::Stray: return "stray";
    case ZqPacketWindow::Verdict::StrayAgain: return "again";
    case ZqPacketWindow::Verdict::Hold: return "hold";
    case ZqPacketWindow::Verdict::Renumber: return "renumber";
    }
    return QString();
}

// Events: "N" the controller's packet N, "Ns" the same carrying a status
// report, "q" the status question asked after a stray delivered, "r" the
// socket opened again.
QString run(const QStringList &events)
{
    ZqPacketWindow window;
    QStringList verdicts;
    // The event is copied because the status mark is cut off it. It has to go before the
    // conversion: toUInt gives 0 for "77s". The events q and r yield no verdict, so a row can have
    // fewer verdicts than events.
    for (QString event : events) {
        if (event == "q") {
            window.questionDelivered();
        } else if (event == "r") {
            window.restart();
        } else {
            const bool status = event.endsWith('s');
            if (status)
                event.chop(1);
            verdicts << name(window.judge(quint8(event.toUInt()), status));
        }
    }
    return verdicts.join(' ');
}

// Both ends are included: counters(2, 4) gives 2, 3, 4.
QStringList counters(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}
}

class tst_ZqPacketWindow : public QObject
{
    Q_OBJECT
private slots:
    void judge_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("verdicts");
        QTest::newRow("the first packet begins the numbering") << QStringList{"5"} << "take";
        QTest::newRow("a first 255 repeats the start") << QStringList{"255", "0"} << "repeat take";
        QTest::newRow("the next one") << QStringList{"5", "6", "7"} << "take take take";
        QTest::newRow("wrapping") << QStringList{"253", "254", "255", "0"} << "take take take take";
        // After 254 the next counter is 255, so 0 is one too far and not a wrap.
        QTest::newRow("one skipped") << QStringList{"254", "0"} << "take stray";
        QTest::newRow("the last again") << QStringList{"5", "5"} << "take repeat";
        // A stray does not move the numbering: after 5 and 77 the expected counter is still 6.
        QTest::newRow("a stray") << QStringList{"5", "77", "6"} << "take stray take";
        QTest::newRow("a stray sent again") << QStringList{"5", "77", "77"} << "take stray again";
        // Two forged datagrams with consecutive counters, each holding a report.
        QTest::newRow("forged pair") << QStringList{"5", "77s", "78s", "6"} << "take stray stray take";
        QTest::newRow("forged pair, question delivered between") << QStringList{"5", "77s", "q", "78s", "6"}
                                                                  << "take stray stray take";
        QTest::newRow("forged stray twice, then its next") << QStringList{"5", "77s", "77s", "78s", "6"}
                                                           << "take stray again stray take";
        // The controller restarted: its packet 1 comes again after the
        // question reached it, and the answer in a later packet.
        QTest::newRow("restart") << QStringList{"5", "1", "q", "1", "2s", "3"} << "take stray hold renumber take";
        QTest::newRow("restart, answer later") << QStringList{"5", "1", "q", "1", "2", "3s", "4"}
                                               << "take stray hold hold renumber take";
        // A report in the very packet that was the stray does not count as the answer, so 1s is
        // held and not renumbered. The answer has to come in a later one.
        QTest::newRow("restart, a report in its first packet") << QStringList{"5", "1s", "q", "1s", "2"}
                                                               << "take stray hold hold";
        QTest::newRow("restart, a held packet again") << QStringList{"5", "1", "q", "1", "1", "2s"}
                                                      << "take stray hold repeat renumber";
        // The old numbering wins over the held one. Taking 6 drops what was held, so 2s, which
        // would have completed the renumbering, is a stray again.
        QTest::newRow("old numbering goes on") << QStringList{"5", "1", "q", "1", "6", "2s"}
                                               << "take stray hold take stray";
        QTest::newRow("another stray while held") << QStringList{"5", "1", "q", "1", "9s"} << "take stray hold stray";
        // After the question, packet 1 and the counters up to maxHeld are held, and maxHeld + 1 is
        // refused. Starting at 100 keeps these counters clear of the old numbering, which works
        // while maxHeld + 1 stays below 100.
        QTest::newRow("too many held")
            << QStringList{"100", "1", "q", "1"} + counters(2, ZqPacketWindow::maxHeld + 1)
            << "take stray" + QString(" hold").repeated(ZqPacketWindow::maxHeld) + " stray";
        // Opening the socket again keeps the last counter, so a late copy of 5 is still a repeat,
        // but any other counter may begin anew.
        QTest::newRow("opened again, the last") << QStringList{"5", "r", "5"} << "take repeat";
        QTest::newRow("opened again, any other") << QStringList{"5", "r", "9"} << "take take";
    }
    void judge()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, verdicts);
        QCOMPARE(run(events), verdicts);
    }
};

QTEST_GUILESS_MAIN(tst_ZqPacketWindow)
#include "tst_zqpacketwindow.moc"
