// Elements per second that the machine's pipeline and planner feeding hand
// to the simulated controller over UDP for a dense CAM program (0.05 mm
// segments), with and without backlash and corner smoothing; how often
// the controller's buffer runs empty while it consumes 2 000 elements per
// second in real time; and a whole run of a million-line program with the
// memory it takes.

#include "machinefixture.h"
#include "threadspy.h"
#include "zqfilewriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>

#include <cmath>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// A zig-zag raster of 0.05 mm steps along X, 0.05 mm across: no two
// neighbours are collinear, so nothing is joined away.
// relative: the raster goes on from where the last run ended (G91), so no
// run starts with a long move back; rotary: each step also turns A by 7
// degrees.
QString denseProgram(int segments, double feed, bool smoothing, bool relative = false, bool rotary = false)
{
    QString text = smoothing ? QStringLiteral("G64 P0.02 Q0\n") : QStringLiteral("G64 P0 Q0\n");
    text += QStringLiteral("G1 F%1\n").arg(feed);
    if (relative)
        text += QStringLiteral("G91\n");
    for (int i = 1; i <= segments; ++i) {
        if (relative)
            text += QStringLiteral("X0.05 Y%1").arg(i % 2 ? 0.05 : -0.05, 0, 'f', 3);
        else
            text += QStringLiteral("X%1 Y%2").arg(i * 0.05, 0, 'f', 3).arg(i % 2 ? 0.05 : 0.0, 0, 'f', 3);
        if (rotary)
            text += QStringLiteral(" A7");
        text += QLatin1Char('\n');
    }
    return text + QStringLiteral("M30\n");
}

// Chords of 0.05 mm around a circle of radius 10 mm, turn after turn: every
// corner is blended (0.29 degrees), and X and Y reverse four times a turn.
QString circleProgram(int segments, double feed)
{
    QString text = QStringLiteral("G64 P0.02 Q0\nG1 F%1\n").arg(feed);
    constexpr double r = 10;
    const double step = 0.05 / r;
    for (int i = 1; i <= segments; ++i)
        text += QStringLiteral("X%1 Y%2\n").arg(r * std::cos(i * step), 0, 'f', 4).arg(r * std::sin(i * step), 0, 'f', 4);
    return text + QStringLiteral("M30\n");
}

// Resident and peak memory of this process, in MB.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * sysconf(_SC_PAGESIZE) / 1048576;
}

double peakMb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024.0;
}

struct Run
{
    double seconds = 0;
    double controllerSeconds = 0; // the simulated controller's own time
    int elements = 0;
    int starved = 0;
    enum End { notStarted, ended, stopped, stalled, timedOut } end = notStarted;

    // Where a run that did not end got to.
    QString progress() const
    {
        static const char *const ends[] = {"not started", "ended", "stopped", "stalled", "timed out"};
        return QStringLiteral("%1 after %2 elements in %3 s, resident %4 MB")
            .arg(QLatin1String(ends[end]))
            .arg(elements)
            .arg(seconds, 0, 'f', 0)
            .arg(residentMb(), 0, 'f', 0);
    }
};

constexpr int stallMs = 60000;

