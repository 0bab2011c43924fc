#pragma once

#include "zqaxis.h"
#include "zqflags.h"
#include "zqpad.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

class QXmlStreamReader;
class QXmlStreamWriter;
class ZqIOPut;
class ZqMachine;
class ZqModuleAxis;

// Unit/count relation of a drive.
struct ZqDriveDim
{
    enum typeDim { stepsPerUnit = 0, unitsPerStep = 1, unitsPerSteps = 2 };
    typeDim type = unitsPerStep;
    double A = 0.01;
    double B = 1;
    double unitsPerStepValue = 0.01;
    float kGear = 1;
    double stepSize = 0.01 / 16;
};

// A permission element and the state it must have while the drive moves.
struct ZqIOData
{
    QPointer<ZqIOPut> element;
    bool state = false;
};

enum : qint64 {
    DRF_ACTIV = 0x1,
    DRF_VEL = 0x2,
    DRF_RESETSTOP = 0x4,
    DRF_TRACK = 0x8,
    DRF_PLUSDIR = 0x20,
    DRF_AUTO = 0x40,
    DRF_INTERP = 0x80,
    DRF_VELPLUS = 0x800,
    DRF_MANUAL = 0x1000,
    DRF_PAUSE = 0x8000,
    DRF_SETPOS = 0x20000,
    DRF_TRUPOS = 0x40000,
    DRF_INF = 0x80000,
};

