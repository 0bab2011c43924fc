#include <QtTest>

#include "scriptprobe.h"
#include "zqevscripttimer.h"
#include "zqtimerscript.h"

// Named stop-watches, read by scripts on a real engine.
class tst_ZqTimerScript : public QObject
{
    Q_OBJECT
private slots:
    void unknownNamesCountZero();
    void startStopAndStartAgain();
    void restartGoesBackToZero();
    void numberAndTextNameOneWatch();
    void completionStartsAtStart();
};

void tst_ZqTimerScript::unknownNamesCountZero()
{
    ZqTimerScript timer;
    QCOMPARE(timer.getCount("never"), 0);
    timer.stop("never");
    QCOMPARE(timer.getCount("never"), 0);
    QCOMPARE(timer.getCountMS("never"), 0);
}

// The counts are whole milliseconds of one monotonic clock: a running watch
// grows with it, a stopped one keeps its count, a new start counts from zero.
void tst_ZqTimerScript::startStopAndStartAgain()
{
    ZqTimerScript timer;
    QElapsedTimer outside; // started first: the watch can only be behind it
    outside.start();
    timer.start("a");
    QTRY_VERIFY_WITH_TIMEOUT(timer.getCount("a") >= 100, 30000);
    QVERIFY(timer.getCount("a") <= outside.elapsed() + 1);
    timer.stop("a");
    const qint64 stopped = timer.getCount("a");
    const qint64 at = outside.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(outside.elapsed() >= at + 50, 30000);
    QCOMPARE(timer.getCount("a"), stopped);
    timer.stop("a");
    QCOMPARE(timer.getCount("a"), stopped);
    QCOMPARE(timer.getCountMS("a"), stopped);

    QElapsedTimer again;
    again.start();
    timer.start("a");
    QVERIFY(timer.getCount("a") <= again.elapsed() + 1);
}

void tst_ZqTimerScript::restartGoesBackToZero()
{
    ZqTimerScript timer;
    timer.start("w");
    QTRY_VERIFY_WITH_TIMEOUT(timer.getCount("w") >= 60, 30000);
    QElapsedTimer since;
    since.start();
    timer.restart("w");
    QVERIFY(timer.getCount("w") <= since.elapsed() + 1);
}

// The machine script's delay: TIMER.restart(10), then a loop on TIMER.getCount("10").
void tst_ZqTimerScript::numberAndTextNameOneWatch()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    ZqTimerScript timer;
    s->addObject(&timer, "TIMER");
    QVERIFY(s.load("function init() {}"));
    QVERIFY(s->runScript("TIMER.restart(10); while (TIMER.getCount(\"10\") < 30) {}"
                         " SCRIPT.console(TIMER.getCount(10) >= 30);"));
    QVERIFY(s.waitIdle());
    QCOMPARE(r.errors, QStringList());
    QCOMPARE(r.console, QStringList("true"));
}

void tst_ZqTimerScript::completionStartsAtStart()
{
    ZqTimerScript timer;
    const QMetaObject *meta = timer.metaObject();
    QCOMPARE(timer.property("hideMethodCount").toInt(), 5);
    QCOMPARE(meta->method(5).name(), QByteArray("start"));
    QCOMPARE(meta->method(meta->methodCount() - 1).name(), QByteArray("getCountMS"));
}

QTEST_MAIN(tst_ZqTimerScript)
#include "tst_zqtimerscript.moc"
