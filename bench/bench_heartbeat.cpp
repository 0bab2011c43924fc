// What host load the heartbeat of the ready configuration survives: the
// machine of run.sh on the simulator in the host's own time, its controller
// asking for a heartbeat every 200 ms. The simulator's frame log gives, in
// its own time, the longest gap between two heartbeat answers and how often
// the controller found one missing (each such time it stops the machine).
//
// heartbeatUnderLoad: the machine alone, at rest, while N threads per core
// spin at the desktop's normal priority on every core.
// heartbeatInARun: the whole window, a program running and drawn, and the
// program held to two cores of its own that N threads per core spin on
// (as a build on the same computer would), while the simulator runs free.
// It needs a display (xvfb-run -a does).
//
//     build/bench/bench_heartbeat --benchmark_counters_tabular=true
//
// Counters: busy (threads spinning), period_ms, gap_ms (longest gap between
// answers), lost (heartbeats the controller missed), raised (1 when the
// link's thread got its higher priority: root, or a user allowed real-time
// or lower nice values).

#include "machinefixture.h"
#include "settledwindow.h"
#include "zqfilewriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <sched.h>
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

// The longest gap between two answers in the controller's log since it was
// cleared, and how many heartbeats it missed.
struct Answers
{
    double gapMs = -1;
    int lost = 0;
};

Answers answers(SimProcess &sim)
{
    Answers out;
    double last = -1;
    for (const QString &line : sim.control(QStringLiteral("log"))) {
        if (line.endsWith(QLatin1String("heartbeat lost")))
            ++out.lost;
        if (!isAnswer(line))
            continue;
        const double at = line.section(QLatin1Char(' '), 0, 0).toDouble();
        if (last >= 0)
            out.gapMs = qMax(out.gapMs, at - last);
        last = at;
    }
    return out;
}

// The answers from now on, while `busy` threads spin for the watch.
Answers watched(SimProcess &sim, int busy)
{
    sim.control(QStringLiteral("log clear"));
    {
        BusyThreads load(busy);
        waitFor([] { return false; }, watchMs);
    }
    return answers(sim);
}

// Whether the link's thread got a raised priority: real-time, or a nice value below 0.
bool linkRaised()
{
    bool raised = false;
    const QString dir = QStringLiteral("/proc/self/task");
    for (const QString &task : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(dir + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "LinkThread")
            continue;
        const pid_t tid = pid_t(task.toInt());
        errno = 0;
        raised = raised || sched_getscheduler(tid) == SCHED_RR || getpriority(PRIO_PROCESS, id_t(tid)) < 0;
    }
    return raised;
}

void report(benchmark::State &state, int busy, const Answers &seen, bool raised)
{
    state.counters["busy"] = busy;
    state.counters["period_ms"] = heartbeatMs;
    state.counters["gap_ms"] = seen.gapMs;
    state.counters["lost"] = seen.lost;
    state.counters["raised"] = raised;
}

void heartbeatUnderLoad(benchmark::State &state)
{
    const int busy = int(state.range(0)) * QThread::idealThreadCount();
    Answers seen;
    bool raised = false;
    for (auto _ : state) {
        MachineFixture m;
        m.machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        m.heartbeatInRealTime(heartbeatMs);
        if (!m.start()) {
            state.SkipWithError("the machine did not become ready");
            return;
        }
        raised = linkRaised();
        seen = watched(m.sim, busy);
        if (seen.gapMs < 0) {
            state.SkipWithError("no heartbeat answer in the controller's log");
            return;
        }
    }
    report(state, busy, seen, raised);
}
// Threads per core: none, one, two, four, eight.
BENCHMARK(heartbeatUnderLoad)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A zigzag of short feed moves, long enough to outlast the watch.
QString zigzag()
{
    QString text = QStringLiteral("G90 G21 F3000\nG0 X20 Y20\nG0 Z-1\n");
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("G1 X%1 Y%2\n").arg(i % 2 ? 120 : 20).arg(20 + i * 0.5);
    return text + QStringLiteral("M30\n");
}

// The program's threads started while it lives keep to two cores, as every
// thread takes the cores of the one that starts it; the simulator, the
// controller's stand-in, gets every core back.
class TwoCores
{
public:
    TwoCores()
    {
        sched_getaffinity(0, sizeof m_all, &m_all);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        sched_setaffinity(0, sizeof two, &two);
    }
    ~TwoCores() { sched_setaffinity(0, sizeof m_all, &m_all); }
    void free(qint64 pid) const { sched_setaffinity(pid_t(pid), sizeof m_all, &m_all); }

private:
    cpu_set_t m_all;
};

void heartbeatInARun(benchmark::State &state)
{
    if (!hasDisplay()) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    const int busy = int(state.range(0)) * 2;
    Answers seen;
    bool raised = false;
    for (auto _ : state) {
        const TwoCores cores;
        MachineFixture f;
        f.machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        f.heartbeatInRealTime(heartbeatMs);
        if (!f.prepare()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        cores.free(f.sim.processId());
        std::unique_ptr<Veskar> w;
        if (!showSettled(w)) {
            state.SkipWithError("the window did not settle");
            return;
        }
        ZqGMachine *machine = w->getMachine();
        raised = linkRaised();
        const QString file = f.dir.filePath(QStringLiteral("zigzag.ncc"));
        if (!ZqFileWriter::save(file, zigzag().toLatin1())) {
            state.SkipWithError("the program could not be written");
            return;
        }
        machine->setDrivesFinded();
        machine->setEnable(true);
        if (!waitFor([machine] { return machine->isEnable() && !machine->isBusy(); })
            || !w->getProgram()->loadFile(file, true)
            || !waitFor([&w] { return w->getProgram()->isReadyIndexData(); })
            || !machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString())) {
            state.SkipWithError("the run did not start");
            return;
        }
        machine->startMov();
        if (!waitFor([machine] { return machine->getDrive("X")->position() > 21; })) {
            state.SkipWithError("the machine did not move");
            return;
        }
        seen = watched(f.sim, busy);
        const bool ran = machine->isRunGProgram();
        machine->reset();
        machine->setEnable(false);
        if (seen.gapMs < 0 || !ran) {
            state.SkipWithError("no heartbeat answer in the controller's log, or the run ended early");
            return;
        }
    }
    report(state, busy, seen, raised);
}
// Threads per core of the program's two: none, two, four, six.
BENCHMARK(heartbeatInARun)->Arg(0)->Arg(2)->Arg(4)->Arg(6)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}

int main(int argc, char **argv)
{
    // Without a display the window's case skips, and the rest runs offscreen.
    if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
