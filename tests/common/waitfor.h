#pragma once

#include <QtTest/qtestsystem.h>

#include <algorithm>

// The bound of a wait that ends at its event. It costs nothing when the event
// comes and must hold on a loaded two-core machine, so it is generous.
constexpr int eventWaitMs = 30000;

// The waits of this thread under way, and how many of them, from the
// outermost, end at once: the test failed meanwhile (a box the modal guard
// refused) and has nothing more to wait for.
struct RunningWaits
{
    static inline thread_local int depth = 0;
    static inline thread_local int cut = 0;
};

inline void cutRunningWaits()
{
    RunningWaits::cut = RunningWaits::depth;
}

// The one wait of the tests and fixtures: runs the event loop until `done`
// or the time is up.
template<class Done>
bool waitFor(Done done, int ms = eventWaitMs)
{
    const int level = ++RunningWaits::depth;
    const auto cutShort = [level] { return level <= RunningWaits::cut; };
    const bool met = QTest::qWaitFor([&] { return cutShort() || done(); }, ms) && !cutShort();
    --RunningWaits::depth;
    RunningWaits::cut = std::min(RunningWaits::cut, RunningWaits::depth);
    return met;
}
