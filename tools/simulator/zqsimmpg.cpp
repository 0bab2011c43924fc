/*
 * Answers for a set of wheels whose axis, x and vmode each come either from digital inputs or from
 * a value the host sent, as the flag bits of the wheel say. handle() reads the wheel index and
 * passes the rest to wheelCommand(), which stores the setting; settings that bear on the selection
 * end in update(), which works it out again and calls report() on a change. Switched inputs reach
 * the same update() through the connection made in modulesCreated(). The input/output module is
 * looked up at each use and may be absent.
 */
#include "zqsimmpg.h"

#include "zqsimdevice.h"
#include "zqsimioput.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 {
    cmdEnable = 0x01, cmdInAxis = 0x02, cmdInX = 0x03, cmdInVmode = 0x04, cmdFlag = 0x05,
    cmdSlot = 0x06, cmdOutENB = 0x07, cmdAxis = 0x08, cmdX = 0x09, cmdVmode = 0x0A,
    cmdEncoder = 0x0B, cmdGet = 0x0C, cmdClearSlots = 0x0D, cmdActHeart = 0x0E, cmdActConnect = 0x0F,
    replySelection = 0x01
};
// flagOn is kept out of Wheel::flags: it mirrors Wheel::on and is added only when report() builds
// its answer.
enum : quint8 {
    flagOn = 0x01, flagAxisBinary = 0x08, flagXBinary = 0x10,
    flagAxisByHost = 0x20, flagXByHost = 0x40, flagVmodeByHost = 0x80
};
const quint8 errorSetData = 1;
}

ZqSimMPG::ZqSimMPG(ZqSimDevice *device, int wheels)
    : ZqSimModule(device, kindMPG, QStringLiteral("mpg")), m_wheels(wheels)
{
    // The numbers match the fixed bytes each handler reads: cmdSlot takes wheel, slot, axis and a
    // float, 1 + 1 + 1 + 4 = 7. cmdInAxis and cmdInX count the wheel index alone, as their list
    // may have any length up to the limit.
    setCommands({{cmdEnable, 2}, {cmdInAxis, 1}, {cmdInX, 1}, {cmdInVmode, 2}, {cmdFlag, 2},
                 {cmdSlot, 7}, {cmdOutENB, 2}, {cmdAxis, 2}, {cmdX, 2}, {cmdVmode, 2},
                 {cmdEncoder, 2}, {cmdGet, 1}, {cmdClearSlots, 1}, {cmdActHeart, 1}, {cmdActConnect, 1}});
}

void ZqSimMPG::modulesCreated()
{
    if (ZqSimIOPut *inputs = io())
        connect(inputs, &ZqSimIOPut::inputsChanged, this, [this] {
            // One input may serve several wheels, so all are worked out again; those whose
            // selection stays the same send nothing.
            for (int i = 0; i < m_wheels.size(); ++i)
                update(i, false);
        });
}

ZqSimIOPut *ZqSimMPG::io() const
{
    return m_device->module<ZqSimIOPut>();
}

void ZqSimMPG::handle(quint8 code, ZqSimReader &r)
{
    // These two carry no wheel index, so they are taken before the first byte is read as one.
    if (code == cmdActHeart || code == cmdActConnect) {
        (code == cmdActHeart ? actHeart : actConnect) = r.u8();
        return;
    }
    const quint8 i = r.u8();
    if (validIndex(i, m_wheels.size()))
        wheelCommand(code, i, r);
}

void ZqSimMPG::wheelCommand(quint8 code, quint8 i, ZqSimReader &r)
{
    Wheel &w = m_wheels[i];
    // Cases that break may have altered the selection and go on to the update at the end; those
    // that return have not, or call update() themselves.
    switch (code) {
    case cmdEnable:
        w.on = r.u8() != 0;
        if (io() && w.outENB > 0)
            io()->driveOutput(w.outENB, w.on);
        update(i, true);
        return;
    case cmdInAxis:
    case cmdInX:
        if (!readInputs(r, code == cmdInAxis ? w.inAxis : w.inX, code == cmdInAxis ? 8 : 4))
            error(errorSetData, i);
        break;
    case cmdInVmode: w.inVmode = r.u8(); break;
    // The host cannot switch a wheel on through the flags; only cmdEnable does that.
    case cmdFlag: w.flags = r.u8() & ~flagOn; break;
    case cmdSlot: {
        const quint8 slot = r.u8();
        const quint8 axis = r.u8();
        const float factor = r.f32();
        if (slot > 7)
            error(errorSetData, i);
        else
            w.axisSlots[slot] = Slot{axis, factor};
        return;
    }
    case cmdClearSlots:
        for (Slot &s : w.axisSlots)
            s = Slot();
        return;
    case cmdOutENB: w.outENB = r.u8(); return;
    case cmdAxis: w.hostAxis = r.u8(); break;
    // update() stores x in seven bits but compares before cutting it: an uncut 0x83 would differ
    // from the stored 0x03 and be reported at every update.
    case cmdX: w.hostX = r.u8() & 0x7F; break;
    case cmdVmode: w.hostVmode = r.u8(); break;
    case cmdEncoder: w.encoder = r.u8(); return;
    case cmdGet: update(i, true); return;
    }
    update(i, false);
}

