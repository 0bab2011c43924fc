#pragma once

#include "waitfor.h"
#include "zqgprogram.h"

#include <atomic>
#include <memory>

// The builds asked for so far have run: they run one after the other in
// the program's thread, before what is queued there after them. A request
// queued there queues its build in turn: hence two rounds.
inline bool waitForBuilds(ZqGProgram *p, int ms = eventWaitMs)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        p, [p, done] { QMetaObject::invokeMethod(p, [done] { *done = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    return waitFor([done] { return done->load(); }, ms);
}
