#include <QtTest>

#include "scriptprobe.h"
#include "tracespy.h"
#include "waitfor.h"
#include "zqevscripttimer.h"

#include <atomic>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(HostedScript::Hosting)

namespace {
void addHostingRows()
{
    QTest::addColumn<HostedScript::Hosting>("hosting");
    QTest::newRow("own thread") << HostedScript::OwnThread;
    QTest::newRow("caller's thread") << HostedScript::CallerThread;
}
}

// Stands for a MACHINE call a logic script hands to the GUI thread: the
// script's thread waits until this object's thread ran it. The wait and the
// whole test are bounded, so a freeze fails rather than hangs: past the
// deadline call() answers false and the script's loop ends by itself.
class GuiHandOver : public QObject
{
    Q_OBJECT

public:
    std::function<void()> onThird; // run in this object's thread after the third call
    std::atomic<int> calls{0};
    std::atomic<int> callsAtOn{-1};
    std::atomic<bool> timedOut{false};
    std::atomic<bool> expired{false};

public slots:
    bool call()
    {
        if (deadline.hasExpired()) {
            expired = true;
            return false;
        }
        if (QThread::currentThread() == thread()) {
            count();
            return true;
        }
        auto done = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(this, [this, done] { count(); done->release(); }, Qt::QueuedConnection);
        if (done->tryAcquire(1, eventWaitMs))
            return true;
        timedOut = true;
        return false;
    }
    void on() { callsAtOn = calls.load(); }

private:
    void count()
    {
        if (++calls == 3)
            QTimer::singleShot(0, this, onThird);
    }

    QDeadlineTimer deadline{eventWaitMs};
};

class tst_ZqEVScript : public QObject
{
    Q_OBJECT
private slots:
    void overload();
    void waitReadyIsBounded();
    void queueOrderAcrossThreads_data() { addHostingRows(); }
    void queueOrderAcrossThreads();
    void undeclaredFunction_data();
    void undeclaredFunction();
    void failures_data();
    void failures();
    void resetIdleReportsNothing();
    void resetAbortsEndlessScript_data() { addHostingRows(); }
    void resetAbortsEndlessScript();
    void switchedOffAndOnUnderLoopingScript_data() { addHostingRows(); }
    void switchedOffAndOnUnderLoopingScript();
    void values();
    void valueFromOwnScriptTimesOut_data();
    void valueFromOwnScriptTimesOut();
    void readerInAnotherThreadDoesNotStrandTasks();
    void readerWithoutTimeoutGivesUpOnBusyEngine();
    void scriptsRunInTheObjectsThread_data() { addHostingRows(); }
    void scriptsRunInTheObjectsThread();
    void methodTable();
};

void tst_ZqEVScript::overload()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(!s->runFunction("f()"));
    QVERIFY(!s->runScript("1"));
    QVERIFY(r.busy.isEmpty() && r.messages.isEmpty());

    QVERIFY(s.load("function f() { PROBE.hit(); }"));
    r.clear();
    for (int i = 0; i < 49; ++i)
        QVERIFY(s->runFunction("f()"));
    QVERIFY(r.messages.isEmpty());
    QVERIFY(!s->runFunction("f()"));
    QCOMPARE(r.messages, QStringList("The script is overloaded. Big list of tasks. Script disabled.50|-1"));
    QVERIFY(!s->isEnable());
    QVERIFY(!s->runFunction("f()"));
    QCOMPARE(r.messages.size(), 1);

    QTRY_COMPARE(r.completed.size(), 50);
    QCOMPARE(s.probe.hits.load(), 50);
    QList<bool> busy;
    for (int i = 0; i < 50; ++i)
        busy << true;
    QCOMPARE(r.busy, busy << false);
}

void tst_ZqEVScript::queueOrderAcrossThreads()
{
    QFETCH(HostedScript::Hosting, hosting);
    HostedScript s(hosting);
    ScriptRecorder r(s.get());
    QVERIFY(s.load("var log = []; function f(t, i) { log.push(t * 100 + i); }"));
    r.clear();
    auto feeder = [&s](int t) {
        return QThread::create([&s, t] {
            for (int i = 0; i < 20; ++i)
                s->runFunction(QString("f(%1,%2)").arg(t).arg(i));
        });
    };
    std::unique_ptr<QThread> one(feeder(1)), two(feeder(2));
    one->start();
    two->start();
    QVERIFY(one->wait(eventWaitMs) && two->wait(eventWaitMs));
    QTRY_COMPARE(r.completed.size(), 40);

    const QVariantList log = s->getValue("log").toList();
    QCOMPARE(log.size(), 40);
    int next[3] = {0, 0, 0};
    for (int k = 0; k < log.size(); ++k) {
        const int t = log.at(k).toInt() / 100;
        const int i = log.at(k).toInt() % 100;
        QCOMPARE(i, next[t]++);
        QCOMPARE(r.completed.at(k), QString("f(%1,%2)").arg(t).arg(i));
    }
}

