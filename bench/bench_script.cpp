// Script engine: queued function calls evaluated per second through
// runFunction, with the engine in the caller's thread (the machine script) and
// in its own thread (the logic script); and the time to enable an engine with
// a 2 000-line base script.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <atomic>

#include "zqevscripttimer.h"

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_script";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void waitIdle(ZqEVScript &s)
{
    while (s.isBusy())
        QCoreApplication::processEvents();
}

struct Engine
{
    ZqEVScriptTimer s;

    Engine(bool ownThread, const QString &base)
    {
        ensureApplication();
        if (ownThread)
            s.moveToThread(&s);
        s.start();
        while (!s.isReady())
            QThread::msleep(1);
        QCoreApplication::processEvents();
        s.setBaseCode(base, false);
        s.setEnable(true);
        waitIdle(s);
    }
    ~Engine()
    {
        s.quit();
        s.wait();
    }
};

// A batch below the 50-task limit, as the machine queues M-code calls.
constexpr int batch = 40;

void BM_RunFunction(benchmark::State &state)
{
    const bool ownThread = state.range(0) != 0;
    Engine e(ownThread, QStringLiteral("var n = 0;\nfunction f() { n++; }\n"));
    QSemaphore done;
    std::atomic<int> completed{0};
    QObject::connect(&e.s, &ZqEVScript::complete, [&](const QString &) {
        if (++completed % batch == 0)
            done.release();
    });
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            e.s.runFunction(QStringLiteral("f()"));
        if (ownThread) {
            done.acquire();
        } else {
            while (!done.tryAcquire())
                QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(ownThread ? "own thread" : "caller's thread");
}
BENCHMARK(BM_RunFunction)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

QString baseScript2000()
{
    QString text;
    for (int i = 0; i < 400; ++i) {
        text += QStringLiteral("function F%1(a, b) {\n"
                               "    var s = a + b * %1;\n"
                               "    if (s > 10) { s = s - 1; }\n"
                               "    return s;\n"
                               "}\n").arg(i);
    }
    return text;
}

void BM_EnableBaseScript2000Lines(benchmark::State &state)
{
    Engine e(false, baseScript2000());
    for (const char *name : {"ON", "OFF", "RESET", "PAUSE", "CONTINUE", "STOP", "M3", "M4", "M5"})
        e.s.addWeakFunction(QLatin1String(name), QString(), QString(), QString());
    for (auto _ : state) {
        e.s.setEnable(false);
        e.s.setEnable(true); // a new engine, loaded at once
        waitIdle(e.s);       // and its init() call
    }
    if (!e.s.isFuncDefined(QStringLiteral("F399()")))
        state.SkipWithError("base script not loaded");
}
BENCHMARK(BM_EnableBaseScript2000Lines)->UseRealTime()->Unit(benchmark::kMillisecond);

}
