#pragma once

#include "zqflags.h"
#include "zqiobinding.h"
#include "zqmodule.h"

#include <QMutex>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>

class ZqDevice;
class ZqFrameReader;
class ZqSpindle;

// The controller's motion planner (module kind 6): a buffer of trajectory
// elements the controller runs one after the other. Elements go in under the
// element lock with a running count the controller mirrors; its status
// replies give back the executing element, its progress and the free space.
class ZqModulePlanner : public ZqModule
{
    Q_OBJECT
public:
    enum flagPlanner : quint8 {
        PLF_EMPTY = 0x04,
        PLF_HOLD = 0x08,   // reported by the controller: not empty while set
    };
    enum statusMovElement : quint8 {
        ME_reset = 0, ME_init = 1, ME_waitSpindle = 2, ME_start = 3, ME_run = 4, ME_pause = 5, ME_complete = 6,
    };
    Q_ENUM(statusMovElement)
    enum typeDataPlanner {
        dataPlanner_curSpindleInValue = 0,
        dataPlanner_curSpindleOutValue = 1,
        dataPlanner_Fsum = 2,
        dataPlanner_modeRun = 3,
        dataPlanner_smootAng = 4,
        dataPlanner_SOut = 5,
        dataPlanner_waitAxisMode = 6,
        dataPlanner_Fantidive = 7,
        dataPlanner_statusME = 8,
        dataPlanner_Asum = 9,
    };
    Q_ENUM(typeDataPlanner)
    enum modeRunPlanner : quint8 { MR_normal = 0, MR_oneElement = 1, MR_oneBlock = 2 };
    Q_ENUM(modeRunPlanner)
    enum typeInputPlanner { inPlanner_probe = 0, inPlanner_pause = 1, inPlanner_stop = 2, inPlanner_start = 3 };
    Q_ENUM(typeInputPlanner)
    enum typeOutputPlanner { outPlanner_antidive = 0 };
    Q_ENUM(typeOutputPlanner)
    // Output-task kinds: the controller's own, passed through unnamed.
    enum typeM6XTask : quint8 {};
    // Positions the controller reports, one per entry of the axis list.
    enum typePointPlanner { point_RProbe = 0, point_FProbe = 1, point_stop = 2, point_pause = 3, point_fifth = 4 };

    explicit ZqModulePlanner(ZqDevice *device);
    // Stops the run and the planner's spindle.
    void stopElements() override;

    // Submissions: false when the element lock was not had in time (nothing
    // changed, submit again under the same id) or the element does not fit a frame.
    bool addLine(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends, float S, float F, quint32 id);
    bool addCirc(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends, qint32 centre0, qint32 centre1,
                 float S, float F, quint32 id);
    bool addULine(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends, const qint32 *middles, float S,
                  float F, quint32 id);
    bool addDelay(quint32 ms, float S, quint32 id);
    bool addM6X(typeElement kind, quint8 index, float value, quint32 id, float value2, typeM6XTask task);

    bool setIAxisSlave(const quint8 *axes, quint8 n);
    QVector<quint8> getIAxisSlave() const { return m_axes; }
    int getTimeoutAddElement() const { return m_timeoutAddElement; }
    void setTimeoutAddElement(int ms);
    int free() const { return m_free; }
    quint8 getIndexR() const { return m_indexR; }
    quint8 getFlags() const { return quint8(m_flags.getFlags()); }
    // Empty as the callers count it: the empty bit set and the hold bit clear.
    bool isEmpty() const { return (getFlags() & (PLF_EMPTY | PLF_HOLD)) == PLF_EMPTY; }

    // Run control.
    bool startMov();
    bool stopMov();
    bool pauseMov();
    bool clear();
    bool setKF(float k);
    bool setSmoothAng(float degrees);
    bool setSOut(float s);
    bool setKFpause(float k);
    bool setKSOut(float k);
    bool setEnableSOut(quint8 on);
    bool setHPause(quint8 on, int height);
    bool setModeRun(modeRunPlanner mode);
    bool getData(typeDataPlanner item);

    int getStatus() const { return m_status; }
    // Asked for its status every few milliseconds: running with elements to run.
    bool isBusyPolling() const { return m_asking; }
    quint32 getCurIdElement() const { return m_curIdElement; }
    statusMovElement getStatusMovElement() const { return m_statusME; }
    int getSizeBuf() const { return m_sizeBuf; }
    modeRunPlanner getModeRun() const { return m_modeRun; }
    float getKF() const { return m_KF; }
    float getKFpause() const { return m_KFpause; }
    float getKSOut() const { return m_KSOut; }
    float getSmoothAng() const { return m_smoothAng; }
    quint8 getHPauseOn() const { return m_hPauseOn; }
    int getHPause() const { return m_hPause; }

    // Reported positions: the entry of a controller axis, false when the axis
    // is not in the axis list; 0 when the report was shorter.
    bool getPoint(typePointPlanner list, int axis, qint32 *value) const;
    bool isPointReceived(typePointPlanner list) const { return list < point_fifth && m_received[list]; }
    void clearPointReceived(typePointPlanner list);

