#ifndef ZQSIMAXIS_H
#define ZQSIMAXIS_H

#include "zqsimmodule.h"
#include "zqsimprofile.h"

#include <QMap>
#include <QVector>

class ZqSimIOPut;

// The step/direction axes. They move to a position or at a speed along their
// profile, stop, pause and resume, watch their limit, home and alarm inputs and
// the module's stop inputs, latch their position on an input's edges, follow
// an encoder where one is configured, and report state changes on their own.
class ZqSimAxis : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimAxis(ZqSimDevice *device, int axes, qint32 fMax);

    int count() const { return m_axes.size(); }
    // Steps lost (or gained) between the motor and the step counter of axis i.
    bool slip(int index, qint32 counts);
    // Digital input I is on while axis A stands within [from, to] of its
    // present step counts; the switch stays at that place on the machine when
    // the counter is set anew. False for a bad axis or input.
    bool setSensor(int input, int axis, qint32 from, qint32 to);
    void clearSensors();
    // The sensor of input I goes; its input reads off.
    void removeSensor(int input);
    // A controller that leaves requests for data item 4 (mode and status) unanswered.
    void answerStateItem(bool answer) { m_answerStateItem = answer; }
    // A controller whose position answers (items 0, 2 and 3) lag: left unanswered.
    void answerPositionItems(bool answer) { m_answerPositionItems = answer; }
    // The planner's motion: axis i's step counter stands at position, its
    // slaves move along; false for a bad axis.
    bool plannerMove(int index, double position);
    double plannerPosition(int index) const { return m_axes.at(index).profile.position(); }
    // What the oscilloscope samples of axis i: its step counter as reported,
    // its speed in steps per second and its direction (-1, 0 or +1).
    qint32 counter(int index) const { return position(index); }
    double speed(int index) const { return m_axes.at(index).profile.velocity(); }
    int direction(int index) const { return m_axes.at(index).profile.direction(); }
    // Whether a sensor would read otherwise with axis i (and its slaves) moved
    // by the planner to position: the planner finds the instant an input
    // switches inside one of its steps.
    bool sensorSwitchesAt(int index, double position) const;

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;
    void applyTimeoutAction(quint8 action) override;

private:
    struct MPar { float acc = 20000, dec = -20000, vStart = 0, vMax = 100000; };
    struct Axis {
        ZqSimProfile profile;
        quint8 status = 0;
        quint8 mode = 0;
        quint8 flags = 0;
        quint8 reportedStatus = 0;
        quint8 reportedMode = 0;
        quint8 reportedFlags = 0;
        quint8 moveKind = 0;                   // status of the move a pause interrupted
        bool paused = false;
        bool carries = false;                  // its slaves follow its present move
        double resumeTarget = 0;
        float feed = 0;
        float kF = 1;
        float kSTCurve = 0, delaySCurve = 0, kGear = 1;
        quint8 typePulse = 0, outSDinv = 0, modeSub = 0, encoder = 255, typeMotor = 1;
        float pid[5] = {1, 0, 0, 0, 0};       // P, I, D, FFP, FFD
        float errPid[4] = {0, 0, 0, 1};       // Fmin, Emin, Fmax, Emax
        MPar mpar[2];                          // plus, minus direction
        MPar stepMotor[2];
        QStringList mparNames;
        quint8 in[4] = {0, 0, 0, 0};           // ORG, ALM, PEL, MEL
        quint8 actIn[5] = {0, 0, 0, 0, 0};     // the four roles and the latch
        quint8 inLatch = 0;
        bool latchLevel = false;
        bool orgLevel = false;
        quint8 out[2] = {0, 0};                // ENB, RALM
        qint32 minPos = INT32_MIN, maxPos = INT32_MAX;
        QVector<QPair<int, float>> sums;
        double slip = 0;                       // motor minus step counter
        double placeShift = 0;                 // place on the machine minus step counter (moved by setPos)
        double errIntegral = 0;
    };
    enum Status : quint8 { stRest = 0, stMovPos = 1, stMovVel = 2, stStopping = 3, stPaused = 5 };

    void axisCommand(quint8 code, quint8 index, ZqSimReader &r);
    void settingCommand(Axis &a, quint8 code, quint8 index, ZqSimReader &r);
    void moduleCommand(quint8 code, ZqSimReader &r);
    void move(int index, quint8 status, double target, float feed);
    void stop(int index, bool emergency);
    void act(int index, quint8 action);
    bool inputOn(int number) const;
    bool movingInto(int index, int dir, int role) const;
    bool checkInputs(int index);
    void checkModuleInputs();
    void onInputs();
    void tick();
    void arm();
    void followEncoder(int index, double dtS);
    void sendState(int index);
    void reportChanges(int index);
    void sendData(int index, quint8 item);
    void axisError(int index, quint8 code) { error(code, quint8(index)); }
    qint32 position(int index) const;
    double encoderPosition(int index) const;
    bool closedLoop(const Axis &a) const;
    ZqSimIOPut *io() const;

    struct Sensor { int axis; double from, to; };
    void updateSensors();
    // The sensor's reading with its axis moved on by shift steps.
    bool sensorOn(const Sensor &s, double shift) const;

    QVector<Axis> m_axes;
    QMap<int, Sensor> m_sensors;
    qint32 m_fMax;
    quint8 m_inEmg = 0;
    quint8 m_inSd = 0;
    bool m_answerStateItem = true;
    bool m_answerPositionItems = true;
    bool m_emgLevel = false;
    bool m_sdLevel = false;
    int m_tick = 0;
};

#endif
