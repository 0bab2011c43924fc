#include <benchmark/benchmark.h>

#include "zqgcode.h"

namespace {

// An interpreter as a machine holds it: a full tool table, a few
// coordinate systems, the active one rotated.
void fill(ZqGCode &g)
{
    for (int t = 0; t < 100; ++t) {
        g.setTool(t, {{"D", 6.0 + t}, {"H", 25.5 + t}, {"Hw", 0.01},
                      {"Xo", 0.5}, {"Yo", -0.25}, {"Zo", 1.0}, {"Name", "end mill"}});
    }
    for (int sc = 1; sc <= 9; ++sc)
        g.setOffsetSC(sc, ZqGPoint(100.0 * sc, 50, -20, 0, 0, 0, 0, 0, 0));
    g.setRotSC(1, 12.5);
    g.setRotPointSC(1, 0, ZqGPoint(10, 20, 0, 0, 0, 0, 0, 0, 0));
    g.setGCode(54);
    g.setOffsetTool(3);
    g.state().offsetG52 = ZqGPoint(5, 5, 0, 0, 0, 0, 0, 0, 0);
}

// A copy of a snapshot, as every trajectory element takes one.
void BM_CopyState(benchmark::State &state)
{
    ZqGCode g;
    fill(g);
    const ZqGCodeData snapshot = g.getData();
    for (auto _ : state) {
        ZqGCodeData copy = snapshot;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyState);

// A snapshot of the live interpreter, taken under its locks.
void BM_GetData(benchmark::State &state)
{
    ZqGCode g;
    fill(g);
    for (auto _ : state) {
        ZqGCodeData copy = g.getData();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_GetData);

// A copy that is then written: the state is duplicated once, the tables stay shared.
void BM_CopyAndWrite(benchmark::State &state)
{
    ZqGCode g;
    fill(g);
    const ZqGCodeData snapshot = g.getData();
    double x = 0;
    for (auto _ : state) {
        ZqGCodeData copy = snapshot;
        copy->curGPoint.x = ++x;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAndWrite);

// One program point to machine coordinates through a rotated system,
// the tool offset vector and the G52 offset.
void BM_ProgramToMachine(benchmark::State &state)
{
    ZqGCode g;
    fill(g);
    ZqGPoint p(12.5, -3.25, 4, 0, 0, 0, 0, 0, 0);
    for (auto _ : state) {
        p.x += 1e-6;
        benchmark::DoNotOptimize(g.getPointActivSC(p, false));
    }
}
BENCHMARK(BM_ProgramToMachine);

} // namespace
