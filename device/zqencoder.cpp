/*
 * Drives one encoder counter and mirrors its count and flags in the host. Setters send commands,
 * and those for scale, inversion and count also store the value at once. sendGetData asks for a
 * report, and setData takes the reply, whose first byte tells whether a count or flags follow.
 * Signals go out from setData, not from the setters.
 */
#include "zqencoder.h"
#include "zqxmlvalue.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

ZqEncoder::ZqEncoder(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEEncoder);
    // Each count change is passed on as changed(index) too, so a listener to that signal alone
    // misses neither counts nor flags.
    connect(this, &ZqEncoder::changedCount, this, [this] { emit changed(getIndex()); });
}

// The controller reports the on flag only when asked: asked at once, so
// the host's flag follows.
bool ZqEncoder::setEnable(bool enable)
{
    // The flag is requested only if the enable command was accepted; the result is true when both
    // were.
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), enable)) && sendGetData(dataEncoder_flag);
}

bool ZqEncoder::setScale(unsigned short scale)
{
    if (scale == 0)
        return false;
    this->scale = scale;
    return sendCommand(ZqLinkFrame::command(cmdScale, getIndex(), quint16(scale)));
}

bool ZqEncoder::setInv(unsigned short inv)
{
    flags.set(flagInv, inv != 0);
    return sendCommand(ZqLinkFrame::command(cmdInv, getIndex(), quint8(inv)));
}

bool ZqEncoder::setCount(int count)
{
    // Stored before sending, so a report that merely confirms the preset equals m_count and raises
    // no signal.
    m_count = count;
    return sendCommand(ZqLinkFrame::command(cmdCount, getIndex(), quint8(dataEncoder_count), qint32(count)));
}

bool ZqEncoder::sendGetData(typeDataEncoder kind)
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex(), quint8(kind)));
}

bool ZqEncoder::sendGetData()
{
    return sendGetData(dataEncoder_count);
}

void ZqEncoder::setData(ZqFrameReader &reader)
{
    quint8 kind = 0;
    if (!reader.read(kind))
        return;
    if (kind == dataEncoder_count) {
        qint32 reported = 0;
        // A short reply and an unchanged count both end here, without a signal.
        if (!reader.read(reported) || reported == m_count)
            return;
        m_count = reported;
        emit changedCount(reported);
    } else if (kind == dataEncoder_flag) {
        quint8 reported = 0;
        if (!reader.read(reported))
            return;
        flags.setFlags(reported);
        emit changed(getIndex());
    }
}

void ZqEncoder::update()
{
    sendGetData();
}

// Neither on/off, scale nor count is sent again: the counter reports its own.
void ZqEncoder::backup()
{
    // The host's stored inversion is sent again, then the count is requested.
    setInv(isInv());
    sendGetData();
}

QString ZqEncoder::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("inv"), QString::number(int(isInv())));
    return QString();
}

void ZqEncoder::readXMLData(QXmlStreamReader &reader)
{
    quint16 inv = 0;
    // setInv both stores and sends, so reading the configuration also sets up the controller.
    if (ZqXmlValue::whole(reader, "inv", &inv))
        setInv(inv);
}
