// The program road on a generated one-million-line surfacing program: load
// with line index and scan, translate every line, sample every element, and
// join runs of short lines; build the whole preview in the program thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>

#include "zqgcode.h"
#include "zqfilewriter.h"
#include "zqgmodel.h"
#include "zqgprogram.h"
#include "zqpaths.h"

namespace {

constexpr int programLines = 1000000;

void application()
{
    static int argc = 1;
    static char name[] = "bench_program";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A CAM surfacing program of the given number of lines in a temporary folder.
struct Fixture
{
    QTemporaryDir dir;
    QString file;

    explicit Fixture(int lines)
    {
        application();
        ZqPaths::setProgramDir(dir.path());
        file = dir.filePath(QStringLiteral("surface.ncc"));
        ZqFileWriter out(file);
        if (!out.open())
            qFatal("cannot write %s", qPrintable(file));
        out.write("G90 G17 G21\r\nT1 M6\r\nM3 S12000\r\nG0 X0 Y0 Z5\r\nG1 Z-0.5 F800\r\n");
        // Zig-zag passes of 0.05 mm steps with a small arc at each turn.
        QByteArray chunk;
        double y = 0;
        double x = 0;
        for (int i = 5; i < lines - 1; ++i) {
            const int k = i % 2000;
            if (k == 1999) {
                chunk += "G3 X" + QByteArray::number(x, 'f', 3) + " Y" +
                         QByteArray::number(y + 1, 'f', 3) + " I0 J0.5\r\n";
                y += 1;
            } else {
                x = (i / 2000 % 2) ? 99.95 - k * 0.05 : k * 0.05;
                chunk += "G1 X" + QByteArray::number(x, 'f', 3) + " Y" +
                         QByteArray::number(y + 0.001 * std::sin(x), 'f', 4) + "\r\n";
            }
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        chunk += "M30\r\n";
        if (!out.write(chunk) || !out.commit())
            qFatal("cannot write %s", qPrintable(file));
    }
};

Fixture &fixture(int lines = programLines)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture> &f = made[lines];
    if (!f)
        f = std::make_unique<Fixture>(lines);
    ZqPaths::setProgramDir(f->dir.path());
    return *f;
}

void translateAll(ZqGProgram &program, QVector<ZqElementTraj> *keep, bool noStateCopy)
{
    ZqGCode code;
    code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    QVector<ZqElementTraj> list;
    const int count = program.getElementCount();
    for (int i = 0; i < count; ++i) {
        QByteArray line = program.readElement(i);
        line.chop(line.endsWith('\n') ? 1 : 0);
        ZqGProgram::translate(QString::fromUtf8(line), list, &code, i, noStateCopy);
        if (!keep)
            list.clear();
    }
    if (keep)
        *keep = list;
}

void BM_LoadIndexScan(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        ZqGProgram program;
        benchmark::DoNotOptimize(program.loadFile(f.file, false));
    }
    state.SetItemsProcessed(state.iterations() * programLines);
}
BENCHMARK(BM_LoadIndexScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Translate(benchmark::State &state)
{
    Fixture &f = fixture();
    ZqGProgram program;
    program.loadFile(f.file, false);
    const bool noStateCopy = state.range(0);
    for (auto _ : state)
        translateAll(program, nullptr, noStateCopy);
    state.SetItemsProcessed(state.iterations() * programLines);
}
BENCHMARK(BM_Translate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole job on one and on five million lines: the cost per line stays flat.
void BM_LoadIndexTranslate(benchmark::State &state)
{
    const int lines = int(state.range(0));
    Fixture &f = fixture(lines);
    for (auto _ : state) {
        ZqGProgram program;
        program.loadFile(f.file, false);
        translateAll(program, nullptr, true);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LoadIndexTranslate)
    ->Arg(programLines)
    ->Arg(5 * programLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The machine's path: one line at a time with the interpreter state copied
// into its elements, on an interpreter with a tool table and coordinate systems.
void BM_TranslateLine(benchmark::State &state)
{
    ZqGCode code;
    code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    for (int t = 0; t < 100; ++t)
        code.setTool(t, {{"D", 6.0 + t}, {"H", 25.5 + t}, {"Xo", 0.5}, {"Yo", -0.25}, {"Zo", 1.0}});
    for (int sc = 1; sc <= 9; ++sc)
        code.setOffsetSC(sc, ZqGPoint(100.0 * sc, 50, -20, 0, 0, 0, 0, 0, 0));
    QVector<ZqElementTraj> list;
    ZqGProgram::translate(QStringLiteral("G90 G54 G17 G43 H3 T3 M6"), list, &code, 0, false);
    const QStringList lines = {QStringLiteral("G1 X12.345 Y-6.789 Z-0.4521 F1200"),
                               QStringLiteral("X12.412 Y-6.702 Z-0.4498"),
                               QStringLiteral("G2 X14.412 Y-6.702 I1 J0"),
                               QStringLiteral("G0 Z5."),
                               QStringLiteral("G1 X13.001 Y-5.998 (finish)")};
    int i = 0;
    for (auto _ : state) {
        list.clear();
        benchmark::DoNotOptimize(ZqGProgram::translate(lines.at(i), list, &code, i, false));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateLine);

// A run of moves along Z between two compensated moves in the plane, the
// list held back as the preview and the dump hold it: under G41 the corner
// stays open across the whole run, and the list holds all of it. The time
// per line stays flat with the run's length, with compensation as without.
// A first, untimed pass leaves the list's memory in place: the figure is the
// translation's, not the first touch of that memory.
void BM_ZOnlyRun(benchmark::State &state)
{
    const int run = int(state.range(0));
    const bool compensated = state.range(1);
    QStringList lines{QStringLiteral("G0 X0 Y0"),
                      compensated ? QStringLiteral("G41 D1 G1 X20 Y10 F600") : QStringLiteral("G1 X20 Y10 F600"),
                      QStringLiteral("G1 X30")};
    for (int i = 0; i < run; ++i)
        lines << (i % 2 ? QStringLiteral("G1 Z0") : QStringLiteral("G1 Z-1"));
    lines << QStringLiteral("G1 Y20") << QStringLiteral("X10") << QStringLiteral("G40 G0 X40 Y40");
    QVector<ZqElementTraj> list;
    const auto translateRun = [&] {
        ZqGCode code;
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
        code.setTool(1, {{"D", 6.0}});
        list.clear();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines.size(); ++i) {
            if (!ZqGProgram::translate(lines.at(i), list, &code, i, true).isEmpty())
                state.SkipWithError("a line was refused");
            const int held = ZqGProgram::heldFrom(list, list.size() - 1, &code);
            list.erase(list.begin(), list.begin() + held);
        }
        return timer.nsecsElapsed();
    };
    translateRun();
    for (auto _ : state)
        state.SetIterationTime(double(translateRun()) * 1e-9);
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.counters["ns/line"] = benchmark::Counter(double(state.iterations()) * lines.size() * 1e-9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZOnlyRun)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"run", "G41"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_Sample(benchmark::State &state)
{
    Fixture &f = fixture();
    ZqGProgram program;
    program.loadFile(f.file, false);
    QVector<ZqElementTraj> list;
    translateAll(program, &list, true);
    ZqGModel model;
    qint64 points = 0;
    for (auto _ : state) {
        for (ZqElementTraj &e : list)
            points += e.calcPoints(nullptr, &model, 0, 0).size();
    }
    state.counters["points"] = double(points) / state.iterations();
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond)->Iterations(3);

// A field of /proc/self/status in bytes (VmRSS, VmHWM), 0 when unreadable.
double processBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

// Starts the process's peak resident size afresh at its present size.
void resetPeakBytes()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The window's view of the build: the calling thread keeps a 5 ms timer
// running and records the longest gap between its ticks.
void BM_Preview(benchmark::State &state)
{
    Fixture &f = fixture();
    ZqGCode code;
    code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    ZqGProgram program;
    program.setGCode(&code);
    program.loadFile(f.file, false);
    qint64 maxGap = 0;
    int progress = 0;
    QObject::connect(&program, &ZqGProgram::changedShowProgress, [&progress](int) { ++progress; });
    resetPeakBytes();
    const double before = processBytes("VmRSS");
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&program, &ZqGProgram::changedShowTraj, &loop, &QEventLoop::quit);
        QTimer tick;
        QElapsedTimer last;
        last.start();
        QObject::connect(&tick, &QTimer::timeout, [&] { maxGap = std::max(maxGap, last.restart()); });
        tick.start(5);
        program.updateShowTraj();
        loop.exec();
    }
    const QVector<ZqShowPointProgram2> points = program.getShowPoints();
    const ZqLineIndex index = program.getLineIndex();
    state.counters["points"] = double(points.size());
    state.counters["bytes"] = double(points.capacity()) * sizeof(ZqShowPointProgram2)
                              + double(index.bytes());
    state.counters["bytesPerPoint"] = state.counters["bytes"] / points.size();
    // What the build made the whole process grow by at its peak, per point.
    state.counters["processBytesPerPoint"] = (processBytes("VmHWM") - before) / points.size();
    state.counters["maxGapMs"] = double(maxGap);
    state.counters["progressSignals"] = double(progress) / state.iterations();
    state.SetItemsProcessed(state.iterations() * programLines);
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Simplify(benchmark::State &state)
{
    QVector<ZqElementTraj> in;
    for (int i = 0; i < state.range(0); ++i) {
        ZqElementTraj e;
        e.setLine(ZqGPoint(i * 0.05, 0, 0, 0, 0, 0, 0, 0, 0), ZqGPoint((i + 1) * 0.05, 0, 0, 0, 0, 0, 0, 0, 0));
        e.F = 800;
        e.smoothQ = 0.05;
        in << e;
    }
    QVector<ZqElementTraj> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZqElementTraj::simpliTrajectory(out, in, 0.016f, false, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Simplify)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

} // namespace
