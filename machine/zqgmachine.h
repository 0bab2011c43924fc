#pragma once

#include "scorrectsout.h"
#include "sgprobe.h"
#include "slinegprogram.h"
#include "zqdamagedfile.h"
#include "zqdatalist.h"
#include "zqdeviceinfo.h"
#include "zqelementtraj.h"
#include "zqgcode.h"
#include "zqgcodedata.h"
#include "zqgcorrection.h"
#include "zqgmachinelocker.h"
#include "zqgmodel.h"
#include "zqgpoint.h"
#include "zqheightmap.h"
#include "zqjoysticks.h"
#include "zqmachine.h"
#include "zqmotionclock.h"
#include "zqpausereturn.h"
#include "zqxhc.h"

#include <QElapsedTimer>
#include <QList>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <limits>
#include <optional>
#include <functional>
#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;
class Taviro;
class ZqEVScript;
class ZqGDrive;
class ZqGProgram;
class ZqModule;
class ZqMachineConfig;
class ZqModulePlanner;
class ZqMPG;
class ZqProbing;
class ZqPWM;
class ZqSpindle;

// The machine: the G-code interpreter state, the kinematic model, the height
// map, the controller device and its drives, the two script engines, and the
// machine configuration file.
//
// Threads: the object lives in the thread that creates it (the GUI thread),
// so its slots reached through queued connections run there, with the
// drives. init() runs in the machine thread and creates the controller
// device there; the planner handlers connected directly run in that thread,
// and so does the feeding of the planner each time it reports free room.
// Every message path into setMessage is queued.
//
// Locks: each is a ZqRankedMutex taken through ZqGMachineLocker, in the
// order of ZqLockRank only. No signal of the machine is emitted while one is
// held: a signal of work done under one waits for the last to be released
// (ZqGMachineLocker::whenReleased).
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
    // How long a script call waits for the GUI thread; tests shorten it.
    static inline int guiCallWaitMs = 30000;
    // A message of the machine's the operator must see in a box, also when
    // another box is open as it comes: the controller's restart.
    static bool isNotice(const QString &text, int code) { return code < 0 && text == positionsLostText(); }
    // How long closing waits for the machine thread to take the link's
    // close; past it the link closes with the device as the thread ends.
    static inline int closeCallWaitMs = 30000;

    // The engines belong to the caller, which stops their threads before it
    // deletes the machine.
    ZqGMachine(ZqGProgram *program, ZqEVScript *mScript, ZqEVScript *lScript, QObject *parent = nullptr);
    ~ZqGMachine() override;

    Taviro *getDevice() const { return motDevice; }
    ZqGCode *getGCode() { return &m_GCode; }
    ZqGModel *getGModel() { return &m_GModel; }
    ZqHeightMap *getHeightMap() { return &heightMap; }
    ZqXHC *getXHC() { return &xhc; }
    ZqJoysticks *getJoysticks() { return &joysticks; }

    bool isBusy() const { return busy; }
    // Settings of the configuration file the settings dialog writes; each
    // takes effect at its next use.
    bool isUseGModel() const { return useGModel; }
    void setUseGModel(bool use) { useGModel = use; }
    bool isUseMPG() const { return useMPG; }
    void setUseMPG(bool use) { useMPG = use; }
    bool isAutoStartGCode() const { return autoStartGCode; }
    void setAutoStartGCode(bool on) { autoStartGCode = on; }
    int getActSafeProbe() const { return actSafeProbe; }
    double getFeedVBacklash() const { return correction.getFeedVBacklash(); }
    bool setFeedVBacklash(double feed) { return correction.setFeedVBacklash(feed); }
    bool isPauseHeightOn() const { return pauseHeightOn; }
    void setPauseHeightOn(bool on) { pauseHeightOn = on; }
    double getPauseHeight() const { return pauseHeight; }
    void setPauseHeight(double z) { pauseHeight = z; }
    QList<ZqGDrive *> getGDrives() const;
    // A drive move that goes from the drive's position waits, at most 3 s,
    // for a read at rest after planner motion; false: nothing moves.
    bool waitReadAtRest(const ZqDrive *d);

    using ZqMachine::addDrive;
    using ZqMachine::removeDrive;
    virtual bool addDrive(ZqGDrive *drive);
    virtual bool removeDrive(ZqGDrive *drive);

    bool isPossiblyManual() override;
    bool isPossiblyEditModeRun() const;
    bool goDrivesFind() override;
    void setAuto() override;
    void resetAuto() override;

    // Settings kept in the configuration file.
    QString getPercentManualStr() const;
    // Refused (false, nothing changed) unless every percentage is above 0
    // and not above 100.
    bool setPercentManualStr(const QString &text);
    static QString percentManualProblem(const QString &text);
    bool isEnableG28StartAt() const { return enableG28StartAt; }
    void setEnableG28StartAt(bool en) { enableG28StartAt = en; }
    bool getChangedXYDir() const { return changedXYDir; }
    void setChangedXYDir(bool changed) { changedXYDir = changed; }
    void setEnableAutoSafeProbe(bool en);
    bool isEnableAutoSafeProbe() const { return autoSetSafeProbe; }
    // The planner's action on the probe input while safe probe is on: 0 none,
    // 1 smooth stop, 2 emergency stop; it reaches the planner at the next switch.
    void setActSafeProbe(int act) { actSafeProbe = qBound(0, act, 2); }

    // Spindle.
    QString correctSOut() const;
    void setStringCorrectSOut(const QString &text);

    // Output-task table.
    bool loadM6XData();

    // The model's rotary and endless flags follow the drives again.
    void updateGModel() { correction.updateGModel(); }
    // The main XYZ step and the X, Y and Z gear factors follow the drives' steps.
    void updateMainDimXYZ() { correction.updateMainDimXYZ(); }

    ZqMPG *getMPG() const;
    ZqGPoint getMaskGPoint() const;
    ZqGDrive *getGDrive(const QString &gname) const;

    // ---- G-drives and positions (zqgmachinepositions.cpp). Positions are in
    // user units: machine coordinates, or work coordinates of the active
    // system (SC) and with the tool offsets (SCT). Coordinate names X..W.
    using ZqMachine::getDrive;
    // By drive name, or by G-code letter; with report, a name that no G-drive
    // has is an error that resets the machine.
    ZqGDrive *getDrive(const QString &name, bool report);
    ZqGDrive *getGDrive(const QString &gname, bool report);
    // The drive name of a G-code letter, or the text itself when no G-drive has it.
    QString getNameDriveGDrive(const QString &gname) const;
    // Real: corrected by half the backlash after the last direction; else
    // the view position, which follows only after the backlash is taken up.
    ZqGPoint getCurrentPosition(bool real) const;
    ZqGPoint getCurrentPositionActivSC() const;
    ZqGPoint getAxisPosition() const;
    ZqGPoint getAxisErrorPosition() const;
    // The interpreter continues from where the machine stands.
    void updateCurPointGCode();
    // The interpreter state of the element the controller executes, or the
    // machine's own when none is sent.
    ZqGCodeData getCurGCodeData();
    // The elements in the controller not yet completed, copied under the
    // machine's lock: a reader works on the copy without holding it.
    QList<ZqElementTraj> getSentElements();
    int getTrajIProgramSize();

    // ---- manual motion, overrides and settings (zqgmachinemanual.cpp)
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
    // The spindle's present output becomes the table's value for the present S.
    void addCurrentSCor();
    // The table keeps its first and last rows.
    void clearSCorList();
    ZqDataList getM6XDataList() const;
    // Replaces the table and writes m6xdata.csv; false, reported, with the
    // table as it was, when a row cannot stand (ZqM6XTable) or the file
    // could not be written.
    bool setM6XDataList(const ZqDataList &list);
    // The controller output of a G-code output number ("dout" or "aout"); -1 none.
    int indexM6XData(const QString &type, int number) const;
    static QString getSupportToolData();

    // ---- probing (zqgmachineprobe.cpp; the script methods are in the
    // MACHINE block). A probing run is the automatic operation autoProbe; its
    // steps issue G-code when motion has come to rest.
    QList<SGProbe> getGProbeList() const;
    int getProbeStep() const;
    // Positions the controller latched at a probe edge, a stop or a pause,
    // by G-drive letter; machine or active work coordinates.
    ZqGPoint getProbeGPoint(bool rising = true) const;
    ZqGPoint getStopGPoint() const;
    ZqGPoint getPauseGPoint() const;
    ZqGPoint getProbeGPointSC(bool rising = true) const;
    ZqGPoint getStopGPointSC() const;
    ZqGPoint getPauseGPointSC() const;
    void setAutoSafeProbe(bool on);
    bool isAutoSafeProbe() const { return autoSafeProbe; }
    void updateAuto() override;

    // The built-in mmconfig.xml; its folder also holds the built-in scripts.
    static QString builtInConfig();
    // Writes what saveConfig() writes and returns the operator's message of
    // each file that could not be written, telling nothing itself: at the
    // close, the window tells them before the program ends.
    QStringList saveConfigFiles();
    // The files saveConfig() leaves alone, sorted, each with what saving
    // anew would drop of it, for the operator.
    QMap<QString, QString> heldConfigNotes() const;
    // The operator's choice: saveConfig() writes them too from now on.
    void releaseHeldFiles();
    // With the controller open and its heartbeat off, the operator's notice
    // that the controller runs on when this program stops answering; empty
    // otherwise. The window tells it at start.
    QString heartbeatOffText() const;
    ZqEVScript *getMScript() const { return MScript; }

    // Script files: the current place, an older place and the built-in text.
    static QString mscriptFile();
    static QString lscriptFile();
    QString loadMScript();
    QString loadLScript();

    // ---- program run (zqgmachinerun.cpp): a start prepares the run list;
    // the planner starts with the next start command, or at once when the
    // machine script started the run. A run starts from the operator's
    // set-up (ZqGCode::runStart) and gives the interpreter back to it when
    // it ends. A start inside the program rebuilds the state the run had at
    // that line from the lines before it, an open compensated corner and a
    // running cycle with it, positions the tool at the line's start through
    // generated lines framed by M1000 and M1001 and takes that state up
    // there. Everything is checked before anything moves: a refused or
    // cancelled start leaves the interpreter as it was.
    bool runGProgramKPoint(int istart, float k, bool useStartPoint, ZqGPoint startPoint, QString text);
    // Starts again at the last executed line, after the given lines in place
    // of the approach; false when no line has run yet.
    bool continueGProgram(const QString &text);
    bool isReadyRunList() const { return readyRunList; }
    // The window that owns the dialogs of the machine's own operations (the
    // progress of a start at a later line); without one they show nothing.
    void setWindow(QObject *window) { startWindow = window; }
    // The lines queued to run before the next program line.
    QList<SLineGProgram> getPreRunLines();
    // "hh:mm:ss" with hours that go on past a day.
    static QString runTimeText(qint64 ms);
    // The next program line to translate, its value when feeding the planner
    // last started, and the time since then; of that time, how long the
    // controller executed elements (not paused, not drained); the program
    // line of this run's element in execution, -1 before the first, and
    // the one in execution when the clock started (or the first after); of
    // the time executed, how much had passed when that line began.
    struct RunClock
    {
        int line = 0;
        int startLine = 0;
        qint64 elapsedMs = 0;
        qint64 movingMs = 0;
        int executedLine = -1;
        int baseLine = -1;
        qint64 lineMovingMs = 0;
    };
    RunClock getRunClock() const;
    // The M-code call, or a lathe's tool change, that holds the program
    // until it completes; empty when none.
    QString getRunMGCodeCall() const;
    static bool isToolChangeCall(const QString &call);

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

    // What scripts and QML pages reach as MACHINE: these slots and the
    // invokable methods below keep the order scripts know them by. Methods
    // for C++ callers only are declared elsewhere in the class.