void tst_ZqEVScript::undeclaredFunction_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("chError");
    QTest::addColumn<int>("hits");
    const QString declared = "function M3(a, b) { PROBE.hit(); }";
    const QString madeAtRunTime = "M3 = function () { PROBE.hit(); };";
    QTest::newRow("declared") << declared << "M3()" << true << 1;
    QTest::newRow("arguments and blanks") << declared << " M3 ( 1,  2 ) " << true << 1;
    QTest::newRow("semicolon after the call") << declared << "M3();" << true << 0;
    QTest::newRow("not declared") << "" << "M3()" << true << 0;
    QTest::newRow("not declared, unchecked") << "" << "M3()" << false << 0;
    QTest::newRow("made at run time") << madeAtRunTime << "M3()" << true << 0;
    QTest::newRow("made at run time, unchecked") << madeAtRunTime << "M3()" << false << 1;
}

// A call of a function that no loaded text declares completes as if it ran.
void tst_ZqEVScript::undeclaredFunction()
{
    QFETCH(QString, base);
    QFETCH(QString, call);
    QFETCH(bool, chError);
    QFETCH(int, hits);
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(s.load(base));
    r.clear();
    QVERIFY(s->runFunction(call, chError));
    QTRY_COMPARE(r.completed, QStringList(call));
    QCOMPARE(s.probe.hits.load(), hits);
    QVERIFY(r.errors.isEmpty());
    QVERIFY(r.messages.isEmpty());
}

void tst_ZqEVScript::failures_data()
{
    QTest::addColumn<bool>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("chError");
    QTest::addColumn<QString>("message"); // empty: completes
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("function fails") << true << "bad()" << true << "Error in function." << "ReferenceError";
    QTest::newRow("function fails, unchecked") << true << "bad()" << false << "" << "";
    QTest::newRow("script fails") << false << "missing.x = 1" << true << "Error in script." << "ReferenceError";
    QTest::newRow("script throws a value") << false << "throw 'stopped'" << true << "Error in script." << "stopped";
    QTest::newRow("script fails, unchecked") << false << "missing.x = 1" << false << "" << "";
    QTest::newRow("script succeeds") << false << "var ok = 1" << true << "" << "";
}

void tst_ZqEVScript::failures()
{
    QFETCH(bool, function);
    QFETCH(QString, text);
    QFETCH(bool, chError);
    QFETCH(QString, message);
    QFETCH(QString, errorStart);
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(s.load("function bad() { missing.x = 1; }"));
    r.clear();
    QVERIFY(function ? s->runFunction(text, chError) : s->runScript(text, chError));
    QVERIFY(s.waitIdle());
    if (message.isEmpty()) {
        QCOMPARE(r.completed, QStringList(function ? text : QString()));
        QVERIFY(r.errors.isEmpty() && r.messages.isEmpty());
        return;
    }
    QVERIFY(r.completed.isEmpty());
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().startsWith(errorStart), qPrintable(r.errors.first()));
    QCOMPARE(r.messages, QStringList(message + r.errors.first() + "|-1"));
}

void tst_ZqEVScript::resetIdleReportsNothing()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    QVERIFY(s.load(""));
    r.clear();
    s->reset();
    QVERIFY(r.messages.isEmpty() && r.busy.isEmpty());
    QVERIFY(s->runScript("PROBE.hit()"));
    QTRY_COMPARE(s.probe.hits.load(), 1);
}

// The endless loop is aborted from another thread; the task queued behind it
// is dropped, and the engine takes new work afterwards.
void tst_ZqEVScript::resetAbortsEndlessScript()
{
    QFETCH(HostedScript::Hosting, hosting);
    HostedScript s(hosting);
    ScriptRecorder r(s.get());
    QVERIFY(s.load("function spin() { PROBE.enter(); while (1) {} }"));
    r.clear();
    QVERIFY(s->runFunction("spin()"));
    QVERIFY(s->runScript("PROBE.hit()"));
    std::unique_ptr<QThread> resetter(QThread::create([&s] {
        if (s.probe.entered.tryAcquire(1, eventWaitMs))
            s->reset();
    }));
    resetter->start();
    QTRY_VERIFY(resetter->isFinished() && !s->isBusy());
    QVERIFY(s.waitIdle());
    QCOMPARE(r.messages, QStringList("Script reset.|1"));
    QVERIFY(r.busy.contains(false));
    QCOMPARE(s.probe.hits.load(), 0);

    QVERIFY(s->runScript("PROBE.hit()"));
    QTRY_COMPARE(s.probe.hits.load(), 1);
}

