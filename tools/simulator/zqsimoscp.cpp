#include "zqsimoscp.h"

#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimioput.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdRun = 0x01, cmdSource = 0x02, cmdSources = 0x04, replySample = 0x04, replySources = 0x05 };
enum : quint8 { typeNone = 0, typeU8 = 1, typeI8 = 2, typeU16 = 3, typeI16 = 4, typeU32 = 5, typeI32 = 6,
                typeF32 = 7, typeReal = 8, typeI64 = 9 };
const int periodMs = 10;

// The sources the board offers, each with the value type it streams. Inputs
// and outputs give their live state; the others stand for quantities of the
// board and hold fixed values that reach into the range of their type.
struct Source { quint8 kind; quint8 item; quint8 type; double value; };
const Source sources[] = {
    {elemInput, 0, typeU8, 0},
    {elemOutput, 0, typeU8, 0},
    {elemAxis, 0, typeI64, -5000000000.0},   // position in steps
    {elemAxis, 1, typeF32, 1.5},             // speed
    {elemAxis, 2, typeI8, -1},               // direction
    {elemEncoder, 0, typeI32, -70000},
    {elemAInput, 0, typeU16, 60000},
    {elemAOutput, 0, typeI16, -1200},
    {elemPWM, 0, typeReal, 0.25},            // duty
    {elemPlanner, 0, typeU32, 3000000000.0}, // element in progress
};

const Source *findSource(quint8 kind, quint8 item)
{
    for (const Source &s : sources)
        if (s.kind == kind && s.item == item)
            return &s;
    return nullptr;
}
}

ZqSimOscp::ZqSimOscp(ZqSimDevice *device, int channels)
    : ZqSimModule(device, kindOscp, QStringLiteral("oscp")), m_channels(channels)
{
    setCommands({{cmdRun, 1}, {cmdSource, 4}, {cmdSources, 0}});
}

void ZqSimOscp::handle(quint8 code, ZqSimReader &r)
{
    switch (code) {
    case cmdRun:
        run(r.u8() != 0);
        break;
    case cmdSource: {
        const quint8 channel = r.u8();
        if (!validIndex(channel, m_channels.size()))
            return;
        Channel &c = m_channels[channel];
        c.kind = r.u8();
        c.index = r.u8();
        c.item = r.u8();
        break;
    }
    case cmdSources: {
        ZqSimWriter w;
        for (const Source &s : sources)
            w.u8(s.kind).u8(s.item);
        reply(replySources, w);
        break;
    }
    default: break;
    }
}

void ZqSimOscp::run(bool on)
{
    m_running = on;
    clock()->cancel(m_timer);
    m_timer = on ? clock()->schedule(periodMs, [this] { sample(); }) : 0;
}

void ZqSimOscp::sample()
{
    ZqSimWriter w;
    w.u32(quint32(clock()->nowUs()));
    for (const Channel &c : qAsConst(m_channels))
        appendValue(w, c);
    reply(replySample, w);
    m_timer = clock()->schedule(periodMs, [this] { sample(); });
}

void ZqSimOscp::appendValue(ZqSimWriter &w, const Channel &c) const
{
    const Source *s = findSource(c.kind, c.item);
    if (!s) {
        w.u8(typeNone);
        return;
    }
    double v = s->value;
    if (ZqSimIOPut *io = m_device->module<ZqSimIOPut>()) {
        if (c.kind == elemInput && c.index < io->inputCount())
            v = io->input(c.index);
        else if (c.kind == elemOutput && c.index < io->outputCount())
            v = io->output(c.index);
    }
    w.u8(s->type);
    switch (s->type) {
    case typeU8: case typeI8: w.u8(quint32(qint32(v))); break;
    case typeU16: case typeI16: w.u16(quint32(qint32(v))); break;
    case typeU32: w.u32(quint32(v)); break;
    case typeI32: w.i32(qint32(v)); break;
    case typeF32: case typeReal: w.f32(float(v)); break;
    case typeI64: w.u64(quint64(qint64(v))); break;
    default: break;
    }
}

void ZqSimOscp::powerOn()
{
    run(false);
    for (Channel &c : m_channels)
        c = Channel();
}

QByteArray ZqSimOscp::properties() const
{
    return ZqSimWriter().u8(m_channels.size());
}

QStringList ZqSimOscp::state() const
{
    QStringList out = ZqSimModule::state();
    out[0] += QStringLiteral(" run=%1").arg(m_running);
    for (int i = 0; i < m_channels.size(); ++i)
        out << QStringLiteral("oscp channel %1 kind=%2 index=%3 item=%4")
                   .arg(i).arg(m_channels[i].kind).arg(m_channels[i].index).arg(m_channels[i].item);
    return out;
}
