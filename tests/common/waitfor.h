#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs the event loop until `done` or the time is up.
template<class Done>
bool waitFor(Done done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
