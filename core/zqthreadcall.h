#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a call in the thread of a context object and waits for it within a
// bound, so that a thread that must not touch that object's widgets (a
// script engine's) still gets the work done and its result:
//
//     std::optional<bool> done = ZqThreadCall::run(window, [=] { return window->addTab(name); }, 5000);
//
// A caller in the context's own thread calls straight through. A call that
// the context's thread has not begun when the bound runs out is dropped and
// never runs later; one that has begun finishes on its own while the caller
// goes on without its result. The call therefore takes what it needs by
// value: it may outlive the caller's frame.
class ZqThreadCall
{
public:
    // The result, or none when the bound ran out first (or the context
    // went away before the call ran).
    template<class F, class R = std::invoke_result_t<F>>
    static std::enable_if_t<!std::is_void_v<R>, std::optional<R>> run(QObject *context, F call, int waitMs)
    {
        if (QThread::currentThread() == context->thread())
            return call();
        auto state = std::make_shared<State<R>>();
        QMetaObject::invokeMethod(context, [state, call]() mutable {
            if (state->begin()) {
                state->result = call();
                state->done.release();
            }
        }, Qt::QueuedConnection);
        if (state->finished(waitMs))
            return std::move(state->result);
        return std::nullopt;
    }

    // True once the call has run.
    template<class F, class R = std::invoke_result_t<F>>
    static std::enable_if_t<std::is_void_v<R>, bool> run(QObject *context, F call, int waitMs)
    {
        return run(context, [call]() mutable { call(); return true; }, waitMs).has_value();
    }

private:
    enum Step { pending, begun, dropped };

    template<class R>
    struct State
    {
        std::atomic<int> step{pending};
        QSemaphore done;
        std::optional<R> result;

        bool begin()
        {
            int expected = pending;
            return step.compare_exchange_strong(expected, begun);
        }
        // Done in time; otherwise the call is dropped unless it has begun.
        bool finished(int waitMs)
        {
            if (done.tryAcquire(1, waitMs))
                return true;
            int expected = pending;
            step.compare_exchange_strong(expected, dropped);
            return false;
        }
    };
};
