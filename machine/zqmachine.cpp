/*
 * Runs the machine's drives and the thread its controller works in. Jogs and searches pass the
 * readiness checks, then go to a drive looked up by name. Homing works through a list of drive
 * groups: goDrivesFind() starts the first, and each later setFinished() moves on once no drive is
 * active, until the empty list ends automatic operation.
 */
#include "zqmachine.h"

#include "zqdrive.h"
#include "zqlogmachine.h"
#include "zqsystemerror.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "zqgmachinelocker.h"

ZqMachine::ZqMachine(QObject *parent) : QObject(parent), threadContext(new QObject)
{
    setObjectName("Machine");
    machineThread.setObjectName("MachineThread");
    // The context has no parent, since Qt does not move an object that has one to another thread.
    threadContext->moveToThread(&machineThread);
    // started is emitted in the machine thread before its event loop runs.
    connect(&machineThread, &QThread::started, threadContext, [this] {
        raiseThreadPriority();
        init();
    });
    // Deferred deletes are carried out as the thread ends, in that thread.
    connect(&machineThread, &QThread::finished, threadContext, &QObject::deleteLater);
}

ZqMachine::~ZqMachine()
{
    stopThread();
    delete threadContext;  // still there only when the thread never ran
}

// The controller's buffer lasts some tens of milliseconds: the thread that
// talks to it and feeds it comes before the desktop's other work. Without
// the right to raise it, it keeps the normal priority.
void ZqMachine::raiseThreadPriority()
{
    // Linux applies the nice value to the single thread whose id is given, so the GUI thread keeps
    // its own.
    const auto tid = id_t(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, tid, machineNice) != 0)
        qCDebug(lcMachine) << "machine thread keeps its priority:" << ZqSystemError::last();
}

void ZqMachine::start(QThread::Priority priority)
{
    machineThread.start(priority);
}

void ZqMachine::stopThread()
{
    // A quit before init() has returned is lost when the event loop starts:
    // asked again until the thread ends.
    QElapsedTimer clock;
    clock.start();
    bool told = false;
    do {
        // Each round asks again and waits up to 50 ms. The warning is given once, but the loop
        // ends only with the thread.
        machineThread.quit();
        if (!told && clock.elapsed() >= stopWarnMs) {
            told = true;
            qCWarning(lcMachine) << "machine thread still running after" << stopWarnMs << "ms: waiting for it to end";
        }
    } while (!machineThread.wait(50));
}

void ZqMachine::setReady(bool on)
{
    if (ready == on)
        return;
    ready = on;
    emit changedReady(on);
}

// Refuses a null drive, one without a name and a name already in the list; only an accepted drive
// is tied to this machine.
bool ZqMachine::addDrive(ZqDrive *drive)
{
    if (!drive || drive->getName().isEmpty())
        return false;
    for (const ZqDrive *d : qAsConst(driveList))
        if (d->getName() == drive->getName())
            return false;
    drive->setMachine(this);
    driveList << drive;
    return true;
}

// Takes the drive off the list without deleting it.
void ZqMachine::removeDrive(ZqDrive *drive)
{
    driveList.removeOne(drive);
}

// Upper and lower case are the same here; the first match in list order wins.
ZqDrive *ZqMachine::getDrive(const QString &name) const
{
    for (ZqDrive *d : driveList)
        if (d->getName().toUpper() == name.toUpper())
            return d;
    return nullptr;
}

QString ZqMachine::getDrivesStr(const QString &separator) const
{
    QStringList names;
    for (const ZqDrive *d : driveList)
        names << d->getName();
    return names.join(separator);
}

void ZqMachine::SDStop()
{
    ZqDrive::startStopDrives();
}

void ZqMachine::resetDrives()
{
    for (ZqDrive *d : qAsConst(driveList))
        d->reset();
}

void ZqMachine::setAuto()
{
    autoOn = true;
    ZqGMachineLocker::whenReleased([this] { emit changedAuto(true); });
}

void ZqMachine::resetAuto()
{
    autoOn = false;
    // Queued rather than called: resetAuto() can be reached from updateAuto() with mutexAuto held,
    // and setFinished() takes locks itself.
    QTimer::singleShot(0, this, &ZqMachine::setFinished);
    ZqGMachineLocker::whenReleased([this] { emit changedAuto(false); });
}

void ZqMachine::setEnable(bool on)
{
    enable = on;
    ZqGMachineLocker::whenReleased([this, on] { emit changedEnable(on); });
}

void ZqMachine::updateAuto()
{
    ZqGMachineLocker lock(&mutexAuto);
    if (autoOn && typeAutoMachine == AutoMachine::FindDriveGroups)
        updateDrivesFindPos();
}

void ZqMachine::setFinished()
{
    if (!ready)
        return;
    // updateAuto() takes mutexAuto while this lock is held, so the order is mutexFinished first,
    // then mutexAuto; taking them the other way round elsewhere could deadlock.
    ZqGMachineLocker lock(&mutexFinished);
    if (autoOn)
        updateAuto();
}

