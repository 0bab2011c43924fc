#pragma once

#include "scorrectsout.h"
#include "slinegprogram.h"
#include "zqdatalist.h"
#include "zqdeviceinfo.h"
#include "zqelementtraj.h"
#include "zqgcode.h"
#include "zqgcodedata.h"
#include "zqgcorrection.h"
#include "zqgmodel.h"
#include "zqgpoint.h"
#include "zqheightmap.h"
#include "zqjoysticks.h"
#include "zqmachine.h"
#include "zqxhc.h"

#include <QElapsedTimer>
#include <QList>
#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;
class Taviro;
class ZqEVScript;
class ZqGDrive;
class ZqGProgram;
class ZqModule;
class ZqModulePlanner;
class ZqMPG;
class ZqPWM;
class ZqSpindle;

// The machine: the G-code interpreter state, the kinematic model, the height
// map, the controller device and its drives, the two script engines, and the
// machine configuration file.
//
// Threads: the object lives in the thread that creates it (the GUI thread),
// so its slots reached through queued connections run there, with the
// drives. init() runs in the machine thread and creates the controller
// device there; the planner handlers connected directly run in that thread.
// Every message path into setMessage is queued.
//
// Locks, taken in this order only: the finish mutex of ZqMachine, then
// trajMutex, then listMutex or sentMutex; autoMutex inside the finish mutex.
// runMutex serialises starting the planner against pausing; configMutex
// serialises loading and saving the configuration. No signal is emitted
// while one of them is held.
class ZqGMachine : public ZqMachine
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY changedBusy)
    Q_PROPERTY(bool pmanual READ isPossiblyManual NOTIFY changedPossibleManual)

