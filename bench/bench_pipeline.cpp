// Elements per second that the machine's pipeline and planner feeding hand
// to the simulated controller over UDP for a dense CAM program (0.05 mm
// segments), with and without backlash and corner smoothing; and how often
// the controller's buffer runs empty while it consumes 2 000 elements per
// second in real time.

#include "machinefixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <cmath>

namespace {
// A zig-zag raster of 0.05 mm steps along X, 0.05 mm across: no two
// neighbours are collinear, so nothing is joined away.
QString denseProgram(int segments, double feed, bool smoothing)
{
    QString text = smoothing ? QStringLiteral("G64 P0.02 Q0\n") : QStringLiteral("G64 P0 Q0\n");
    text += QStringLiteral("G1 F%1\n").arg(feed);
    for (int i = 1; i <= segments; ++i)
        text += QStringLiteral("X%1 Y%2\n").arg(i * 0.05, 0, 'f', 3).arg(i % 2 ? 0.05 : 0.0, 0, 'f', 3);
    return text + QStringLiteral("M30\n");
}

struct Run
{
    double seconds = 0;
    int elements = 0;
    int starved = 0;
    bool ok = false;
};

Run runProgram(MachineFixture &m, const QString &program)
{
    Run r;
    const QString name = m.dir.filePath(QStringLiteral("dense.nc"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(program.toUtf8()) < 0)
        return r;
    file.close();
    if (!m.program->loadFile(name, false))
        return r;
    const int firstId = m.sim.state(QStringLiteral("planner"), QStringLiteral("id")).toInt();
    const int starvedBefore = m.sim.state(QStringLiteral("planner"), QStringLiteral("starved")).toInt();
    QSignalSpy done(m.mengine.get(), &ZqEVScript::complete);
    QElapsedTimer t;
    t.start();
    if (!m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()))
        return r;
    m.machine->startMovPlanner();
    r.ok = waitFor([&] {
        for (const QList<QVariant> &c : done)
            if (c.at(0).toString() == QLatin1String("M30()"))
                return true;
        return false;
    }, 600000);
    r.seconds = t.nsecsElapsed() / 1e9;
    r.elements = m.sim.state(QStringLiteral("planner"), QStringLiteral("id")).toInt() - qMax(firstId, 999);
    // The buffer drains once at the end, before the end call runs.
    r.starved = m.sim.state(QStringLiteral("planner"), QStringLiteral("starved")).toInt() - starvedBefore - 1;
    return r;
}

bool startMachine(MachineFixture &m, bool backlash, const QStringList &simSpeed)
{
    m.simOptions = simSpeed;
    if (backlash)
        m.config = m.configXml().replace(QStringLiteral("Backlash=\"0\""), QStringLiteral("Backlash=\"0.02\""));
    return m.start() && m.switchOn();
}

struct Totals
{
    double elements = 0;
    double seconds = 0;
    int starved = 0;
};

// Runs the program once per iteration; false when a run did not end.
bool measure(benchmark::State &state, MachineFixture &m, const QString &program, Totals &t)
{
    for (auto _ : state) {
        const Run r = runProgram(m, program);
        if (!r.ok) {
            state.SkipWithError("the run did not end");
            return false;
        }
        state.SetIterationTime(r.seconds);
        t.elements += r.elements;
        t.seconds += r.seconds;
        t.starved += r.starved;
    }
    return true;
}

// Host-bound: the simulated controller runs 1 000 times faster than real
// time, so the feeding, not the consumer, sets the pace.
void feedRate(benchmark::State &state)
{
    const bool backlash = state.range(0) != 0;
    const bool smoothing = state.range(1) != 0;
    MachineFixture m;
    if (!startMachine(m, backlash, {QStringLiteral("--speed"), QStringLiteral("1000")})) {
        state.SkipWithError("the machine did not start");
        return;
    }
    Totals t;
    if (measure(state, m, denseProgram(int(state.range(2)), 6000, smoothing), t))
        state.counters["elements_per_s"] = t.elements / t.seconds;
}
BENCHMARK(feedRate)
    ->ArgNames({"backlash", "smoothing", "segments"})
    ->Args({0, 0, 5000})
    ->Args({1, 0, 5000})
    ->Args({0, 1, 5000})
    ->Args({1, 1, 5000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Real time: a feed at which the controller consumes 2 000 segments per second.
void underflowAt2000(benchmark::State &state)
{
    const bool smoothing = state.range(0) != 0;
    MachineFixture m;
    if (!startMachine(m, false, {QStringLiteral("--speed"), QStringLiteral("1")})) {
        state.SkipWithError("the machine did not start");
        return;
    }
    // One zig-zag step is 0.05 * sqrt(2) mm long.
    const double feed = 0.05 * std::sqrt(2.0) * 2000 * 60;
    Totals t;
    if (!measure(state, m, denseProgram(int(state.range(1)), feed, smoothing), t))
        return;
    state.counters["underflows"] = benchmark::Counter(t.starved, benchmark::Counter::kAvgIterations);
    state.counters["elements_per_s"] = t.elements / t.seconds;
}
BENCHMARK(underflowAt2000)
    ->ArgNames({"smoothing", "segments"})
    ->Args({0, 4000})
    ->Args({1, 4000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "veskar.*.debug=false;veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