// memory: when given, the resident memory every 100 ms of the run. A run
// that the machine stops (its STOP() call) ends there, and so does one in
// which the controller receives nothing for stallMs (stalled).
Run runProgram(MachineFixture &m, const QString &program, QVector<double> *memory = nullptr, int maxMs = 600000)
{
    Run r;
    const QString name = m.dir.filePath(QStringLiteral("dense.nc"));
    if (!ZqFileWriter::save(name, program.toUtf8()))
        return r;
    if (!m.program->loadFile(name, false))
        return r;
    // The last run closed its run list: the next starts afresh once the
    // planner reports the stop and the machine is idle.
    const auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    if (!waitFor([&] { return planner->getStatus() == 0 && !m.machine->isBusy(); }, 5000))
        return r;
    const auto controllerId = [&] { return m.sim.state(QStringLiteral("planner"), QStringLiteral("id")).toInt(); };
    const int firstId = controllerId();
    const int starvedBefore = m.sim.state(QStringLiteral("planner"), QStringLiteral("starved")).toInt();
    const auto controllerMs = [&] { return m.sim.state(QStringLiteral("device"), QStringLiteral("timeMs")).toDouble(); };
    const double controllerFromMs = controllerMs();
    ThreadSpy done(m.mengine.get(), &ZqEVScript::complete);
    QElapsedTimer t;
    t.start();
    if (!m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()))
        return r;
    m.machine->startMovPlanner();
    r.end = Run::timedOut;
    QElapsedTimer sampled;
    sampled.start();
    // The controller's element count, asked every 5 s.
    QElapsedTimer polled;
    polled.start();
    QElapsedTimer lastProgress;
    lastProgress.start();
    int lastId = firstId;
    int checked = 0;
    waitFor([&] {
        if (memory && sampled.elapsed() >= 100) {
            memory->append(residentMb());
            sampled.restart();
        }
        for (; checked < done.size(); ++checked) {
            const QString call = done.at(checked).at(0).toString();
            if (call == QLatin1String("M30()"))
                r.end = Run::ended;
            else if (call == QLatin1String("STOP()"))
                r.end = Run::stopped;
        }
        if (r.end == Run::timedOut && polled.elapsed() >= 5000) {
            polled.restart();
            const int id = controllerId();
            if (id != lastId) {
                lastId = id;
                lastProgress.restart();
            }
            if (lastProgress.elapsed() >= stallMs)
                r.end = Run::stalled;
        }
        return r.end != Run::timedOut;
    }, maxMs);
    r.seconds = t.nsecsElapsed() / 1e9;
    r.controllerSeconds = (controllerMs() - controllerFromMs) / 1000;
    r.elements = controllerId() - qMax(firstId, 999);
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
    double controllerSeconds = 0;
    int starved = 0;
};

// Runs the program once per iteration; false when a run did not end.
// memory: the resident memory of the last run, every 100 ms.
bool measure(benchmark::State &state, MachineFixture &m, const QString &program, Totals &t,
             QVector<double> *memory = nullptr, int maxMs = 600000)
{
    for (auto _ : state) {
        if (memory)
            memory->clear();
        const Run r = runProgram(m, program, memory, maxMs);
        if (r.end != Run::ended) {
            state.SkipWithError(QStringLiteral("the run did not end: %1").arg(r.progress()).toUtf8().constData());
            return false;
        }
        state.SetIterationTime(r.seconds);
        t.elements += r.elements;
        t.seconds += r.seconds;
        t.controllerSeconds += r.controllerSeconds;
        t.starved += r.starved;
    }
    return true;
}

// The motion elements the machine hands to the planner, seen from its
// feeding thread: the first and the last, their count and the longest pause
// between two. Script elements wait for the drained buffer by design.
// A pause between two hand-overs is mostly the planner's buffer standing
// full (a long move, a slow take-up); the host's own stall is the time from
// a report of room in a running planner to the next element handed over.
struct HandOvers
{
    QMutex lock;
    QElapsedTimer clock;
    qint64 firstMs = -1;
    qint64 lastMs = -1;
    qint64 longestGapMs = 0;
    qint64 roomSinceMs = -1;
    qint64 longestStallMs = 0;
    int count = 0;