// More selector inputs than the wheel has are refused whole rather than cut.
bool ZqSimMPG::readInputs(ZqSimReader &r, quint8 *store, int size)
{
    const QByteArray inputs = r.rest();
    if (inputs.size() > size)
        return false;
    // A shorter list clears the remaining entries, so nothing of an earlier, longer one stays.
    for (int k = 0; k < size; ++k)
        store[k] = k < inputs.size() ? quint8(inputs[k]) : 0;
    return true;
}

quint8 ZqSimMPG::selection(const quint8 *inputs, int size, bool binary) const
{
    ZqSimIOPut *in = io();
    if (!in)
        return 0;
    // With inputs k = 0 and k = 2 on, binary gives 1 + 4 = 5, while otherwise the first one on
    // wins and gives 1. No input on gives 0, and a number beyond the input count reads as off.
    quint8 sel = 0;
    for (int k = 0; k < size; ++k) {
        if (inputs[k] >= in->inputCount() || !in->input(inputs[k]))
            continue;
        if (!binary)
            return quint8(k + 1);
        sel |= quint8(1 << k);
    }
    return sel;
}

void ZqSimMPG::update(int index, bool always)
{
    Wheel &w = m_wheels[index];
    const quint8 axis = w.flags & flagAxisByHost ? w.hostAxis : selection(w.inAxis, 8, w.flags & flagAxisBinary);
    const quint8 x = w.flags & flagXByHost ? w.hostX : selection(w.inX, 4, w.flags & flagXBinary);
    const bool vmode = w.flags & flagVmodeByHost ? w.hostVmode != 0
                                                  : (io() && w.inVmode < io()->inputCount() && io()->input(w.inVmode));
    const bool changed = axis != w.axis || x != w.x || vmode != w.vmode;
    w.axis = axis;
    w.x = quint8(x & 0x7F);
    w.vmode = vmode;
    if (changed || always)
        report(index);
}

void ZqSimMPG::report(int index)
{
    const Wheel &w = m_wheels[index];
    const quint8 flags = w.flags | (w.on ? flagOn : 0);
    // vmode shares the byte with x as its top bit: x = 3 with vmode on goes out as 0x83.
    reply(replySelection, ZqSimWriter().u8(index).u8(flags).u8(w.axis).u8(w.x | (w.vmode ? 0x80 : 0)));
}

void ZqSimMPG::reset()
{
    // Only wheels that were on are switched off and reported; their settings survive, whereas
    // powerOn() puts everything back to defaults and sends nothing.
    for (int i = 0; i < m_wheels.size(); ++i) {
        if (m_wheels[i].on) {
            m_wheels[i].on = false;
            if (io() && m_wheels[i].outENB > 0)
                io()->driveOutput(m_wheels[i].outENB, false);
            report(i);
        }
    }
}

void ZqSimMPG::powerOn()
{
    for (Wheel &w : m_wheels)
        w = Wheel();
    actHeart = actConnect = actNothing;
}

QByteArray ZqSimMPG::properties() const
{
    return ZqSimWriter().u8(m_wheels.size());
}

QStringList ZqSimMPG::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_wheels.size(); ++i) {
        const Wheel &w = m_wheels[i];
        QStringList slotTexts;
        for (const Slot &s : w.axisSlots)
            slotTexts << QStringLiteral("%1:%2").arg(s.axis).arg(double(s.factor));
        // arg() fills the lowest number still open, so the calls must keep the order of the
        // placeholders.
        out << QStringLiteral("mpg %1 on=%2 flags=0x%3 encoder=%4 inAxis=%5 inX=%6 inVmode=%7 outENB=%8 axis=%9 x=%10 vmode=%11 slots=%12")
                   .arg(i).arg(w.on).arg(w.flags, 2, 16, QLatin1Char('0')).arg(w.encoder)
                   .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(w.inAxis), 8).toHex(',')))
                   .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(w.inX), 4).toHex(',')))
                   .arg(w.inVmode).arg(w.outENB).arg(w.axis).arg(w.x).arg(w.vmode)
                   .arg(slotTexts.join(','));
    }
    return out;
}
