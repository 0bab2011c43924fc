/*
 * Drives one PWM output and mirrors what the controller reports about it. Settings go out through
 * sendSetting and requests through sendGetData, while setData takes the replies in. Each data item
 * has its own count of open requests, so a reply that was asked for before a newer setting is
 * dropped instead of overwriting it. The counts are shared under askedLock.
 */
#include "zqpwm.h"
#include "zqtextform.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

#include <cfloat>
#include <cmath>

namespace {
// Past this many unanswered requests the replies are taken as lost.
const int maxOpenRequests = 8;
}

ZqPWM::ZqPWM(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEOutPWM);
}

bool ZqPWM::setOut(float value)
{
    // Written as a negated range so that NaN is refused too.
    if (!(value >= 0 && value <= 1))
        return false;
    // The stored value is left alone here; it changes when a reply reports it.
    return sendSetting(dataPWM_value, ZqLinkFrame::command(cmdOut, getIndex(), value));
}

bool ZqPWM::setEnable(bool enable)
{
    qCDebug(lcDevice) << "ZqPWM::setEnable" << getIndex() << enable;
    return sendSetting(dataPWM_flag, ZqLinkFrame::command(cmdEnable, getIndex(), enable));
}

bool ZqPWM::setInv(bool inv)
{
    // Stored before sending, so backup can repeat the inversion even if this send fails.
    flags.set(flagInv, inv);
    return sendSetting(dataPWM_flag, ZqLinkFrame::command(cmdInv, getIndex(), inv));
}

bool ZqPWM::setFreq(float freq)
{
    // An infinite one would go to the controller and into its file.
    if (!(freq > 0) || !std::isfinite(freq))
        return false;
    this->freq = freq;
    qCDebug(lcDevice) << "ZqPWM::setFreq" << getIndex() << freq;
    return sendSetting(dataPWM_freq, ZqLinkFrame::command(cmdFreq, getIndex(), freq));
}

bool ZqPWM::sendGetData(typeDataPWM kind)
{
    if (!sendCommand(ZqLinkFrame::command(cmdGetData, getIndex(), quint8(kind))))
        return false;
    QMutexLocker lock(&askedLock);
    // Counted only after a successful send, and capped so that lost replies cannot raise the count
    // without limit.
    if (Asked *a = asked(kind))
        a->open = qMin(a->open + 1, maxOpenRequests);
    return true;
}

ZqPWM::Asked *ZqPWM::asked(quint8 kind)
{
    switch (kind) {
    case dataPWM_value: return &askedValue;
    case dataPWM_freq: return &askedFreq;
    case dataPWM_flag: return &askedFlag;
    default: return nullptr;
    }
}

// The controller answers in order: a reply to a request sent before a
// setting carries the value the setting replaced.
bool ZqPWM::sendSetting(typeDataPWM kind, const QByteArray &command)
{
    if (!sendCommand(command))
        return false;
    QMutexLocker lock(&askedLock);
    Asked *a = asked(kind);
    // With two requests open, stale becomes 2: the next two replies are dropped and the third,
    // asked after the setting, is taken.
    a->stale = a->open;
    return true;
}

bool ZqPWM::isStaleReply(quint8 kind)
{
    QMutexLocker lock(&askedLock);
    Asked *a = asked(kind);
    if (!a)
        return false;
    // Each reply closes one request, stale or not; the zero test keeps an unrequested reply from
    // driving the count negative.
    if (a->open > 0)
        --a->open;
    if (a->stale == 0)
        return false;
    --a->stale;
    return true;
}

void ZqPWM::sendGetData()
{
    sendGetData(dataPWM_freq);
    sendGetData(dataPWM_flag);
    sendGetData(dataPWM_value);
}

void ZqPWM::setData(ZqFrameReader &reader)
{
    quint8 kind = 0;
    // The kind must be read first, since it selects which counter the reply is charged to.
    if (!reader.read(kind) || isStaleReply(kind))
        return;
    float real = 0;
    quint8 byte = 0;
    switch (kind) {
    case dataPWM_freq:
        if (!reader.read(real))
            return;
        freq = real;
        emit changedFreq(real);
        break;
    case dataPWM_flag:
        if (!reader.read(byte))
            return;
        flags.setFlags(byte);
        break;
    case dataPWM_value:
        if (!reader.read(real))
            return;
        value = real;
        emit changedValue(real);
        break;
    default:
        return;
    }
    emit changed(getIndex());
}

void ZqPWM::update()
{
    sendGetData();
}

// The on/off state is not sent again.
void ZqPWM::backup()
{
    {
        // The requests before the link came back are not answered.
        QMutexLocker lock(&askedLock);
        // Must come before the settings below: sendSetting would copy the old open counts into
        // stale, and fresh replies would then be dropped.
        askedValue = askedFreq = askedFlag = Asked();
    }
    setInv(isInv());
    setFreq(getFreq());
    setOut(getValue());
}

namespace {

using Text = std::optional<QString>;

const ZqXmlAttr<ZqPWM> pwmAttrs[] = {
    {"Freq", ZqXmlValue::Kind::Real, 0, FLT_MAX, [](ZqPWM &p, const ZqXmlTaken &v) { p.setFreq(float(v.number())); },
     [](const ZqPWM &p) -> Text { return ZqTextForm::exact(p.getFreq(), 'g', 6); }},
    {"inv", ZqXmlValue::Kind::Flag, 0, 1, [](ZqPWM &p, const ZqXmlTaken &v) { p.setInv(v.flag()); },
     [](const ZqPWM &p) -> Text { return QString::number(int(p.isInv())); }},
};

} // namespace

QString ZqPWM::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, pwmAttrs, *this);
}

void ZqPWM::readXMLData(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, pwmAttrs, *this);
}
