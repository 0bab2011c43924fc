#include <benchmark/benchmark.h>

#include <cmath>

#include "zqheightmap.h"

namespace {

void probe100(ZqHeightMap &m, ZqHeightMap::typeInterpoliation type)
{
    m.create(100, 100);
    m.setP0(0, 0);
    m.setP1(990, 990);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            m.setValue(i, j, 0.01 * std::sin(i * 0.1) * std::cos(j * 0.07));
    m.setTypeInterpoliation(type);
    m.setEnable(true);
}

} // namespace

// The machine reads the surface for every cut piece and every position update,
// so one getValue must not cost a walk over the grid.
static void BM_GetValue100x100(benchmark::State &state)
{
    ZqHeightMap m;
    probe100(m, ZqHeightMap::typeInterpoliation(state.range(0)));
    double x = 0;
    for (auto _ : state) {
        x = x > 980 ? 0 : x + 0.37;
        benchmark::DoNotOptimize(m.getValue(x, 990 - x));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetValue100x100)->Arg(ZqHeightMap::bicubic)->Arg(ZqHeightMap::bilinear);

// One long engraving line cut into interpolation steps and lifted.
static void BM_CutLine100x100(benchmark::State &state)
{
    ZqHeightMap m;
    probe100(m, ZqHeightMap::bicubic);
    m.setInterpX(1);
    m.setInterpY(1);
    ZqElementTraj line;
    line.setLine(ZqGPoint(1, 2, 0, 0, 0, 0, 0, 0, 0), ZqGPoint(900, 700, -1, 0, 0, 0, 0, 0, 0));
    for (auto _ : state) {
        const QVector<ZqElementTraj> pieces = m.addHeighMapMidPoints(line);
        benchmark::DoNotOptimize(pieces.size());
        state.SetItemsProcessed(state.items_processed() + pieces.size());
    }
}
BENCHMARK(BM_CutLine100x100);
