#pragma once

#include <QTimer>

#include <ctime>

// How long the test's thread worked without coming back to its event loop,
// seen by a 1 ms timer: the processor time the thread used between two
// ticks. The wall time between ticks would also count the time a loaded
// machine keeps the thread from running, which tells nothing about the
// program; a wait on a lock is not counted either, so the code under test
// must bound those itself (the view only tries the program's lock).
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &StallProbe::tick);
        last = cpuNs();
        timer.start();
    }

    // A stall: a gap above 50 ms, which shows as a stutter.
    static constexpr qint64 stallNs = 50000000;

    double longestMs() const { return double(longest) / 1e6; }
    int stallCount() const { return stalls; }
    int ticks() const { return count; }

private:
    static qint64 cpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    void tick()
    {
        const qint64 now = cpuNs();
        longest = qMax(longest, now - last);
        stalls += now - last > stallNs;
        last = now;
        ++count;
    }

    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
    int stalls = 0;
    int count = 0;
};
