#pragma once

#include "waitfor.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

// Records a signal that may be emitted in another thread (the machine's,
// a script engine's). QSignalSpy appends in the emitting thread while the
// test reads the list in its own; this spy takes calls from other threads
// through the test thread's event loop and the test thread's own at once.
class ThreadSpy : public QList<QList<QVariant>>
{
public:
    template<class Sender, class Owner, class... Args>
    ThreadSpy(const Sender *sender, void (Owner::*signal)(Args...))
    {
        QObject::connect(sender, signal, &receiver, [this](Args... args) {
            append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...});
        });
    }
    ThreadSpy(const ThreadSpy &) = delete;
    ThreadSpy &operator=(const ThreadSpy &) = delete;

    // True when a new call arrives within the time.
    bool wait(int ms = eventWaitMs)
    {
        const int before = size();
        return waitFor([this, before] { return size() > before; }, ms);
    }

private:
    QObject receiver;
};
