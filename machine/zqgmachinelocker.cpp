#include "zqgmachinelocker.h"

namespace {
thread_local int heldLocks = 0;
}

ZqGMachineLocker::ZqGMachineLocker(QMutex *mutex)
    : locker(mutex)
{
    ++heldLocks;
}

ZqGMachineLocker::~ZqGMachineLocker()
{
    locker.unlock();
    --heldLocks;
}

bool ZqGMachineLocker::noneHeld()
{
    return heldLocks == 0;
}
