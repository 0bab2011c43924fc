/*
 * Keeps a set of pulse counters that the tests drive and the host configures and reads. Host
 * commands reach handle() through ZqSimModule::command(), which has already taken off the code and
 * checked the minimum length, while pulses() is called directly. Both work on the same Counter
 * entries, and report() sends an entry's count or flags back.
 */
#include "zqsimencoder.h"

#include "zqsimframelog.h"
#include "zqsimdevice.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdEnable = 0x02, cmdScale = 0x03, cmdInv = 0x05, cmdPreset = 0x80, cmdGet = 0x81, replyData = 0x80 };
enum : quint8 { dataCount = 0, dataFlags = 2 };
enum : quint8 { flagOn = 0x01, flagInv = 0x08 };
const quint8 errorScale = 1;
}

ZqSimEncoder::ZqSimEncoder(ZqSimDevice *device, int counters)
    : ZqSimModule(device, kindEncoder, QStringLiteral("encoder")), m_counters(counters)
{
    // Lengths count the index byte too: cmdPreset needs 6, for index, kind and a 32-bit count.
    setCommands({{cmdEnable, 2}, {cmdScale, 3}, {cmdInv, 2}, {cmdPreset, 6}, {cmdGet, 2}});
}

quint8 ZqSimEncoder::flags(int index) const
{
    const Counter &c = m_counters.at(index);
    return (c.on ? flagOn : 0) | (c.inv ? flagInv : 0);
}

bool ZqSimEncoder::pulses(int index, qint32 n)
{
    if (index < 0 || index >= m_counters.size())
        return false;
    Counter &c = m_counters[index];
    if (!c.on) {
        m_device->log()->event(name(), QStringLiteral("counter %1 is off, %2 pulses not counted").arg(index).arg(n));
        return true;
    }
    // Inversion acts as pulses arrive and leaves the stored count alone: 10 pulses, then inversion
    // on and 4 more, give 6.
    c.count += c.inv ? -n : n;
    report(quint8(index), dataCount);
    return true;
}

void ZqSimEncoder::report(quint8 index, quint8 kind)
{
    ZqSimWriter w;
    w.u8(index).u8(kind);
    if (kind == dataCount)
        w.i32(m_counters.at(index).count);
    else
        w.u8(flags(index));
    reply(replyData, w);
}

void ZqSimEncoder::handle(quint8 code, ZqSimReader &r)
{
    const quint8 i = r.u8();
    if (!validIndex(i, m_counters.size()))
        return;
    Counter &c = m_counters[i];
    switch (code) {
    case cmdEnable: c.on = r.u8() != 0; return;
    case cmdInv: c.inv = r.u8() != 0; return;
    case cmdScale: {
        const quint16 s = r.u16();
        // A scale of 0 is answered with an error and the previous scale stays in force.
        if (s == 0)
            error(errorScale, i);
        else
            c.scale = s;
        return;
    }
    case cmdPreset:
        // A preset sends no report; the host sees the new count with cmdGet or at the next counted
        // pulses.
        if (r.u8() == dataCount)
            c.count = r.i32();
        return;
    case cmdGet: {
        const quint8 kind = r.u8();
        if (kind == dataCount || kind == dataFlags)
            report(i, kind);
        return;
    }
    }
}

void ZqSimEncoder::powerOn()
{
    for (Counter &c : m_counters)
        c = Counter();
}

QByteArray ZqSimEncoder::properties() const
{
    return ZqSimWriter().u8(m_counters.size());
}

QStringList ZqSimEncoder::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_counters.size(); ++i)
        out << QStringLiteral("encoder %1 count=%2 scale=%3 on=%4 inv=%5")
                   .arg(i).arg(m_counters[i].count).arg(m_counters[i].scale)
                   .arg(m_counters[i].on).arg(m_counters[i].inv);
    return out;
}