void ZqMachine::setMessage(QObject *obj, QString mess, int code)
{
    ZqGMachineLocker::whenReleased([this, obj, mess, code] { emit sendMessage(obj, mess, code); });
}

// The sign of IncDec gives the direction and its size the share of speed. False means the jog was
// refused; an unknown drive or one without a main axis still gives true.
bool ZqMachine::goDriveManual(const QString &nameDrive, double IncDec, double step, bool track)
{
    if (!isPossiblyManual() || !verifyReadyMotion())
        return false;
    ZqDrive *d = getDrive(nameDrive);
    IncDec = qBound(-1.0, IncDec, 1.0);
    // During automatic operation a jog request stops the drives instead of moving one.
    if (autoOn) {
        SDStop();
        return false;
    }
    if (!d || !d->mainAxis())
        return true;
    jogDrive(d, IncDec, step, track);
    return true;
}

void ZqMachine::jogDrive(ZqDrive *d, double IncDec, double step, bool track)
{
    if (IncDec != 0) {
        d->setVmov(0);
        d->startMovManual(IncDec, step, track);
        // The share becomes a percentage: IncDec -0.25 gives 25.
        d->setPercentManual(float(qAbs(IncDec) * 100));
    } else {
        d->startStop();
    }
}

bool ZqMachine::goDriveFind(const QString &nameDrive)
{
    if (!isPossiblyManual() || !verifyReadyMotion())
        return false;
    ZqDrive *d = getDrive(nameDrive);
    if (!d)
        return false;
    // A search asked of a drive already in automatic motion resets it instead. The result is true
    // for any drive that was found, whether or not a search began.
    if (d->isFlag(DRF_AUTO))
        d->reset();
    else if (d->mainAxis() && d->setMovFind())
        d->startTask();
    return true;
}

bool ZqMachine::goDriveTeach(const QString &nameDrive)
{
    ZqDrive *d = isPossiblyManual() ? getDrive(nameDrive) : nullptr;
    if (!d)
        return false;
    d->reset();
    if (d->setMovTeach())
        d->startTask();
    return true;
}

bool ZqMachine::goDriveVerify(const QString &nameDrive)
{
    if (!isPossiblyManual() || !verifyReadyMotion())
        return false;
    ZqDrive *d = getDrive(nameDrive);
    if (!d)
        return false;
    d->reset();
    if (d->setMovVerify())
        d->startTask();
    return true;
}

bool ZqMachine::goDrivesFind()
{
    if (!isPossiblyManual() || !verifyReadyMotion())
        return false;
    if (autoOn) {
        SDStop();
        return false;
    }
    resetDrives();
    findDrivePosList = strFindDrivePos.split(',');
    // Type and list are set before updateAuto(), which acts only with autoOn set and this type
    // chosen.
    typeAutoMachine = AutoMachine::FindDriveGroups;
    setAuto();
    updateAuto();
    return true;
}

// Takes one group per call and waits while any drive is active. "Z,XY" searches Z first, then X
// and Y together.
bool ZqMachine::updateDrivesFindPos()
{
    if (ZqDrive::isActivDrives())
        return true;
    if (findDrivePosList.isEmpty()) {
        resetAuto();
        return false;
    }
    const QString group = findDrivePosList.takeFirst();
    bool started = false;
    if (group.contains(' ')) {
        // The call stands before the "or", so each drive of the group is asked even after an
        // earlier one has started.
        for (const QString &part : group.split(' '))
            started = goDriveFind(part) || started;
    } else {
        QString rest = group;
        while (!rest.isEmpty()) {
            // Without spaces the shortest start that names a drive is cut off: with drives X and
            // Y1, "XY1" gives X, then Y1. A rest that matches no drive is dropped.
            int n = 1;
            while (n <= rest.size() && !getDrive(rest.left(n)))
                ++n;
            if (n > rest.size())
                break;
            started = goDriveFind(getDrive(rest.left(n))->getName()) || started;
            rest = rest.mid(n);
        }
    }
    // A group that started nothing must not stall the sequence, so the next one is tried at once;
    // each call shortens the list, which ends the recursion.
    return started ? true : updateDrivesFindPos();
}

// Goes character by character, so it reaches drives with one-letter names; a space matches none
// and is skipped.
void ZqMachine::setDrivesFinded()
{
    for (const QString &group : strFindDrivePos.split(','))
        for (const QChar c : group)
            if (ZqDrive *d = getDrive(QString(c).toUpper()))
                d->setTruPosition(true);
}

void ZqMachine::setPercentManual(double per)
{
    // One manually moving drive with a percentage of its own makes the whole request void, so the
    // jog under way keeps its speed.
    for (const ZqDrive *d : ZqDrive::getDriveList())
        if (d->isFlag(DRF_MANUAL) && d->getPercentManual() != percentManual)
            return;
    // Bounded before it is stored and announced: 0 becomes 0.01 and 150 becomes 100.
    percentManual = qBound(0.01, per, 100.0);
    emit changedPercentManual(percentManual);
    if (isPossiblyManual())
        for (ZqDrive *d : ZqDrive::getDriveList())
            d->setPercentManual(float(percentManual));
}
