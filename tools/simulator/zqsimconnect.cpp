/*
 * Watches the link to the host with two timers on the simulated clock. The watchdog runs out after
 * m_timeoutMs without host activity; the beat sends a heartbeat every m_periodMs and expects an
 * answer before the next. Either failure goes to the device's timeout, with true for the heartbeat
 * and false for silence.
 */
#include "zqsimconnect.h"

#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

#include <utility>

namespace {
enum : quint8 { cmdTimers = 1, cmdHeart = 2, codeHeartbeat = 100 };
}

ZqSimConnect::ZqSimConnect(ZqSimDevice *device)
    : ZqSimModule(device, kindConnect, QStringLiteral("connect"))
{
    setCommands({{cmdTimers, 4}, {cmdHeart, 1}, {codeHeartbeat, 0}});
    connect(device, &ZqSimDevice::hostActivity, this, &ZqSimConnect::hostActivity);
}

void ZqSimConnect::powerOn()
{
    stopTimers();
    // This value is not enforced until cmdTimers arrives, as m_supervising starts off.
    m_timeoutMs = 5000;
    m_periodMs = 0;
    m_heartOn = false;
    m_supervising = false;
    m_awaitingAnswer = false;
    m_heartLost = false;
    m_connectLost = false;
}

QStringList ZqSimConnect::state() const
{
    return {QStringLiteral("connect timeout=%1 period=%2 heartbeat=%3 hostLost=%4")
                .arg(m_timeoutMs).arg(m_periodMs).arg(m_heartOn ? 1 : 0).arg(m_connectLost ? 1 : 0)};
}

QByteArray ZqSimConnect::properties() const
{
    return ZqSimWriter().i16(m_timeoutMs).i16(m_periodMs);
}

void ZqSimConnect::handle(quint8 code, ZqSimReader &r)
{
    switch (code) {
    case cmdTimers:
        m_timeoutMs = r.i16();
        m_periodMs = r.i16();
        m_supervising = m_timeoutMs > 0;
        armWatchdog();
        if (m_heartOn)
            restartBeat();
        break;
    case cmdHeart:
        // The period must be set first: at 0 the heartbeat stays off, and a later cmdTimers does
        // not turn it on.
        m_heartOn = r.u8() != 0 && m_periodMs > 0;
        restartBeat();
        break;
    case codeHeartbeat:
        m_awaitingAnswer = false;
        m_heartLost = false;
        break;
    }
}

void ZqSimConnect::hostActivity()
{
    m_connectLost = false;
    armWatchdog();
}

void ZqSimConnect::armWatchdog()
{
    clock()->cancel(m_watchdog);
    m_watchdog = 0;
    if (!m_supervising)
        return;
    const qint64 lateAtArmUs = clock()->lateWakesUs();
    m_watchdog = clock()->schedule(m_timeoutMs, [this, lateAtArmUs] {
        m_watchdog = 0;
        if (wasStopped(lateAtArmUs, m_timeoutMs)) {
            armWatchdog();
            return;
        }
        // The watchdog is not set again here, so one silence is reported once, until hostActivity
        // or cmdTimers rearms it.
        m_connectLost = true;
        m_device->timeout(false);
    });
}

// Time the clock dropped for waking late while a timer ran means the
// simulator itself was not running (the whole host paused, as a virtual
// machine can be): a real controller never stops, so a silence it did not
// see is watched anew.
bool ZqSimConnect::wasStopped(qint64 lateAtArmUs, qint64 intervalMs) const
{
    // For a 5000 ms timeout, more than 1250000 us dropped counts as a stop.
    return clock()->lateWakesUs() - lateAtArmUs > intervalMs * 1000 / 4;
}

void ZqSimConnect::beat(qint64 lateAtArmUs)
{
    m_beat = 0;
    if (!m_heartOn || m_periodMs <= 0)
        return;
    if (wasStopped(lateAtArmUs, m_periodMs)) {
        restartBeat();
        return;
    }
    // m_heartLost keeps further unanswered beats from being reported before an answer comes.
    if (m_awaitingAnswer && !m_heartLost) {
        m_heartLost = true;
        m_device->timeout(true);
    }
    // The delay is zeroed as it is taken, so it holds back a single beat. The flag is cleared so
    // that the postponed call does not count as a missing answer.
    if (const int late = std::exchange(m_lateBeatMs, 0)) {
        m_awaitingAnswer = false;
        m_beat = clock()->schedule(late, [this, lateAtArmUs] { beat(lateAtArmUs); });
        return;
    }
    m_awaitingAnswer = true;
    reply(codeHeartbeat);
    scheduleBeat();
}

void ZqSimConnect::restartBeat()
{
    // An answer still due from before the restart is no longer expected, else the first new beat
    // could report a loss.
    m_awaitingAnswer = false;
    clock()->cancel(m_beat);
    m_beat = 0;
    if (m_heartOn && m_periodMs > 0)
        scheduleBeat();
}

void ZqSimConnect::scheduleBeat()
{
    const qint64 lateAtArmUs = clock()->lateWakesUs();
    m_beat = clock()->schedule(m_periodMs, [this, lateAtArmUs] { beat(lateAtArmUs); });
}

void ZqSimConnect::stopTimers()
{
    clock()->cancel(m_watchdog);
    clock()->cancel(m_beat);
    m_watchdog = 0;
    m_beat = 0;
}
