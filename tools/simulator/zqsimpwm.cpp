/*
 * Turns host commands into settings kept per output and answers reads of them; no waveform is
 * produced. A refused value is reported through error() and leaves the earlier setting in place.
 * Settings last until another command, reset() or powerOn() changes them.
 */
#include "zqsimpwm.h"

#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 {
    cmdValue = 0x01, cmdEnable = 0x02, cmdInv = 0x05, cmdFreq = 0x06,
    cmdActHeart = 0x08, cmdActConnect = 0x09, cmdActEmgStop = 0x0A, cmdGet = 0x81, replyData = 0x80
};
enum : quint8 { dataValue = 0, dataFreq = 1, dataFlags = 4 };
enum : quint8 { flagOn = 0x01, flagInv = 0x04 };
// Element errors the host shows with the output's name: a duty outside 0..1, a frequency of 0 or less.
const quint8 errorValue = 1;
const quint8 errorFreq = 2;
}

ZqSimPWM::ZqSimPWM(ZqSimDevice *device, int outputs)
    : ZqSimModule(device, kindPWM, QStringLiteral("pwm")), m_outputs(outputs)
{
    // Each size matches what handle() reads: cmdValue takes 5 bytes, an index and a four-byte
    // float.
    setCommands({{cmdValue, 5}, {cmdEnable, 2}, {cmdInv, 2}, {cmdFreq, 5},
                 {cmdActHeart, 1}, {cmdActConnect, 1}, {cmdActEmgStop, 1}, {cmdGet, 2}});
}

quint8 ZqSimPWM::flags(int index) const
{
    const Output &o = m_outputs.at(index);
    return (o.on ? flagOn : 0) | (o.inv ? flagInv : 0);
}

void ZqSimPWM::handle(quint8 code, ZqSimReader &r)
{
    // These three carry no output index, so they must be served before the next byte is taken as
    // one.
    switch (code) {
    case cmdActHeart: actHeart = r.u8(); return;
    case cmdActConnect: actConnect = r.u8(); return;
    case cmdActEmgStop: m_actEmgStop = r.u8(); return;
    }
    const quint8 i = r.u8();
    if (!validIndex(i, m_outputs.size()))
        return;
    Output &o = m_outputs[i];
    switch (code) {
    case cmdValue: {
        const float v = r.f32();
        // Written as an accepting test, so NaN, which fails every comparison, is refused as well.
        if (v >= 0 && v <= 1)
            o.value = v;
        else
            error(errorValue, i);
        return;
    }
    case cmdFreq: {
        const float f = r.f32();
        if (f > 0)
            o.freq = f;
        else
            error(errorFreq, i);
        return;
    }
    case cmdEnable: o.on = r.u8() != 0; return;
    case cmdInv: o.inv = r.u8() != 0; return;
    case cmdGet: {
        // The reply repeats index and kind ahead of the value, so the host can match it to its
        // request; an unknown kind gets no reply.
        const quint8 kind = r.u8();
        ZqSimWriter w;
        w.u8(i).u8(kind);
        if (kind == dataValue)
            w.f32(o.value);
        else if (kind == dataFreq)
            w.f32(o.freq);
        else if (kind == dataFlags)
            w.u8(flags(i));
        else
            return;
        reply(replyData, w);
        return;
    }
    }
}

void ZqSimPWM::reset()
{
    // Frequency and inversion survive a reset; only powerOn() puts them back to their defaults.
    for (Output &o : m_outputs) {
        o.on = false;
        o.value = 0;
    }
}

void ZqSimPWM::powerOn()
{
    for (Output &o : m_outputs)
        o = Output();
    actHeart = actConnect = actNothing;
    m_actEmgStop = 0;
}

QByteArray ZqSimPWM::properties() const
{
    return ZqSimWriter().u8(m_outputs.size());
}

QStringList ZqSimPWM::state() const
{
    QStringList out = ZqSimModule::state();
    out[0] += QStringLiteral(" actOnInEmgStop=%1").arg(m_actEmgStop);
    for (int i = 0; i < m_outputs.size(); ++i)
        out << QStringLiteral("pwm out %1 value=%2 freq=%3 on=%4 inv=%5")
                   .arg(i).arg(double(m_outputs[i].value)).arg(double(m_outputs[i].freq))
                   .arg(m_outputs[i].on).arg(m_outputs[i].inv);
    return out;
}
