/*
 * Times ZqGCode::loadStr on small sets of plain, commented and bracketed lines, and detectMCode on
 * a single line. The loadStr cases share readLines, which keeps one interpreter for the whole run,
 * so each line is read in the state the earlier ones left.
 */
#include <benchmark/benchmark.h>

#include "zqgcode.h"

#include <QCoreApplication>

namespace {

// Lines as CAM output writes them, read over and over.
void readLines(benchmark::State &state, const QStringList &lines)
{
    ZqGCode g;
    g.loadStr(QStringLiteral("G90 G54 G17"));
    const int n = lines.size();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.loadStr(lines.at(i)));
        i = (i + 1) % n;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LoadStrPlain(benchmark::State &state)
{
    readLines(state, {QStringLiteral("G1 X12.345 Y-6.789 Z-0.4521 F1200"),
                      QStringLiteral("X12.412 Y-6.702 Z-0.4498"),
                      QStringLiteral("G0 Z5."),
                      QStringLiteral("G1 X13.001 Y-5.998")});
}
BENCHMARK(BM_LoadStrPlain);

void BM_LoadStrComments(benchmark::State &state)
{
    readLines(state, {QStringLiteral("G1 X12.345 Y-6.789 (pass 2) Z-0.4521 F1200 ; finish"),
                      QStringLiteral("(contour) X12.412 Y-6.702 Z-0.4498"),
                      QStringLiteral("G0 Z5. // retract")});
}
BENCHMARK(BM_LoadStrComments);

// Expressions need an application object for their script engine.
void BM_LoadStrBracket(benchmark::State &state)
{
    // Static because the library may call this function several times, and just one application
    // object may exist.
    static int argc = 1;
    static char name[] = "bench_loadstr";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    readLines(state, {QStringLiteral("G1 X[12.345*2] Y-6.789 Z[-0.4521/2] F1200"),
                      QStringLiteral("X[Math.cos(0.5)*10] Y[Math.sin(0.5)*10]")});
}
BENCHMARK(BM_LoadStrBracket);

void BM_DetectMCode(benchmark::State &state)
{
    // The line's one M word stands inside a comment.
    const QString line = QStringLiteral("G1 X12.345 Y-6.789 (M3 later) Z-0.4521 F1200");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZqGCode::detectMCode(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectMCode);

} // namespace
