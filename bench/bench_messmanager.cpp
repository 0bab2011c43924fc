// The operator message list under a burst of distinct messages: one more
// message with 2 000, 8 000 and 10 000 entries listed, a repeat of the
// oldest entry (moved to the top), and a burst of 10 000 from an empty list.
// Information messages: no box opens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "zqmessmanager.h"

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_messmanager";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QString text(int i)
{
    return QStringLiteral("Drive X: position %1 out of the limit").arg(i);
}

// The list grows by one entry an iteration: a few hundred iterations keep it
// near its size.
void BM_NewMessage(benchmark::State &state)
{
    ensureApplication();
    const int entries = int(state.range(0));
    ZqMessManager m;
    QObject sender;
    sender.setObjectName(QStringLiteral("X"));
    for (int i = 0; i < entries; ++i)
        m.setMessage(&sender, text(i), 1);
    int next = entries;
    for (auto _ : state)
        m.setMessage(&sender, text(next++), 1);
}
BENCHMARK(BM_NewMessage)->Arg(2000)->Arg(8000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The oldest entry comes again each time: the farthest move there is.
void BM_RepeatOldest(benchmark::State &state)
{
    ensureApplication();
    const int entries = int(state.range(0));
    ZqMessManager m;
    QObject sender;
    for (int i = 0; i < entries; ++i)
        m.setMessage(&sender, text(i), 1);
    int oldest = 0;
    for (auto _ : state)
        m.setMessage(&sender, text(oldest++ % entries), 1);
}
BENCHMARK(BM_RepeatOldest)->Arg(2000)->Arg(8000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// 10 000 distinct messages into an empty list; the time per message is the
// total over the items.
void BM_Burst(benchmark::State &state)
{
    ensureApplication();
    const int burst = int(state.range(0));
    for (auto _ : state) {
        ZqMessManager m;
        QObject sender;
        for (int i = 0; i < burst; ++i)
            m.setMessage(&sender, text(i), 1);
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_Burst)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