public slots:
    void plusPercentManual();
    void minusPercentManual();
private slots:
    void init() override;
    void updateBusy();
    void updateMovPlanner();
public slots:
    void runMCode(int iM);
    void runMScript(const QString &txt);
private slots:
    void setCompleteMScript(const QString &call);
    void setFinished() override;
    void updateInput();
    void setTarSOut(float val) { tarSOut = val; }
public slots:
    void saveConfig();
    bool saveMScript(const QString &txt);
    bool saveLScript(const QString &txt);
    void setMessage(QObject *obj, QString mess, int code) override;
    void setPause() { setPause(true); }
    void resetPause() { setPause(false); }
    void reset();
    void startMovPlanner();
    void stopMovPlanner();
    void startMov();
    void stopMov();
    void setEnable(bool on) override;
    void setEnable() { setEnable(true); }
    void setPercentF(double per);
    void setPercentS(double per);
private slots:
    void updateStatusMPlanner(int status);
    void updateInProbe(bool rising);
    void updatePosible();
    void setCurIdElementPlanner(uint uid, float kcomplete);
    void setEmptyElementPlanner();

public:
    // Spindle state: 0 stopped, 1 clockwise, -1 counter-clockwise. The index
    // is taken for scripts that name a spindle; there is one.
    Q_INVOKABLE bool isSpindleStop(int = 0) const { return getStateSpindle() == 0; }
    Q_INVOKABLE bool isSpindleCW(int = 0) const { return getStateSpindle() == 1; }
    Q_INVOKABLE bool isSpindleCCW(int = 0) const { return getStateSpindle() == -1; }
    Q_INVOKABLE int getStateSpindle(int = 0) const { return spindleState; }
    Q_INVOKABLE void setStateSpindle(int state, int index = 0);
    Q_INVOKABLE double getSSpindle(int = 0) const { return getCurSOut(); }

    // The planner's pause and stop inputs.
    Q_INVOKABLE bool isIgnoreInPause() const;
    Q_INVOKABLE bool isIgnoreInStop() const;
    Q_INVOKABLE void setIgnoreInPause(bool ingnore = true);
    Q_INVOKABLE void setIgnoreInStop(bool ingnore = true);

    // Program and single commands. runGCode appends its lines to those of
    // earlier calls still waiting; false when refused or when one of its
    // lines has a G-code error (its following lines are dropped).
    Q_INVOKABLE bool runGCode(const QString &gtxt);
    Q_INVOKABLE bool runGProgram(int istart = 0, const QString &preRunGCode = QString());
    Q_INVOKABLE void stopGProgram();
    Q_INVOKABLE bool isRunGProgram() const { return runGProgramFlag; }
    Q_INVOKABLE bool loadGProgram(const QString &file, bool build = true);
    // The file with its path, or its name up to the first dot.
    Q_INVOKABLE QString getNameGProgram(bool full = true) const;
    Q_INVOKABLE bool isCompleteGProgram() const;
    Q_INVOKABLE uint getElementCountGProgram() const;
    Q_INVOKABLE uint getActivElementGProgram() const;
    Q_INVOKABLE void setActivElementGProgram(uint index);
    Q_INVOKABLE uint getLastMovElementGProgram() const;
    Q_INVOKABLE bool setFantidive(float f);
    Q_INVOKABLE void setDisableInReadySpindle(bool disable = true);

    // Safe probe and the machine script.
    Q_INVOKABLE void setSafeProbe(bool enable = true);
    Q_INVOKABLE void resetSafeProbe() { setSafeProbe(false); }
    Q_INVOKABLE bool isSafeProbe() const { return safeProbe && actSafeProbe != 0; }
    Q_INVOKABLE bool isRunMScript() const;
    Q_INVOKABLE bool isRunMGCode() const;
    // The path feed in units per second: of the element the controller
    // executes, with the feed override; else what the drives move at.
    Q_INVOKABLE float getCurFxyz() const;
    // Units per minute a rapid move of a program goes at most: the slowest
    // main profile of the X, Y and Z drives; 0 without them.
    double getRapidFeed() const;
    Q_INVOKABLE float getCurSOut() const;

    // Controller inputs and outputs, by the device's numbering.
    Q_INVOKABLE bool getInProbe() const;
    Q_INVOKABLE bool getInSDStop() const;
    Q_INVOKABLE bool getInEMGStop() const;
    Q_INVOKABLE bool getInPause() const;
    Q_INVOKABLE bool getInStop() const;
    Q_INVOKABLE bool getInput(int index) const;
    Q_INVOKABLE bool getIn(int index) const { return getInput(index); }
    Q_INVOKABLE bool getOutput(int index) const;
    Q_INVOKABLE bool getOut(int index) const { return getOutput(index); }
    Q_INVOKABLE void setOutput(int index, bool set);
    Q_INVOKABLE void setOut(int index, bool set) { setOutput(index, set); }
    Q_INVOKABLE void setOutPulse(int index, bool set, uint time);
    Q_INVOKABLE void setOutTog(int index);
    Q_INVOKABLE void setAOut(int index, float value);
    Q_INVOKABLE float getAOut(int index) const;
    Q_INVOKABLE float getAIn(int index) const;

    // The probe input and the positions the controller latched.
    Q_INVOKABLE void resetProbe();
    // 0 no action, 1 smooth stop, 2 emergency stop.
    Q_INVOKABLE void setActProbe(int act);
    Q_INVOKABLE bool isProbe(bool rising = true) const;
    Q_INVOKABLE double getProbe(const QString &name, bool rising = true) const;
    Q_INVOKABLE double getProbeSC(const QString &name, bool rising = true) const;
    Q_INVOKABLE double getStopPos(const QString &name) const;
    Q_INVOKABLE double getStopPosSC(const QString &name) const;
    Q_INVOKABLE double getPausePos(const QString &name) const;
    Q_INVOKABLE double getPausePosSC(const QString &name) const;
    // While a paused run's point is known: each drive that stands off it,
    // with the move in its own units that takes it back there, and that
    // move as its read-out counts it (a diameter on X in diameter mode).
    struct PauseReturn
    {
        ZqGDrive *drive = nullptr;
        double distance = 0;
        double shown = 0;
        // `shown`, signed, with the three decimals of the read-outs: "+17.926", "-2.000".
        QString text() const;
    };
    QList<PauseReturn> getPauseReturn();
    // The move that takes the axes back to the pause point before a resume.
    ZqPauseReturn *getReturnMove() { return &returnMove; }

    // Spindle output and PWM outputs.
    Q_INVOKABLE void setSOut(float s);
    Q_INVOKABLE void enableSOut(int state) { setStateSpindle(state, 0); }
    Q_INVOKABLE void setEnableOutPWM(int index, bool enable = true);
    Q_INVOKABLE bool isEnableOutPWM(int index) const;
    Q_INVOKABLE void setOutPWMFreq(int index, double freq);
    Q_INVOKABLE void setOutPWMK(int index, double k);
    Q_INVOKABLE void setOutPWMTp(int index, double time_ms);
    Q_INVOKABLE double getOutPWMFreq(int index) const;
    Q_INVOKABLE double getOutPWMK(int index) const;
    Q_INVOKABLE double getOutPWMTp(int index) const;
    // Anything moving, queued, paused or in an automatic operation.
    Q_INVOKABLE bool isActiv() const;

    // Positions and drives.
    Q_INVOKABLE void setCurPositionSC(const QString &nameCoord, double pos);
    Q_INVOKABLE double getCurPositionSC(const QString &nameCoord) const;
    Q_INVOKABLE void setCurPositionSCT(const QString &nameCoord, double pos);
    Q_INVOKABLE double getCurPositionSCT(const QString &nameCoord) const;
    Q_INVOKABLE void setCurPosition(const QString &nameCoord, double pos);
    Q_INVOKABLE double getCurPosition(const QString &nameCoord) const;
    Q_INVOKABLE QString getCurPositionStr() const;
    Q_INVOKABLE void setTruPositionDrive(const QString &nameDrive, bool tru);
    Q_INVOKABLE bool isActivDrive(const QString &nameDrive) const;
    Q_INVOKABLE bool isTruPositionDrives() const;
    Q_INVOKABLE bool isTruPositionGDrives() const;
    Q_INVOKABLE bool initGDrives();

    // The probing list and the settings every later request takes.
    Q_INVOKABLE void clearGProbe();
    Q_INVOKABLE void setF0GProbe(double F);
    Q_INVOKABLE void setFGProbe(double F) { setF1GProbe(F); }
    Q_INVOKABLE void setF1GProbe(double F);
    Q_INVOKABLE void setF2GProbe(double F);
    Q_INVOKABLE void setBackDistGProbe(double _backDist);
    Q_INVOKABLE double getBackDistGProbe() const { return SGProbe::backDist; }
    Q_INVOKABLE void setHeadDiamGProbe(double _headDiam);
    Q_INVOKABLE double getHeadDiamGProbe() const { return SGProbe::headDiam; }
    Q_INVOKABLE void setSafeDistXYGProbe(double _distXY);
    Q_INVOKABLE double getSafeDistXYGProbe() const { return SGProbe::safeDistXY; }
    Q_INVOKABLE void setSafeDistZGProbe(double _distZ);
    Q_INVOKABLE double getSafeDistZGProbe() const { return SGProbe::safeDistZ; }
    Q_INVOKABLE void setSDStopGProbe(bool sd);
    Q_INVOKABLE bool isSDStopGProbe() const { return SGProbe::typeStop == SGProbe::smoothStop; }
    Q_INVOKABLE void enableDoubleGProbe(bool en) { SGProbe::enDoubleProbe = en; }
    Q_INVOKABLE void addGProbeXY(double x, double y, double z, double angle, double _dist, double _distA = 0);
    Q_INVOKABLE void addGProbeZ(double x, double y, double z, double dist, double distA = 0);
    Q_INVOKABLE void goGProbe() { runGProbe(); }
    Q_INVOKABLE void runGProbe();
    Q_INVOKABLE void setSimulationGProbe(bool simulation) { SGProbe::simulation = simulation; }
    Q_INVOKABLE bool isSimulationGProbe() const { return SGProbe::simulation; }
    Q_INVOKABLE bool isRunGProbe() const { return autoOn && autoKind == autoProbe; }
    Q_INVOKABLE bool isCompleteGProbe(int index = -1) const;
    Q_INVOKABLE bool isActivGProbe(int index = -1) const;
    Q_INVOKABLE int getCountGProbe() const;
    // A result of a request not complete is no number, told without a reset.
    Q_INVOKABLE double getGProbe(int index, const QString &name);
    Q_INVOKABLE double getGProbeSC(int index, const QString &name);

    // Pause, overrides and the start-at approach.
    Q_INVOKABLE bool isPause() const { return pause; }
    Q_INVOKABLE void setPause(bool en);
    Q_INVOKABLE float getPercentS() const { return percentS; }
    Q_INVOKABLE float getPercentF() const { return percentF; }
    Q_INVOKABLE double getDistG1StartAt() const { return distG1StartAt; }
    Q_INVOKABLE void setDistG1StartAt(double dist) { distG1StartAt = qMax(0.0, dist); }
    Q_INVOKABLE double getFeedG1StartAt() const { return feedG1StartAt; }
    Q_INVOKABLE void setFeedG1StartAt(double feed) { feedG1StartAt = qMax(0.0, feed); }

    // Manual motion, homing and names; a drive is named by its G-code letter.
    Q_INVOKABLE bool goGDriveManual(const QString &nameDrive, double IncDec, float step = 0);
    Q_INVOKABLE bool goGDriveFind(const QString &nameDrive);
    Q_INVOKABLE bool goGDriveTeach(const QString &nameDrive);
    Q_INVOKABLE bool goGDriveVerify(const QString &nameDrive);
    Q_INVOKABLE QString getNameGDrive(const QString &gname) const;
    Q_INVOKABLE bool isIgnoreRScriptM345() const { return ignoreRScriptM345; }
    Q_INVOKABLE void setIgnoreRScriptM345(bool ignore) { ignoreRScriptM345 = ignore; }
    Q_INVOKABLE void setIndexLastMovElementProgram(uint index);


