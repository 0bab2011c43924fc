#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "taviro.h"
#include "zqmoduleplanner.h"

namespace {
const char *address = "127.0.0.201";

// The simulator built next to this program, or the one VESKAR_SIMULATOR names.
QString simulatorPath()
{
    const QString set = QProcessEnvironment::systemEnvironment().value("VESKAR_SIMULATOR");
    return set.isEmpty() ? QCoreApplication::applicationDirPath() + "/../tools/simulator/veskar-simulator" : set;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}
}

// Elements submitted to the simulated controller over UDP on loopback: a full
// buffer of straight moves at a time, acknowledged packet by packet, then the
// status polled until the controller has taken them all (they have no length,
// so it runs them at once).
static void submitElements(benchmark::State &state)
{
    QProcess sim;
    sim.start(simulatorPath(), {"--address", address});
    if (!sim.waitForStarted(5000) || !waitFor([&] { return sim.canReadLine() && sim.readAll().contains("ready"); }, 5000)) {
        state.SkipWithError("no simulator");
        return;
    }
    Taviro device;
    device.initUdpSocket(QHostAddress(address));
    auto *planner = device.openConnect() && device.waitForReady(5000)
                        ? static_cast<ZqModulePlanner *>(device.getModule(ZqModule::typeMPlanner))
                        : nullptr;
    if (!planner || !waitFor([&] { return planner->free() > 0; }, 5000)) {
        state.SkipWithError("no planner");
        return;
    }
    const int buffer = planner->free();
    const quint8 axes[] = {0, 1, 2};
    const qint32 ends[] = {0, 0, 0};
    planner->setIAxisSlave(axes, 3);
    planner->startMov();
    quint32 id = 1000;
    qint64 submitted = 0;
    for (auto _ : state) {
        for (int i = 0; i < buffer; ++i)
            submitted += planner->addLine(2, 3, axes, ends, 0, 1000, id++);
        QElapsedTimer ask;
        ask.start();
        planner->sendGetData();
        const bool drained = waitFor([&] {
            if (ask.elapsed() > 5) {
                planner->sendGetData();
                ask.restart();
            }
            return planner->free() == buffer;
        }, 5000);
        if (!drained) {
            state.SkipWithError("the controller did not take the elements");
            break;
        }
    }
    state.SetItemsProcessed(submitted);
    state.counters["elements/s"] = benchmark::Counter(double(submitted), benchmark::Counter::kIsRate);
    device.closeConnect();
    sim.write("quit\n");
    sim.waitForFinished(2000);
}
BENCHMARK(submitElements)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
