/*
 * Checks the script engine's one-shot and repeating timers: their shortest delay, how they are
 * cleared, and what an error or a disabled engine does to them. A test hosts an engine through
 * HostedScript, loads a script first, then sets timers and waits with the QTRY macros, which keep
 * the event loop running so that timers can fire. Results come back through script values,
 * recorded console lines and messages, or the counters of the probe object. Some tests also run
 * with the engine on a thread of its own, where the timer calls come from another thread.
 */
#include <QtTest>

#include "scriptprobe.h"
#include "zqevscripttimer.h"

// Lets the hosting mode travel in a QVariant, which QTest needs to use it as a data column.
Q_DECLARE_METATYPE(HostedScript::Hosting)

class tst_ZqEVScriptTimer : public QObject
{
    Q_OBJECT
private slots:
    void timeoutNeverBefore10ms_data();
    void timeoutNeverBefore10ms();
    void intervalRepeats();
    void clearing_data();
    void clearing();
    void errorClearsEveryTimer();
    void disabledEngineQueuesNothing();
};

void tst_ZqEVScriptTimer::timeoutNeverBefore10ms_data()
{
    QTest::addColumn<HostedScript::Hosting>("hosting");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("atLeast");
    QTest::newRow("0 ms") << HostedScript::CallerThread << 0 << 10;
    // Delays below 10 ms are raised to 10, so -5 has to wait as long as 0 or 3, while 25 is kept
    // as it is.
    QTest::newRow("negative") << HostedScript::CallerThread << -5 << 10;
    QTest::newRow("3 ms") << HostedScript::CallerThread << 3 << 10;
    QTest::newRow("25 ms") << HostedScript::CallerThread << 25 << 25;
    QTest::newRow("0 ms, set from another thread") << HostedScript::OwnThread << 0 << 10;
}

void tst_ZqEVScriptTimer::timeoutNeverBefore10ms()
{
    QFETCH(HostedScript::Hosting, hosting);
    QFETCH(int, ms);
    QFETCH(int, atLeast);
    HostedScript s(hosting);
    ScriptRecorder r(s.get());
    QVERIFY(s.load(""));
    QElapsedTimer clock;
    clock.start();
    const int id = s->setTimeout("SCRIPT.console('fired')", ms);
    QVERIFY(id > 0);
    // With an engine on its own thread the timer could already have fired before this check, so it
    // is made for the caller's thread alone. There, nothing fires until QTRY_COMPARE runs the
    // event loop. Id 0 asks whether any one-shot timer is left.
    if (hosting == HostedScript::CallerThread) // pending until this thread lets it fire
        QVERIFY(s->isTimeout(id) && s->isTimeout(0));
    QTRY_COMPARE(r.console, QStringList("fired"));
    QVERIFY2(clock.elapsed() >= atLeast, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!s->isTimeout(id));
    QVERIFY(!s->isTimeout(0));
}

void tst_ZqEVScriptTimer::intervalRepeats()
{
    HostedScript s;
    QVERIFY(s.load("var n = 0;"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(s->runScript("iv = SCRIPT.setInterval('n = n + 1', 5)"));
    QTRY_VERIFY(s->getValue("n").toInt() >= 3);
    // The 5 ms asked for is raised to 10, so three runs take at least 3 * 10 = 30 ms. The clock
    // starts before the interval is set, so the measured time cannot come out shorter.
    QVERIFY(clock.elapsed() >= 30); // every 10 ms at the most
    const int id = s->getValue("iv").toInt();
    QVERIFY(s->isInterval(id));
    QVERIFY(!s->isTimeout(id));
    s->clearInterval(id);
    QVERIFY(!s->isInterval(0));
}

void tst_ZqEVScriptTimer::clearing_data()
{
    QTest::addColumn<HostedScript::Hosting>("hosting");
    QTest::newRow("caller's thread") << HostedScript::CallerThread;
    QTest::newRow("from another thread") << HostedScript::OwnThread;
}

void tst_ZqEVScriptTimer::clearing()
{
    QFETCH(HostedScript::Hosting, hosting);
    HostedScript s(hosting);
    QVERIFY(s.load(""));
    // A minute is far longer than the test takes, so these timers end by being cleared and not by
    // firing.
    const int once = s->setTimeout("x = 1", 60000);
    const int twice = s->setTimeout("x = 2", 60000);
    const int every = s->setInterval("x = 3", 60000);
    s->clearTimeout(every); // not a one-shot timer: nothing happens
    s->clearInterval(once);
    QVERIFY(s->isTimeout(once) && s->isTimeout(twice) && s->isInterval(every));
    s->clearTimeout(once);
    QVERIFY(!s->isTimeout(once) && s->isTimeout(twice));
    // Without an id the call clears the remaining one-shot timers but leaves the interval running;
    // clearInterval() below is its counterpart.
    s->clearTimeout();
    QVERIFY(!s->isTimeout(0));
    QVERIFY(s->isInterval(every));
    s->clearInterval();
    QVERIFY(!s->isInterval(0));

    // A cleared timer never runs its text: a later one fires after it would have.
    s->clearTimeout(s->setTimeout("PROBE.hit()", 10));
    s->clearInterval(s->setInterval("PROBE.hit()", 10));
    s->setTimeout("PROBE.mark()", 40);
    // The 40 ms timer serves as an end mark: once it has run, both cleared 10 ms timers would have
    // had their turn, so zero hits means that they really are gone.
    QTRY_VERIFY(s.probe.caller.load());
    QCOMPARE(s.probe.hits.load(), 0);
}

void tst_ZqEVScriptTimer::errorClearsEveryTimer()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(s.load(""));
    s->setTimeout("x = 1", 60000);
    // The assignment to an undeclared object throws a ReferenceError on the first run. That has to
    // drop the unrelated one-minute timer too, not just the interval that failed.
    s->setInterval("PROBE.hit(); missing.x = 1", 10);
    QTRY_VERIFY(r.console.contains("clear timeouts"));
    QVERIFY(!s->isTimeout(0));
    QVERIFY(!s->isInterval(0));
    QVERIFY(!r.messages.isEmpty());
    QVERIFY(r.messages.first().startsWith("Error in script.ReferenceError"));
    QVERIFY(s->runScript("after = 1")); // the engine itself goes on
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("after"), QVariant(1));
}

// A timer that fires while the engine is disabled queues nothing and says nothing.
void tst_ZqEVScriptTimer::disabledEngineQueuesNothing()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(s.load(""));
    // Drops what loading recorded, so that the empty lists checked at the end speak for the timer
    // alone.
    r.clear();
    const int id = s->setInterval("PROBE.hit()", 10);
    s->setEnable(false);
    const QList<QTimer *> timers = s->findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    // Watching the QTimer itself proves that it went on firing. Without that, zero hits could also
    // mean that the timer had stopped.
    QSignalSpy fired(timers.first(), &QTimer::timeout);
    QTRY_VERIFY(fired.count() >= 2);
    QCOMPARE(s.probe.hits.load(), 0);
    QVERIFY(r.messages.isEmpty() && r.busy.isEmpty());
    QVERIFY(s->isInterval(id));
}

QTEST_GUILESS_MAIN(tst_ZqEVScriptTimer)
#include "tst_zqevscripttimer.moc"
