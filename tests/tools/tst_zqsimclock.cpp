#include "zqsimclock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <time.h>

// The simulated controller's time: it passes while the simulator runs or
// waits for work, not while the host's scheduler holds it off the processor
// for long nor while its timer is overdue and it does not run at all.
class tst_ZqSimClock : public QObject
{
    Q_OBJECT
private slots:
    void heldOffTimeDoesNotPass();
    void lateWakeDoesNotPass_data();
    void lateWakeDoesNotPass();
};

namespace {
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool pinTo(pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}
}

// A busy competitor shares one processor with the clock's thread: about half
// the real time the thread waits for it, and that half, read as one long
// stretch, is not the controller's.
void tst_ZqSimClock::heldOffTimeDoesNotPass()
{
    if (!QFile::exists(QStringLiteral("/proc/thread-self/schedstat")))
        QSKIP("the system does not report a thread's waits for the processor");
    cpu_set_t allowed;
    QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
    const int cpu = sched_getcpu();
    QVERIFY(cpu >= 0 && pinTo(pthread_self(), cpu));

    ZqSimClock clock;
    std::atomic<bool> stop{false};
    std::thread competitor([&] {
        pinTo(pthread_self(), cpu);
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    const qint64 fromUs = clock.nowUs();
    const qint64 fromCpuNs = threadCpuNs();
    QElapsedTimer real;
    real.start();
    while (real.elapsed() < 400) {
    }
    const double simMs = (clock.nowUs() - fromUs) / 1000.0;
    const double cpuMs = (threadCpuNs() - fromCpuNs) / 1e6;
    const double realMs = real.nsecsElapsed() / 1e6;
    stop = true;
    competitor.join();
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);

    // The thread never slept: its own time is the time it ran.
    QVERIFY2(simMs >= cpuMs - 5, qPrintable(QStringLiteral("%1 ms simulated, %2 ms run").arg(simMs).arg(cpuMs)));
    QVERIFY2(simMs <= 0.8 * realMs, qPrintable(QStringLiteral("%1 ms simulated, %2 ms real").arg(simMs).arg(realMs)));
}

// The thread stays away from its event loop past a timer's time. Asleep,
// as a paused processor or a stopped process keeps it, the timer finds the
// controller's time about where it was due, not 300 ms on. Busy, it did
// run all that time, and the time passed.
void tst_ZqSimClock::lateWakeDoesNotPass_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("asleep") << false;
    QTest::newRow("busy") << true;
}

void tst_ZqSimClock::lateWakeDoesNotPass()
{
    if (!QFile::exists(QStringLiteral("/proc/thread-self/schedstat")))
        QSKIP("the system does not report how long a thread ran");
    QFETCH(bool, busy);
    ZqSimClock clock;
    const qint64 fromUs = clock.nowUs();
    qint64 firedUs = -1;
    clock.schedule(10, [&] { firedUs = clock.nowUs(); });
    // 300 ms of processor time, spent by this thread or, while it blocks,
    // by another that then lets it go.
    const auto run300ms = [] {
        const qint64 fromCpuNs = threadCpuNs();
        while (threadCpuNs() - fromCpuNs < 300000000) {
        }
    };
    if (busy) {
        run300ms();
    } else {
        QSemaphore away;
        std::thread other([&] {
            run300ms();
            away.release();
        });
        away.acquire();
        other.join();
    }
    QTRY_VERIFY(firedUs >= 0);
    const qint64 afterUs = firedUs - fromUs;
    const bool kept = busy ? afterUs >= 290000 : afterUs >= 10000 && afterUs < 100000;
    QVERIFY2(kept, qPrintable(QStringLiteral("fired at %1 us").arg(afterUs)));
}

QTEST_GUILESS_MAIN(tst_ZqSimClock)
#include "tst_zqsimclock.moc"
