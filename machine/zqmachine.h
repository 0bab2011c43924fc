#pragma once

#include "zqgmachinelocker.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>

class ZqDrive;

// Base of the machine controller: the machine's drives, the jog percent, the
// homing of drive groups, and the machine thread that hosts the controller
// device.
//
// Where the work runs: the machine object is not a thread. It lives in the
// thread that created it (the GUI thread) with its drives, so its slots, and
// those of a derived machine, run there when reached through a queued
// connection. The machine thread runs init() and then its event loop; what
// init() creates lives in that thread, and a signal of such an object runs a
// directly connected slot of the machine in the machine thread.
class ZqMachine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount)
public:
    explicit ZqMachine(QObject *parent = nullptr);
    // Quits the machine thread and waits for it.
    ~ZqMachine() override;

    // Starts the machine thread: init() runs there, then its event loop.
    void start(QThread::Priority priority = QThread::InheritPriority);
    // Nice value of the machine thread when the system allows it.
    static constexpr int machineNice = -10;
    bool isRunning() const { return machineThread.isRunning(); }
    QThread *getMachineThread() { return &machineThread; }
    // An object of the machine thread: objects init() creates with it as
    // parent are deleted in that thread when the thread ends.
    QObject *getThreadContext() const { return threadContext; }

    // The meta-methods of the object base, which the script editor hides.
    int getHideMethodCount() const { return staticMetaObject.methodOffset(); }
    void setReady(bool on);
    bool isReady() const { return ready; }
    bool isAuto() const { return autoOn; }
    ZqDrive *getDrive(const QString &name) const;
    QList<ZqDrive *> getDriveList() const { return driveList; }
    QString getDrivesStr(const QString &separator) const;
    void setFindDrivePosStr(const QString &text) { strFindDrivePos = text; }
    QString getFindDrivePosStr() const { return strFindDrivePos; }
    void SDStop();
    void resetDrives();
    bool updateDrivesFindPos();

    virtual bool addDrive(ZqDrive *drive);
    virtual void removeDrive(ZqDrive *drive);
    virtual bool verifyReadyMotion() { return true; }
    virtual bool verifyReadyAutoMotion() { return true; }
    Q_INVOKABLE virtual bool isPossiblyManual() { return enable; }
    virtual void setAuto();
    virtual void resetAuto();
    virtual void setEnable(bool on);
    virtual void updateAuto();

    Q_INVOKABLE bool goDriveManual(const QString &nameDrive, double IncDec, double step, bool track);
    Q_INVOKABLE bool goDriveManual(const QString &nameDrive, double IncDec, double step)
    {
        return goDriveManual(nameDrive, IncDec, step, false);
    }
    Q_INVOKABLE bool goDriveManual(const QString &nameDrive, double IncDec)
    {
        return goDriveManual(nameDrive, IncDec, 0, false);
    }
    Q_INVOKABLE bool goDriveFind(const QString &nameDrive);
    Q_INVOKABLE bool goDriveTeach(const QString &nameDrive);
    Q_INVOKABLE bool goDriveVerify(const QString &nameDrive);
    Q_INVOKABLE virtual bool goDrivesFind();
    Q_INVOKABLE void setDrivesFinded();
    Q_INVOKABLE bool isEnable() const { return enable; }
    Q_INVOKABLE double getPercentManual() const { return percentManual; }

signals:
    void changedAuto(bool on);
    void changedReady(bool ready);
    void changedPercentManual(double percent);
    void changedEnable(bool enable);
    void sendMessage(QObject *obj, QString mess, int code);

public slots:
    void setPercentManual(double per);
    virtual void setFinished();
    virtual void setMessage(QObject *obj, QString mess, int code);

protected:
    // The start hook: runs in the machine thread before its event loop.
    virtual void init() {}
    // A jog the checks let through; IncDec 0 stops the drive.
    virtual void jogDrive(ZqDrive *d, double IncDec, double step, bool track);
    // Quits the machine thread and waits for it; a derived machine whose
    // members the machine thread reaches calls it first in its destructor.
    // The wait is not cut short, since the thread would end under the
    // objects it uses: all it may wait on is bounded (the link, script
    // reads, expressions), and a thread still running after stopWarnMs is
    // named in the log.
    void stopThread();
    static constexpr int stopWarnMs = 15000;

    // Read by the feeding of the planner in its own thread.
    std::atomic<bool> autoOn{false};
    bool ready = false;
    bool enable = false;
    double percentManual = 25;
    // The automatic operation of the base; it is not cleared when it ends.
    enum class AutoMachine { None, FindDriveGroups };
    AutoMachine typeAutoMachine = AutoMachine::None;
    ZqRankedMutex mutexAuto{ZqLockRank::MachineAuto};
    ZqRankedMutex mutexFinished{ZqLockRank::Finished};
    QString strFindDrivePos;
    QStringList findDrivePosList;
    QList<ZqDrive *> driveList;

private:
    void raiseThreadPriority();

    QThread machineThread;
    QPointer<QObject> threadContext;
};
