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

#include "zqgcode.h"
#include "zqgmodel.h"
#include "zqgprogram.h"
#include "zqpaths.h"

namespace {

constexpr int programLines = 1000000;

struct Fixture
{
    QTemporaryDir dir;
    QString file;

    Fixture()
    {
        static int argc = 1;
        static char name[] = "bench_program";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        ZqPaths::setProgramDir(dir.path());
        file = dir.filePath(QStringLiteral("surface.ncc"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        out.write("G90 G17 G21\r\nT1 M6\r\nM3 S12000\r\nG0 X0 Y0 Z5\r\nG1 Z-0.5 F800\r\n");
        // Zig-zag passes of 0.05 mm steps with a small arc at each turn.
        QByteArray chunk;
        double y = 0;
        double x = 0;
        for (int i = 5; i < programLines - 1; ++i) {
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
        out.write(chunk);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void translateAll(ZqGProgram &program, QList<ZqElementTraj> *keep, bool noStateCopy)
{
    ZqGCode code;
    code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    QList<ZqElementTraj> list;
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
BENCHMARK(BM_LoadIndexScan)->Unit(benchmark::kMillisecond)->Iterations(3);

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

void BM_LoadIndexTranslate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        ZqGProgram program;
        program.loadFile(f.file, false);
        translateAll(program, nullptr, true);
    }
    state.SetItemsProcessed(state.iterations() * programLines);
}
BENCHMARK(BM_LoadIndexTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sample(benchmark::State &state)
{
    Fixture &f = fixture();
    ZqGProgram program;
    program.loadFile(f.file, false);
    QList<ZqElementTraj> list;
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
    const QVector<ZqElementGProgram> index = program.getLineIndex();
    state.counters["points"] = double(points.size());
    state.counters["bytes"] = double(points.capacity()) * sizeof(ZqShowPointProgram2)
                              + double(index.capacity()) * sizeof(ZqElementGProgram);
    state.counters["bytesPerPoint"] = double(points.capacity()) * sizeof(ZqShowPointProgram2) / points.size();
    state.counters["maxGapMs"] = double(maxGap);
    state.counters["progressSignals"] = double(progress) / state.iterations();
    state.SetItemsProcessed(state.iterations() * programLines);
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Simplify(benchmark::State &state)
{
    QList<ZqElementTraj> in;
    for (int i = 0; i < state.range(0); ++i) {
        ZqElementTraj e;
        e.setLine(ZqGPoint(i * 0.05, 0, 0, 0, 0, 0, 0, 0, 0), ZqGPoint((i + 1) * 0.05, 0, 0, 0, 0, 0, 0, 0, 0));
        e.F = 800;
        e.smoothQ = 0.05;
        in << e;
    }
    QList<ZqElementTraj> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZqElementTraj::simpliTrajectory(out, in, 0.016f, false, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Simplify)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

} // namespace
