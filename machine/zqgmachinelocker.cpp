#include "zqgmachinelocker.h"

#include <QVector>

#include <utility>

namespace {
thread_local int heldLocks = 0;
thread_local QVector<std::function<void()>> waiting;
}

ZqGMachineLocker::ZqGMachineLocker(QMutex *mutex)
    : locker(mutex)
{
    ++heldLocks;
}

ZqGMachineLocker::~ZqGMachineLocker()
{
    locker.unlock();
    if (--heldLocks > 0)
        return;
    // A signal's receiver may take a lock and ask again: taken first.
    for (const std::function<void()> &signal : std::exchange(waiting, {}))
        signal();
}

void ZqGMachineLocker::whenReleased(std::function<void()> signal)
{
    if (heldLocks == 0)
        signal();
    else
        waiting.append(std::move(signal));
}

bool ZqGMachineLocker::noneHeld()
{
    return heldLocks == 0;
}
