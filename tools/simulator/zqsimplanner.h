#ifndef ZQSIMPLANNER_H
#define ZQSIMPLANNER_H

#include "zqsimmodule.h"

#include <QQueue>
#include <QVector>

class ZqSimAxis;
class ZqSimIOPut;
class ZqSimSpindle;

// The motion planner: a buffer of lines, arcs, U-lines, dwells and output
// tasks run one after the other in simulated time, the moves at their feed
// times the feed factor (rapid moves at the fastest step rate). It keeps its
// own position of every controller axis, counts the elements it receives like
// the host does, answers status and data requests, latches its position when
// the probe input fires and obeys its pause and stop inputs.
class ZqSimPlanner : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimPlanner(ZqSimDevice *device, int bufferSize, double rapidStepsPerS);

    void modulesCreated() override;
    void powerOn() override;
    QStringList state() const override;
    // The digital input bound as the probe; 0 none.
    quint8 probeInput() const { return m_in[0]; }

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;
    void applyTimeoutAction(quint8 action) override;

private:
    enum Kind { kLine, kArc, kULine, kDwell, kTask };
    struct Element {
        Kind kind = kLine;
        quint8 flags = 0;
        QVector<quint8> places;       // places in the axis list
        QVector<double> ends, middles;
        double centre[2] = {0, 0};
        float S = 0, F = 0;
        quint32 id = 0;
        quint32 ms = 0;               // dwell
        quint8 taskKind = 0, taskIndex = 0, task = 0;
        float value = 0, value2 = 0;
    };
    struct Run {                      // the element in execution
        QVector<double> start;
        double durationMs = 0;        // at feed factor 1
        double done = 0;              // fraction
        double placed = 0;            // fraction the axes stand at
        qint64 sinceUs = 0;
        int timer = 0;
    };
    int m_followTimer = 0;
    enum Status : quint8 { stStopped = 0, stRunning = 1, stPaused = 2 };

    void addElement(quint8 code, ZqSimReader &r);
    bool readMove(quint8 code, ZqSimReader &r, Element &e);
    void settingCommand(quint8 code, ZqSimReader &r);
    void start();
    // at: the position to stop at, when the caller already reported it.
    void stop(bool report, QVector<double> at = {});
    void dropRun();
    void pause();
    // Elements run back to back: the next starts when the last was due to end.
    void next(qint64 atUs);
    void finish(qint64 atUs);
    void fold();
    void arm();
    double rate() const;
    double lengthOf(const Element &e, const QVector<double> &from) const;
    QVector<double> pointAt(const Element &e, const QVector<double> &from, double t) const;
    QVector<double> listedNow() const;
    // Controller axes: the axis module's step counters where it has the axis.
    double axisPosition(int axis) const;
    void placeAxes(const QVector<int> &axisIndex, const QVector<double> &at);
    QVector<int> axesOf(const QVector<quint8> &places) const;
    // The axes of the element in execution follow it while it runs.
    void follow();
    void syncAxes();
    double switchFraction(const Element &e, const QVector<int> &axisIndex, double from, double to) const;
    QVector<double> livePosition() const;
    int axisOf(quint8 slot) const;
    void sendStatus();
    void sendData(quint8 item);
    void sendPoints(quint8 code, const QVector<double> &at);
    void sendPoints(quint8 code) { sendPoints(code, livePosition()); }
    void runTask(const Element &e);
    void spindleValue(float s);
    void onInputs();
    void reactToInputs(const QVector<double> &here);
    bool inputOn(quint8 number) const;
    ZqSimIOPut *io() const;
    ZqSimAxis *axes() const;

    int m_size;
    double m_rapid;
    QQueue<Element> m_buffer;
    bool m_executing = false;
    Run m_run;
    quint8 m_count = 0;
    quint8 m_status = stStopped;
    quint8 m_elementState = 0;
    quint32 m_lastId = 0;
    // Times a running planner finished an element and found its buffer empty.
    int m_starved = 0;
    // Simulated times of the last element and the last status request received.
    qint64 m_lastElementUs = 0, m_lastStatusUs = 0;
    double m_lastK = 0;
    QVector<double> m_pos;            // by controller axis
    QVector<quint8> m_axisList;
    float m_kF = 1, m_kFpause = 0.25f, m_kS = 1, m_smooth = 15, m_sOut = 0, m_fAntidive = 0;
    bool m_sEnabled = false;
    quint8 m_mode = 0, m_actProbe = 0, m_iSpindle = 0, m_autoOff = 0;
    quint8 m_in[3] = {0, 0, 0};       // probe, pause, stop
    bool m_level[3] = {false, false, false};
    bool m_ignore[3] = {false, false, false};
    quint8 m_outAntidive = 0;
    bool m_waitAxis = false, m_waitSpindle = true;
    quint8 m_hPauseOn = 0;
    int m_placing = 0;
    bool m_inputsPending = false;
    qint32 m_hPause = 0;
};

#endif
