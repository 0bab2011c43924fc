#pragma once

#include "zqelement.h"
#include "zqerrorpiddata.h"
#include "zqflags.h"
#include "zqlinkframe.h"
#include "zqiobinding.h"
#include "zqioput.h"
#include "zqmparaxis.h"
#include "zqpiddata.h"

#include <QAtomicInt>
#include <QList>
#include <QMetaObject>
#include <QMutex>

#include <atomic>

class ZqFrameReader;
class ZqModule;
class ZqModuleAxis;
class ZqDevice;

// One axis of the controller (step/direction or encoder-closed motor). It
// sends the axis commands and keeps what the controller last reported; it has
// no motion logic of its own.
class ZqAxis : public ZqElement
{
    Q_OBJECT
public:
    enum typeDataAxis {
        dataAxis_pos = 0,
        dataAxis_Fsum = 1,
        dataAxis_latchR = 2,
        dataAxis_latchF = 3,
        dataAxis_modeStatus = 4,
        dataAxis_posReal = 5,
        dataAxis_posTarget = 6,
        dataAxis_posMin = 7,
        dataAxis_posMax = 8,
        dataAxis_posError = 9,
        dataAxis_Asum = 10,
        dataAxis_outPid = 11,
    };
    Q_ENUM(typeDataAxis)

    enum typeMotorAxis {
        AXIS_noMotor = 0,
        AXIS_stepMotor = 1,
        AXIS_encoderStepMotor = 2,
        AXIS_spindleStepMotor = 3,
        AXIS_errEncoderStepMotor = 4,
        AXIS_errStepMotor = 5,
    };
    Q_ENUM(typeMotorAxis)

    // Upper four bits of the state byte: 0 at rest, anything else in motion.
    enum statusAxis { AXIS_statusRest = 0, AXIS_statusMoving = 4, AXIS_statusMask = 15 };
    Q_ENUM(statusAxis)
    // Lower four bits: 1 reports no start and finish, 2 follows the axis modeSub.
    enum modeAxis { AXIS_modeNormal = 0, AXIS_modeSilent = 1, AXIS_modeSub = 2, AXIS_modeMask = 15 };
    Q_ENUM(modeAxis)

    // Every int is a value of these types: a role read from outside is
    // checked by the accessors, not undefined.
    enum typeInputAxis : int { AXIS_inORG = 0, AXIS_inALM = 1, AXIS_inPEL = 2, AXIS_inMEL = 3, AXIS_inLatch = 4 };
    Q_ENUM(typeInputAxis)
    enum typeOutputAxis : int { AXIS_outENB = 0, AXIS_outRALM = 1 };
    Q_ENUM(typeOutputAxis)
    enum typePulseAxis {
        AXIS_pulseSD = 0,
        AXIS_pulseCWCCW = 1,
        AXIS_pulseAB = 2,
        AXIS_pulseABx2 = 3,
        AXIS_pulseABx4 = 4,
        AXIS_pulseSDx2 = 5,
        AXIS_pulseCWCCWx2 = 6,
    };
    Q_ENUM(typePulseAxis)
    // 0 to 2 go to the controller only; 3 to 5 are the step-motor sets kept here too.
    enum typeMParAxis {
        MPAR_both = 0,
        MPAR_plus = 1,
        MPAR_minus = 2,
        MPAR_stepMotorBoth = 3,
        MPAR_stepMotorPlus = 4,
        MPAR_stepMotorMinus = 5,
    };
    Q_ENUM(typeMParAxis)

    enum flag : quint8 {
        flagManualOff = 0x02,
        flagEnabled = 0x10,
        flagLimitsOff = 0x80,
    };

    // Bits of the motion flags byte of movPos and movVel.
    enum moveFlag : quint8 {
        moveAbsolute = 0x02,   // the position is the target; without it a distance
        moveTrack = 0x04,      // may take the place of the running move
        movePlus = 0x40,       // a velocity move goes plus
        moveHoming = 0x80,     // a move of a home search
    };

    // The state byte of the state reply: status above, mode below.
    static statusAxis statusOf(quint8 state) { return statusAxis(state >> 4); }
    static modeAxis modeOf(quint8 state) { return modeAxis(state & AXIS_modeMask); }