public:
    // The interpreter's typeCode.
    enum typeMachine { typeMill = 0, typeTurn = 1, typePlasma = 2 };
    // The automatic operation of autoKind that probing runs.
    static constexpr int autoProbe = 4;
    static constexpr int saveIntervalMs = 300000;
    static constexpr int deviceReadyMs = 5000;

    // The engines belong to the caller, which stops their threads before it
    // deletes the machine.
    ZqGMachine(ZqGProgram *program, ZqEVScript *mScript, ZqEVScript *lScript, QObject *parent = nullptr);
    ~ZqGMachine() override;

    Taviro *getDevice() const { return motDevice; }
    ZqGCode *getGCode() { return &m_GCode; }
    ZqHeightMap *getHeightMap() { return &heightMap; }
    ZqXHC *getXHC() { return &xhc; }
    ZqJoysticks *getJoysticks() { return &joysticks; }

    bool isBusy() const { return busy; }
    bool isPause() const { return pause; }
    bool isUseGModel() const { return useGModel; }
    bool isUseMPG() const { return useMPG; }
    bool isAutoStartGCode() const { return autoStartGCode; }
    int getActSafeProbe() const { return actSafeProbe; }
    double getFeedVBacklash() const { return correction.getFeedVBacklash(); }
    bool isPauseHeightOn() const { return pauseHeightOn; }
    double getPauseHeight() const { return pauseHeight; }
    void setPauseHeight(double z) { pauseHeight = z; }
    QList<ZqGDrive *> getGDrives() const;

    using ZqMachine::addDrive;
    using ZqMachine::removeDrive;
    virtual bool addDrive(ZqGDrive *drive);
    virtual bool removeDrive(ZqGDrive *drive);

    bool isPossiblyManual() override;
    bool isPossiblyEditModeRun() const;
    void setAuto() override;
    void resetAuto() override;

    // Settings kept in the configuration file.
    Q_INVOKABLE QString getPercentManualStr() const;
    Q_INVOKABLE void setPercentManualStr(const QString &text);
    Q_INVOKABLE double getDistG1StartAt() const { return distG1StartAt; }
    Q_INVOKABLE void setDistG1StartAt(double dist) { distG1StartAt = qMax(0.0, dist); }
    Q_INVOKABLE double getFeedG1StartAt() const { return feedG1StartAt; }
    Q_INVOKABLE void setFeedG1StartAt(double feed) { feedG1StartAt = qMax(0.0, feed); }
    Q_INVOKABLE bool isEnableG28StartAt() const { return enableG28StartAt; }
    Q_INVOKABLE void setEnableG28StartAt(bool en) { enableG28StartAt = en; }
    Q_INVOKABLE bool getChangedXYDir() const { return changedXYDir; }
    Q_INVOKABLE void setChangedXYDir(bool changed) { changedXYDir = changed; }
    Q_INVOKABLE bool isIgnoreRScriptM345() const { return ignoreRScriptM345; }
    Q_INVOKABLE void setIgnoreRScriptM345(bool ignore) { ignoreRScriptM345 = ignore; }
    Q_INVOKABLE void setEnableAutoSafeProbe(bool en);
    Q_INVOKABLE void setSafeProbe(bool on);
    bool isSafeProbe() const { return safeProbe; }
    bool isEnableAutoSafeProbe() const { return autoSetSafeProbe; }
    // The planner's action on the probe input while safe probe is on: 0 none,
    // 1 smooth stop, 2 emergency stop; it reaches the planner at the next switch.
    void setActSafeProbe(int act) { actSafeProbe = qBound(0, act, 2); }

    // Spindle.
    Q_INVOKABLE void setSOut(float s);
    Q_INVOKABLE void setStateSpindle(int state, int index = 0);
    Q_INVOKABLE int getStateSpindle() const { return spindleState; }
    Q_INVOKABLE QString correctSOut() const;
    Q_INVOKABLE void setStringCorrectSOut(const QString &text);

    // Output-task table.
    bool loadM6XData();

    Q_INVOKABLE ZqMPG *getMPG() const;
    Q_INVOKABLE ZqGPoint getMaskGPoint() const;
    Q_INVOKABLE ZqGDrive *getGDrive(const QString &gname) const;

    // ---- G-drives and positions (zqgmachinepositions.cpp). Positions are in
    // user units: machine coordinates, or work coordinates of the active
    // system (SC) and with the tool offsets (SCT). Coordinate names X..W.
    using ZqMachine::getDrive;
    // By drive name, or by G-code letter; with report, a name that no G-drive
    // has is an error that resets the machine.
    ZqGDrive *getDrive(const QString &name, bool report);
    ZqGDrive *getGDrive(const QString &gname, bool report);
    Q_INVOKABLE QString getNameGDrive(const QString &gname) const;
    // The drive name of a G-code letter, or the text itself when no G-drive has it.
    QString getNameDriveGDrive(const QString &gname) const;
    Q_INVOKABLE bool isActivDrive(const QString &nameDrive) const;
    Q_INVOKABLE void setTruPositionDrive(const QString &nameDrive, bool tru);
    Q_INVOKABLE bool isTruPositionDrives() const;
    Q_INVOKABLE bool isTruPositionGDrives() const;
    // Real: corrected by half the backlash after the last direction; else
    // the view position, which follows only after the backlash is taken up.
    ZqGPoint getCurrentPosition(bool real) const;
    ZqGPoint getCurrentPositionActivSC() const;
    Q_INVOKABLE double getCurPosition(const QString &nameCoord) const;
    Q_INVOKABLE void setCurPosition(const QString &nameCoord, double pos);
    Q_INVOKABLE double getCurPositionSC(const QString &nameCoord) const;
    Q_INVOKABLE void setCurPositionSC(const QString &nameCoord, double pos);
    Q_INVOKABLE double getCurPositionSCT(const QString &nameCoord) const;
    Q_INVOKABLE void setCurPositionSCT(const QString &nameCoord, double pos);
    // "G53 X10Y20Z-5.5": the view positions of the G-drives.
    Q_INVOKABLE QString getCurPositionStr() const;
    ZqGPoint getAxisPosition() const;
    ZqGPoint getAxisErrorPosition() const;
    Q_INVOKABLE float getCurFxyz() const;
    // The interpreter continues from where the machine stands.
    void updateCurPointGCode();
    // The interpreter state of the element the controller executes, or the
    // machine's own when none is sent.
    ZqGCodeData getCurGCodeData();
    Q_INVOKABLE void setIndexLastMovElementProgram(uint index);
    int getTrajIProgramSize();
    // The planner's axis list, the hand wheel's slots and the axes' profile
    // rows from the G-drives; called when the machine is switched on.
    Q_INVOKABLE bool initGDrives();

    // ---- manual motion, overrides and settings (zqgmachinemanual.cpp)
    Q_INVOKABLE float getPercentF() const { return percentF; }
    Q_INVOKABLE float getPercentS() const { return percentS; }
    Q_INVOKABLE bool goGDriveManual(const QString &nameDrive, double IncDec, float step = 0);
    // Wheel 0 drives the named drive's main axis; an empty name disengages it.
    bool setDriveManualWhell(const QString &nameDrive, int indexX, bool vmode);
    void goDriveTouch(const QString &nameDrive, int type, float speed);
    bool getCheckAlmDrives() const { return checkAlmDrives; }
    void setCheckAlmDrives(bool check) { checkAlmDrives = check; }
    double getErrorArc() const { return errorArc; }
    void setErrorArc(double error);
    double getMaxArcR() const { return maxArcR; }
    void setMaxArcR(double r) { maxArcR = qMax(0.0, r); }

    // ---- readiness (zqgmachineready.cpp): a refusal sends one warning
    // naming the input and changes nothing.
    bool verifyReadyMotion() override;
    bool verifyReadyAutoMotion() override;
    bool isPossiblyRunGProgram();

    // ---- spindle, S calibration, PWM outputs, output tasks (zqgmachinespindle.cpp)
    Q_INVOKABLE float getCurSOut() const;
    Q_INVOKABLE bool setFantidive(float f);
    Q_INVOKABLE void setDisableInReadySpindle(bool disable = true);
    // The spindle's present output becomes the table's value for the present S.
    void addCurrentSCor();
    // The table keeps its first and last rows.
    void clearSCorList();
    Q_INVOKABLE void setEnableOutPWM(int index, bool enable = true);
    Q_INVOKABLE bool isEnableOutPWM(int index) const;
    Q_INVOKABLE void setOutPWMFreq(int index, double freq);
    Q_INVOKABLE void setOutPWMK(int index, double k);
    Q_INVOKABLE void setOutPWMTp(int index, double time_ms);
    Q_INVOKABLE double getOutPWMFreq(int index) const;
    Q_INVOKABLE double getOutPWMK(int index) const;
    Q_INVOKABLE double getOutPWMTp(int index) const;
    ZqDataList getM6XDataList() const;
    // Replaces the table and writes m6xdata.csv; false, reported, when the
    // file could not be written.
    bool setM6XDataList(const ZqDataList &list);
    // The controller output of a G-code output number ("dout" or "aout"); -1 none.
    int indexM6XData(const QString &type, int number) const;
    static QString getSupportToolData();

    // The built-in mmconfig.xml; its folder also holds the built-in scripts.
    static QString builtInConfig();

    // Single commands and M-code scripts. runGCode appends its lines to
    // those of earlier calls still waiting; false when refused or when one of
    // its lines has a G-code error (its following lines are dropped).
    Q_INVOKABLE void runMScript(const QString &txt);
    Q_INVOKABLE void runMCode(int iM);
    Q_INVOKABLE bool isRunMScript() const;
    ZqEVScript *getMScript() const { return MScript; }

    // Script files: the current place, an older place and the built-in text.
    static QString mscriptFile();
    static QString lscriptFile();
    QString loadMScript();
    QString loadLScript();

    // ---- program run (zqgmachinerun.cpp): a start prepares the run list;
    // the planner starts with the next start command, or at once when the
    // machine script started the run. A start inside the program rebuilds
    // the modal state from the lines before it and positions the tool
    // through generated lines framed by M1000 and M1001. A refused or
    // cancelled start leaves the interpreter as it was.
    bool runGProgramKPoint(int istart, float k, bool useStartPoint, ZqGPoint startPoint, QString text);
    bool loadGProgram(const QString &file, bool build);
    // Goes on at the last executed line after the given lines.
    bool continueGProgram(const QString &text);
    bool isRunGProgram() const { return runGProgramFlag; }
    bool isReadyRunList() const { return readyRunList; }
    // The lines queued to run before the next program line.
    QList<SLineGProgram> getPreRunLines();
    // "hh:mm:ss" with hours that go on past a day.
    static QString runTimeText(qint64 ms);
    // The next program line to translate, its value when feeding the planner
    // last started, and the time since then.
    struct RunClock
    {
        int line = 0;
        int startLine = 0;
        qint64 elapsedMs = 0;
    };
    RunClock getRunClock() const;
    // Corrected elements queued, the planner not empty, an automatic
    // operation or a pause: the operator's "not idle".
    bool isActiv();