    HandOvers() { clock.start(); }
    void watch(MachineFixture &m)
    {
        m.submission = [this](const ZqElementTraj &e) {
            if (e.type != ZqElementTraj::typeScript)
                handed();
            return false;
        };
    }
    void handed()
    {
        QMutexLocker locker(&lock);
        const qint64 now = clock.elapsed();
        if (lastMs >= 0)
            longestGapMs = qMax(longestGapMs, now - lastMs);
        else
            firstMs = now;
        lastMs = now;
        if (roomSinceMs >= 0)
            longestStallMs = qMax(longestStallMs, now - roomSinceMs);
        roomSinceMs = -1;
        ++count;
    }
    // A report of the planner's free slots.
    void room(bool running, int free)
    {
        QMutexLocker locker(&lock);
        if (!running || free <= 0)
            roomSinceMs = -1;
        else if (roomSinceMs < 0)
            roomSinceMs = clock.elapsed();
    }
    void clear()
    {
        QMutexLocker locker(&lock);
        firstMs = lastMs = roomSinceMs = -1;
        longestGapMs = longestStallMs = 0;
        count = 0;
    }
    // Elements a second from the first hand-over to the last.
    double rate()
    {
        QMutexLocker locker(&lock);
        return lastMs > firstMs ? (count - 1) * 1000.0 / (lastMs - firstMs) : 0;
    }
};

// Host-bound: the simulated controller runs 20 times faster than real time
// (about 28 000 elements a second), so the feeding, not the consumer, sets
// the pace. Much faster, and the host's polls no longer keep the link alive
// in the controller's time. Take-up moves run at the program's feed: at the
// default 100 mm/min the controller's own time for them would set the pace.
// The configurations: plain, backlash, smoothing, both, the kinematic model,
// and an endless rotary A turning on every segment.
enum Correction { plain, backlash, smoothing, backlashSmoothing, model, rotary };

bool startFor(MachineFixture &m, Correction c, const QStringList &simSpeed)
{
    if (c == rotary)
        m.drives << MachineFixture::Drive{QStringLiteral("A"), QStringLiteral("3"), 1, -1e9, 1e9};
    if (!startMachine(m, c == backlash || c == backlashSmoothing, simSpeed))
        return false;
    m.machine->setFeedVBacklash(0);
    m.machine->setUseGModel(c == model);
    if (c == rotary) {
        ZqDrive *a = m.machine->getDrive(QStringLiteral("A"));
        if (!a)
            return false;
        a->setEndless(true);
    }
    return true;
}

void feedRate(benchmark::State &state)
{
    const auto c = Correction(state.range(0));
    HandOvers hands;
    MachineFixture m;
    hands.watch(m);
    if (!startFor(m, c, {QStringLiteral("--speed"), QStringLiteral("20")})) {
        state.SkipWithError("the machine did not start");
        return;
    }
    const bool smooth = c == smoothing || c == backlashSmoothing;
    const QString program = denseProgram(int(state.range(1)), 6000, smooth, true, c == rotary);
    // The feeding rate of each run, and the whole runs with their start and end.
    double fed = 0;
    Totals t;
    for (auto _ : state) {
        hands.clear();
        const Run r = runProgram(m, program);
        if (r.end != Run::ended) {
            state.SkipWithError(QStringLiteral("the run did not end: %1").arg(r.progress()).toUtf8().constData());
            return;
        }
        state.SetIterationTime(r.seconds);
        fed += hands.rate();
        t.elements += r.elements;
        t.seconds += r.seconds;
    }
    state.counters["elements_per_s"] = fed / state.iterations();
    state.counters["run_elements_per_s"] = t.elements / t.seconds;
}
BENCHMARK(feedRate)
    ->ArgNames({"correction", "segments"})
    ->Args({plain, 5000})
    ->Args({backlash, 5000})
    ->Args({smoothing, 5000})
    ->Args({backlashSmoothing, 5000})
    ->Args({model, 5000})
    ->Args({rotary, 5000})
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