    enum code : quint8 {
        cmdMovPos = 1,
        cmdSdStop = 2,
        cmdEmgStop = 3,
        cmdSyhData = 4,
        cmdSTCurve = 5,
        cmdReset = 6,
        cmdAcc = 7,
        cmdNewF = 8,
        cmdKF = 9,
        cmdInput = 11,
        cmdPause = 12,
        cmdKGear = 13,
        cmdMPar = 16,
        cmdActIn = 17,
        cmdMinMaxPos = 18,
        cmdTypePulse = 19,
        cmdSetPos = 21,
        cmdDisableLimit = 23,
        cmdInLatch = 24,
        cmdOutput = 25,
        cmdEnable = 26,
        cmdDelaySCurve = 27,
        cmdMovVel = 28,
        cmdModeSub = 29,
        cmdDisableManual = 30,
        cmdEncoder = 31,
        cmdTypeMotor = 32,
        cmdPid = 33,
        cmdErrorPid = 34,
        cmdAddMParList = 35,
        cmdClearMParList = 36,
        cmdGetDataAxis = 100,
        cmdGetData = 0x81,
    };

    explicit ZqAxis(ZqModule *module);

    ZqModuleAxis *getModuleAxis() const { return moduleAxis; }

    // Motion. Feeds in counts per second, positions in counts.
    void movPos(quint8 movFlags, qint32 pos, float F);
    void movVel(quint8 movFlags, float F);
    void sdStop();
    void emgStop();
    void addSyhData(qint32 counts);
    void acc();
    void pause();
    bool setNewF(float F);
    bool setKF(float k);
    void setPos(qint32 pos);

    // Settings; a refused value returns false and is neither stored nor sent.
    bool setKSTCurve(float k);
    bool setKGear(float k);
    bool setDelaySCurve(float seconds, bool store);
    bool setMPar(const ZqMParAxis &par, typeMParAxis kind);
    bool setMPar(float Aac, float Ade, float Vst, float Vma, typeMParAxis kind);
    void setActIn(typeInputAxis role, ZqIOPut::typeActionInput action);
    // A temporary action: sent, not stored, so the configuration keeps its own.
    void sendActIn(typeInputAxis role, ZqIOPut::typeActionInput action);
    bool setMinMaxPos(qint32 min, qint32 max);
    void setTypePulse(typePulseAxis type, quint8 option);
    void setDisableLimit(bool off);
    void setDisableManual(bool off);
    void setEnable(bool on);
    void setModeSub(quint8 axis);
    void setEncoder(quint8 encoder);
    void setTypeMotor(typeMotorAxis type);
    bool setPidData(const ZqPidData &pid);
    bool setErrorPidData(const ZqErrorPidData &err);
    bool addMParList(float Aac, float Ade, float Vst, float Vma, const QString &name);
    void clearMParList();
    void setInput(typeInputAxis role, quint8 number);
    void setOutput(typeOutputAxis role, quint8 number);
    void setInLatch(quint8 number);
    void sendGetDataAxis();
    void getData(typeDataAxis item);

    // Bindings to the I/O module's elements.
    void setInORG(int n) { bindInput(AXIS_inORG, n); }
    void setInALM(int n) { bindInput(AXIS_inALM, n); }
    void setInPEL(int n) { bindInput(AXIS_inPEL, n); }
    void setInMEL(int n) { bindInput(AXIS_inMEL, n); }
    void setOutENB(int n);
    void setOutRALM(int n);
    ZqIOPut *getInput(typeInputAxis role) const;
    ZqIOPut *getOutput(typeOutputAxis role) const;

    // What the controller last reported.
    statusAxis getStatus() const { return status; }
    modeAxis getMode() const { return mode; }
    qint32 getPosition() const { return position; }
    qint32 getErrPosition() const { return errPosition; }
    float getFreq() const { return freq; }
    quint8 getFlags() const { return quint8(flags.getFlags()); }
    bool isEnabled() const { return flags.get(flagEnabled); }
    qint32 getLatchR() const { return latchR; }
    qint32 getLatchF() const { return latchF; }
    bool isFlagLatchR() const { return flagLatchR; }
    bool isFlagLatchF() const { return flagLatchF; }
    void clearFlagLatch() { flagLatchR = flagLatchF = false; }

    // Settings as stored.
    qint32 getMinPos() const { return minPos; }
    qint32 getMaxPos() const { return maxPos; }
    float getKSTCurve() const { return kSTCurve; }
    float getDelaySCurve() const { return delaySCurve; }
    float getKGear() const { return kGear; }
    typePulseAxis getTypePulse() const { return typePulse; }
    quint8 getOutSDinv() const { return outSDinv; }
    quint8 getModeSub() const { return modeSub; }
    quint8 getEncoder() const { return encoder; }
    typeMotorAxis getTypeMotor() const { return typeMotor; }
    ZqPidData getPidData() const { return pidData; }
    ZqErrorPidData getErrorPidData() const { return errorPidData; }
    ZqMParAxis getStepMotorMParPlus() const { return stepMotorMParPlus; }
    ZqMParAxis getStepMotorMParMinus() const { return stepMotorMParMinus; }
    ZqIOPut::typeActionInput getActIn(typeInputAxis role) const;
    // The input and output numbers bound to the roles, as the file keeps them.
    int getInputIndex(typeInputAxis role) const { return inputs[role].index(); }
    int getOutputIndex(typeOutputAxis role) const { return outputs[role].index(); }

