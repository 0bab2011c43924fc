/*
 * Simulates digital inputs and outputs with inversion, previous values and timed pulses. Level
 * changes from the tests enter through setLevel(), which compares all inputs before and after and
 * sends bitmaps of the groups that differ. Host commands enter through handle(), and output
 * changes from there, from pulses, from reset() and from driveOutput() pass through setOutput(),
 * which also reports them. Each output holds the handle of its pending pulse, 0 meaning none, and
 * that event must be cancelled before the output is given a new state by command.
 */
#include "zqsimioput.h"

#include "zqsimclock.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 {
    cmdInputInv = 0x01, cmdOutputInv = 0x02, cmdGroup = 0x03, cmdOut = 0x04, cmdPulse = 0x08,
    cmdActHeart = 0x09, cmdActConnect = 0x0A, cmdActEmgStop = 0x0B,
    cmdInputData = 0x66, cmdOutputData = 0x67,
    replyBitmap = 0xC8, replyFlags = 0xCA
};
enum : quint8 { flagPrev = 0x01, flagValue = 0x02, flagInv = 0x04, flagEnabled = 0x08, flagInput = 0x10 };
// Inputs 0 and 1 are fixed off and on; the first user output is 1.
const int firstUserInput = 2;
const int firstUserOutput = 1;
}

ZqSimIOPut::ZqSimIOPut(ZqSimDevice *device, int inputs, int outputs)
    : ZqSimModule(device, kindIOPut, QStringLiteral("ioput")), m_inputs(inputs), m_outputs(outputs)
{
    setCommands({{cmdInputInv, 2}, {cmdOutputInv, 2}, {cmdGroup, 3}, {cmdOut, 2}, {cmdPulse, 6},
                 {cmdActHeart, 1}, {cmdActConnect, 1}, {cmdActEmgStop, 1},
                 {cmdInputData, 1}, {cmdOutputData, 1}});
}

bool ZqSimIOPut::input(int index) const
{
    // The two fixed inputs ignore both level and inversion: 0 reads off and 1 reads on.
    if (index < firstUserInput)
        return index == 1;
    const Input &in = m_inputs.at(index);
    // Level and inversion combine as an exclusive or, so a high level on an inverted input reads
    // off.
    return in.level != in.inv;
}

bool ZqSimIOPut::output(int index) const
{
    return m_outputs.at(index).value;
}

quint8 ZqSimIOPut::inputFlags(int index) const
{
    const Input &in = m_inputs.at(index);
    quint8 f = flagInput | (in.prev ? flagPrev : 0) | (input(index) ? flagValue : 0) | (in.inv ? flagInv : 0);
    if (index >= firstUserInput)
        f |= flagEnabled;
    else if (index == 1)
        f |= flagPrev;
    return f;
}

quint8 ZqSimIOPut::outputFlags(int index) const
{
    const Output &o = m_outputs.at(index);
    return (o.prev ? flagPrev : 0) | (o.value ? flagValue : 0) | (o.inv ? flagInv : 0)
           | (index >= firstUserOutput ? flagEnabled : 0);
}

QVector<bool> ZqSimIOPut::inputValues() const
{
    QVector<bool> v(m_inputs.size());
    for (int i = 0; i < v.size(); ++i)
        v[i] = input(i);
    return v;
}

bool ZqSimIOPut::setLevel(int index, bool level)
{
    if (index < 0 || index >= m_inputs.size())
        return false;
    // The snapshot must be taken before the level changes, since sendGroups() finds the changes by
    // comparing with it. Setting the same level again, or a level on a fixed input, therefore
    // sends nothing.
    const QVector<bool> before = inputValues();
    m_inputs[index].level = level;
    sendGroups(before);
    return true;
}

void ZqSimIOPut::setInputInv(int index, bool inv)
{
    const QVector<bool> before = inputValues();
    m_inputs[index].inv = inv;
    // The previous value is stored before the reply so that the flags in it are up to date. The
    // reply goes out even if the value stays the same, as it does for inputs 0 and 1.
    if (input(index) != before[index])
        m_inputs[index].prev = before[index];
    reply(replyFlags, ZqSimWriter().u8(index).u8(inputFlags(index)));
    if (input(index) != before[index])
        emit inputsChanged();
}

// Sends one bitmap per group of eight whose values changed, and keeps each
// changed input's previous value.
void ZqSimIOPut::sendGroups(const QVector<bool> &before)
{
    const QVector<bool> now = inputValues();
    bool any = false;
    for (int g = 0; g * 8 < now.size(); ++g) {
        quint8 bits = 0;
        bool changed = false;
        for (int k = 0; k < 8 && g * 8 + k < now.size(); ++k) {
            const int i = g * 8 + k;
            // The bitmap carries all values of the group, not just the changed ones: with inputs 1
            // and 3 on and the others off, group 0 sends 0x0A. Input 10 is bit 2 of group 1.
            if (now[i])
                bits |= quint8(1 << k);
            if (now[i] != before[i]) {
                m_inputs[i].prev = before[i];
                changed = true;
            }
        }
        if (changed)
            reply(replyBitmap, ZqSimWriter().u8(g).u8(bits));
        any = any || changed;
    }
    // Emitted once after the last group, however many inputs changed, so listeners find all
    // previous values already stored.
    if (any)
        emit inputsChanged();
}

void ZqSimIOPut::setOutput(int index, bool value)
{
    Output &o = m_outputs[index];
    // Only a real change moves the previous value; repeating a value keeps it but still sends a
    // report.
    if (o.value != value)
        o.prev = o.value;
    o.value = value;
    reportOutput(index);
}

