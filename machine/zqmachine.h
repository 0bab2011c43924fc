#pragma once

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

class ZqDrive;

// Base of the machine controller: a thread that hosts the controller device,
// the machine's drives, the jog percent and the homing of drive groups.
class ZqMachine : public QThread
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount)
public:
    explicit ZqMachine(QObject *parent = nullptr);
    ~ZqMachine() override;

    int getHideMethodCount() const { return hideMethodCount; }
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

    Q_INVOKABLE bool goDriveManual(const QString &nameDrive, double IncDec, float step, bool track);
    Q_INVOKABLE bool goDriveManual(const QString &nameDrive, double IncDec, float step)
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
    Q_INVOKABLE bool goDrivesFind();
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
    void run() override;
    virtual void init() {}

    int hideMethodCount = 11;
    bool autoOn = false;
    bool ready = false;
    bool enable = false;
    double percentManual = 25;
    int typeAutoMachine = 0;
    QMutex mutexAuto;
    QMutex mutexFinished;
    QString strFindDrivePos;
    QStringList findDrivePosList;
    QList<ZqDrive *> driveList;

private:
    ZqDrive *findableDrive(const QString &name, bool checkReady);
};