signals:
    void changedDrives();
    void changedPossibleManual(bool possible);
    void changedPossibleEditModeRun(bool possible);
    void saveLog(QString name, QString text);
    void changedEMG(bool on);
    void changedRDY(bool on);
    void changedBusy(bool busy);
    void changedReadyRunList(bool ready);
    void changedCurrentIndex(long index);
    void changedSpeedF(float f);
    void changedPause(bool pause);
    void changedHomePosition();
    void changedPercentSpeed(double percent);
    void changedPercentSOut(double percent);
    void changedCurTool(int tool);
    void changedProgress(int percent);
    void finished();
    void noActiv();
    void changedMotion(bool motion);
    void sendMessage(QObject *obj, QString mess, int code);
    void error();
    void changedTrajSize(int size);

public slots:
    void plusPercentManual();
    void minusPercentManual();
    // Feed 0..300 %, spindle 0.1..300 %: outside that the stored percent
    // stays; the planner receives the percent in force every time.
    void setPercentF(double per);
    void setPercentS(double per);
    bool runGCode(const QString &gtxt);
    void startMovPlanner();
    void continueMovList();
    void setFinished() override;
    void saveConfig();
    bool saveMScript(const QString &txt);
    bool saveLScript(const QString &txt);
    void setMessage(QObject *obj, QString mess, int code) override;
    void reset();
    void stopMovPlanner();
    void stopMov();
    // ---- run control (zqgmachinerunctl.cpp)
    void setPause(bool en);
    void startMov();
    void stopGProgram();
    void setEnable(bool on) override;
    void setEnable() { setEnable(true); }

