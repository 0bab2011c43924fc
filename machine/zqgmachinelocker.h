#ifndef ZQGMACHINELOCKER_H
#define ZQGMACHINELOCKER_H

#include "zqgcode.h"

#include <QMutexLocker>

#include <functional>

class QObject;

// The machine's locks, in the one order a thread may take them: a lock is
// taken only while every lock the thread holds ranks before it. Sent and
// List may both be held inside Traj, Sent first; M6x and Rest are taken with
// nothing inside them.
enum class ZqLockRank {
    Finished,   // ZqMachine: a finished automatic operation
    MachineAuto,   // ZqMachine: the drive-group search
    Auto,       // the machine's automatic operations (probing)
    Probe,      // ZqProbing: the probing list
    Run,        // starting the planner against pausing
    Config,     // ZqMachineConfig: loading and saving the files
    Traj,       // the element queues and the planner feeding
    Sent,       // the elements in the controller
    List,       // the command lines and the run list
    M6x,        // the output-task table
    Rest,       // the position reads at rest
};

class ZqRankedMutex : public QMutex
{
public:
    explicit ZqRankedMutex(ZqLockRank rank) : rank(rank) {}
    const ZqLockRank rank;
};

// One of the machine's locks held by the calling thread: the interpreter's
// tells wait until the outermost is released, a lock taken out of order is
// reported, and so is any signal of a watched object emitted meanwhile (a
// debug build stops at both). The tells are held before the lock is taken
// and told after it is released.
class ZqGMachineLocker
{
public:
    explicit ZqGMachineLocker(ZqRankedMutex *mutex);
    ~ZqGMachineLocker();
    ZqGMachineLocker(const ZqGMachineLocker &) = delete;
    ZqGMachineLocker &operator=(const ZqGMachineLocker &) = delete;

    // The calling thread holds none of the locks.
    static bool noneHeld();
    // Runs `signal` (an emit) at once when the calling thread holds none of
    // the locks, else once the outermost is released, in the order asked.
    static void whenReleased(std::function<void()> signal);
    // Every signal `object` has beyond QObject's is checked as it is
    // emitted, from whatever source and thread.
    static void watchSignals(QObject *object);

private:
    ZqGCode::HeldTells tells;
    QMutexLocker locker;
    ZqLockRank outer;
};

#endif