protected:
    // The controllers discovery finds on every serial port and network.
    virtual QList<ZqDeviceInfo> discover() const;

    // What became of an element handed to the planner: taken (or nothing to
    // send), refused for now (retried), or not sendable at all.
    enum class Sent { accepted, refused, failed };
    // Converts one element into the planner's steps and feeds and hands it
    // over under its id.
    virtual Sent sendElement(ZqModulePlanner *mp, ZqElementTraj &e);
    // A jog step waits for its drive to read its position at rest after the planner moved it.
    void jogDrive(ZqDrive *d, double IncDec, double step, bool track) override;

private:
    ZqModulePlanner *planner() const;
    ZqModule *module(int kind) const;
    static bool isDeviceMessageShown(QObject *source);
    void postMessage(const QString &text, int code);
    // A message of the machine's own, emitted once the calling thread holds
    // none of the machine's locks.
    void tellMessage(const QString &text, int code);
    void tellPossible(bool manual);
    bool refuseResume();
    void holdMotion();
    void resumeMotion();
    bool isEmptyMotion() const;
    bool isEmptyMotionLocked() const;
    bool isEmptyMotionWithList() const;

    // Probing.
    void updateGMachineAuto();
    bool updateGProbe();
    ZqGPoint latchedGPoint(int list) const;
    ZqGPoint toActivSC(const ZqGPoint &p) const;
    double probeResult(int index, const QString &name, bool sc);

    // Positions, readiness, spindle and outputs.
    void reportDriveName();
    bool refuseMotion(const QString &role, const QString &inputs);
    bool refuseWithoutController();
    bool refuseWithoutHome();
    static QString positionsLostText();
    // The controller link, reached queued from the machine thread.
    void controllerLost();
    void controllerAnswers();
    void controllerRestored();
    // The controller stopped the machine by its heartbeat's time-out actions
    // and let this program go: what moved is read in the machine thread, the
    // machine goes off in the GUI thread.
    QVector<ZqDrive *> drivesInMotion() const;
    void noteSilence();
    void controllerLetGo();
    void stoppedWithoutProgram(QString text, const QVector<ZqDrive *> &moving);
    void noteMCodeOutput(int index);
    void holdSpindleOutputsOff();
    void commandPowerOff();
    void loseHome();
    void setTimeoutActions();
    ZqPWM *pwm(int index) const;
    ZqSpindle *plannerSpindle() const;
    QString m6xFile() const;

    // Configuration file.
    void loadConfig();
    struct ConfigRows;
    ZqFileProblem checkConfig(QIODevice &file);
    void holdDamaged(const QString &file, const ZqFileProblem &problem, const QString &note);
    QString drivesNote(const QString &file, const ZqFileProblem &problem) const;
    // The machine file in document order, every element checked before
    // anything of it is taken (only with `take`): the same walk finds the
    // damage before a start and reads up to it. trusted: the file read
    // whole, so its controller may be opened.
    struct ConfigWalk;
    // False when the document has no VeskarConfig root.
    bool walkConfig(QXmlStreamReader &reader, bool take, bool trusted);
    void walkConfigElement(QXmlStreamReader &reader, ConfigWalk &walk);
    void walkDrives(QXmlStreamReader &reader, ConfigWalk &walk);
    void readDevice(QXmlStreamReader &reader, bool trusted);
    bool findDevice(const Taviro &known);
    bool openDevice(const ZqDeviceInfo &info);
    void followOwner();
    static bool isKnownDevice(const ZqDeviceInfo &info, const Taviro &known);
    void readLegacySC(QXmlStreamReader &reader);
    void readLegacyTool(QXmlStreamReader &reader);
    void connectModules();
    void convertLegacySpindle();
    bool loadTable(const QString &file, bool tools);
    void loadTables();
    // The machine file; what it holds that its reader would refuse goes to
    // *problem, and then it is not saved.
    QByteArray writeConfig(QString *problem);
    void reportSaveFailure(const QString &file, const QString &reason);

    // Scripts.
    QString loadScript(const QString &file, const QString &oldFile, const QString &builtIn, bool place);
    void placeScripts();
    static QString builtInScriptNote(const QString &file, bool empty);
    bool saveScript(const QString &file, const QString &txt, const QString &trace);
    void initMScript();
    void initLScript();
    void addMScriptDefaults();
    void addLScriptDefaults();
    void setBase(ZqEVScript *engine, const QString &file, const QString &text);
    void registerInBoth(QObject *object, const QString &name);
    void queueLScript(const QString &call);
    void logicScriptError(const QString &text);

    // Script calls that change the drives, the run or the interpreter's
    // tables run in the machine object's own (the GUI) thread. From the
    // logic script's thread the call runs there and is waited for within
    // guiCallWaitMs: the GUI thread may itself be waiting for that script.
    // A call the GUI thread has not begun by then is dropped and reported;
    // one it has begun ends there on its own. The call therefore takes what
    // it needs by value. In the GUI or the machine thread, handedToGuiThread
    // does nothing (false) and inGuiThread calls straight through.
    bool awayFromGuiThread() const;
    bool handedToGuiThread(const char *what, const std::function<void()> &call);
    bool inGuiThread(const char *what, const std::function<bool()> &call);

    // Element pipeline; the refill runs with trajMutex and listMutex held.
    int updateMovGList();
    int refillMovGList();
    bool readCommandLine(QVector<ZqElementTraj> &batch, bool &lastCommand);
    struct CommandLine;
    QString commandSubProgram(QVector<ZqElementTraj> &batch, int from, const CommandLine &line);
    void markLine(QVector<ZqElementTraj> &batch, int from);
    void correct(QVector<ZqElementTraj> &list, int from);
    bool hasScript(int from, int to) const;
    void filterArcs(QVector<ZqElementTraj> &list, int from);
    void handOnJoined();
    void continueMovList();
    void flushGList();
    void handOnToScript();
    QString scriptBeforeReadAhead() const;
    void handOn(int count, bool toScript);
    void updateMovGProgram(QVector<ZqElementTraj> &list);
    QString expandSubPrograms(QVector<ZqElementTraj> &list, int from, bool expand);
    void stopOnProgramError(int line, const QString &text, const QString &error);
    bool refuseNonFinite(const QString &nameCoord, double pos);
    void dropGProbeRun();
    void addElementTraj(QVector<ZqElementTraj> list);
    void addScriptElement(const ZqElementTraj &e, QList<ZqElementTraj> &out);

    // Planner feeding; feedPlanner runs with trajMutex held.
    struct PlannerAxis;
    QVector<PlannerAxis> plannerAxes() const;
    bool feedPlanner(ZqModulePlanner *mp);
    void sendNow(ZqModulePlanner *mp);
    void feedInPlannerThread();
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
    void setContext(const std::optional<ZqGCodeData> &context);
    // How long a start waits for the report of a stop sent before it.
    static constexpr int stopReportMs = 5000;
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
    // The run's state: written in the GUI thread and by the planner's
    // reports, read by the feeding pass in the planner's thread. A stop sets
    // them under trajMutex, so a pass sees a run stopped whole.
    std::atomic<bool> movPlanner{false};
    bool waitMScriptContinue = false;
    std::atomic<bool> pause{false};
    bool pauseInMScript = false;
    bool useGModel = false;
    std::atomic<bool> runGProgramFlag{false};
    bool useMPG = false;
    std::atomic<bool> readyRunList{false};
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
    QList<CommandLine> commandLines;
    quint32 commandCall = 0;
    // Numbers the source lines read, so an element knows its line
    // (ZqElementTraj::lineSeq); the line of the element in execution.
    quint32 lineSeqCounter = 0;
    std::atomic<quint32> executingLineSeq{0};
    // A feeding pass is posted to the planner's thread and has not run yet.
    std::atomic<bool> feedingPosted{false};
    // A stop was sent to a planner that has not reported it yet; a start
    // asked for meanwhile waits for that report.
    std::atomic<bool> stopUnconfirmed{false};
    std::atomic<bool> startAfterStop{false};
    // The link's time-out declared the controller lost, and it has not
    // answered since; a reset of the controller was reported, and its
    // settings are not back yet or the machine's own reset has not run.
    std::atomic<bool> linkLost{false};
    std::atomic<bool> controllerResetPending{false};
    // Homing asked for while the settings go back after a reset: it starts
    // once they are back, unless the machine goes off or the controller is
    // lost first.
    std::atomic<bool> homingHeld{false};
    // Another program used the controller at the start, and this machine
    // has not taken it yet.
    std::atomic<bool> controllerInUse{false};
    // Set in the machine thread as a lapse of the heartbeat is found: the
    // stop it caused is told as that, not as a stop of the controller's own.
    // The lapse switches the machine off; switching on clears it.
    std::atomic<bool> heartbeatLapse{false};
    // Machine thread: the drives moving when the link's time-out last found
    // the controller silent, read before the machine's reset for it; taken
    // when the controller tells, on its return, that it let the program go.
    QVector<ZqDrive *> movingAtSilence;
    bool silenceNoted = false;     // since the controller last answered
    bool silenceKept = false;      // movingAtSilence not taken yet
    // The controller restarted since the drives last found their positions.
    std::atomic<bool> positionsLost{false};
    // Restarts whose clearing of the drives' homes, queued to the GUI
    // thread, has not run yet.
    std::atomic<int> homesToClear{0};
    int spindleState = 0;
    int pauseSpindleState = 0;
    ZqRankedMutex runMutex{ZqLockRank::Run};
    QList<ZqElementTraj> MillTraj;
    QVector<ZqElementTraj> GList;
    QList<ZqElementTraj> sentList;
    quint32 elementIdCounter = 1000;
    QDeadlineTimer retryHold; // trajMutex; expired unless a refused element waits for its retry
    ZqRankedMutex autoMutex{ZqLockRank::Auto};
    mutable ZqRankedMutex trajMutex{ZqLockRank::Traj};
    mutable ZqRankedMutex sentMutex{ZqLockRank::Sent};
    mutable ZqRankedMutex listMutex{ZqLockRank::List};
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
    mutable ZqRankedMutex m6xMutex{ZqLockRank::M6x};
    ZqJoysticks joysticks{this};
    ZqXHC xhc{this};
    ZqEVScript *MScript;
    ZqEVScript *LScript;
    // Collaborators with their own state and lock (zqgmachine_p.h).
    const std::unique_ptr<ZqProbing> probing;
    const std::unique_ptr<ZqMachineConfig> configFiles;
    Taviro *motDevice = nullptr;
    // The drives' position reports counted when motion came to rest (zqgmachinerest.cpp).
    enum class Rest { waiting, settled, expired };
    ZqRankedMutex restMutex{ZqLockRank::Rest};
    bool restNoted = false;
    QVector<quint32> restReads;
    qint64 restNotedMs = 0;
    // When the controller last sent anything, and since when it has done so
    // without a silence, on answerClock (written in the device's thread): a
    // wait for its reports counts only while it answers.
    QElapsedTimer answerClock;
    std::atomic<qint64> lastAnswerMs{std::numeric_limits<qint64>::min() / 2};
    std::atomic<qint64> answeringSinceMs{0};
    void noteAnswer();
    qint64 answeredSince(qint64 fromMs) const;
    // Where the drives stood when the start point was taken; forgotten when an element is sent.
    QVector<qint64> startCounts;
    std::atomic<bool> settleRetry{false};
    // The next line read starts where the drives stand at rest; a start waits for it.
    std::atomic<bool> restPointWait{false};
    std::atomic<bool> startAfterRest{false};
    QList<ZqGDrive *> polledDrives() const;
    void noteRestLocked(const QList<ZqGDrive *> &drives);
    void noteRest();
    void noteMotion();
    Rest drivesAtRest();
    void retryAtRest();
    int takeRestPoint();
    void dropRestLines(const QString &message, int code);
    static QString driveMovesText();
    bool readFromRest();
    bool movedSinceStartPoint();
    void dropHeldStart(const QString &message);
    bool stoppedByInput() const;
    void endUnaskedStop();
    // Jog steps wait for a position read at rest (zqgmachinemanual.cpp). The
    // reads counted when the first jog after planner motion was asked, and
    // whether the planner moved the axes since.
    struct HeldJog;
    QList<HeldJog> heldJogs;   // GUI thread
    bool jogRetryPosted = false;
    bool plannerMovedAxes = false;   // restMutex
    QVector<quint32> jogRestReads;   // restMutex
    bool readAtRest(const ZqDrive *d);
    void retryHeldJogs();
    void reportNoReadAtRest(const ZqDrive *d, const QString &move);
    void dropHeldJogs();
    // The drives' position reads counted when the planner reported its pause.
    QVector<quint32> pauseReads;
    void notePause();
    bool movedDuringPause();
    bool refuseMovedResume();
    // Start pressed while paused off the pause point: the move back, or a
    // box saying why it cannot be made.
    void returnToPausePoint();
    QList<ZqPauseReturn::Target> pauseTargets();
    QString returnRefusal(const QList<ZqPauseReturn::Target> &targets) const;
    void returnArrived();
    void returnFailed(const QString &text);
    ZqPauseReturn returnMove{this};
    int m_iProgram = 0;
    int runStartLine = 0;
    // Time the controller executes elements: its planner runs and holds
    // some. With the planner's last status and the line in execution
    // (RunClock), under sentMutex.
    ZqMotionClock motionClock;
    int plannerStatus = 0;
    int runExecutedLine = -1;
    int runBaseLine = -1;
    qint64 runLineMovingMs = 0;
    void updateMotionClock();
    void restartRunClock();
    double pauseHeight = 0;
    int autoKind = 0;
    QString curMScriptText;
    void dropToolRequest();
    void leaveRunModes();
    // listMutex held.
    void leaveRunModesLocked();
    bool holdToolLine(QVector<ZqElementTraj> &list, int from);
    void readAfterToolChange(SLineGProgram line);
    void dropToolChange(QVector<ZqElementTraj> &list, int from);
    // A start inside the program (zqgmachinerun.cpp).
    struct StartAt;
    bool refuseEditedProgram();
    void clearRunQueues(int line);
    void listenToPlannerInputs();
    // Program line i as text; past the end, empty.
    QString programLine(int i) const;
    bool replayBeforeStart(StartAt &s, bool collect);
    QString replayLine(ZqGCode &code, int i, const QString &line, QVector<ZqElementTraj> &list, bool stateCopy);
    QString replaySubProgram(ZqGCode &code, int i, QVector<ZqElementTraj> &list, const QString &line,
                             ZqElementSubGProgram call, bool stateCopy);
    QString collectMCodes(const QVector<ZqElementTraj> &list, int from, StartAt &s);
    QString startInsideSubProgram(const StartAt &s) const;
    // listMutex held.
    QString prepareStartLines(StartAt &s, const QString &text, QList<SLineGProgram> &lines);
    QString readEntry(StartAt &s);
    QString checkStartLines(const StartAt &s, const QList<SLineGProgram> &lines);
    QList<SLineGProgram> startPrelude(const StartAt &s);
    // A run taken up at a later line: the interpreter state it had there
    // and the moves before it from the open compensated corner's on, which
    // ran already and only shape the corner with the next move.
    struct RunEntry
    {
        ZqGCodeData state;
        QVector<ZqElementTraj> corner;
    };
    void enterRun(QVector<ZqElementTraj> &list);
    void dropRunCorner(QVector<ZqElementTraj> &list);
    QString turnToolWord() const;
    // Set while a start reads the lines before its start line.
    bool startingRun = false;
    // listMutex. The run prepared has not begun to move: a line refused
    // meanwhile refuses the preparation, which leaves the interpreter exactly
    // as the start found it.
    bool runUnmoved = false;
    // listMutex. Taken up at the entry line of a start at a later line.
    std::optional<RunEntry> runEntry;
    // listMutex. Moves of the run before its restart wait in the queue.
    bool runCornerHeld = false;
    // The window the start's progress dialog belongs to.
    QPointer<QObject> startWindow;
    void reseedBacklash();
};
