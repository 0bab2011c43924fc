// Controller link hot paths: building frames, cutting received bytes into
// frames, composing UDP packets, and commands per second through UDP with
// acknowledgement against the controller simulator on loopback.

#include "zqdevice.h"
#include "zqlinkframe.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {
// A stream of typical replies: 7- to 40-byte frames back to back.
QByteArray replyStream(int bytes)
{
    // The first byte of each frame holds its length. Lengths run 7, 14, 21, 28, 35, 42, 9 and on.
    // The last frame is always completed, so asking for 64 bytes gives 7 + 14 + 21 + 28 = 70; the
    // callers therefore report the real size of the stream.
    QByteArray stream;
    int length = 7;
    while (stream.size() < bytes) {
        QByteArray frame(length, '\x11');
        frame[0] = char(length);
        stream += frame;
        length = length % 40 + 7;
    }
    return stream;
}

void buildCommand(benchmark::State &state)
{
    quint8 index = 0;
    for (auto _ : state) {
        // The index wraps from 255 to 0 and makes successive frames differ.
        const QByteArray frame = ZqLinkFrame::frame(char(1) + ZqLinkFrame::command(12, index++, 1.25f, qint32(-4000)));
        benchmark::DoNotOptimize(frame.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(buildCommand);

void cutFrames(benchmark::State &state)
{
    const QByteArray stream = replyStream(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration works on its own copy and leaves the stream intact. QByteArray shares its
        // data until written to, so any real copying falls into the measured time.
        QByteArray buffer = stream;
        const auto frames = ZqLinkFrame::cut(buffer);
        benchmark::DoNotOptimize(frames.size());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
// A serial read, a UDP payload, a burst after a stall.
BENCHMARK(cutFrames)->Arg(64)->Arg(255)->Arg(4096)->Arg(16384)->Arg(65536);

void takePackets(benchmark::State &state)
{
    const QByteArray queued = replyStream(int(state.range(0)));
    for (auto _ : state) {
        QByteArray output = queued;
        // Ends when output is empty, so takePacket has to remove bytes on each call.
        while (!output.isEmpty())
            benchmark::DoNotOptimize(ZqLinkFrame::takePacket(output).size());
    }
    state.SetBytesProcessed(state.iterations() * queued.size());
}
BENCHMARK(takePackets)->Arg(4096)->Arg(65536);

QString simulatorPath()
{
    // The environment variable takes precedence over the path compiled in; an empty result makes
    // the benchmark skip.
    const QByteArray fromEnvironment = qgetenv("VESKAR_SIMULATOR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
#ifdef VESKAR_SIMULATOR
    return QStringLiteral(VESKAR_SIMULATOR);
#else
    return QString();
#endif
}

// Commands queued in bursts; each burst ends with a version request whose
// reply proves that everything before it arrived.
void udpCommands(benchmark::State &state)
{
    // Static because this function runs once per argument at least, while a process may hold just
    // one application object.
    static int argc = 1;
    static char name[] = "bench_link";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QString program = simulatorPath();
    if (program.isEmpty()) {
        state.SkipWithError("simulator not found: set VESKAR_SIMULATOR");
        return;
    }
    const QString address = QStringLiteral("127.0.0.250");
    QProcess simulator;
    simulator.start(program, {"--address", address});
    QElapsedTimer clock;
    clock.start();
    // Waits up to five seconds for the simulator's ready message. On a timeout the code goes on,
    // and the connection attempt below decides whether to skip.
    while (!simulator.readAllStandardOutput().contains("ready") && clock.elapsed() < 5000)
        simulator.waitForReadyRead(100);
    ZqDevice device;
    device.initUdpSocket(QHostAddress(address));
    if (!device.openConnect() || !device.waitForReady(5000)) {
        state.SkipWithError("the simulator did not answer");
        return;
    }
    int replies = 0;
    QObject::connect(&device, &ZqDevice::changedVersion, [&replies] { ++replies; });
    const int burst = int(state.range(0));
    const uchar data[2] = {1, 2};
    for (auto _ : state) {
        // Taken before the request is sent, so the loop below waits for exactly one more reply. It
        // sleeps in the event loop between events instead of spinning.
        const int expected = replies + 1;
        for (int i = 0; i < burst; ++i)
            device.writeDataUser(0, 2, data);
        device.callVersion();
        while (replies < expected)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The version request counts as an item: a burst of 100 is 101 items, and a burst of 0
    // measures a lone round trip.
    state.SetItemsProcessed(state.iterations() * (burst + 1));
    device.closeConnect();
    // The simulator is asked to quit and given two seconds, as the next run starts another one on
    // the same address.
    simulator.write("quit\n");
    simulator.waitForFinished(2000);
}
BENCHMARK(udpCommands)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