    // Settings.
    bool setInProbe(int index) { return bindInput(inPlanner_probe, index); }
    bool setInPause(int index) { return bindInput(inPlanner_pause, index); }
    bool setInStop(int index) { return bindInput(inPlanner_stop, index); }
    bool setInStart(int index) { return bindInput(inPlanner_start, index); }
    ZqIOPut *getInput(typeInputPlanner role) const;
    bool setOutAntidive(int index);
    ZqIOPut *getOutput(typeOutputPlanner role) const;
    bool setInput(typeInputPlanner role, quint8 index);
    bool setOutput(typeOutputPlanner role, quint8 index);
    bool setIgnoreInput(typeInputPlanner role, quint8 on);
    bool setActInProbe(quint8 action);
    bool setFAntidive(float f);
    bool setISpindle(quint8 index);
    ZqSpindle *getSpindle() const;
    bool setWaitAxis(bool on);
    bool setWaitSFastElement(bool on);
    bool setAutoOffSOut(int delay);

    quint8 getActInProbe() const { return m_actInProbe; }
    bool isIgnorePause() const { return m_ignorePause; }
    bool isIgnoreStop() const { return m_ignoreStop; }
    float getFAntidive() const { return m_FAntidive; }
    quint8 getISpindle() const { return m_iSpindle; }
    bool isWaitAxis() const { return m_waitAxis; }
    bool isWaitSFastElement() const { return m_waitSFastElement; }
    int getAutoOffSOut() const { return m_autoOffSOut; }

    void readCommand(const QByteArray &data) override;
    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    virtual void getProp() {}

    // Every signal below is emitted from the reply path, which holds the
    // element lock (and the device's read and packet locks) for the whole
    // reply. A receiver connected directly runs inside them: it must not
    // submit elements (refused after the submission time-out) nor wait on
    // events. Connect receivers that feed or wait queued.
signals:
    void changedFree(int free);
    void changedStatus(int status);
    void changedCurIdElement(uint id, float k = 0);
    void changedSOut(float value);
    void changedProbe(bool rising);
    void changedStart(bool state);
    void changedPause(bool state);
    void changedStop(bool state);
    void changedEmpty(bool empty);
    void changedStatusMovElement(ZqModulePlanner::statusMovElement status);
    // Emitted for every controller error; also what resetting the module does.
    void reset();

private slots:
    void callTrackPlanner();

public slots:
    void sendGetData();
    void update() override;
    void backup() override;

protected:
    bool readProp(ZqFrameReader &reader) override;
    void readReply(quint8 code, ZqFrameReader &reader) override;
    bool readError(ZqFrameReader &reader) override;
    QString moduleErrorText(quint8 code, quint8 sub) const override;

private:
    static constexpr int pollMs = 100;
    static constexpr quint8 lastStatus = 4;   // 0 stopped, 1 running, 2 paused, 3 and 4 busy
    static constexpr int restartMs = 1000;
    // While a running planner's buffer holds elements, its free slots are
    // asked for this often: at 2 000 elements a second the buffer lasts 32 ms.
    static constexpr int busyPollMs = 2;

    template<typename... Args>
    bool send(quint8 code, Args... args);
    bool submit(const QByteArray &command, const std::function<void(quint8 counter)> &debug);
    bool bindInput(typeInputPlanner role, int index);
    void readStatus(ZqFrameReader &reader);
    void askWhileBusy(bool busy);
    void applyStatus(quint32 id, quint8 status);
    void readPoints(quint8 code, ZqFrameReader &reader);
    void readData(ZqFrameReader &reader);
    bool firmwareBelow(quint32 version) const;

    // Core.
    QMutex m_elementLock;
    int m_timeoutAddElement = 20;
    // Counted in the device's thread, set back by a start or a clear from the machine.
    std::atomic<quint8> m_indexR{0};
    int m_free = 0;
    ZqFlags m_flags;
    QVector<quint8> m_axes;

    // Run state.
    // Reported in the device's thread, read by the machine in the GUI thread.
    std::atomic<int> m_status{0};
    std::atomic<quint32> m_curIdElement{0};
    std::atomic<statusMovElement> m_statusME{ME_reset};
    int m_sizeBuf = 0;
    modeRunPlanner m_modeRun = MR_normal;
    float m_KF = 1;
    float m_KFpause = 0.25f;
    float m_KSOut = 1;
    float m_smoothAng = 15;
    quint8 m_hPauseOn = 0;
    int m_hPause = 0;
    mutable QMutex m_pointLock;
    QVector<qint32> m_points[5];
    bool m_received[4] = {false, false, false, false};
    QTimer m_poll;
    QTimer m_busyPoll;
    bool m_asking = false;   // element lock; a busy-poll request is out or due

    // Settings.
    ZqIOBinding m_inputs[4];
    ZqIOBinding m_outAntidive;
    quint8 m_actInProbe = 0;
    bool m_ignorePause = false;
    bool m_ignoreStop = false;
    float m_FAntidive = 0;
    quint8 m_iSpindle = 255;
    bool m_waitAxis = false;
    bool m_waitSFastElement = true;
    int m_autoOffSOut = 0;
};