// One named machine axis in user units over one to four controller axes: the
// first is the main axis the drive commands and follows, the others follow it.
class ZqDrive : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount)
public:
    enum typeDrive { Linear = 0, Rotary = 1 };
    Q_ENUM(typeDrive)
    enum typeLogiFind {
        noFind = 0, onlyORG = 1, onlyPEL = 2, onlyMEL = 3, onlyORGHome = 4, onlyPELHome = 5,
        onlyMELHome = 6, onlyPORG = 7, onlyMORG = 8, onlyPORGHome = 9, onlyMORGHome = 10, noFindHome = 11,
    };
    Q_ENUM(typeLogiFind)
    // Kind of the running automatic sequence.
    enum class AutoKind { None, Find, Teach, Verify };
    Q_ENUM(AutoKind)
    // What the running automatic sequence waits for before its next step.
    enum class AutoStep {
        Start,          // the drive to stand; then the search begins
        MoveOff,        // edge search: the move off an active sensor
        FastSearch,     // edge search: the first approach to the edge
        BackOff,        // edge search: the back-off from the first edge
        LastSearch,     // edge search: the slow approach, or the only one
        ZoneLeave,      // zone search: leaving the home zone
        ZoneCross,      // zone search: crossing the zone
        ZoneCrossBack,  // zone search: crossing it back
        Align,          // the slave axes' alignment; then the final move
        TouchToMin,     // touch move: starts toward the minimum position
        TouchToMax,     // touch move: starts toward the maximum position
        TouchSearch,    // touch move: runs until the sensor latches
        TouchStop,      // touch move: latched, stopping on the input's action
    };
    Q_ENUM(AutoStep)
    using typeDim = ZqDriveDim::typeDim;

    ZqDrive(const QString &name, ZqModuleAxis *module);
    ~ZqDrive() override;

    int getHideMethodCount() const { return 1; }

    // Drive list of the program.
    static QList<ZqDrive *> getDriveList() { return m_driveList; }
    static ZqDrive *getDrive(const QString &name);

    QString getName() const { return name; }
    void setName(const QString &name);
    ZqMachine *getMachine() const { return machine; }
    void setMachine(ZqMachine *m) { machine = m; }
    bool isEnable() const { return enable; }
    qint64 getFlags() const { return flags.getFlags(); }
    bool isFlag(qint64 mask) const { return flags.get(mask); }
    typeDrive getType() const { return type; }
    void setType(typeDrive t) { type = t; }
    float getPercentManual() const { return percentManual; }

    // Units and position.
    bool setDimension(typeDim type, double A, double B);
    bool setKGear(float k);
    ZqDriveDim getDim() const { return dim; }
    double getStepSize() const { return dim.stepSize; }
    qint64 getPositionCount() const { return positionCount; }
    // Position reports of the main axis taken in so far: one more than a
    // count noted at rest means the position is read after that moment.
    quint32 getPositionReads() const { return positionReads; }
    double getPositionRest() const { return positionRest; }
    qint64 getNextPositionCount() const { return nextPositionCount; }
    bool corPosition(double latch);
    bool setVmov(double v);
    bool Init();
    static qint64 toCount(double value, double stepSize);
    // The same within the controller's 32-bit counter: a limit beyond it is
    // its end.
    static qint32 toAxisCount(double value, double stepSize);

    // Limits, true position, home data.
    double getHomePosition() const { return homePosition; }
    bool setHomePosition(double x);
    double getOrgPosition() const { return orgPosition; }
    void setOrgPosition(double x) { orgPosition = x; }
    double getOrgSize() const { return orgSize; }
    void setOrgSize(double x);
    typeLogiFind getLogicFindPos() const { return logicFindPos; }
    bool setLogicFindPos(typeLogiFind logic);
    double getOfstSlaveAxis(int place) const { return place >= 0 && place < 4 ? ofstSlaveAxis[place] : 0; }
    void setOffsetAxis(uchar place, double offset);
    void setFindFeeds(double v1, double v2, double back);
    void setFindDistances(double back, double free);
    double getFeedVFind1() const { return feedVFind1; }
    double getFeedVFind2() const { return feedVFind2; }
    double getFeedVBack() const { return feedVBack; }
    double getBackDistFind() const { return backDistFind; }
    double getFreeDistFind() const { return freeDistFind; }
    bool setSafeAutoTimeout(int ms);
    int getSafeAutoTimeout() const { return safeAutoTimer.interval(); }
    static double calcRotaryInfEndPosition(double current, double target);
    static typeLogiFind addHomeLogicFindPos(typeLogiFind l);
    static typeLogiFind removeHomeLogicFindPos(typeLogiFind l);
    static bool isHomeLogicFindPos(typeLogiFind l);
    void setEndless(bool endless);

    // Axes. A part that is no index of the module's axes is skipped and
    // reported.
    void setIndexModuleAxisStr(const QString &text);
    // Why the drive cannot be bound to the index list `text` (main first):
    // a part that is no axis index, an axis the controller lacks, one named
    // twice, more than four, or one another drive of the machine moves.
    // Empty when it can.
    QString bindingProblem(const QString &text) const;
    QString getIndexModuleAxisStr() const;
    void setModuleAxis(ZqModuleAxis *module);
    ZqAxis *mainAxis() const { return axisList.value(0); }
    QList<ZqAxis *> getAxisList() const { return axisList; }
    QList<ZqAxis *> getSubAxisList() const { return axisList.mid(1); }
    bool getInput(ZqAxis::typeInputAxis role, bool all) const;
    QString getInputListStr(ZqAxis::typeInputAxis role, bool state, bool withLabel) const;
    bool isAnyLatchR() const;
    bool isAnyLatchF() const;
    int getLatch2PosL(uchar place) const;
    void addInResolutionMov(ZqIOPut *element, bool state);
    void removeInResolutionMov(ZqIOPut *element);
    bool setPad(const dataPad &profile, ZqAxis::typeMParAxis kind);
    bool setCurPad();
    void setInterp(bool on);
    bool setScurve(double delay);
    ZqPad *getPad() { return &pad; }
    const ZqPad *getPad() const { return &pad; }

    // Motion preparation: 1 prepared, 0 nothing to do, -1 refused.
    int movAbs(double position, bool track);
    int movRel(double distance, bool track);
    int movVel(bool plus, bool track);
    virtual int setMovAbs(double position, bool track);
    virtual int setMovRel(double distance, bool track);
    virtual int setVel(bool plus, bool track);
    virtual int setCorMov(double c);
    virtual int addMov(double c);
    int setMovToHome();
    int setMovToORG();
    bool startMotion(float speed);
    bool startInterp();
    void addSyhData(double distance);
    void toSetKSpeed(float k);
    void startMovManual(double k, double step, bool track);

    static void accelDrives();
    static void pauseDrives();
    static void startStopDrives();
    static void resetDrives();
    static void setMainPadDrives();
    static bool isActivDrives();
    static bool isMotionDrives();

    // Automatic sequences.
    bool setAuto();
    virtual void resetAuto();
    virtual bool setMovFind();
    virtual bool setMovTeach();
    virtual bool setMovVerify();
    AutoKind getTypeAuto() const { return typeAuto; }
    AutoStep getStepAuto() const { return stepAuto; }

    virtual bool isOff() { return true; }
    virtual bool setReady() { return true; }
    virtual bool On() { return false; }
    virtual bool Off() { return false; }
    virtual void reset();
    virtual QString getStatus();
    // The drive's element; what it wrote that the reader would refuse (a
    // value out of its range, a speed above the drive's top), empty when
    // nothing: such a file is not saved.
    virtual QString writeXMLData(QXmlStreamWriter &writer);
    // Every value is checked before any is taken; false, and the reader
    // stopped with its error (the file is damaged), when one is not of its
    // kind or range. Otherwise the result of Init().
    virtual bool readXMLData(QXmlStreamReader &reader);
    void takeLoadedPosition();
    static bool checkXMLData(QXmlStreamReader &reader);
    // The maximum speed of the profile "main" among `profiles`, which no
    // search, back feed or jogging may pass; unbounded without one.
    static double topSpeed(const QList<dataPad> &profiles);
    // A search or back feed, or jogging (the profile "manual"), above the
    // drive's top speed, told as the reader tells a value; empty when none.
    QString speedProblem() const;

    // Script interface.
    Q_INVOKABLE bool runMovAbs(double pos, double v, bool track);
    Q_INVOKABLE bool runMovRel(double pos, double v, bool track);
    Q_INVOKABLE bool runMovVel(double v, bool track);
    Q_INVOKABLE void stopMov();
    Q_INVOKABLE bool setScurveMs(double msec) { return setScurve(msec * 1000); }
    Q_INVOKABLE bool setScurveMs() { return setScurve(0); }
    Q_INVOKABLE double boundPosition(double pos) const;
    Q_INVOKABLE double checkPositionMax(double pos) const;
    Q_INVOKABLE double checkPositionMin(double pos) const;
    Q_INVOKABLE bool setMinMaxPosition(double minPos, double maxPos);
    Q_INVOKABLE bool setMinPosition(double minPos) { return setMinMaxPosition(minPos, maxPos); }
    Q_INVOKABLE bool setMaxPosition(double maxPos) { return setMinMaxPosition(minPos, maxPos); }
    Q_INVOKABLE double maxPosition() const { return maxPos; }
    Q_INVOKABLE double minPosition() const { return minPos; }
    Q_INVOKABLE double position() const;
    Q_INVOKABLE double nextPosition() const;
    Q_INVOKABLE bool isLatchR() const;
    Q_INVOKABLE bool isLatchF() const;
    Q_INVOKABLE double getLatch2Pos(uchar i) const;
    Q_INVOKABLE double getLatch2Pos() const { return getLatch2Pos(0); }
    Q_INVOKABLE double getLatch3Pos(uchar i) const;
    Q_INVOKABLE double getLatch3Pos() const { return getLatch3Pos(0); }
    Q_INVOKABLE bool isActiv() const { return flags.get(DRF_ACTIV) || flags.get(DRF_AUTO); }
    Q_INVOKABLE bool isMotion() const;
    Q_INVOKABLE bool isMotionSubAxis() const;
    Q_INVOKABLE double getVnow() const { return Vnow; }
    Q_INVOKABLE double getVmov() const { return Vmov; }
    Q_INVOKABLE virtual bool setMainPad();
    Q_INVOKABLE bool setNamePad(const QString &name);
    Q_INVOKABLE bool setNamePad() { return setNamePad(QString()); }
    Q_INVOKABLE virtual int setTruPosition(bool tru);
    Q_INVOKABLE int setTruPosition() { return setTruPosition(true); }
    // Its position is no longer to be trusted (the controller stopped it
    // hard, or restarted): not homed, and nothing but jogging and homing
    // moves it until it is homed again.
    void loseHome();
    bool isHomeLost() const { return homeLost; }
    Q_INVOKABLE bool getInputPEL() const { return getInput(ZqAxis::AXIS_inPEL, false); }
    Q_INVOKABLE bool getInputMEL() const { return getInput(ZqAxis::AXIS_inMEL, false); }
    Q_INVOKABLE bool getInputORG() const { return getInput(ZqAxis::AXIS_inORG, false); }
    Q_INVOKABLE bool getInputALM() const { return getInput(ZqAxis::AXIS_inALM, false); }
    Q_INVOKABLE bool setPosition(double pos);
    Q_INVOKABLE void startAccel();
    Q_INVOKABLE void startPause();
    Q_INVOKABLE void startStop();
    Q_INVOKABLE void startEMGStop();
    Q_INVOKABLE void setKSpeed(float kspeed);
    Q_INVOKABLE bool isDisableSoftLimit() const { return disableSoftLimit; }
    Q_INVOKABLE void setDisableSoftLimit(bool disable);
    // Called on a report that answers a command sent after any declared
    // position: the axis is followed again, echo or not.
    void positionApplied();

