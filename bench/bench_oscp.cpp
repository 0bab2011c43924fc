#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>

#include "qcustomplot.h"
#include "taviro.h"
#include "zqmoduleoscp.h"
#include "zqoscpwidget.h"

namespace {

// A controller offline whose oscilloscope reported `channels` channels.
ZqModuleOscp *scope(Taviro &device, int channels)
{
    auto *module = static_cast<ZqModuleOscp *>(device.createModule(ZqModule::typeMOscp));
    module->readCommand(QByteArray(1, char(0xfe)) + char(channels));
    return module;
}

} // namespace

// Decoding of the oscilloscope's sample replies, each carrying one value per
// channel in a mix of the value types, published through changedValues.
static void decodeSamples(benchmark::State &state)
{
    const int channels = int(state.range(0));
    Taviro device;
    auto *module = new ZqModuleOscp(&device);
    module->readCommand(QByteArray(1, char(0xfe)) + char(channels));
    double sink = 0;
    QObject::connect(module, &ZqModuleOscp::changedValues,
                     [&](double time, const QList<double> &values) { sink += time + values.size(); });

    static const char *values[] = {"0107", "02f0", "03feff", "04feff", "0578563412",
                                   "06ffffffff", "070000c03f", "080000803f", "090100000000000000"};
    QByteArray reply = QByteArray::fromHex("0440420f00");
    for (int i = 0; i < channels; ++i)
        reply += QByteArray::fromHex(values[i % 9]);

    for (auto _ : state)
        module->readCommand(reply);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * channels);
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(decodeSamples)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// One redraw of the running oscilloscope view with every channel's buffer
// full (5000 samples of 10 ms): normalising, handing the curves to the plot,
// the span and scroll bar, the replot and its paint, in a 1000 x 600 view. Each round
// adds one sample first, as the controller's stream does between redraws.
static void redraw(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int samples = int(state.range(1));
    Taviro device;
    ZqOscpWidget view(scope(device, channels));
    view.resize(1000, 600);
    view.show();
    view.ui.pbRun->setChecked(true);
    int n = 0;
    const auto sample = [&] {
        QList<double> values;
        for (int c = 0; c < channels; ++c)
            values << std::sin(n * 0.01 * (c + 1)) * (c + 1) * 100;
        view.addData(0.01, values);
        ++n;
    };
    for (int i = 0; i < samples; ++i)
        sample();
    for (auto _ : state) {
        sample();
        view.updateGraph();
        // The replotted buffers painted onto the widget too.
        view.ui.plot->repaint();
    }
    state.counters["points"] = double(channels * view.timeKeys().size());
}
BENCHMARK(redraw)->Args({4, 5000})->Args({1, 5000})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
