#include "zqmpg.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqlinkframe.h"
#include "zqxml.h"

#include <QStringList>
#include <QXmlStreamWriter>

namespace {
// Firmware after 2.2.18 clears all axis slots with one command.
const quint32 lastVersionWithoutClear = 0x02021200;

}

ZqMPG::ZqMPG(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEMPG);
}

unsigned char ZqMPG::getInAxis(int position) const
{
    return position >= 0 && position < axisInputs ? inAxis[position] : 0;
}

unsigned char ZqMPG::getInX(int position) const
{
    return position >= 0 && position < xInputs ? inX[position] : 0;
}

bool ZqMPG::setEnable(bool enable)
{
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), enable));
}

// Positions from n on are cleared; inputs past the store are left out.
bool ZqMPG::setInputs(quint8 code, unsigned char *store, int size, const unsigned char *inputs,
                      unsigned char n)
{
    if (n > size) {
        qCDebug(lcDevice) << "ZqMPG::setInputs" << getIndex() << "code" << code << "ignores"
                 << QByteArray(reinterpret_cast<const char *>(inputs) + size, n - size).toHex(',');
        n = quint8(size);
    }
    QByteArray command = ZqLinkFrame::command(code, getIndex());
    for (int i = n; i < size; ++i)
        store[i] = 0;
    for (int i = 0; i < n; ++i) {
        command.append(char(inputs[i]));
        store[i] = inputs[i];
    }
    return sendCommand(command);
}

bool ZqMPG::setInAxis(const unsigned char *inputs, unsigned char n)
{
    return setInputs(cmdInAxis, inAxis, axisInputs, inputs, n);
}

bool ZqMPG::setInX(const unsigned char *inputs, unsigned char n)
{
    return setInputs(cmdInX, inX, xInputs, inputs, n);
}

bool ZqMPG::setInVmode(unsigned char input)
{
    inVmode = input;
    return sendCommand(ZqLinkFrame::command(cmdInVmode, getIndex(), input));
}

// The state bit 0x01 belongs to the controller and is kept.
bool ZqMPG::setFlag(unsigned char flag)
{
    const bool sent = sendCommand(ZqLinkFrame::command(cmdFlag, getIndex(), flag));
    flags.setFlags(flag | (getFlag() & flagState));
    return sent;
}

bool ZqMPG::setDataAxis(unsigned char slot, unsigned char axis, float factor, QVariant tag)
{
    if (slot >= slotCount) {
        qCDebug(lcDevice) << "ZqMPG::setDataAxis" << getIndex() << "no slot" << slot;
        return false;
    }
    axisSlots[slot] = Slot{tag, axis, factor};
    return sendCommand(ZqLinkFrame::command(cmdDataAxis, getIndex(), slot, axis, factor));
}

bool ZqMPG::setOutENB(unsigned char output)
{
    outENB = output;
    return sendCommand(ZqLinkFrame::command(cmdOutENB, getIndex(), output));
}

bool ZqMPG::setEncoder(unsigned char encoder)
{
    this->encoder = encoder;
    return sendCommand(ZqLinkFrame::command(cmdEncoder, getIndex(), encoder));
}

bool ZqMPG::setIndexAxis(uchar m_index)
{
    qCDebug(lcDevice) << "setManualIA" << m_index;
    return sendCommand(ZqLinkFrame::command(cmdIndexAxis, getIndex(), m_index));
}

bool ZqMPG::setIndexX(uchar m_index)
{
    return sendCommand(ZqLinkFrame::command(cmdIndexX, getIndex(), m_index));
}

bool ZqMPG::setVmode(uchar m_index)
{
    return sendCommand(ZqLinkFrame::command(cmdVmode, getIndex(), m_index));
}

bool ZqMPG::sendGetData()
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex()));
}

bool ZqMPG::clearDataAxis()
{
    const ZqModule *module = getModule();
    const ZqDevice *device = module ? module->getDevice() : nullptr;
    if (device && quint32(device->getVersion()) > lastVersionWithoutClear) {
        axisSlots.fill(Slot());
        return sendCommand(ZqLinkFrame::command(cmdClearDataAxis, getIndex()));
    }
    bool sent = true;
    for (quint8 slot = 0; slot < slotCount; ++slot)
        sent = setDataAxis(slot, 0, 0, QVariant()) && sent;
    return sent;
}