signals:
    void autoFinished();
    void paused();
    void finished();
    void changedMotion(bool motion);
    void changedPosition(double position);
    void changedAuto(bool on);
    void sendMessage(QObject *source, QString text, int code);
    void changedMaxPosition(double position);
    void changedMinPosition(double position);
    void changedVnow(double v);
    void changedName(QString name);
    void changedTruPosition(bool tru);

public slots:
    virtual void updateInResolutionMov();
    virtual void updateInALM();
    virtual void updateAuto();
    void setEnable(bool on);
    void setEnable() { setEnable(true); }
    virtual void startTask();
    virtual void startManualInc(double k);
    virtual void startManualDec(double k);
    virtual void stopManualMov();
    void setPercentManual(float per);
    virtual void setPos0();
    virtual void resetAlarm();

protected slots:
    void updateInputAxis(ZqAxis::typeInputAxis role);

private slots:
    void setFinished();
    void updatePos(int count);
    void updateFreq(float countsPerSecond);
    void setLatchR(int count);
    void setLatchF(int count);
    void setMessage(QObject *source, QString text, int code);
    void safeAutoTimeout();

protected:
    virtual int waitForStartMotion() { return 0; }
    virtual void waitAfterStartMotion() {}
    virtual void waitAfterMotion() {}
    virtual int waitAfterUpdatePosition();
    // Takes in a count of the main axis; true when the position changed.
    bool followAxis(int count);
    virtual int calcForStartMotion() { return 0; }
    // A move from the last position read waits until that read can be
    // trusted; false: the move is refused and the reason told.
    virtual bool waitPositionAtRest() { return true; }
    void message(const QString &text, int code) { emit sendMessage(this, text, code); }
    // The step machine of find, teach and verify, under mutexAuto.
    void updateFindAuto();

    QString name;
    typeDrive type = Linear;
    ZqFlags flags;
    typeLogiFind logicFindPos = noFind;
    AutoKind typeAuto = AutoKind::None;
    AutoStep stepAuto = AutoStep::Start;
    double startPosition = 0;
    double maxPos = 100;
    double minPos = 0;
    double homePosition = 0;
    double orgPosition = 0;
    double orgSize = 2;
    double ofstSlaveAxis[4] = {0, 0, 0, 0};
    // Followed in the device's thread as the axis reports (under mutexDrive),
    // read without it by the window and the machine.
    std::atomic<qint64> positionCount{0};
    std::atomic<double> positionRest{0};
    qint64 nextPositionCount = 0;
    double nextPositionRest = 0;
    qint32 lastAxisPosition = 0;
    std::atomic<quint32> positionReads{0};
    std::atomic<bool> homeLost{false};
    // Reading the file: its position is held, not sent, until the reading ends.
    bool holdingPosition = false;
    // The controller's next report is the position (mutexDrive).
    bool adoptCount = false;
    double Vmov = 0;
    double Vnow = 0;
    double feedVFind1 = 10;
    double feedVFind2 = 5;
    double feedVBack = 0;
    double backDistFind = 5;
    double freeDistFind = 5;
    bool disableSoftLimit = false;
    bool enable = false;
    float percentManual = 100;
    ZqMachine *machine = nullptr;
    QTimer safeAutoTimer{this};   // children: they move with the drive to another thread
    ZqDriveDim dim;
    ZqPad pad{this};
    dataPad padInterp;
    QList<ZqIOData> inResolutionMov;
    QList<ZqAxis *> axisList;
    ZqModuleAxis *moduleAxis = nullptr;
    QList<double> latchPosList;
    QMutex mutexDrive;
    QMutex mutexAuto;

private:
    bool setPositionLocked(double pos);
    int refuse();
    bool mainBusy() const;
    bool isInterpActiv() const { return isActiv() && flags.get(DRF_INTERP); }
    QList<ZqDrive *> jointDrives();
    void toStartAccel();
    void toStartPause();
    void toStartStop();
    void toStartEMGStop();
    void stopSafeTimer();
    void startSafeTimer();
    // Homing steps.
    void autoNoFind();
    void autoEdge();
    void autoZone();
    void edgeStart();
    void edgeApproach();
    void edgeFound(bool again);
    void zoneStart();
    void zoneEnd();
    void finishSearch(bool home);
    bool motionAny() const;
    void failAuto(const QString &text, int code);
    void setupLatch(ZqAxis::typeInputAxis role);
    QString sensorList(ZqAxis::typeInputAxis role, bool state) const;
    qint32 countOf(double units) const { return qint32(units / dim.stepSize); }
    bool startAutoKind(AutoKind kind, const QString &refusal);
    void scheduleAuto(int ms);

    static QList<ZqDrive *> m_driveList;

};
