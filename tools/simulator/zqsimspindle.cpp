/*
 * Ramps each spindle's value toward its requested target and switches digital outputs to match.
 * request() stores the target and calls step(), which moves the value, calls apply() and schedules
 * itself again until the target is reached. Host commands only change settings or read data; those
 * that change settings also end in apply(). A sorted table maps the value's magnitude to the
 * output value, which decides the element output and is reported to the host.
 */
#include "zqsimspindle.h"

#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimioput.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

#include <algorithm>
#include <cmath>

namespace {
enum : quint8 {
    cmdEnable = 1, cmdAddRow = 2, cmdClearRows = 3, cmdElement = 4, cmdResetElement = 5, cmdAcc = 6, cmdDec = 7,
    cmdOutput = 8, cmdFast = 9, cmdInput = 10, cmdReadyIgnored = 11, cmdActHeart = 12, cmdActConnect = 13,
    cmdData = 0x81, replyData = 0x80
};
enum : quint8 { itemIn = 0, itemOut = 2, itemFlags = 3 };
enum : quint8 { flagFast = 0x04, flagRun = 0x08 };
const quint8 elemNone = 0;
const int rampMs = 10;
}

ZqSimSpindle::ZqSimSpindle(ZqSimDevice *device, int spindles)
    : ZqSimModule(device, kindSpindle, QStringLiteral("spindle")), m_spindles(spindles)
{
    setCommands({{cmdEnable, 2}, {cmdAddRow, 9}, {cmdClearRows, 1}, {cmdElement, 3}, {cmdResetElement, 1},
                 {cmdAcc, 5}, {cmdDec, 5}, {cmdOutput, 3}, {cmdFast, 2}, {cmdInput, 3}, {cmdReadyIgnored, 2},
                 {cmdActHeart, 1}, {cmdActConnect, 1}, {cmdData, 2}});
}

ZqSimIOPut *ZqSimSpindle::io() const
{
    return m_device->module<ZqSimIOPut>();
}

void ZqSimSpindle::handle(quint8 code, ZqSimReader &r)
{
    // Both of these concern the whole module and carry no spindle index, unlike the commands
    // below.
    if (code == cmdActHeart || code == cmdActConnect) {
        (code == cmdActHeart ? actHeart : actConnect) = r.u8();
        return;
    }
    const quint8 i = r.u8();
    if (validIndex(i, m_spindles.size()))
        spindleCommand(code, m_spindles[i], i, r);
}

void ZqSimSpindle::spindleCommand(quint8 code, Spindle &s, int index, ZqSimReader &r)
{
    switch (code) {
    case cmdEnable: s.enabled = r.u8() != 0; break;
    case cmdAddRow: {
        // Braces fix the evaluation order: the first float on the wire is the input, the second
        // the output.
        const Row row{r.f32(), r.f32()};
        // Keeps the table sorted by input, as outValue() requires; rows with equal inputs stay in
        // order of arrival.
        s.table.insert(std::upper_bound(s.table.begin(), s.table.end(), row,
                                        [](const Row &a, const Row &b) { return a.in < b.in; }),
                       row);
        break;
    }
    case cmdClearRows: s.table.clear(); break;
    case cmdElement: s.kind = r.u8(); s.element = r.u8(); break;
    case cmdResetElement: s.kind = elemNone; s.element = 0; break;
    case cmdAcc: s.acc = r.f32(); break;
    case cmdDec: s.dec = r.f32(); break;
    case cmdOutput: {
        const quint8 role = r.u8();
        const quint8 out = r.u8();
        // Both bytes are read in any case; a role beyond the four outputs is ignored.
        if (role < 4)
            s.out[role] = out;
        break;
    }
    case cmdFast: s.fast = r.u8() != 0; break;
    case cmdInput: {
        const quint8 role = r.u8();
        const quint8 in = r.u8();
        if (role == 0)
            s.inReady = in;
        break;
    }
    case cmdReadyIgnored: s.readyIgnored = r.u8() != 0; break;
    case cmdData: {
        const quint8 item = r.u8();
        ZqSimWriter w;
        w.u8(index).u8(item);
        if (item == itemIn)
            w.f32(s.current);
        else if (item == itemOut)
            w.f32(outValue(index));
        else if (item == itemFlags)
            w.u8(flags(s));
        else
            return;
        reply(replyData, w);
        // Returns before apply(), so reading data never switches an output.
        return;
    }
    }
    apply(index);
}

void ZqSimSpindle::request(int index, float value)
{
    if (index < 0 || index >= m_spindles.size())
        return;
    m_spindles[index].target = value;
    // The first ramp step is taken at once instead of after a ramp interval.
    step(index);
}

