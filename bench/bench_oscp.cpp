#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "taviro.h"
#include "zqmoduleoscp.h"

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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