    // Replies, from the axis module.
    void setDataAxis(quint8 stateByte, quint8 flagsByte, qint32 pos, float F);
    // From the module's poll: a move whose state request stayed unanswered
    // longer than echoWaitMs ends the wait and takes the last report held back.
    void expireMoveEcho();
    void setData(ZqFrameReader &reader);
    void setError(int code, const QString &text) override;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override { readXMLSettings(reader); }
    // Sends each setting read; false when the error-PID data is missing or refused.
    bool readXMLSettings(QXmlStreamReader &reader);

    // Emitted from the device's reply path, under its locks (see ZqDevice):
    // receivers that call back into the device or wait are connected queued.
signals:
    void changedPosition(int position);
    void changedErrPosition(int error);
    void changedLatchR(int position);
    void changedLatchF(int position);
    void changedStatus(ZqAxis::statusAxis status);
    void changedMode(ZqAxis::modeAxis mode);
    void changedFreq(float F);
    void changedInput(ZqAxis::typeInputAxis role);
    void started();
    void finished();

public slots:
    void reset() override;
    void update() override;
    void backup() override;

private:
    // [code][index][arguments...]
    template<typename... Args>
    bool send(quint8 code, Args... args)
    {
        return sendCommand(ZqLinkFrame::command(code, getIndex(), args...));
    }
    void sendMove(const QByteArray &move);
    void applyState(quint8 stateByte, qint32 pos);
    void bindInput(typeInputAxis role, int n);
    void bindOutput(typeOutputAxis role, int n);
    ZqDevice *device() const;

    ZqModuleAxis *moduleAxis;
    // Written by the device's thread as reports come (status also by a move
    // sent from the GUI thread), read by the drives and the window.
    std::atomic<qint32> position{0};
    std::atomic<qint32> errPosition{0};
    std::atomic<float> freq{0};
    std::atomic<statusAxis> status{AXIS_statusRest};
    static constexpr qint64 echoWaitMs = 500;
    // The enable last sent, 1 or 0; -1 before one was. Reports do not change it.
    std::atomic<int> enableSent{-1};
    QAtomicInt moveEchoes;   // status requests sent behind moves, unanswered
    std::atomic<qint64> echoDeadline{0};
    bool restHeld = false;   // a report of rest held back while waiting
    quint8 heldState = 0;
    qint32 heldPosition = 0;
    std::atomic<modeAxis> mode{AXIS_modeNormal};
    ZqFlags flags;
    std::atomic<qint32> latchR{0};
    std::atomic<qint32> latchF{0};
    std::atomic<bool> flagLatchR{false};
    std::atomic<bool> flagLatchF{false};
    qint32 minPos = INT32_MIN;
    qint32 maxPos = INT32_MAX;
    float kSTCurve = 0;
    float delaySCurve = 0;
    float kGear = 1;
    typePulseAxis typePulse = AXIS_pulseSD;
    quint8 outSDinv = 0;
    quint8 modeSub = 0;
    quint8 encoder = 255;
    typeMotorAxis typeMotor = AXIS_stepMotor;
    ZqPidData pidData;
    ZqErrorPidData errorPidData;
    ZqMParAxis stepMotorMParPlus;
    ZqMParAxis stepMotorMParMinus;
    // What the drives load for their moves, as sent: the profile in force
    // and the fast-move sets. A reset controller has none of them; the
    // drives load them from the GUI thread, the restore reads them in the
    // device's.
    mutable QMutex loadedLock;
    bool mparLoaded = false;
    ZqMParAxis mparPlus;
    ZqMParAxis mparMinus;
    QList<QByteArray> mparList;
    ZqIOBinding inputs[4] = {ZqIOBinding(true), ZqIOBinding(true), ZqIOBinding(true), ZqIOBinding(true)};
    ZqIOBinding outputs[2] = {ZqIOBinding(false), ZqIOBinding(false)};
    ZqIOPut::typeActionInput actIn[4] = {};
};

Q_DECLARE_METATYPE(ZqAxis::statusAxis)
Q_DECLARE_METATYPE(ZqAxis::modeAxis)
Q_DECLARE_METATYPE(ZqAxis::typeInputAxis)
