#include "zqmoduleconnect.h"
#include "zqxmltable.h"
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
    if (ZqDevice *device = getDevice())
        device->setHeartPeriod(period);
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
    m_lastAnswerMs = 0;
    if (!effective)
        m_heartTimer.stop();
    return true;
}

void ZqModuleConnect::backup()
{
    // The restarted controller's heartbeat was off until now.
    m_lastAnswerMs = 0;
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
    if (!m_heartEnabled)
        return;
    m_heartTimer.start(m_period + heartMarginMs);
    m_heartArmedMs = clockMs();
}

void ZqModuleConnect::startConnectTimer()
{
    m_connectTimer.start(m_timeout);
    m_connectArmedMs = clockMs();
}

bool ZqModuleConnect::firedLate(qint64 armedAtMs, int interval)
{
    return armedAtMs >= 0 && clockMs() - armedAtMs >= 2 * qint64(interval);
}

void ZqModuleConnect::restartHeart()
{
    startHeartTimer();
    startConnectTimer();
    if (m_backupPending) {
        m_backupPending = false;
        emit sendMessage(this, tr("backup connect"), 1);
        emit backupConnect();
    }
    setConnect(true);
}

// Only with the heartbeat off does an acknowledgement keep the link: the
// heartbeat's requests are the controller's own packets, while an
// acknowledgement is one byte anyone may send with its address.
void ZqModuleConnect::acknowledged()
{
    if (!m_heartEnabled && m_connectTimer.isActive())
        startConnectTimer();
}

void ZqModuleConnect::sendHeart()
{
    setConnect(true);
    sendCommand(QByteArray(1, char(cmdHeart)));
}

void ZqModuleConnect::setBackupConnect()
{
    m_backupPending = true;
    // Another program may have taken the controller meanwhile.
    if (ZqDevice *device = getDevice())
        device->checkOwner();
    startHeartTimer();
    sendHeart();
}

// The link's own thread took a packet of the controller that the device's
// thread has not read yet: no silence, only a device's thread behind.
bool ZqModuleConnect::heardWithin(int interval, bool acknowledgements) const
{
    const ZqDevice *device = getDevice();
    const qint64 quiet = device ? device->sinceHeardMs(acknowledgements) : -1;
    return quiet >= 0 && quiet < interval;
}

void ZqModuleConnect::setTimeoutHeart()
{
    if (firedLate(m_heartArmedMs, m_heartTimer.interval())) {
        qCDebug(lcDevice) << "heart timer late" << clockMs() - m_heartArmedMs << "ms: this program was held up";
        startHeartTimer();
        return;
    }
    if (heardWithin(m_heartTimer.interval(), false)) {
        startHeartTimer();
        return;
    }
    m_lostSinceAnswer = true;
    emit sendMessage(this, tr("timeout heart ") + QString::number(m_period), 1);
    emit timeoutHeart();
    setConnect(false);
}

void ZqModuleConnect::setTimeoutConnect()
{
    if (firedLate(m_connectArmedMs, m_connectTimer.interval())) {
        qCDebug(lcDevice) << "connect timer late" << clockMs() - m_connectArmedMs << "ms: this program was held up";
        startConnectTimer();
        return;
    }
    if (heardWithin(m_connectTimer.interval(), !m_heartEnabled)) {
        startConnectTimer();
        return;
    }
    m_lostSinceAnswer = true;
    emit sendMessage(this, tr("timeout connect ") + QString::number(m_timeout), 1);
    emit timeoutConnect();
    setConnect(false);
}

bool ZqModuleConnect::readProp(ZqFrameReader &reader)
{
    qint16 timeout = 0, period = 0;   // the controller's own values, not used
    return reader.read(timeout, period);
}

qint64 ZqModuleConnect::clockMs()
{
    if (clockSource)
        return clockSource();
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// A request the link's own thread left to this module: the device's
// thread was held up, so it is answered late, now.
void ZqModuleConnect::readReply(quint8 code, ZqFrameReader &)
{
    if (code != replyHeart)
        return;
    noteAnswer(clockMs());
    sendHeart();
}

void ZqModuleConnect::heartbeatAnswered(qint64 atMs)
{
    noteAnswer(atMs);
}

// The controller asks once a period and stops when an answer is a period
// late: an answer more than two periods after the one before was.
void ZqModuleConnect::noteAnswer(qint64 atMs)
{
    const qint64 since = m_lastAnswerMs > 0 ? atMs - m_lastAnswerMs : 0;
    if (m_heartEnabled && !m_lostSinceAnswer && since > 2 * qint64(m_period)) {
        qCDebug(lcDevice) << "heartbeat answered" << since << "ms after the last one";
        m_missedMs = int(since);
        m_missedAt.start();
        emit heartbeatUnanswered(since);
        // The controller's own answer tells whether it let the program go.
        if (ZqDevice *device = getDevice())
            device->checkOwner();
    }
    m_lostSinceAnswer = false;
    m_lastAnswerMs = atMs;
}

int ZqModuleConnect::missedHeartMs() const
{
    return m_missedAt.isValid() && m_missedAt.elapsed() < missedKeptMs ? m_missedMs : 0;
}

namespace {

using Text = std::optional<QString>;

// The ranges the controller keeps (the setter clamps into them): a value
// outside is a damaged file, not a setting to change without a word. Taken
// as a pair.
const ZqXmlAttr<ZqModuleConnect> connectAttrs[] = {
    {"timeoutConnect_ms", ZqXmlValue::Kind::Whole, 500, 10000, nullptr,
     [](const ZqModuleConnect &m) -> Text { return QString::number(m.getTimeoutConnect()); }},
    {"timeHeart_ms", ZqXmlValue::Kind::Whole, 0, 1000,
     [](ZqModuleConnect &m, const ZqXmlTaken &v) {
         if (v.has("timeoutConnect_ms"))
             m.setTimersConnect(quint16(v.numberOf("timeoutConnect_ms")), quint16(v.whole()));
     },
     [](const ZqModuleConnect &m) -> Text { return QString::number(m.getTimeHeart()); }},
};

} // namespace

QString ZqModuleConnect::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, connectAttrs, *this);
}

void ZqModuleConnect::readXMLData(QXmlStreamReader &reader)
{
    if (!ZqXmlTable::check(reader, connectAttrs))
        return;
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString timeout = attributes.value(QLatin1String("timeoutConnect_ms")).toString();
    const QString period = attributes.value(QLatin1String("timeHeart_ms")).toString();
    if (!timeout.isEmpty() && !period.isEmpty() && timeout.toInt() < period.toInt()) {
        ZqXmlValue::refuse(reader, QStringLiteral("timeoutConnect_ms"), timeout,
                           tr("shorter than the heartbeat period timeHeart_ms"));
        return;
    }
    ZqXmlTable::take(attributes, connectAttrs, *this);
}
