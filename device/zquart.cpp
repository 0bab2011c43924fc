/*
 * Holds a serial port's settings, sends them as commands and buffers received bytes until a caller
 * takes them. The setters store a value before sending it, so backup() can repeat the settings
 * after a controller restart. setReciveData() appends to m_recive under m_bufLock, and the take
 * and get methods remove what they return, so successive calls walk through the data in the order
 * it arrived.
 */
#include "zquart.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include <QDataStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <cstdint>
#include <cstring>

ZqUART::ZqUART(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEUART);
}

bool ZqUART::transmitData(const QByteArray &data)
{
    int pos = 0;
    // The body runs at least once, so empty data still sends one frame without payload. Data one
    // byte longer than maxTransmitFrame goes out as two frames. If a send fails, the frames before
    // it have already gone out.
    do {
        if (!sendCommand(ZqLinkFrame::command(cmdTransmit, getIndex())
                         + data.mid(pos, maxTransmitFrame)))
            return false;
        pos += maxTransmitFrame;
    } while (pos < data.size());
    return true;
}

bool ZqUART::setEnable(bool enable)
{
    m_enabled = enable;
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), quint8(enable)));
}

bool ZqUART::setDelayFrame(quint16 delay)
{
    m_delayFrame = delay;
    return sendCommand(ZqLinkFrame::command(cmdDelayFrame, getIndex(), delay));
}

bool ZqUART::setBaudrate(quint32 baudrate)
{
    // A zero rate is refused before it is stored, so the previous one stays valid for backup().
    if (baudrate == 0)
        return false;
    m_baudrate = baudrate;
    return sendCommand(ZqLinkFrame::command(cmdBaudrate, quint8(0), getIndex(), baudrate));
}

// A port a script switched on stays on after a reset.
void ZqUART::backup()
{
    setBaudrate(m_baudrate);
    setDelayFrame(m_delayFrame);
    setEnable(m_enabled);
}

bool ZqUART::sendGetData(typeDataUART kind)
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex(), quint8(kind)));
}

bool ZqUART::setReciveData(const QByteArray &data)
{
    int held;
    {
        QMutexLocker lock(&m_bufLock);
        // A chunk is taken whole or not at all. With 990 bytes held, 9 more fit exactly, while 10
        // would make 1000 and are dropped.
        if (m_recive.size() + data.size() <= maxRecive) {
            m_recive.append(data);
            return true;
        }
        // The count is copied so the message can be sent after the lock is released; a directly
        // connected slot may then call back into the buffer methods without a deadlock.
        held = m_recive.size();
    }
    qCDebug(lcDevice) << "ZqUART::setReciveData error full buf indexUrart" << getIndex();
    emit sendMessage(this,
                     getFullName()
                         + tr(">>receive buffer full: %1 received bytes lost, %2 bytes kept")
                               .arg(data.size())
                               .arg(held),
                     0);
    return false;
}

void ZqUART::clearReciveData()
{
    QMutexLocker lock(&m_bufLock);
    m_recive.clear();
}

QByteArray ZqUART::takeReciveData()
{
    QMutexLocker lock(&m_bufLock);
    QByteArray all;
    all.swap(m_recive);
    return all;
}

bool ZqUART::isEmptyReciveData() const
{
    QMutexLocker lock(&m_bufLock);
    return m_recive.isEmpty();
}

QString ZqUART::getReciveStr(int len)
{
    QMutexLocker lock(&m_bufLock);
    if (m_recive.isEmpty())
        return QString();
    for (char byte : qAsConst(m_recive))
        qCDebug(lcDevice) << "ZqUART::getReciveStr" << quint8(byte);
    QByteArray taken;
    // A len of zero or less, or one not below the held size, takes everything.
    if (len > 0 && len < m_recive.size()) {
        taken = m_recive.left(len);
        m_recive.remove(0, len);
    } else {
        taken.swap(m_recive);
    }
    // The text stops at the first zero byte, but all taken bytes are gone from the buffer. With
    // "AB", a zero and "CD" held, len 4 returns "AB" and leaves only "D".
    const int zero = taken.indexOf('\0');
    return QString::fromUtf8(taken.constData(), zero < 0 ? taken.size() : zero);
}

