// How long a test waits for the machine fixture: its simulator started, the
// configuration and scripts written, the machine thread through init() and
// the machine ready; then switched off and taken down.

#include "machinefixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
void fixtureReady(benchmark::State &state)
{
    QElapsedTimer down;
    qint64 downNs = 0;
    for (auto _ : state) {
        auto m = std::make_unique<MachineFixture>();
        if (!m->start()) {
            state.SkipWithError("the machine did not become ready");
            break;
        }
        state.PauseTiming();
        down.start();
        m.reset();
        downNs += down.nsecsElapsed();
        state.ResumeTiming();
    }
    state.counters["down_ms"] = benchmark::Counter(double(downNs) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(fixtureReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
