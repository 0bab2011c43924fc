/*
 * Keeps a value and an inversion for each analog input and output and answers the host's commands
 * about them. handle() picks the element, then passes writes to setItem() and reads to report(),
 * which builds the replies. Input values come in through setInput(), output values from the host.
 * The inversion is only stored and reported; it does not change a value.
 */
#include "zqsimaioput.h"

#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 {
    cmdActHeart = 0x01, cmdActConnect = 0x02, cmdActEmgStop = 0x03,
    cmdInputSet = 0x80, cmdInputGet = 0x81, cmdOutputSet = 0x82, cmdOutputGet = 0x83,
    replyInput = 0x80, replyOutput = 0x82
};
enum : quint8 { itemValue = 1, itemInv = 2, itemFlags = 3 };
enum : quint8 { flagInv = 0x04, flagEnabled = 0x08, flagInput = 0x10 };
}

ZqSimAIOPut::ZqSimAIOPut(ZqSimDevice *device, int inputs, int outputs)
    : ZqSimModule(device, kindAIOPut, QStringLiteral("aioput")), m_inputs(inputs), m_outputs(outputs)
{
    // The numbers match the payload bytes handle() reads, for the set commands in their shortest
    // form: index, item and one inversion byte. An output value takes six.
    setCommands({{cmdActHeart, 1}, {cmdActConnect, 1}, {cmdActEmgStop, 1},
                 {cmdInputSet, 3}, {cmdInputGet, 2}, {cmdOutputSet, 3}, {cmdOutputGet, 2}});
}

bool ZqSimAIOPut::setInput(int index, float value)
{
    if (index < 0 || index >= m_inputs.size())
        return false;
    m_inputs[index].value = value;
    // Sent even when the new value equals the old one.
    report(true, quint8(index), itemValue);
    return true;
}

// An item other than value or inversion is answered with the flags byte: an inverted output gives
// 0x0C, an inverted input 0x1C.
void ZqSimAIOPut::report(bool input, quint8 index, quint8 item)
{
    const Element &e = input ? m_inputs.at(index) : m_outputs.at(index);
    ZqSimWriter w;
    w.u8(index).u8(item);
    if (item == itemValue)
        w.f32(e.value);
    else if (item == itemInv)
        w.u8(e.inv ? 1 : 0);
    else
        w.u8(flagEnabled | (e.inv ? flagInv : 0) | (input ? flagInput : 0));
    reply(input ? replyInput : replyOutput, w);
}

// Inputs take only their inversion; outputs their value too, reported back.
void ZqSimAIOPut::setItem(bool input, quint8 index, ZqSimReader &r)
{
    Element &e = input ? m_inputs[index] : m_outputs[index];
    const quint8 item = r.u8();
    if (item == itemInv) {
        e.inv = r.u8() != 0;
    } else if (item == itemValue && !input) {
        const float v = r.f32();
        // A value cut short leaves the output as it was and is not echoed.
        if (!r.ok())
            return;
        e.value = v;
        report(false, index, itemValue);
    }
}

void ZqSimAIOPut::handle(quint8 code, ZqSimReader &r)
{
    // These three carry no element index, so they must return before the next byte is taken as
    // one.
    switch (code) {
    case cmdActHeart: actHeart = r.u8(); return;
    case cmdActConnect: actConnect = r.u8(); return;
    case cmdActEmgStop: m_actEmgStop = r.u8(); return;
    }
    const bool input = code == cmdInputSet || code == cmdInputGet;
    const quint8 index = r.u8();
    if (!validIndex(index, input ? m_inputs.size() : m_outputs.size()))
        return;
    if (code == cmdInputSet || code == cmdOutputSet) {
        setItem(input, index, r);
        return;
    }
    const quint8 item = r.u8();
    if (item >= itemValue && item <= itemFlags)
        report(input, index, item);
}

void ZqSimAIOPut::reset()
{
    for (int i = 0; i < m_outputs.size(); ++i) {
        // Only outputs that really change are reported; inversions survive a reset.
        if (m_outputs[i].value != 0) {
            m_outputs[i].value = 0;
            report(false, quint8(i), itemValue);
        }
    }
}

void ZqSimAIOPut::powerOn()
{
    // Unlike reset(), this sends nothing and clears the inversions too. Input values stay, as they
    // stand for signals from outside.
    for (Element &o : m_outputs)
        o = Element();
    for (Element &in : m_inputs)
        in.inv = false;
    actHeart = actConnect = actNothing;
    m_actEmgStop = 0;
}

QByteArray ZqSimAIOPut::properties() const
{
    return ZqSimWriter().u8(m_inputs.size()).u8(m_outputs.size());
}

QStringList ZqSimAIOPut::state() const
{
    QStringList out = ZqSimModule::state();
    out[0] += QStringLiteral(" actOnInEmgStop=%1").arg(m_actEmgStop);
    for (int i = 0; i < m_inputs.size(); ++i)
        out << QStringLiteral("aioput in %1 value=%2 inv=%3").arg(i).arg(double(m_inputs[i].value)).arg(m_inputs[i].inv);
    for (int i = 0; i < m_outputs.size(); ++i)
        out << QStringLiteral("aioput out %1 value=%2 inv=%3").arg(i).arg(double(m_outputs[i].value)).arg(m_outputs[i].inv);
    return out;
}