// The machine switched off and on while a script of the last session loops
// through calls into the GUI thread (the logic script), or lets that
// thread's events through (the machine script, which the switch then
// reaches inside the script's own event processing): switching never waits
// on the script, switching off aborts it, and the new engine is built and
// its ON() run only after the old evaluation ended.
void tst_ZqEVScript::switchedOffAndOnUnderLoopingScript()
{
    QFETCH(HostedScript::Hosting, hosting);
    HostedScript s(hosting);
    GuiHandOver gui;
    bool switched = false;
    gui.onThird = [&] {
        s->setEnable(false);
        s->setEnable(true);
        QVERIFY(s->runFunction("ON()"));
        switched = true;
    };
    s->addObject(&gui, "GUI");
    QVERIFY(s.load("function loop() { while (GUI.call()) SCRIPT.process(); }\n"
                   "function ON() { GUI.on(); PROBE.hit(); }"));
    QVERIFY(s->runFunction("loop()"));
    QTRY_VERIFY(switched);
    QVERIFY(s.waitIdle());
    QVERIFY(!gui.timedOut);
    QVERIFY(!gui.expired);
    QCOMPARE(s.probe.hits.load(), 1);
    QCOMPARE(gui.callsAtOn.load(), gui.calls.load());
}

void tst_ZqEVScript::values()
{
    HostedScript s;
    QVERIFY(s.load("var x = 7;"));
    QCOMPARE(s->getValue("x"), QVariant(7));
    QCOMPARE(s->getValue("missing"), QVariant());
    QCOMPARE(s->getValue("missing", 5), QVariant(5));
    QVERIFY(s->setValue("y", "text"));
    QCOMPARE(s->getValue("y"), QVariant("text"));
    QVERIFY(s->getData().values.contains("y"));
    QVERIFY(s->runScript("z = y + x"));
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("z"), QVariant("text7"));
}

void tst_ZqEVScript::valueFromOwnScriptTimesOut_data()
{
    QTest::addColumn<int>("timeout");
    QTest::newRow("20 ms") << 20;
    QTest::newRow("no limit") << -1;
}

// The engine's own running script holds the engine: the read gives the default.
void tst_ZqEVScript::valueFromOwnScriptTimesOut()
{
    QFETCH(int, timeout);
    HostedScript s(HostedScript::OwnThread);
    QVERIFY(s.load("var x = 7;"));
    QVERIFY(s->runScript(QString("got = SCRIPT.getValue('x', 42, %1); set = SCRIPT.setValue('x', 1, %1)")
                             .arg(timeout)));
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("got"), QVariant(42));
    QCOMPARE(s->getValue("set"), QVariant(false));
    QCOMPARE(s->getValue("x"), QVariant(7));
}

// A reader in another thread holds the engine while a task arrives: the task
// runs once the reader is done instead of waiting for the next task.
void tst_ZqEVScript::readerInAnotherThreadDoesNotStrandTasks()
{
    HostedScript s(HostedScript::OwnThread);
    QVERIFY(s.load("this.__defineGetter__('slow', function () {"
                   " PROBE.enter(); while (!PROBE.isOpen()) {} return 1; });"));
    QVariant read;
    std::unique_ptr<QThread> reader(QThread::create([&] { read = s->getValue("slow", QVariant(), -1); }));
    reader->start();
    QVERIFY(s.probe.entered.tryAcquire(1, eventWaitMs));
    QVERIFY(s->runScript("PROBE.hit()"));
    // Lets the engine's thread take the posted evaluation first.
    QMetaObject::invokeMethod(s.get(), [] {}, Qt::BlockingQueuedConnection);
    s.probe.open = true;
    QVERIFY(reader->wait(eventWaitMs));
    QCOMPARE(read, QVariant(1));
    QTRY_COMPARE(s.probe.hits.load(), 1);
}