void ZqSimIOPut::reportOutput(int index)
{
    reply(replyFlags, ZqSimWriter().u8(index).u8(outputFlags(index)));
}

void ZqSimIOPut::driveOutput(int index, bool value)
{
    // Output 0, indexes out of range and unchanged values are ignored without a report.
    if (index >= firstUserOutput && index < m_outputs.size() && m_outputs[index].value != value)
        setOutput(index, value);
}

// The output takes the pulse level for ms, then the opposite level; a new
// command on the output ends a pulse that is still running.
void ZqSimIOPut::pulse(int index, bool level, quint32 ms)
{
    Output &o = m_outputs[index];
    // Without this, the end of an earlier pulse would still fire and cut the new one short.
    clock()->cancel(o.pulse);
    setOutput(index, level);
    o.pulse = clock()->schedule(ms, [this, index, level] {
        // The event has fired, so its handle is dropped before a later command could try to cancel
        // it.
        m_outputs[index].pulse = 0;
        // The end level is the opposite of the pulse level, not the level before the pulse: an
        // output already on that gets an "on" pulse ends up off.
        setOutput(index, !level);
    });
}

void ZqSimIOPut::handle(quint8 code, ZqSimReader &r)
{
    switch (code) {
    case cmdInputInv: case cmdInputData: {
        const quint8 i = r.u8();
        if (!validIndex(i, m_inputs.size()))
            return;
        if (code == cmdInputInv)
            setInputInv(i, r.u8() != 0);
        else
            reply(replyFlags, ZqSimWriter().u8(i).u8(inputFlags(i)));
        return;
    }
    case cmdOutputInv: case cmdOut: case cmdPulse: case cmdOutputData: {
        const quint8 i = r.u8();
        if (!validIndex(i, m_outputs.size()))
            return;
        if (code == cmdOutputInv) {
            m_outputs[i].inv = r.u8() != 0;
            reportOutput(i);
        } else if (code == cmdOut) {
            clock()->cancel(m_outputs[i].pulse);
            m_outputs[i].pulse = 0;
            setOutput(i, r.u8() != 0);
        } else if (code == cmdPulse) {
            // The level is read in a statement of its own because C++ does not fix the order in
            // which call arguments are evaluated, and the level byte must be read before the
            // duration.
            const bool level = r.u8() != 0;
            pulse(i, level, r.u32());
        } else {
            reportOutput(i);
        }
        return;
    }
    case cmdGroup: {
        const quint8 g = r.u8();
        const quint8 values = r.u8();
        const quint8 mask = r.u8();
        // The group count is rounded up, so 12 outputs accept groups 0 and 1.
        if (!validIndex(g, (m_outputs.size() + 7) / 8))
            return;
        for (int k = 0; k < 8; ++k) {
            const int i = g * 8 + k;
            // Only outputs selected by the mask are touched, and bits past the last output are
            // skipped. Group 1 with values 0x05 and mask 0x07 turns outputs 8 and 10 on and 9 off,
            // each with its own report.
            if ((mask & (1 << k)) && i < m_outputs.size()) {
                clock()->cancel(m_outputs[i].pulse);
                m_outputs[i].pulse = 0;
                setOutput(i, values & (1 << k));
            }
        }
        return;
    }
    case cmdActHeart: actHeart = r.u8(); return;
    case cmdActConnect: actConnect = r.u8(); return;
    case cmdActEmgStop: m_actEmgStop = r.u8(); return;
    }
}

void ZqSimIOPut::reset()
{
    for (int i = 0; i < m_outputs.size(); ++i) {
        clock()->cancel(m_outputs[i].pulse);
        m_outputs[i].pulse = 0;
        // Only outputs that are on are switched and reported; inversion settings stay. The
        // inherited time-out handling also ends here for every action but actNothing.
        if (m_outputs[i].value)
            setOutput(i, false);
    }
}

void ZqSimIOPut::powerOn()
{
    for (Output &o : m_outputs) {
        // Cancelled first because the assignment below wipes the handle, after which the pending
        // pulse could no longer be stopped and would switch the fresh output.
        clock()->cancel(o.pulse);
        o = Output();
    }
    // The level is kept, since it stands for the signal the tests apply to the pin, not for a
    // setting of the board.
    for (Input &in : m_inputs) {
        in.inv = false;
        in.prev = false;
    }
    actHeart = actConnect = actNothing;
    m_actEmgStop = 0;
}

QByteArray ZqSimIOPut::properties() const
{
    return ZqSimWriter().u8(m_inputs.size()).u8(m_outputs.size());
}

QStringList ZqSimIOPut::state() const
{
    QStringList out = ZqSimModule::state();
    // The base class supplies exactly one line, so the first entry exists and can be extended.
    out[0] += QStringLiteral(" actOnInEmgStop=%1").arg(m_actEmgStop);
    for (int i = 0; i < m_inputs.size(); ++i)
        out << QStringLiteral("ioput in %1 level=%2 inv=%3 value=%4 flags=0x%5")
                   .arg(i).arg(m_inputs[i].level).arg(m_inputs[i].inv).arg(input(i))
                   .arg(inputFlags(i), 2, 16, QLatin1Char('0'));
    for (int i = 0; i < m_outputs.size(); ++i)
        out << QStringLiteral("ioput out %1 value=%2 inv=%3 level=%4 flags=0x%5")
                   .arg(i).arg(m_outputs[i].value).arg(m_outputs[i].inv)
                   .arg(m_outputs[i].value != m_outputs[i].inv)
                   .arg(outputFlags(i), 2, 16, QLatin1Char('0'));
    return out;
}
