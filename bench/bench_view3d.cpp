// The 3D view under Mesa llvmpipe, on a display of its own:
//
//     xvfb-run -a build/bench/bench_view3d
//
// One frame (paintGL to the end of rasterising) over a preview of 10^4, 10^5
// and 10^6 vertices, as it stands and while the operator turns it; what a
// shown view costs while nothing changes, against the view hidden and one
// whose spindle turns (a frame every 30 ms); the time from loading a program
// of a million preview points until the view shows all of them, and how long
// the window was held up meanwhile; a pick at radius 5 and 100; the
// height-map surface built at 1000 × 1000.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "machinefixture.h"
#include "programbuilds.h"
#include "stallprobe.h"
#include "zqfilewriter.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqheightmap.h"
#include "zqvisualwidget.h"

namespace {

// The view, with a frame drawn on demand and waited for.
class Probe : public ZqVisualWidget
{
public:
    using ZqVisualWidget::ZqVisualWidget;

    void frame()
    {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A raster over 200 × 200: every line one feed move, three preview
// vertices (the joint that starts the line, the move's start and its end).
QByteArray raster(int lines)
{
    QByteArray out = "G0 X0 Y0 Z1\nG1 Z0 F1000\n";
    out.reserve(lines * 24);
    for (int i = 0; i < lines; ++i) {
        const int row = i / 500;
        const int col = row % 2 ? 499 - i % 500 : i % 500;
        out += "G1 X" + QByteArray::number(col * 0.4, 'f', 1) + " Y" + QByteArray::number(row * 0.2, 'f', 1) + "\n";
    }
    return out;
}

struct Scene
{
    MachineFixture m;
    std::unique_ptr<Probe> view;
    // The raster program the preview was built from.
    QString path;

    explicit Scene(int vertices)
    {
        if (!m.launch() || !waitFor([this] { return m.machine->isReady(); }, 60000))
            qFatal("bench_view3d: the machine did not start");
        // Room for twice the raster: its preview keeps every vertex, as a
        // large one that would fill more than half the limit would not.
        m.program->maxShowPoints = unsigned(2 * vertices + 64);
        path = writeRaster(vertices);
        view = std::make_unique<Probe>(m.program.get(), m.machine.get());
        view->resize(1000, 800);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("bench_view3d: no display (run it under xvfb-run)");
        m.program->loadFile(path, true);
        if (!waitForBuilds(m.program.get(), 600000))
            qFatal("bench_view3d: the preview was not built");
        view->frame();
        view->setViewCenter();
        if (std::abs(view->getProgramPoints() - vertices) > 8)
            qFatal("bench_view3d: %d vertices uploaded, not %d", view->getProgramPoints(), vertices);
    }

    QString writeRaster(int vertices)
    {
        const QString path = m.dir.filePath(QStringLiteral("raster%1.nc").arg(vertices));
        QString error;
        if (!ZqFileWriter::save(path, raster(vertices / 3), &error))
            qFatal("bench_view3d: cannot write %s: %s", qPrintable(path), qPrintable(error));
        return path;
    }
};

// One scene at a time: each holds its own machine and simulator. It goes
// before the application does.
std::unique_ptr<Scene> shown;
int shownVertices = 0;

Scene &scene(int vertices)
{
    if (!shown || shownVertices != vertices) {
        shown.reset();
        shown = std::make_unique<Scene>(vertices);
        shownVertices = vertices;
    }
    return *shown;
}

void BM_Frame(benchmark::State &state)
{
    Scene &s = scene(int(state.range(0)));
    for (auto _ : state)
        s.view->frame();
    state.counters["vertices"] = double(state.range(0));
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The operator turns the view: every frame has a new mapping to pixels, so
// the vertices that show are found again.
void BM_FrameTurning(benchmark::State &state)
{
    Scene &s = scene(int(state.range(0)));
    const QMatrix4x4 start = s.view->getViewMatrix();
    int step = 0;
    for (auto _ : state) {
        QMatrix4x4 turned;
        turned.rotate(float(++step % 30), 1, 0.3f, 0);
        s.view->setView(turned * start, s.view->getOffset(), s.view->getZoom());
        s.view->frame();
    }
    s.view->setView(start, s.view->getOffset(), s.view->getZoom());
    state.counters["vertices"] = double(state.range(0));
}
BENCHMARK(BM_FrameTurning)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the load of a program of a million preview points, the frames
// running as they do, until the view holds and shows every point; the
// counters split the load itself (file and index) and the build, and tell
// how often and how long the GUI thread was held up (its own processor
// time between two 1 ms ticks) while the view took the preview as it built:
// a stall is a gap above 50 ms, which shows as a stutter.
void BM_PreviewVisible(benchmark::State &state)
{
    Scene &s = scene(1000000);
    ZqGProgram *p = s.m.program.get();
    const int all = s.view->getProgramPoints();
    int stalls = 0;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        p->loadFile(s.path, true);
        const double loaded = clock.elapsed();
        StallProbe probe;
        if (!waitForBuilds(p, 600000))
            qFatal("bench_view3d: the preview was not built");
        const double built = clock.elapsed();
        waitFor([&s, all] { return s.view->getProgramPoints() == all; }, 600000);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["load_ms"] = loaded;
        state.counters["built_ms"] = built;
        stalls += probe.stallCount();
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["stalls_per_build"] = benchmark::Counter(stalls, benchmark::Counter::kAvgIterations);
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_PreviewVisible)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// A left click's pick at the window centre: the path drawn off screen and
// the disc about the click read back.
void BM_Pick(benchmark::State &state)
{
    Scene &s = scene(int(state.range(0)));
    s.view->setSelectRadius(int(state.range(1)));
    int line = s.view->selectElement(500, 400);
    for (auto _ : state)
        benchmark::DoNotOptimize(line = s.view->selectElement(500, 400));
    state.counters["vertices"] = double(state.range(0));
    state.counters["radius"] = double(state.range(1));
}
BENCHMARK(BM_Pick)->Args({100000, 5})->Args({100000, 100})->Args({1000000, 5})->Args({1000000, 100})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The surface of a probed 11 × 11 map at a step that gives 1000 × 1000
// points: a frame that builds it again after a change, against one that
// only draws it.
void BM_HeightMapFrame(benchmark::State &state)
{
    Scene &s = scene(10000);
    ZqHeightMap *map = s.m.machine->getHeightMap();
    map->create(11, 11);
    map->setP0(0, 0);
    map->setP1(200, 200);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            map->setValue(i, j, std::sin(i * 0.7) + std::cos(j * 0.5));
    map->setInterpX(0.2);
    map->setInterpY(0.2);
    map->setEnable(true);
    map->setShow(true);
    const bool rebuild = state.range(0) != 0;
    s.view->frame();
    for (auto _ : state) {
        if (rebuild)
            map->setModified(true);
        s.view->frame();
    }
    map->setShow(false);
    state.counters["rebuild"] = rebuild;
}
BENCHMARK(BM_HeightMapFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two seconds of the event loop: the frames painted and the GUI thread's
// processor time, per second.
void showFor(benchmark::State &state, Scene &s)
{
    int frames = 0;
    QObject::connect(s.view.get(), &QOpenGLWidget::frameSwapped, s.view.get(), [&frames] { ++frames; });
    s.view->update();
    QTest::qWait(500);
    for (auto _ : state) {
        frames = 0;
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double seconds = clock.elapsed() / 1000.0;
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["gui_cpu_ms_per_s"] = (threadCpuMs() - cpu) / seconds;
    }
    QObject::disconnect(s.view.get(), &QOpenGLWidget::frameSwapped, nullptr, nullptr);
}

// The same machine with the view hidden: what the GUI thread spends on
// the machine's own objects.
void BM_HiddenView(benchmark::State &state)
{
    Scene &s = scene(100000);
    s.view->hide();
    showFor(state, s);
    s.view->show();
    if (!QTest::qWaitForWindowExposed(s.view.get()))
        qFatal("bench_view3d: the view did not show again");
}
BENCHMARK(BM_HiddenView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleView(benchmark::State &state)
{
    Scene &s = scene(100000);
    s.m.machine->setStateSpindle(0);
    showFor(state, s);
}
BENCHMARK(BM_IdleView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpindleTurningView(benchmark::State &state)
{
    Scene &s = scene(100000);
    s.m.machine->setStateSpindle(1);
    showFor(state, s);
    s.m.machine->setStateSpindle(0);
}
BENCHMARK(BM_SpindleTurningView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    shown.reset();
    return 0;
}
