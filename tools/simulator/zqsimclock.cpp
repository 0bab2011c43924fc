#include "zqsimclock.h"

#include <QtMath>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

ZqSimClock::ZqSimClock(double speed, QObject *parent) : QObject(parent), m_speed(qMax(0.0, speed))
{
    // Where the system does not tell the thread's waits, all real time counts.
    m_schedStat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    m_waitSeenNs = schedStat().waitNs;
    m_real.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = nowUs();
        m_dueOwnNs = -1;
        runDue(now);
    });
}

ZqSimClock::~ZqSimClock()
{
    if (m_schedStat >= 0)
        close(m_schedStat);
}

// The thread's schedstat: nanoseconds it ran, and nanoseconds it spent
// runnable on a run queue, waiting for a processor.
ZqSimClock::SchedStat ZqSimClock::schedStat() const
{
    SchedStat s;
    if (m_schedStat < 0)
        return s;
    char text[96];
    const ssize_t size = pread(m_schedStat, text, sizeof text - 1, 0);
    if (size <= 0)
        return s;
    text[size] = 0;
    char *end = nullptr;
    s.runNs = std::strtoll(text, &end, 10);
    s.waitNs = std::strtoll(end, nullptr, 10);
    return s;
}

// Never backwards: the two counts come from different clocks. The thread
// reads the clock at every wake-up, so the wait since the last reading is
// that of one wake-up or one stretch held off. The timer keeps its time to
// a millisecond or so on a busy host. Time read later than that past it,
// less all the thread ran since it set the timer, the thread was not
// running (a processor of the host paused, the process stopped), whatever
// it reads first on waking. Without the figures, all time counts.
qint64 ZqSimClock::ownNs() const
{
    return ownNs(schedStat());
}

qint64 ZqSimClock::ownNs(const SchedStat &s) const
{
    // What a wake-up may wait for the processor, or run late, and still count.
    constexpr qint64 slackNs = 2000000;
    const qint64 waitedNs = s.waitNs - m_waitSeenNs;
    if (waitedNs > slackNs)
        m_heldOffNs += waitedNs - slackNs;
    m_waitSeenNs = qMax(m_waitSeenNs, s.waitNs);
    qint64 raw = m_real.nsecsElapsed() - m_heldOffNs - m_lostNs;
    const bool armed = m_dueOwnNs >= 0 && m_schedStat >= 0;
    const qint64 lateNs = armed ? raw - m_dueOwnNs - (s.runNs - m_runAtArmNs) - slackNs : 0;
    if (lateNs > 0) {
        m_lostNs += lateNs;
        m_lateWakesUs += qint64(lateNs * m_speed / 1000.0);
        raw -= lateNs;
    }
    m_lastOwnNs = qMax(m_lastOwnNs, raw);
    return m_lastOwnNs;
}

qint64 ZqSimClock::nowUs() const
{
    return m_speed <= 0 ? m_baseSimUs : simUs(ownNs());
}

qint64 ZqSimClock::simUs(qint64 ownNs) const
{
    return m_baseSimUs + qint64((ownNs - m_baseRealNs) * m_speed / 1000.0);
}

void ZqSimClock::rebase()
{
    m_baseSimUs = nowUs();
    m_baseRealNs = ownNs();
}

void ZqSimClock::setSpeed(double speed)
{
    rebase();
    m_speed = qMax(0.0, speed);
    arm();
}

bool ZqSimClock::advance(qint64 ms)
{
    if (m_speed > 0 || ms < 0)
        return false;
    const qint64 target = m_baseSimUs + ms * 1000;
    while (!m_due.isEmpty() && m_due.firstKey() <= target) {
        m_baseSimUs = qMax(m_baseSimUs, m_due.firstKey());
        runDue(m_baseSimUs);
    }
    m_baseSimUs = target;
    return true;
}

int ZqSimClock::schedule(qint64 delayMs, std::function<void()> fn)
{
    return scheduleUs(delayMs * 1000, std::move(fn));
}

int ZqSimClock::scheduleUs(qint64 delayUs, std::function<void()> fn)
{
    return scheduleAtUs(nowUs() + qMax<qint64>(0, delayUs), std::move(fn));
}

int ZqSimClock::scheduleAtUs(qint64 atUs, std::function<void()> fn)
{
    const int id = m_nextId++;
    m_due.insert(atUs, Entry{id, std::move(fn)});
    arm();
    return id;
}

void ZqSimClock::cancel(int id)
{
    for (auto it = m_due.begin(); it != m_due.end(); ++it) {
        if (it->id == id) {
            m_due.erase(it);
            break;
        }
    }
}

void ZqSimClock::arm()
{
    if (m_running)
        return;
    m_timer.stop();
    m_dueOwnNs = -1;
    if (m_due.isEmpty() || m_speed <= 0)
        return;
    // One reading of the thread's figures serves the wait and the due time.
    const SchedStat s = schedStat();
    const qint64 own = ownNs(s);
    const qint64 waitUs = m_due.firstKey() - simUs(own);
    const int waitMs = int(qBound<qint64>(0, qCeil(waitUs / 1000.0 / m_speed), 1000000));
    m_timer.start(waitMs);
    m_dueOwnNs = own + waitMs * qint64(1000000);
    m_runAtArmNs = s.runNs;
}

void ZqSimClock::runDue(qint64 untilUs)
{
    m_running = true;
    while (!m_due.isEmpty() && m_due.firstKey() <= untilUs) {
        Entry e = m_due.first();
        m_due.erase(m_due.begin());
        e.fn();
    }
    m_running = false;
    arm();
}
