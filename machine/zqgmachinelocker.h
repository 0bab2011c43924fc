#ifndef ZQGMACHINELOCKER_H
#define ZQGMACHINELOCKER_H

#include "zqgcode.h"

#include <QMutexLocker>

#include <functional>

// One of the machine's locks (the finish and auto mutexes of ZqMachine,
// autoMutex, probeMutex, runMutex, configMutex, trajMutex, listMutex,
// sentMutex) held by the calling thread: the interpreter's tells wait until
// the outermost is released, and a debug build stops at any signal the
// machine emits meanwhile (see emit below). The tells are held before the
// lock is taken and told after it is released.
class ZqGMachineLocker
{
public:
    explicit ZqGMachineLocker(QMutex *mutex);
    ~ZqGMachineLocker();
    ZqGMachineLocker(const ZqGMachineLocker &) = delete;
    ZqGMachineLocker &operator=(const ZqGMachineLocker &) = delete;

    // The calling thread holds none of the locks.
    static bool noneHeld();
    static void assertNoneHeld() { Q_ASSERT_X(noneHeld(), "ZqGMachine", "signal emitted under a machine lock"); }
    // Runs `signal` (an emit) at once when the calling thread holds none of
    // the locks, else once the outermost is released, in the order asked.
    static void whenReleased(std::function<void()> signal);

private:
    ZqGCode::HeldTells tells;
    QMutexLocker locker;
};

// The machine's sources include this last: every emit in them passes the
// check first.
#undef emit
#define emit ZqGMachineLocker::assertNoneHeld(),

#endif
