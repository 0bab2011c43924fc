// The position panel's "Time left" against the time a run really takes, on
// the simulated controller: over the run from a tenth to three quarters of
// its time, how far the estimate shown lay above (worst_over) and below
// (worst_under) the time then left, as a factor, for lines of one length and
// for long slow lines followed by short quick ones. A busy host makes both
// worse: compare figures taken on the same machine.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_positionwidget

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "machinefixture.h"
#include "programbuilds.h"
#include "timeleftprograms.h"
#include "zqpositionwidget.h"

namespace {

struct Sample
{
    qint64 ms;
    double shownSeconds;
};

// One run of the program with the panel shown; the estimates it showed, by
// the time since the start. False when the run could not be made.
bool run(MachineFixture &m, const QString &program, QVector<Sample> &samples, qint64 &totalMs)
{
    if (!m.loadProgram(program))
        return false;
    m.program->updateShowTraj();
    if (!waitForBuilds(m.program.get()))
        return false;
    ZqPositionWidget panel(m.machine.get(), m.program.get());
    panel.show();
    auto *left = panel.findChild<QLabel *>(QStringLiteral("labelTimeLeft"));
    auto *start = panel.findChild<QToolButton *>(QStringLiteral("pbStart"));
    if (!left || !start)
        return false;
    QElapsedTimer job;
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, &panel, [&] {
        QMetaObject::invokeMethod(&panel, "updateProgress");
        const QTime shown = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
        // Whole seconds, cut: the middle of the second shown.
        if (shown.isValid())
            samples.append({job.elapsed(), QTime(0, 0).secsTo(shown) + 0.5});
    });
    start->click();   // prepared from the first line
    start->click();   // feeding starts
    job.start();
    sampling.start(200);
    const bool ended = waitFor([&m] { return !m.machine->isRunGProgram(); }, 600000);
    totalMs = job.elapsed();
    return ended;
}

void timeLeft(benchmark::State &state)
{
    MachineFixture m;
    if (!m.start() || !m.switchOnSettled()) {
        state.SkipWithError("the machine did not start");
        return;
    }
    // 0 lines of one length, 1 long slow lines then short quick ones, 2 a first long move.
    const QVector<QPointF> moves[] = {uniformMoves(), slowThenQuickMoves(), firstLongMove()};
    const QString program = movesProgram(moves[state.range(0)]);
    double over = 1, under = 1;
    int compared = 0;
    for (auto _ : state) {
        QVector<Sample> samples;
        qint64 totalMs = 0;
        if (!run(m, program, samples, totalMs)) {
            state.SkipWithError("the run did not end");
            return;
        }
        for (const Sample &s : qAsConst(samples)) {
            const double fraction = double(s.ms) / double(totalMs);
            if (fraction < 0.1 || fraction > 0.75)
                continue;
            const double real = double(totalMs - s.ms) / 1000;
            over = std::max(over, s.shownSeconds / real);
            under = std::max(under, real / s.shownSeconds);
            ++compared;
        }
        state.SetIterationTime(double(totalMs) / 1000);
    }
    // Without an estimate to compare the factors would read as perfect.
    if (compared == 0) {
        state.SkipWithError("no time left was shown in the middle of the run");
        return;
    }
    state.counters["estimates"] = compared;
    state.counters["worst_over"] = over;
    state.counters["worst_under"] = under;
}
BENCHMARK(timeLeft)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"program"})->UseManualTime()->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "veskar.*.debug=false;veskar.*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