bool ZqUART::takeFront(int n, QByteArray &bytes)
{
    // Too few bytes leave the buffer untouched, so the caller can try again once more have
    // arrived.
    if (m_recive.size() < n)
        return false;
    bytes = m_recive.left(n);
    m_recive.remove(0, n);
    return true;
}

qint32 ZqUART::getReciveBytes(int n, bool *ok)
{
    // Narrowing to the width read restores the sign: two bytes FF FE give 65534 unsigned and -2
    // here.
    const quint32 raw = getReciveUBytes(n, ok);
    switch (n) {
    case 1: return qint8(raw);
    case 2: return qint16(raw);
    default: return qint32(raw);
    }
}

quint32 ZqUART::getReciveUBytes(int n, bool *ok)
{
    QMutexLocker lock(&m_bufLock);
    QByteArray bytes;
    // More than 4 bytes are refused with nothing taken. A negative n counts as 0, which succeeds
    // and returns 0.
    const bool taken = n <= 4 && takeFront(qMax(n, 0), bytes);
    if (ok)
        *ok = taken;
    if (!taken)
        return 0;
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    switch (n) {
    case 1: return p[0];
    case 2: return qFromBigEndian<quint16>(p);
    case 4: return qFromBigEndian<quint32>(p);
    default: return 0;   // 0 takes nothing, 3 takes three bytes and gives 0
    }
}

template<typename T>
T ZqUART::takeReal(bool *ok)
{
    QMutexLocker lock(&m_bufLock);
    QByteArray bytes;
    const bool taken = takeFront(int(sizeof(T)), bytes);
    if (ok)
        *ok = taken;
    if (!taken)
        return 0;
    using Raw = std::conditional_t<sizeof(T) == 4, quint32, quint64>;
    // The bytes are put into host order as an integer first, then memcpy carries the bit pattern
    // over unchanged, without a numeric conversion.
    const Raw raw = qFromLittleEndian<Raw>(bytes.constData());
    T value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

float ZqUART::getReciveFloat(bool *ok)
{
    return takeReal<float>(ok);
}

double ZqUART::getReciveDouble(bool *ok)
{
    return takeReal<double>(ok);
}

void ZqUART::setData(QDataStream &stream)
{
    quint8 kind = 0;
    stream >> kind;
    if (kind != dataUART_baudrate)
        return;
    qint32 baudrate = 0;
    stream >> baudrate;
    // A rate that is not positive is ignored, but changed() is emitted for every baudrate reply.
    if (baudrate > 0)
        m_baudrate = quint32(baudrate);
    emit changed(getIndex());
}

namespace {

using Text = std::optional<QString>;

// The rate may use the full unsigned range, beyond what an int holds, so its text is parsed with
// toUInt(). A 0 passes the range check, but setBaudrate() refuses it and the current rate stays.
const ZqXmlAttr<ZqUART> uartAttrs[] = {
    {"baudrate", ZqXmlValue::Kind::Whole, 0, UINT32_MAX,
     [](ZqUART &u, const ZqXmlTaken &v) { u.setBaudrate(quint32(v.text.trimmed().toUInt())); },
     [](const ZqUART &u) -> Text { return QString::number(u.getBaudrate()); }},
    {"delayFrame", ZqXmlValue::Kind::Whole, 0, UINT16_MAX,
     [](ZqUART &u, const ZqXmlTaken &v) { u.setDelayFrame(quint16(v.whole())); },
     [](const ZqUART &u) -> Text { return QString::number(u.getDelayFrame()); }},
};

} // namespace

QString ZqUART::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, uartAttrs, *this);
}

void ZqUART::readXMLData(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, uartAttrs, *this);
}
