#include <benchmark/benchmark.h>

#include "zqgmodel.h"

// The machine applies the model to every trajectory point of a five-axis
// program, so getFrame sits on the hot path of the correction pipeline.
static void BM_GetFrameFiveAxis(benchmark::State &state)
{
    ZqGModelData data;
    data.identity = false;
    data.strAxis = "X,Y,Z,A,C";
    data.axis[ZqGModelData::axisA].offset = ZqFrame(0, 0, 100);
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    data.axis[ZqGModelData::axisA].rotary = true;
    data.axis[ZqGModelData::axisC].direction = ZqFrame(0, 0, 0, 1, 0, 0);
    data.offsetFrame = ZqFrame(10, 20, -5);
    ZqGModel model;
    model.setData(data);
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        benchmark::DoNotOptimize(model.getFrame(ZqGPoint(t, 2 * t, -t, 30 + t, 0, 400 * t, 0, 0, 0)));
    }
}
BENCHMARK(BM_GetFrameFiveAxis);

// A three-axis machine with the model on: translations only, in a workpiece
// offset far from the machine origin.
static void BM_GetFrameThreeAxis(benchmark::State &state)
{
    ZqGModelData data;
    data.identity = false;
    data.offsetFrame = ZqFrame(1500.125, -750.5, 20);
    ZqGModel model;
    model.setData(data);
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        benchmark::DoNotOptimize(model.getFrame(ZqGPoint(2345.68 + t, 1234.567 - t, -t, 0, 0, 0, 0, 0, 0)));
    }
}
BENCHMARK(BM_GetFrameThreeAxis);

static void BM_EndlessRotaryTarget(benchmark::State &state)
{
    ZqGModelData data;
    data.axis[ZqGModelData::axisA].rotary = true;
    data.axis[ZqGModelData::axisA].endless = true;
    ZqGModel model;
    model.setData(data);
    const ZqGPoint current(0, 0, 0, 3610, 0, 0, 0, 0, 0);
    double a = 0;
    for (auto _ : state) {
        ZqGPoint target(0, 0, 0, a += 7.5, 0, 0, 0, 0, 0);
        model.addRotaryPosition(current, target);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_EndlessRotaryTarget);
