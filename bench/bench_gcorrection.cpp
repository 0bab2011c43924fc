/*
 * Times ZqGCorrection::addCorrections on a generated tool path under five machine setups and
 * reports time, heap allocations and output elements per input element. The path and the machine
 * are built once per run, outside the timed loop. Each iteration then feeds the same batches
 * through one correction object and trims the output queue as it goes. The allocation figure is
 * the difference of a global counter that the replaced C allocation functions raise.
 */
#include <benchmark/benchmark.h>

#include <QXmlStreamReader>

#include <atomic>
#include <cmath>
#include <memory>

#include "zqelementtraj.h"
#include "zqgcorrection.h"
#include "zqgdrive.h"
#include "zqgmodel.h"
#include "zqmachine.h"

// Every heap allocation of the program, Qt's own containers included, is
// counted here: they go through malloc, not only through operator new.
extern "C" {
// The C library's own entry points: the replacements below forward to them, since a call to malloc
// from inside malloc would recurse without end.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

// Constant-initialised, so it is valid even for allocations made before the dynamic initialisers
// run. Relaxed order is enough because just the total matters and no other data is published
// through it.
static std::atomic<long> allocations{0};

extern "C" void *malloc(size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

// Counts as one allocation even when the block grows in place.
extern "C" void *realloc(void *p, size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

// Not counted, so the figure is the number of requests, not of live blocks.
extern "C" void free(void *p)
{
    __libc_free(p);
}

namespace {

// Every setup but LinesOnly has 0.05 backlash on X, Y and Z. BacklashSmoothing and EndlessRotary
// also blend, and the model is used in KinematicModel alone.
enum Config { LinesOnly, Backlash, BacklashSmoothing, KinematicModel, EndlessRotary };

struct Machine
{
    explicit Machine(Config config)
    {
        const bool backlash = config != LinesOnly;
        for (const char *name : {"X", "Y", "Z"})
            addDrive(QString("name=\"%1\" MinPosition=\"-1000\" MaxPosition=\"1000\" Backlash=\"%2\"")
                         .arg(name)
                         .arg(backlash ? 0.05 : 0));
        if (config == EndlessRotary)
            addDrive("name=\"A\" type=\"1\"");
        if (config == KinematicModel) {
            // A table tilting about X under the spindle: every line moving A
            // is cut into pieces through the model.
            ZqGModelData data;
            data.strAxis = "X,Y,Z,A";
            data.axis[ZqGModelData::axisA].offset = ZqFrame(0, 0, 50);
            data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
            model.setData(data);
        }
        // Called last, when the drives and the model data are in place.
        correction.updateGModel();
        correction.updateMainDimXYZ();
    }

    // The attributes are wrapped in a single element and the reader is moved onto it before the
    // drive reads itself. The vector owns the drive; the machine is handed a plain pointer, which
    // stays valid when the vector grows.
    void addDrive(const QString &attributes)
    {
        QXmlStreamReader r("<ZqGDrive " + attributes + "/>");
        r.readNextStartElement();
        drives.emplace_back(new ZqGDrive(QString(), nullptr));
        drives.back()->readXMLData(r);
        machine.addDrive(drives.back().get());
    }

    ZqMachine machine;
    ZqGModel model;
    // Declared after machine and model, so both are constructed when it receives their addresses.
    ZqGCorrection correction{&machine, &model};
    std::vector<std::unique_ptr<ZqGDrive>> drives;
};

// A dense finishing pass as CAM writes it: 0.05 to 0.5 mm segments along a
// wavy zig-zag, with G64 P0.05 blending, in batches of one to six lines.
QList<QList<ZqElementTraj>> program(Config config, int count)
{
    QList<QList<ZqElementTraj>> batches;
    QList<ZqElementTraj> batch;
    ZqGPoint at(0, 0, -1, 0, 0, 0, 0, 0, 0);
    double heading = 0;
    for (int i = 0; i < count; ++i) {
        // The path depends on i alone, so every run gets the same one. The heading turns by half a
        // circle at i = 0, 97, 194 and so on.
        heading += std::sin(i * 0.37) * 0.6 + (i % 97 == 0 ? M_PI : 0);
        const double step = 0.05 + 0.45 * (0.5 + 0.5 * std::sin(i * 0.11));
        ZqGPoint to = at;
        to.x += step * std::cos(heading);
        to.y += step * std::sin(heading);
        to.z = -1 + 0.2 * std::sin(i * 0.05);
        // At 7.5 a segment A passes 360 every 48 segments and keeps growing; it is never wrapped
        // back.
        if (config == KinematicModel || config == EndlessRotary)
            to.a = at.a + (config == EndlessRotary ? 7.5 : 0.5);
        ZqElementTraj e;
        e.setLine(at, to);
        e.F = 1200;
        e.smoothP = config == BacklashSmoothing || config == EndlessRotary ? 0.05 : 0;
        batch << e;
        at = to;
        // Segment 0 goes out alone (1 > 0). From then on the size equals i % 6 until i reaches a
        // multiple of 6, where 6 > 0 sends six. With 20000 segments the last such point is i =
        // 19998, which leaves one for the check after the loop.
        if (batch.size() > i % 6) {
            batches << batch;
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        batches << batch;
    return batches;
}

// The corrected queue is drained as the planner would take it, keeping the
// last element that the next batch joins.
void correctProgram(benchmark::State &state, Config config)
{
    Machine m(config);
    const int count = 20000;
    const QList<QList<ZqElementTraj>> batches = program(config, count);
    const bool useGModel = config == KinematicModel;
    long allocated = 0;
    long corrected = 0;
    for (auto _ : state) {
        // A fresh queue, the path's own start point and a zero backlash offset make every
        // iteration repeat the same work.
        QList<ZqElementTraj> queue;
        ZqGPoint trajPoint(0, 0, -1, 0, 0, 0, 0, 0, 0);
        m.correction.setBacklashOffset(ZqGPoint());
        const long before = allocations.load();
        for (const QList<ZqElementTraj> &batch : batches) {
            m.correction.addCorrections(batch, queue, trajPoint, useGModel);
            // A queue of 23 adds 22 to the count and keeps one. The elements left after the last
            // batch, 20 at most, are not counted, which lowers out/elem by no more than 0.001.
            if (queue.size() > 20) {
                corrected += queue.size() - 1;
                queue.erase(queue.begin(), queue.end() - 1);
            }
        }
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(queue);
    }
    state.SetItemsProcessed(state.iterations() * count);
    // The inverted rate gives seconds per input element.
    state.counters["time/elem"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs/elem"] = double(allocated) / (double(state.iterations()) * count);
    state.counters["out/elem"] = double(corrected) / (double(state.iterations()) * count);
}

} // namespace

BENCHMARK_CAPTURE(correctProgram, linesOnly, LinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(correctProgram, backlash, Backlash)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(correctProgram, backlashSmoothing, BacklashSmoothing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(correctProgram, kinematicModel, KinematicModel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(correctProgram, endlessRotary, EndlessRotary)->Unit(benchmark::kMillisecond);
