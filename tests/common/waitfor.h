#pragma once

#include <QtTest/qtestsystem.h>

// The bound of a wait that ends at its event. It costs nothing when the event
// comes and must hold on a loaded two-core machine, so it is generous.
constexpr int eventWaitMs = 30000;

// The one wait of the tests and fixtures: runs the event loop until `done`
// or the time is up.
template<class Done>
bool waitFor(Done done, int ms = eventWaitMs)
{
    return QTest::qWaitFor(done, ms);
}
