#ifndef ZQSIMCONNECT_H
#define ZQSIMCONNECT_H

#include "zqsimmodule.h"

// Link supervision on the controller's side: asks the host for heartbeats and
// notices when the host falls silent, then applies the modules' time-out actions.
class ZqSimConnect : public ZqSimModule
{
    Q_OBJECT
public:
    explicit ZqSimConnect(ZqSimDevice *device);

    void powerOn() override;
    // The next heartbeat request leaves `ms` late, with no answer awaited meanwhile.
    void delayNextBeat(int ms) { m_lateBeatMs = ms; }
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;

private:
    void hostActivity();
    void armWatchdog();
    bool wasStopped(qint64 lateAtArmUs, qint64 intervalMs) const;
    void beat(qint64 lateAtArmUs);
    void scheduleBeat();
    void restartBeat();
    void stopTimers();

    qint16 m_timeoutMs = 5000;
    qint16 m_periodMs = 0;
    bool m_heartOn = false;
    bool m_supervising = false;   // from the first timer setting on
    bool m_awaitingAnswer = false;
    bool m_heartLost = false;
    bool m_connectLost = false;
    int m_watchdog = 0;
    int m_beat = 0;
    int m_lateBeatMs = 0;
};

#endif
