#pragma once

#include "zqmodule.h"

#include <QElapsedTimer>
#include <QTimer>

// Watches the link: the connection time-out and the controller heartbeat,
// both restarted by every piece of data the controller sends.
class ZqModuleConnect : public ZqModule
{
    Q_OBJECT
public:
    enum code : quint8 {
        cmdSetTimers = 1,   // [qint16 time-out ms][qint16 heartbeat period ms]
        cmdEnableHeart = 2, // [quint8 on]
        cmdHeart = 100,     // heartbeat answer
        replyHeart = 100,   // heartbeat request
    };

    explicit ZqModuleConnect(ZqDevice *device);

    // Clamps to 500..10000 ms and at most 1000 ms; a time-out below the
    // period is refused as a whole.
    bool setTimersConnect(quint16 timeout, quint16 period);
    bool setEnableHeart(bool enable);
    bool isEnableHeart() const { return m_heartEnabled; }
    quint16 getTimeoutConnect() const { return m_timeout; }
    quint16 getTimeHeart() const { return m_period; }
    // How long the program itself left the controller's heartbeat unanswered
    // (frozen, or not let run), when that was longer than the controller
    // waits, within the last minute; else 0.
    int missedHeartMs() const;

    bool isConnect() const { return m_connected; }
    void setConnect(bool connected);
    // The device reopened the link: report its return with the next data.
    void setBackupConnect();
    // The controller acknowledged the packet in flight.
    void acknowledged();
    // The link's own thread answered a heartbeat request at `atMs` of clockMs().
    void heartbeatAnswered(qint64 atMs);
    // Monotonic milliseconds: the clock of the link's times and of the
    // timers' lateness. `clockSource`, when set, stands in for it (tests).
    static qint64 clockMs();
    static inline qint64 (*clockSource)() = nullptr;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void timeoutHeart();
    void timeoutConnect();
    void backupConnect();
    void changedConnect(bool connected);
    // A heartbeat request answered `ms` after the one before, more than two
    // periods, with the link never declared lost meanwhile: this program may
    // not have answered in time. Only the controller knows whether it
    // applied its heartbeat time-out actions: it is asked.
    void heartbeatUnanswered(qint64 ms);

public slots:
    // A controller that was reset has lost both timers and its heartbeat.
    void backup() override;
    void sendHeart();
    void restartHeart();

protected:
    bool readProp(ZqFrameReader &reader) override;
    void readReply(quint8 code, ZqFrameReader &reader) override;

private slots:
    void setTimeoutHeart();
    void setTimeoutConnect();

private:
    void startHeartTimer();
    void startConnectTimer();
    // A timer that fired a whole interval late: this program was held up,
    // the controller's data may be waiting unread.
    static bool firedLate(qint64 armedAtMs, int interval);
    bool heardWithin(int interval, bool acknowledgements) const;
    void noteAnswer(qint64 atMs);

    quint16 m_timeout = 5000;
    quint16 m_period = 0;
    bool m_heartEnabled = false;
    bool m_connected = false;
    bool m_backupPending = false;
    QTimer m_heartTimer;
    QTimer m_connectTimer;
    qint64 m_heartArmedMs = -1;     // clockMs() as each timer was armed; -1 never
    qint64 m_connectArmedMs = -1;
    qint64 m_lastAnswerMs = 0;   // clockMs() of the heartbeat's last answer; 0 none yet
    bool m_lostSinceAnswer = false;
    QElapsedTimer m_missedAt;
    int m_missedMs = 0;
};
