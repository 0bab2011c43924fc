/*
 * Turns channel bindings into a stream of sample frames. Commands bind channels and call setRun(),
 * which schedules sample(); each sample() writes the elapsed time, lets appendValue() add one
 * entry per channel and schedules the next one. appendValue() looks the modules up at every
 * sample, so a binding is never checked when it is made and simply yields an empty entry if
 * nothing stands behind it. m_timer holds the one pending sample, and setRun() must cancel it
 * before it sets another.
 */
#include "zqsimoscp.h"

#include "zqsimaioput.h"
#include "zqsimaxis.h"
#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimencoder.h"
#include "zqsimioput.h"
#include "zqsimpwm.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
// Commands and replies are numbered apart: 0x04 is both cmdSources and replySample.
enum : quint8 { cmdRun = 0x01, cmdSource = 0x02, cmdSources = 0x04, replySample = 0x04, replySources = 0x05 };
enum : quint8 { typeNone = 0, typeU8 = 1, typeI8 = 2, typeU16 = 3, typeI16 = 4, typeU32 = 5, typeI32 = 6,
                typeF32 = 7, typeReal = 8, typeI64 = 9 };
const qint64 periodMs = 10;

// What can be sampled: element kind and data item. Digital elements: 0 value,
// 1 inversion, 2 enabled; analog: 1 value; encoder: 0 count; PWM: 0 duty, 1 frequency;
// axis: 0 position, 1 speed, 2 direction; planner: 0 free places, 1 element in
// progress, 2 feed override in percent.
const quint8 sources[][2] = {
    {elemInput, 0}, {elemInput, 1}, {elemInput, 2}, {elemOutput, 0}, {elemOutput, 1}, {elemOutput, 2},
    {elemAInput, 1}, {elemAOutput, 1}, {elemEncoder, 0}, {elemPWM, 0}, {elemPWM, 1},
    {elemAxis, 0}, {elemAxis, 1}, {elemAxis, 2}, {elemPlanner, 0}, {elemPlanner, 1}, {elemPlanner, 2},
};
// The planner's quantities are not sampled: its buffer reads empty, at 100 %.
const quint16 plannerPlaces = 64;
const qint16 feedOverride = 100;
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
        setRun(r.u8() != 0);
        return;
    case cmdSource: {
        const quint8 ch = r.u8();
        Channel c;
        c.kind = r.u8();
        c.index = r.u8();
        c.item = r.u8();
        // Only the channel number is checked. An unknown kind, index or item is stored as it is
        // and shows up as typeNone in the samples.
        if (validIndex(ch, m_channels.size()))
            m_channels[ch] = c;
        return;
    }
    case cmdSources: {
        ZqSimWriter w;
        // Two bytes per source in table order, so the 17 entries make 34 bytes.
        for (const auto &s : sources)
            w.u8(s[0]).u8(s[1]);
        reply(replySources, w);
        return;
    }
    }
}

void ZqSimOscp::setRun(bool run)
{
    m_run = run;
    // The start counts as the previous sample, so the first frame carries the 10 ms since then and
    // not the time since an earlier run.
    m_lastSampleUs = clock()->nowUs();
    // Since sample() schedules itself again, a second cmdRun without this cancel would leave two
    // chains sampling side by side.
    clock()->cancel(m_timer);
    m_timer = run ? clock()->schedule(periodMs, [this] { sample(); }) : 0;
}

void ZqSimOscp::sample()
{
    // The time field is the step since the previous sample: the host adds them up.
    const qint64 now = clock()->nowUs();
    ZqSimWriter w;
    // Measured on the clock, not taken from periodMs, so a sample that comes late still adds up to
    // the right time at the host.
    w.u32(quint32(now - m_lastSampleUs));
    m_lastSampleUs = now;
    // Each channel writes an entry, even an empty one, because the entries carry no channel number
    // and are told apart by their order.
    for (const Channel &c : qAsConst(m_channels))
        appendValue(w, c);
    reply(replySample, w);
    m_timer = clock()->schedule(periodMs, [this] { sample(); });
}

