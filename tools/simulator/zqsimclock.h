#ifndef ZQSIMCLOCK_H
#define ZQSIMCLOCK_H

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>

// The controller's own time. Runs at real time by default, faster or slower on
// request, or paused and stepped with advance() so a long run is deterministic.
// A controller has a processor of its own: a stretch in which the
// simulator's thread is ready to run but held off the processor by the
// host's other work does not pass for it beyond its first 2 ms, else a
// loaded host would show as a controller running out of elements. The short
// wait of every wake-up does pass, else the controller's time would run some
// per cent slow even on a quiet host. Nor does the time by which its timer
// woke the thread late while the thread did not run at all (a processor of
// the host paused, the process stopped); time it ran past the timer, busy,
// counts.
// The clock belongs to the thread that creates it.
class ZqSimClock : public QObject
{
    Q_OBJECT
public:
    explicit ZqSimClock(double speed = 1.0, QObject *parent = nullptr);
    ~ZqSimClock() override;

    qint64 nowUs() const;
    qint64 nowMs() const { return nowUs() / 1000; }
    double speed() const { return m_speed; }
    void setSpeed(double speed);
    // Simulated time not counted because a timer woke the thread late.
    qint64 lateWakesUs() const { return m_lateWakesUs; }
    // Moves a paused clock on by ms, running every callback due on the way in order.
    bool advance(qint64 ms);

    // Runs fn once the simulated delay has passed; the id cancels it.
    int schedule(qint64 delayMs, std::function<void()> fn);
    int scheduleUs(qint64 delayUs, std::function<void()> fn);
    // At a simulated time, possibly past: a late timer still runs what was
    // due in the order it was due.
    int scheduleAtUs(qint64 atUs, std::function<void()> fn);
    void cancel(int id);

private:
    struct Entry { int id; std::function<void()> fn; };
    void rebase();
    void arm();
    void runDue(qint64 untilUs);
    // Real time that counts for the controller: elapsed less held off.
    struct SchedStat { qint64 runNs = 0; qint64 waitNs = 0; };
    qint64 ownNs() const;
    qint64 ownNs(const SchedStat &s) const;
    // Simulated time at an own time; the clock running.
    qint64 simUs(qint64 ownNs) const;
    SchedStat schedStat() const;

    QElapsedTimer m_real;
    int m_schedStat = -1;    // the creating thread's scheduler figures
    mutable qint64 m_waitSeenNs = 0; // the thread's waits at the last reading
    mutable qint64 m_heldOffNs = 0;  // long waits, not the controller's time
    mutable qint64 m_lastOwnNs = 0;
    mutable qint64 m_lostNs = 0;      // late wakes, not the controller's time
    mutable qint64 m_lateWakesUs = 0; // the same in simulated time
    qint64 m_dueOwnNs = -1;   // own time the timer is due; -1 while idle
    qint64 m_runAtArmNs = 0;  // the thread's run time when the timer was set
    qint64 m_baseSimUs = 0;
    qint64 m_baseRealNs = 0;
    double m_speed = 1.0;
    int m_nextId = 1;
    QMultiMap<qint64, Entry> m_due;
    QTimer m_timer;
    bool m_running = false;
};

#endif