private slots:
    void init() override;
    void updateBusy();
    void updateInput();
    void setTarSOut(float val) { tarSOut = val; }
    void updateInProbe(bool rising);
    void updatePosible();
    void setEmptyElementPlanner();
    void updateMovPlanner();
    void setCurIdElementPlanner(uint uid, float kcomplete);
    void updateStatusMPlanner(int status);
    void setCompleteMScript(const QString &call);

protected:
    // The controllers discovery finds on every serial port and network.
    virtual QList<ZqDeviceInfo> discover() const;

    // What became of an element handed to the planner: taken (or nothing to
    // send), refused for now (retried), or not sendable at all.
    enum class Sent { accepted, refused, failed };
    // Converts one element into the planner's steps and feeds and hands it
    // over under its id.
    virtual Sent sendElement(ZqModulePlanner *mp, ZqElementTraj &e);

private:
    ZqModulePlanner *planner() const;
    ZqModule *module(int kind) const;
    static bool isDeviceMessageShown(QObject *source);
    void postMessage(const QString &text, int code);
    bool refuseResume();
    void holdMotion();
    void resumeMotion();
    bool isEmptyMotion() const;

    // Positions, readiness, spindle and outputs.
    void reportDriveName();
    bool refuseMotion(const QString &role, const QString &inputs);
    ZqPWM *pwm(int index) const;
    ZqSpindle *plannerSpindle() const;
    QString m6xFile() const;

    // Configuration file.
    void loadConfig();
    void readConfig(QXmlStreamReader &reader);
    void readRootAttributes(QXmlStreamReader &reader);
    void readConfigElement(QXmlStreamReader &reader);
    void readDevice(QXmlStreamReader &reader);
    bool findDevice(const Taviro &known);
    bool openDevice(const ZqDeviceInfo &info);
    static bool isKnownDevice(const ZqDeviceInfo &info, const Taviro &known);
    void readDrives(QXmlStreamReader &reader);
    void readLegacySC(QXmlStreamReader &reader);
    void readLegacyTool(QXmlStreamReader &reader);
    void connectModules();
    void convertLegacySpindle();
    void loadTables();
    QByteArray writeConfig();
    void reportSaveFailure(const QString &file);

    // Scripts.
    QString loadScript(const QString &file, const QString &oldFile, const QString &builtIn, bool machine);
    bool saveScript(const QString &file, const QString &txt, const QString &trace);
    void initMScript();
    void initLScript();
    void addMScriptDefaults();
    void addLScriptDefaults();
    void setBase(ZqEVScript *engine, const QString &file, const QString &text);
    void registerInBoth(QObject *object, const QString &name);
    void queueLScript(const QString &call);
    void logicScriptError(const QString &text);

    // Element pipeline; the refill runs with trajMutex and listMutex held.
    int updateMovGList();
    int refillMovGList();
    bool readCommandLine(QList<ZqElementTraj> &batch, bool &lastCommand);
    void markLine(QList<ZqElementTraj> &batch, int from);
    void filterArcs(QList<ZqElementTraj> &batch);
    void handOnJoined();
    void flushGList();
    void updateMovGProgram(QList<ZqElementTraj> &list);
    void expandSubProgram(QList<ZqElementTraj> &list);
    void stopOnProgramError(const QString &text, const QString &error);
    void addElementTraj(QList<ZqElementTraj> list);
    void addScriptElement(const ZqElementTraj &e, QList<ZqElementTraj> &out);

    // Planner feeding; feedPlanner runs with trajMutex held.
    struct PlannerAxis
    {
        QString letter;
        double scale = 1;
        quint8 entry = 255;   // 255: no controller axis
    };
    QVector<PlannerAxis> plannerAxes() const;
    bool feedPlanner(ZqModulePlanner *mp);
    bool entrySteps(const QVector<PlannerAxis> &axes, const ZqGPoint &p, QVector<quint8> &entries,
                    QVector<qint32> &steps);
    double lineFeedFactor(const QVector<PlannerAxis> &axes, const ZqElementTraj &e, bool *moves) const;
    float curveFeed(const ZqElementTraj &e) const;
    float spindleOut(const ZqElementTraj &e) const;
    Sent sendLine(ZqModulePlanner *mp, ZqElementTraj &e);
    Sent sendArc(ZqModulePlanner *mp, ZqElementTraj &e);
    Sent sendULine(ZqModulePlanner *mp, ZqElementTraj &e);
    Sent sendM6X(ZqModulePlanner *mp, ZqElementTraj &e);
    Sent runScriptElement(ZqModulePlanner *mp, ZqElementTraj &e);
    void prepareDrivesForRun(ZqModulePlanner *mp);

    // Run reports.
    void connectRun(ZqModulePlanner *mp);
    void plannerStopped();
    void plannerPaused();
    void askFreeSlots();
    static constexpr int freeSlotsAskMs = 2;
    void endProgram(bool rewind);

    // Start-up registrations.
    void initJoystick();
    void initXHC();
    void queueHandInput(const QString &call);
    void initHeightMap();
    void initDrivesObj();
    void initMAxisObj();
    bool firmwareAccepted() const;

    ZqGModel m_GModel;
    // Corrections of the element batches, with their backlash state, the
    // backlash feed and the main XYZ step.
    ZqGCorrection correction{this, &m_GModel};
    ZqGPoint trajPoint;
    ZqHeightMap heightMap;
    ZqDataList m6xDataList;
    double errorArc = 0.02;
    bool programEnd = false;
    bool checkAlmDrives = true;
    bool busy = false;
    bool movPlanner = false;
    bool waitMScriptContinue = false;
    bool pause = false;
    bool pauseInMScript = false;
    bool useGModel = false;
    bool runGProgramFlag = false;
    bool useMPG = false;
    bool readyRunList = false;
    bool ignoreRScriptM345 = false;
    bool pauseHeightOn = false;
    bool continueList = false;
    bool stopRequested = false;
    bool changedXYDir = false;
    int actSafeProbe = 2;
    bool autoStartGCode = false;
    bool safeProbe = false;
    bool autoSetSafeProbe = true;
    bool autoSafeProbe = true;
    bool enableG28StartAt = true;
    double distG1StartAt = 10;
    double feedG1StartAt = 0;
    QList<SLineGProgram> preRunLines;
    // Command lines waiting for translation, each with the runGCode call it came from.
    struct CommandLine
    {
        QString text;
        quint32 call = 0;
    };
    QList<CommandLine> commandLines;
    quint32 commandCall = 0;
    // Numbers the source lines read, so an element knows its line
    // (ZqElementTraj::lineSeq); the line of the element in execution.
    quint32 lineSeqCounter = 0;
    std::atomic<quint32> executingLineSeq{0};
    // The send queue holds elements the planner had no room for.
    std::atomic<bool> waitingForRoom{false};
    int spindleState = 0;
    int pauseSpindleState = 0;
    QMutex runMutex;
    QList<ZqElementTraj> MillTraj;
    QList<ZqElementTraj> GList;
    QList<ZqElementTraj> sentList;
    quint32 elementIdCounter = 1000;
    QDeadlineTimer retryHold; // trajMutex; expired unless a refused element waits for its retry
    QMutex autoMutex;
    QMutex trajMutex;
    QMutex sentMutex;
    QMutex configMutex;
    QMutex listMutex;
    QElapsedTimer runTimer;
    float percentF = 100;
    float percentS = 100;
    ZqGCodeData m_GCodePause;
    ZqGCode m_GCode;
    QList<SCorrectSOut> sCorList;
    // The old spindle range, only to convert an old correction table.
    float minS = 1000;
    float maxS = 24000;
    float minOutS = 0;
    float maxOutS = 100;
    float tarSOut = 0;
    double maxArcR = 5000;
    ZqGProgram *m_GProgram;
    QList<double> percentManualList;
    QByteArray gDriveMask;
    // Guards m6xDataList: the planner feeding reads it while the table is edited.
    mutable QMutex m6xMutex;
    ZqJoysticks joysticks{this};
    ZqXHC xhc{this};
    ZqEVScript *MScript;
    ZqEVScript *LScript;
    Taviro *motDevice = nullptr;
    int probeStep = 0;
    int m_iProgram = 0;
    int runStartLine = 0;
    double pauseHeight = 0;
    int autoKind = 0;
    QString curMScriptText;

    // A start inside the program (zqgmachinerun.cpp).
    struct StartAt;
    void clearRunQueues(int line);
    void listenToPlannerInputs();
    // Program line i as text; past the end, empty.
    QString programLine(int i) const;
    bool replayBeforeStart(StartAt &s, bool collect);
    bool replaySubProgram(QList<ZqElementTraj> &list, const QString &line, const StartAt &s);
    bool collectMCodes(const QList<ZqElementTraj> &list, StartAt &s);
    QList<SLineGProgram> startPrelude(const StartAt &s);
    void reseedBacklash();
};