// A change of the state bit announces all three values again. The
// configuration bits are the operator's, sent by setFlag: a report of a
// controller still being restored after its reset carries its power-on ones.
void ZqMPG::setData(unsigned char flags, unsigned char axis, unsigned char multiplier, bool vmode)
{
    const bool stateChanged = (getFlag() ^ flags) & flagState;
    this->flags.setFlags((getFlag() & ~flagState) | (flags & flagState));
    if (stateChanged || axis != curAxis) {
        qCDebug(lcDevice) << "Changed curMPG iA" << curAxis;
        curAxis = axis;
        emit changedCurIndexAxis(axis);
    }
    if (stateChanged || multiplier != curX) {
        qCDebug(lcDevice) << "Changed curMPG iX" << curX;
        curX = multiplier;
        emit changedCurIndexX(multiplier);
    }
    if (stateChanged || vmode != curVmode) {
        qCDebug(lcDevice) << "Changed curMPG Vmode" << (vmode ? "true" : "false");
        curVmode = vmode;
        emit changedCurVmode(vmode);
    }
}

// Error 2 (wrong enable) reaches the operator as information.
void ZqMPG::setError(int code, const QString &)
{
    ZqElement::setError(code == -2 || code == 2 ? 2 : code, tr("error"));
}

void ZqMPG::update()
{
    sendGetData();
}

// A reset controller keeps none of it: after the inputs and the encoder go the
// enable output, the configuration bits of the flag byte (the state bit is
// the controller's) and the slots the machine filled. The machine switches
// the wheel on again with its own reset.
void ZqMPG::backup()
{
    setInX(inX, xInputs);
    setInAxis(inAxis, axisInputs);
    setInVmode(inVmode);
    setEncoder(encoder);
    setOutENB(outENB);
    setFlag(quint8(getFlag() & ~flagState));
    for (quint8 slot = 0; slot < slotCount; ++slot)
        setDataAxis(slot, axisSlots.at(slot).axis, axisSlots.at(slot).factor, axisSlots.at(slot).tag);
}

namespace {

using Text = std::optional<QString>;
using Kind = ZqXmlValue::Kind;

// The inputs that choose the axis or the multiplier: bytes; an older
// file's longer list is cut to the switch's positions when taken.
QString inputsProblem(const QString &text)
{
    QString why = ZqXmlValue::realsProblem(text, 1, 255, 0, 255);
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (why.isEmpty() && !part.trimmed().isEmpty())
            why = ZqXmlValue::wholeProblem(part, 0, 255);
    }
    return why;
}

QByteArray splitInputs(const QString &text)
{
    QByteArray inputs;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        inputs.append(char(item.trimmed().toInt()));
    return inputs;
}

// A list of inputs, one per position: N of them written; the setter takes
// as many as the switch has.
template<int N, bool (ZqMPG::*set)(const unsigned char *, unsigned char), unsigned char (ZqMPG::*get)(int) const>
constexpr ZqXmlAttr<ZqMPG> inputsAttr(const char *name)
{
    return {name, Kind::Form, 0, 0,
            [](ZqMPG &m, const ZqXmlTaken &v) {
                const QByteArray in = splitInputs(v.text);
                (m.*set)(reinterpret_cast<const unsigned char *>(in.constData()), (unsigned char)in.size());
            },
            [](const ZqMPG &m) -> Text {
                QStringList items;
                for (int i = 0; i < N; ++i)
                    items << QString::number((m.*get)(i));
                return items.join(QLatin1Char(','));
            },
            false, inputsProblem};
}

template<bool (ZqMPG::*set)(unsigned char), unsigned char (ZqMPG::*get)() const>
constexpr ZqXmlAttr<ZqMPG> byteAttr(const char *name)
{
    return {name, Kind::Whole, 0, 255, [](ZqMPG &m, const ZqXmlTaken &v) { (m.*set)((unsigned char)v.whole()); },
            [](const ZqMPG &m) -> Text { return QString::number((m.*get)()); }};
}

const ZqXmlAttr<ZqMPG> mpgAttrs[] = {
    inputsAttr<ZqMPG::axisInputs, &ZqMPG::setInAxis, &ZqMPG::getInAxis>("inAxis"),
    inputsAttr<ZqMPG::xInputs, &ZqMPG::setInX, &ZqMPG::getInX>("inX"),
    byteAttr<&ZqMPG::setInVmode, &ZqMPG::getInVmode>("inVmode"),
    byteAttr<&ZqMPG::setOutENB, &ZqMPG::getOutENB>("outENB"),
    byteAttr<&ZqMPG::setFlag, &ZqMPG::getFlag>("flag"),
    {"pulses", Kind::Whole, 0, 65535, [](ZqMPG &m, const ZqXmlTaken &v) { m.setPulses((unsigned short)v.whole()); },
     [](const ZqMPG &m) -> Text { return QString::number(m.getPulses()); }},
    byteAttr<&ZqMPG::setEncoder, &ZqMPG::getEncoder>("encoder"),
};

} // namespace

QString ZqMPG::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, mpgAttrs, *this);
}

void ZqMPG::readXMLData(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, mpgAttrs, *this);
}