// A source that is not there, or not sampled by this controller, gives type 0.
void ZqSimOscp::appendValue(ZqSimWriter &w, const Channel &c) const
{
    const int i = c.index;
    if (c.kind == elemInput || c.kind == elemOutput) {
        const ZqSimIOPut *io = m_device->module<ZqSimIOPut>();
        const bool input = c.kind == elemInput;
        if (io && c.item <= 2 && i < (input ? io->inputCount() : io->outputCount())) {
            const quint8 flags = input ? io->inputFlags(i) : io->outputFlags(i);
            // Indexed by item, which the check above keeps to 0..2: flags of 0x06 give 1 for item
            // 0, 1 for item 1 and 0 for item 2.
            static const quint8 bit[] = {0x02, 0x04, 0x08};
            w.u8(typeU8).u8((flags & bit[c.item]) ? 1 : 0);
            return;
        }
    } else if (c.kind == elemAInput || c.kind == elemAOutput) {
        const ZqSimAIOPut *aio = m_device->module<ZqSimAIOPut>();
        const bool input = c.kind == elemAInput;
        if (aio && c.item == 1 && i < (input ? aio->inputCount() : aio->outputCount())) {
            w.u8(typeF32).f32(input ? aio->inputValue(i) : aio->outputValue(i));
            return;
        }
    } else if (c.kind == elemEncoder) {
        const ZqSimEncoder *enc = m_device->module<ZqSimEncoder>();
        if (enc && c.item == 0 && i < enc->count()) {
            w.u8(typeI32).i32(enc->value(i));
            return;
        }
    } else if (c.kind == elemPWM) {
        const ZqSimPWM *pwm = m_device->module<ZqSimPWM>();
        if (pwm && c.item <= 1 && i < pwm->count()) {
            w.u8(typeF32).f32(c.item == 0 ? pwm->value(i) : pwm->frequency(i));
            return;
        }
    } else if (c.kind == elemAxis) {
        const ZqSimAxis *axes = m_device->module<ZqSimAxis>();
        if (axes && i < axes->count()) {
            switch (c.item) {
            // The unsigned writer carries the two's complement bits: a counter of -5 goes out as
            // 0xFFFFFFFFFFFFFFFB, and below a direction of -1 as 0xFF.
            case 0: w.u8(typeI64).u64(quint64(qint64(axes->counter(i)))); return;
            case 1: w.u8(typeReal).f32(float(axes->speed(i))); return;   // type 8 travels in four bytes too
            case 2: w.u8(typeI8).u8(quint8(qint8(axes->direction(i)))); return;
            }
        }
    } else if (c.kind == elemPlanner && m_device->module(kindPlanner)) {
        // The item alone picks the value here; c.index is not looked at.
        switch (c.item) {
        case 0: w.u8(typeU16).u16(plannerPlaces); return;
        case 1: w.u8(typeU32).u32(0); return;
        case 2: w.u8(typeI16).i16(feedOverride); return;
        }
    }
    // Reached by every branch that did not return. No value bytes follow this type, so the frame
    // length depends on what the channels found.
    w.u8(typeNone);
}

void ZqSimOscp::reset()
{
    // Sampling ends but the bindings stay; powerOn() clears those as well.
    setRun(false);
}

void ZqSimOscp::powerOn()
{
    setRun(false);
    // A cleared channel has item 255, which no branch of appendValue() accepts.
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
    // Relies on the base class giving at least one line.
    out[0] += QStringLiteral(" run=%1").arg(m_run);
    for (int i = 0; i < m_channels.size(); ++i)
        out << QStringLiteral("oscp channel %1 kind=%2 index=%3 item=%4")
                   .arg(i).arg(m_channels[i].kind).arg(m_channels[i].index).arg(m_channels[i].item);
    return out;
}