// Moves the value toward the target by one ramp step; fast change jumps.
void ZqSimSpindle::step(int index)
{
    Spindle &s = m_spindles[index];
    // A step still pending from an earlier request would otherwise run a second ramp beside this
    // one.
    clock()->cancel(s.ramp);
    s.ramp = 0;
    // Readiness is checked anew at each step. While it fails the value heads for 0, but the
    // requested target is kept.
    const float target = ready(s) ? s.target : 0;
    const bool rising = std::fabs(target) > std::fabs(s.current);
    // Magnitudes choose the rate, so a reversal uses both: from 1000 to -300 the value falls with
    // dec down to 300, then continues through zero with acc. dec is expected to be negative, hence
    // the sign change; a rate of 0 or less makes the value jump.
    const float rate = rising ? s.acc : -s.dec;
    if (s.fast || rate <= 0) {
        s.current = target;
    } else {
        // With acc 2000 a step is 20, so a ramp from 0 to 50 goes 20, 40, 50; the last step lands
        // exactly on the target, which ends the rescheduling.
        const float delta = rate * rampMs / 1000.0f;
        s.current = std::fabs(target - s.current) <= delta ? target : s.current + (target > s.current ? delta : -delta);
    }
    apply(index);
    if (s.current != target)
        s.ramp = clock()->schedule(rampMs, [this, index] { step(index); });
}

bool ZqSimSpindle::ready(const Spindle &s) const
{
    if (!s.enabled)
        return false;
    const ZqSimIOPut *inputs = io();
    // Input 0 means none is assigned. That, a missing I/O module or a number beyond the inputs
    // counts as ready, so only an existing input that is off holds the spindle back.
    return s.readyIgnored || s.inReady == 0 || !inputs || s.inReady >= inputs->inputCount() || inputs->input(s.inReady);
}

float ZqSimSpindle::outValue(int index) const
{
    const Spindle &s = m_spindles.at(index);
    const float v = std::fabs(s.current);
    if (v == 0 || s.table.isEmpty())
        return 0;
    // Below the first row its output applies unscaled, and above the last row the last output
    // holds; only a value of exactly 0 or an empty table gives 0.
    if (v <= s.table.first().in)
        return s.table.first().out;
    for (int k = 1; k < s.table.size(); ++k) {
        const Row &a = s.table.at(k - 1);
        const Row &b = s.table.at(k);
        // Linear between rows: 100:0.2 and 200:0.6 give 0.4 at 150. Two rows with the same input
        // form a jump, where the input itself yields the first row's output.
        if (v <= b.in)
            return b.in == a.in ? b.out : a.out + (b.out - a.out) * (v - a.in) / (b.in - a.in);
    }
    return s.table.last().out;
}

quint8 ZqSimSpindle::flags(const Spindle &s) const
{
    // The run flag follows the present value, not the target, so it stays set while the spindle
    // ramps down.
    return (s.fast ? flagFast : 0) | (s.current != 0 ? flagRun : 0);
}

// Switches the outputs to the present value.
void ZqSimSpindle::apply(int index)
{
    ZqSimIOPut *outputs = io();
    if (!outputs)
        return;
    const Spindle &s = m_spindles.at(index);
    const bool run = s.current != 0;
    // Indexed by role as set with cmdOutput: enabled, turning, positive direction, negative
    // direction. An output number of 0 means the role has none.
    const bool level[4] = {s.enabled, run, s.current > 0, s.current < 0};
    for (int role = 0; role < 4; ++role)
        if (s.out[role] != 0)
            outputs->driveOutput(s.out[role], level[role]);
    if (s.kind == elemOutput)
        outputs->driveOutput(s.element, outValue(index) > 0);
}

void ZqSimSpindle::reset()
{
    // Stops through the normal ramp and keeps the table, rates and output assignments.
    for (int i = 0; i < m_spindles.size(); ++i)
        request(i, 0);
}

void ZqSimSpindle::powerOn()
{
    for (Spindle &s : m_spindles) {
        // Has to come before the record is replaced, since that discards the timer's id and the
        // old step could no longer be cancelled.
        clock()->cancel(s.ramp);
        s = Spindle();
    }
    actHeart = actConnect = actNothing;
}

QByteArray ZqSimSpindle::properties() const
{
    return ZqSimWriter().u8(quint32(m_spindles.size()));
}

QStringList ZqSimSpindle::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_spindles.size(); ++i) {
        const Spindle &s = m_spindles.at(i);
        QStringList rows;
        for (const Row &row : s.table)
            rows << QStringLiteral("%1:%2").arg(row.in).arg(row.out);
        out << QStringLiteral("spindle %1 enabled=%2 target=%3 in=%4 out=%5 flags=0x%6 acc=%7 dec=%8 element=%9,%10 "
                              "outputs=%11,%12,%13,%14 ready=%15 table=%16")
                   .arg(i).arg(s.enabled).arg(s.target).arg(s.current).arg(outValue(i))
                   .arg(flags(s), 2, 16, QLatin1Char('0')).arg(s.acc).arg(s.dec).arg(s.kind).arg(s.element)
                   .arg(s.out[0]).arg(s.out[1]).arg(s.out[2]).arg(s.out[3]).arg(s.inReady)
                   .arg(rows.join(QLatin1Char(' ')));
    }
    return out;
}
