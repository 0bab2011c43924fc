// What host load the heartbeat of the ready configuration survives: the
// machine of run.sh on the simulator in the host's own time, its controller
// asking for a heartbeat every 200 ms, while N threads per core spin at the
// desktop's normal priority. The simulator's frame log gives, in its own
// time, the longest gap between two heartbeat answers of the machine thread
// and how often the controller found one missing (each such time it stops
// the machine).
//
//     build/bench/bench_heartbeat --benchmark_counters_tabular=true
//
// Counters: busy (threads spinning), gap_ms (longest gap between answers),
// lost (heartbeats the controller missed), raised (1 when the machine thread
// got its higher priority: root, or a user allowed to lower nice values).

#include "machinefixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr quint16 heartbeatMs = 200;
constexpr int watchMs = 10000;

// The heartbeat answer as the controller's log shows a received frame:
// length 3, module kind 9 (link supervision), code 100.
bool isAnswer(const QString &line)
{
    return line.section(QLatin1Char(' '), 1, 1) == QLatin1String("rx") && line.endsWith(QLatin1String(" 03 09 64"));
}

class BusyThreads
{
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                volatile quint64 n = 0;
                while (!done.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyThreads()
    {
        done = true;
        for (std::thread &t : threads)
            t.join();
    }

private:
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
};

void heartbeatUnderLoad(benchmark::State &state)
{
    const int busy = int(state.range(0)) * QThread::idealThreadCount();
    double gapMs = 0;
    int lost = 0;
    int raised = 0;
    for (auto _ : state) {
        MachineFixture m;
        m.machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        m.simOptions = QStringList{"--speed", "1"};
        m.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(10000, heartbeatMs); };
        if (!m.start()) {
            state.SkipWithError("the machine did not become ready");
            return;
        }
        QMetaObject::invokeMethod(m.device(), [&raised] {
            errno = 0;
            raised = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))) < 0;
        }, Qt::BlockingQueuedConnection);
        m.sim.control(QStringLiteral("log clear"));
        {
            BusyThreads load(busy);
            waitFor([] { return false; }, watchMs);
        }
        double last = -1;
        for (const QString &line : m.sim.control(QStringLiteral("log"))) {
            if (line.endsWith(QLatin1String("heartbeat lost")))
                ++lost;
            if (!isAnswer(line))
                continue;
            const double at = line.section(QLatin1Char(' '), 0, 0).toDouble();
            if (last >= 0)
                gapMs = qMax(gapMs, at - last);
            last = at;
        }
        if (last < 0) {
            state.SkipWithError("no heartbeat answer in the controller's log");
            return;
        }
    }
    state.counters["busy"] = busy;
    state.counters["gap_ms"] = gapMs;
    state.counters["lost"] = lost;
    state.counters["raised"] = raised;
}
// Threads per core: none, one, two, four, eight.
BENCHMARK(heartbeatUnderLoad)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
