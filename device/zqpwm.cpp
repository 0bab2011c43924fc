#include "zqpwm.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

ZqPWM::ZqPWM(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEOutPWM);
}

bool ZqPWM::setOut(float value)
{
    if (!(value >= 0 && value <= 1))
        return false;
    return sendCommand(ZqLinkFrame::command(cmdOut, getIndex(), value));
}

bool ZqPWM::setEnable(bool enable)
{
    qCDebug(lcDevice) << "ZqPWM::setEnable" << getIndex() << enable;
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), enable));
}

bool ZqPWM::setInv(bool inv)
{
    flags.set(flagInv, inv);
    return sendCommand(ZqLinkFrame::command(cmdInv, getIndex(), inv));
}

bool ZqPWM::setFreq(float freq)
{
    if (!(freq > 0))
        return false;
    this->freq = freq;
    qCDebug(lcDevice) << "ZqPWM::setFreq" << getIndex() << freq;
    return sendCommand(ZqLinkFrame::command(cmdFreq, getIndex(), freq));
}

bool ZqPWM::sendGetData(typeDataPWM kind)
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex(), quint8(kind)));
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
    if (!reader.read(kind))
        return;
    float real = 0;
    quint8 byte = 0;
    switch (kind) {
    case dataPWM_freq:
        if (!reader.read(real))
            return;
        freq = real;
        emit changedFreq(freq);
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
        emit changedValue(value);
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
    setInv(isInv());
    setFreq(freq);
    setOut(value);
}

void ZqPWM::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("Freq"), QString::number(freq, 'g', 6));
    writer.writeAttribute(QStringLiteral("inv"), QString::number(int(isInv())));
}

void ZqPWM::readXMLData(QXmlStreamReader &reader)
{
    const QString freqText = ZqXml::attr(reader, QStringLiteral("Freq"));
    if (!freqText.isEmpty())
        setFreq(freqText.toFloat());
    const QString invText = ZqXml::attr(reader, QStringLiteral("inv"));
    if (!invText.isEmpty())
        setInv(invText.toInt() != 0);
}