// A read or write without a timeout from another thread, while the engine's
// script holds it for longer than the bound (as one waiting for the
// reader's thread would): it gives up with a word instead of waiting on.
void tst_ZqEVScript::readerWithoutTimeoutGivesUpOnBusyEngine()
{
    HostedScript s(HostedScript::OwnThread);
    QVERIFY(s.load("var x = 7; function hold() { PROBE.enter(); while (!PROBE.isOpen()) {} }"));
    QVERIFY(s->runFunction("hold()"));
    QVERIFY(s.probe.entered.tryAcquire(1, eventWaitMs));
    TraceSpy traces("veskar.script");
    const int bound = ZqEVScript::evalWaitMs;
    ZqEVScript::evalWaitMs = 200;
    QVariant read;
    bool set = true;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        read = s->getValue("x", 42, -1);
        set = s->setValue("x", 1, -1);
    }));
    reader->start();
    const bool gaveUp = reader->wait(eventWaitMs);
    ZqEVScript::evalWaitMs = bound;
    s.probe.open = true;
    reader->wait(eventWaitMs);
    QVERIFY(gaveUp);
    QCOMPARE(read, QVariant(42));
    QVERIFY(!set);
    QVERIFY(traces.contains("\"" + s->objectName() + "\" engine busy for 200 ms"));
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("x", QVariant(), 2000), QVariant(7));
}

// Readiness is waited for within a bound: an engine whose thread has not
// started is not ready; one whose thread has is, for every waiter.
void tst_ZqEVScript::waitReadyIsBounded()
{
    ZqEVScriptTimer script;
    QVERIFY(!script.waitReady(0));
    script.start();
    QVERIFY(script.waitReady(eventWaitMs));
    QVERIFY(script.waitReady(0));
    script.quit();
    QVERIFY(script.wait(eventWaitMs));
}

void tst_ZqEVScript::scriptsRunInTheObjectsThread()
{
    QFETCH(HostedScript::Hosting, hosting);
    HostedScript s(hosting);
    QVERIFY(s.load("PROBE.mark();"));
    QCOMPARE(s.probe.caller.load(), s.evaluatingThread());

    s.probe.caller = nullptr;
    QVERIFY(s->runScript("PROBE.mark()"));
    QTRY_COMPARE(s.probe.caller.load(), s.evaluatingThread());

    // Enabled from another thread, the engine is still built and loaded in its own.
    s->setEnable(false);
    s.probe.caller = nullptr;
    std::unique_ptr<QThread> enabler(QThread::create([&s] { s->setEnable(true); }));
    enabler->start();
    QTRY_VERIFY(enabler->isFinished());
    QVERIFY(s.waitIdle());
    QCOMPARE(s.probe.caller.load(), s.evaluatingThread());
}

void tst_ZqEVScript::methodTable()
{
    const QMetaObject &mo = ZqEVScript::staticMetaObject;
    QCOMPARE(QThread::staticMetaObject.methodCount(), 11);
    const QList<QByteArray> signalOrder = {
        "complete(QString)", "changedBusy(bool)", "changedComment(QString,QString)",
        "sendMessage(QObject*,QString,int)", "error(QString)", "sendConsole(QString)", "sendClearConsole()"};
    for (int i = 0; i < signalOrder.size(); ++i)
        QCOMPARE(mo.method(11 + i).methodSignature(), signalOrder.at(i));

    const QMetaObject &timer = ZqEVScriptTimer::staticMetaObject;
    const QList<QByteArray> timerOrder = {
        "setTimeout(QString,long)", "setInterval(QString,long)", "clearTimeout(int)", "clearTimeout()",
        "clearInterval(int)", "clearInterval()", "isInterval(int)", "isTimeout(int)"};
    QCOMPARE(timer.methodCount(), mo.methodCount() + timerOrder.size());
    for (int i = 0; i < timerOrder.size(); ++i)
        QCOMPARE(timer.method(mo.methodCount() + i).methodSignature(), timerOrder.at(i));

    HostedScript s;
    QVERIFY(s.load("hidden = SCRIPT.hideMethodCount; count = SCRIPT.getHideMethodCount();"
                   "kinds = [typeof SCRIPT.evalTasks, typeof SCRIPT.runFunction, typeof SCRIPT.setTimeout];"));
    QCOMPARE(s->getValue("hidden"), QVariant(18));
    QCOMPARE(s->getValue("count"), QVariant(18));
    QCOMPARE(s->getValue("kinds").toStringList(), QStringList({"undefined", "function", "function"}));
}

QTEST_GUILESS_MAIN(tst_ZqEVScript)
#include "tst_zqevscript.moc"
