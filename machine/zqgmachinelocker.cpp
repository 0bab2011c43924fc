#include "zqgmachinelocker.h"

#include "zqlogmachine.h"

#include <QMetaMethod>
#include <QObject>
#include <QVector>

#include <utility>

namespace {
thread_local int heldLocks = 0;
// The highest rank the calling thread holds; meaningless while it holds none.
thread_local ZqLockRank heldRank = ZqLockRank::Finished;
thread_local QVector<std::function<void()>> waiting;

void checkOrder(ZqLockRank rank)
{
    if (heldLocks == 0 || rank > heldRank)
        return;
    qCCritical(lcMachine) << "machine lock of rank" << int(rank) << "taken inside rank" << int(heldRank);
    Q_ASSERT_X(false, "ZqGMachineLocker", "machine lock taken out of order");
}
} // namespace

// Connected first to each watched signal, directly: it runs in the emitting
// thread before the signal reaches anything queued.
class ZqSignalGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void check()
    {
        if (heldLocks == 0)
            return;
        qCCritical(lcMachine) << "signal emitted under a machine lock by" << parent()->metaObject()->className();
        Q_ASSERT_X(false, "ZqGMachineLocker", "signal emitted under a machine lock");
    }
};

ZqGMachineLocker::ZqGMachineLocker(ZqRankedMutex *mutex)
    : locker((checkOrder(mutex->rank), mutex)), outer(heldRank)
{
    ++heldLocks;
    heldRank = mutex->rank;
}

ZqGMachineLocker::~ZqGMachineLocker()
{
    locker.unlock();
    heldRank = outer;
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

void ZqGMachineLocker::watchSignals(QObject *object)
{
    auto *guard = new ZqSignalGuard(object);
    const QMetaMethod check = guard->metaObject()->method(guard->metaObject()->indexOfSlot("check()"));
    const QMetaObject *mo = object->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            QObject::connect(object, mo->method(i), guard, check, Qt::DirectConnection);
}

#include "zqgmachinelocker.moc"