// The long run: 200 000 chords of 0.05 mm with backlash and smoothing on,
// the controller in real time consuming 2 000 chords a second (6 m/min; with
// the blends twice as many elements). Reported: how often its buffer ran
// dry, the host's longest pause between two elements handed over and its
// longest stall (room reported, nothing handed over), and how full the
// buffer stayed at the controller's reports (lowest and mean, the first and
// the last second left out: the buffer fills and drains there). A report
// comes only when the host asks: a host that stalls asks nothing, and the
// next report follows its refill, so a buffer run dry shows only in the
// simulator's count.
// The simulator's time stands still while the host holds it off the
// processor for long: a controller has its own.
void longRunAt2000(benchmark::State &state)
{
    HandOvers hands;
    MachineFixture m;
    hands.watch(m);
    if (!startFor(m, backlashSmoothing, {QStringLiteral("--speed"), QStringLiteral("1")})) {
        state.SkipWithError("the machine did not start");
        return;
    }
    m.machine->setFeedVBacklash(100);
    // Elements in the controller's buffer at each change of its free room.
    QMutex fillLock;
    QVector<QPair<qint64, int>> fills;
    auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    QObject::connect(planner, &ZqModulePlanner::changedFree, planner, [&, planner](int free) {
        QMutexLocker lock(&fillLock);
        fills.append({hands.clock.elapsed(), planner->getSizeBuf() - free});
        hands.room(planner->getStatus() == 1, free);
    }, Qt::DirectConnection);
    const QString program = circleProgram(int(state.range(0)), 0.05 * 2000 * 60);
    hands.clear();
    const qint64 from = hands.clock.elapsed();
    Totals t;
    if (!measure(state, m, program, t, nullptr, 3600000))
        return;
    const qint64 to = hands.clock.elapsed();
    QMutexLocker lock(&fillLock);
    int lowest = std::numeric_limits<int>::max();
    double sum = 0;
    int n = 0;
    for (const auto &[at, fill] : qAsConst(fills)) {
        if (at < from + 1000 || at > to - 1000)
            continue;
        lowest = qMin(lowest, fill);
        sum += fill;
        ++n;
    }
    state.counters["underflows"] = t.starved;
    state.counters["elements_per_s"] = t.elements / t.seconds;
    state.counters["longest_gap_ms"] = double(hands.longestGapMs);
    state.counters["longest_stall_ms"] = double(hands.longestStallMs);
    state.counters["lowest_fill"] = n ? lowest : -1;
    // Below 1 the simulator left out time it was held off: the demanded rate was that much lower.
    state.counters["controller_pace"] = t.controllerSeconds / t.seconds;
    state.counters["mean_fill"] = n ? sum / n : -1;
}
BENCHMARK(longRunAt2000)->Arg(200000)->ArgNames({"segments"})->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The whole road for a CAM program of a million lines, the controller in
// real time consuming 2 000 segments per second: elements per second, the
// resident memory at a tenth and at nine tenths of the run (the queues stay
// short, so it stays flat), the peak, and how often the buffer ran dry.
// Real time, not faster: the controller's link watchdog counts its own
// time, and at 100 times faster a busy host's silence of 100 ms stopped
// the run.
void millionLineRun(benchmark::State &state)
{
    MachineFixture m;
    if (!startMachine(m, false, {QStringLiteral("--speed"), QStringLiteral("1")})) {
        state.SkipWithError("the machine did not start");
        return;
    }
    // Two header lines and M30 around the segments.
    const double feed = 0.05 * std::sqrt(2.0) * 2000 * 60;
    const QString program = denseProgram(1000000 - 3, feed, true);
    Totals t;
    QVector<double> memory;
    // 500 s at that pace, more on a busy host.
    if (!measure(state, m, program, t, &memory, 3600000) || memory.size() < 10)
        return;
    state.counters["elements_per_s"] = t.elements / t.seconds;
    state.counters["rss_early_MB"] = memory.at(memory.size() / 10);
    state.counters["rss_late_MB"] = memory.at(memory.size() * 9 / 10);
    state.counters["peak_MB"] = peakMb();
    state.counters["underflows"] = t.starved;
}
BENCHMARK(millionLineRun)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "veskar.*.debug=false;veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
