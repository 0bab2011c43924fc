#include "zqmoduleconnect.h"
#include "zqxmlvalue.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqlinkframe.h"
#include "zqframereader.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
constexpr int heartMarginMs = 250;   // beyond the period before a heartbeat counts as missed
constexpr int missedKeptMs = 60000;
}

ZqModuleConnect::ZqModuleConnect(ZqDevice *device)
    : ZqModule(device, typeMConnect)
    , m_heartTimer(this)
    , m_connectTimer(this)
{
    m_heartTimer.setSingleShot(true);
    m_connectTimer.setSingleShot(true);
    connect(&m_heartTimer, &QTimer::timeout, this, &ZqModuleConnect::setTimeoutHeart);
    connect(&m_connectTimer, &QTimer::timeout, this, &ZqModuleConnect::setTimeoutConnect);
}

bool ZqModuleConnect::setTimersConnect(quint16 timeout, quint16 period)
{
    timeout = qBound<quint16>(500, timeout, 10000);
    period = qMin<quint16>(period, 1000);
    if (timeout < period)
        return false;
    m_timeout = timeout;
    m_period = period;
    qCDebug(lcDevice) << "setTimersConnect" << timeout << period;
    sendCommand(ZqLinkFrame::command(cmdSetTimers, qint16(timeout), qint16(period)));
    return true;
}

bool ZqModuleConnect::setEnableHeart(bool enable)
{
    const bool effective = enable && m_period != 0;
    sendCommand(ZqLinkFrame::command(cmdEnableHeart, quint8(effective)));
    qCDebug(lcDevice) << "setEnableHeart" << effective;
    m_heartEnabled = effective;
    m_lastAnswer.invalidate();
    if (!effective)
        m_heartTimer.stop();
    return true;
}

void ZqModuleConnect::backup()
{
    sendCommand(ZqLinkFrame::command(cmdSetTimers, qint16(m_timeout), qint16(m_period)));
    sendCommand(ZqLinkFrame::command(cmdEnableHeart, quint8(m_heartEnabled)));
}

void ZqModuleConnect::setConnect(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit changedConnect(connected);
}

void ZqModuleConnect::startHeartTimer()
{
    if (m_heartEnabled)
        m_heartTimer.start(m_period + heartMarginMs);
}

void ZqModuleConnect::restartHeart()
{
    startHeartTimer();
    m_connectTimer.start(m_timeout);
    if (m_backupPending) {
        m_backupPending = false;
        emit sendMessage(this, tr("backup connect"), 1);
        emit backupConnect();
    }
    setConnect(true);
}

void ZqModuleConnect::sendHeart()
{
    noteAnswerGap();
    setConnect(true);
    sendCommand(QByteArray(1, char(cmdHeart)));
}

// The controller asks every period and gives up when an answer misses the
// next ask: a longer gap of the program's own means it stopped the machine,
// and its status tells whether it let the program go.
void ZqModuleConnect::noteAnswerGap()
{
    if (m_heartEnabled && m_lastAnswer.isValid() && m_lastAnswer.elapsed() > m_period + heartMarginMs) {
        m_missedMs = int(m_lastAnswer.elapsed());
        m_missedAt.start();
        qCDebug(lcDevice) << "heartbeat left unanswered for" << m_missedMs << "ms";
        if (ZqDevice *device = getDevice())
            device->callStatus();
    }
    m_lastAnswer.start();
}

int ZqModuleConnect::missedHeartMs() const
{
    return m_missedAt.isValid() && m_missedAt.elapsed() < missedKeptMs ? m_missedMs : 0;
}

void ZqModuleConnect::setBackupConnect()
{
    m_backupPending = true;
    if (ZqDevice *device = getDevice())
        device->callStatus();
    startHeartTimer();
    sendHeart();
}

void ZqModuleConnect::setTimeoutHeart()
{
    emit sendMessage(this, tr("timeout heart ") + QString::number(m_period), 1);
    emit timeoutHeart();
    setConnect(false);
}

void ZqModuleConnect::setTimeoutConnect()
{
    emit sendMessage(this, tr("timeout connect ") + QString::number(m_timeout), 1);
    emit timeoutConnect();
    setConnect(false);
}

bool ZqModuleConnect::readProp(ZqFrameReader &reader)
{
    qint16 timeout = 0, period = 0;   // the controller's own values, not used
    return reader.read(timeout, period);
}

void ZqModuleConnect::readReply(quint8 code, ZqFrameReader &)
{
    if (code == replyHeart)
        sendHeart();
}

void ZqModuleConnect::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("timeoutConnect_ms"), QString::number(m_timeout));
    writer.writeAttribute(QStringLiteral("timeHeart_ms"), QString::number(m_period));
}

void ZqModuleConnect::readXMLData(QXmlStreamReader &reader)
{
    // Both are read, so that either one's damage is told; the setter clamps
    // what fits the wire's 16 bits.
    quint16 timeout = 0;
    quint16 period = 0;
    const bool hasTimeout = ZqXmlValue::whole(reader, "timeoutConnect_ms", &timeout);
    const bool hasPeriod = ZqXmlValue::whole(reader, "timeHeart_ms", &period);
    if (hasTimeout && hasPeriod)
        setTimersConnect(timeout, period);
}
