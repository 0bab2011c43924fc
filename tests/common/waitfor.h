#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// The bound of a wait that ends at its event. It costs nothing when the event
// comes and must hold on a loaded two-core machine, so it is generous.
constexpr int eventWaitMs = 30000;

// Runs the event loop until `done` or the time is up.
template<class Done>
bool waitFor(Done done, int ms = eventWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
