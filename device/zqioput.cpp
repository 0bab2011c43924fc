/*
 * Keeps the host's picture of a digital input or output and sends its commands. setOut and the
 * pulse calls only send; the flags follow through setData and setNow. Inversion is the exception:
 * setInv changes the flag at once and remembers what it sent, so setData can tell an outdated
 * report from a current one. The functions at the end work on groups of elements, as a byte or as
 * a list of indexes.
 */
#include "zqioput.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmodule.h"

#include <QStringList>

// These have no module, so their commands are not sent: sendCommand returns false.
ZqIOPut ZqIOPut::In0(nullptr, QStringLiteral("In_0.-1"), false);
ZqIOPut ZqIOPut::In1(nullptr, QStringLiteral("In_1.-1"), true);
ZqIOPut ZqIOPut::Out(nullptr, QStringLiteral("Out.-1"), false);

ZqIOPut::ZqIOPut(ZqModule *module, QString comment, bool input)
    : ZqElement(module)
{
    setTypeElement(input ? typeEInput : typeEOutput);
    addComment(comment);
    flags.set(flagInput, input);
    setObjectName(QStringLiteral("IO"));
    // setInv thus raises changed(index) as well, through changedInv.
    connect(this, &ZqIOPut::changedInv, this, [this] { emit changed(getIndex()); });
}

void ZqIOPut::makeInput()
{
    setTypeElement(typeEInput);
    flags.set(flagInput, true);
}

void ZqIOPut::replaceComments(const QString &comment)
{
    // The loop runs over a copy of the notes, so removing them meanwhile does not disturb it.
    for (const QString &note : getComments().split(QLatin1Char(',')))
        removeComment(note);
    addComment(comment);
}

void ZqIOPut::setInv(bool inv)
{
    // Noted before the command goes out, so a report taken in between is already checked against
    // the new value.
    invSent = inv;
    flags.set(flagInv, inv);
    sendCommand(ZqLinkFrame::command(isInput() ? cmdInvInput : cmdInvOutput, getIndex(), inv));
    emit changedInv(inv);
}

// The controller answers in order: a report still showing the other
// inversion than the one just sent answers a request sent before it, and
// taken it would be what a save then writes. The check is against what was
// sent, not the flags: setInv may change them while a report is taken.
void ZqIOPut::setData(unsigned char report)
{
    const quint8 old = getFlags();
    // Loaded once, so the pointer tested is the one called even if the hook is changed meanwhile.
    if (auto hook = reportReadHook.load())
        hook(this);
    // Kept bits come from the host, the others from the report. An output also keeps its flagPrev,
    // while an input takes it from the report.
    const quint8 kept = isInput() ? quint8(hostBits) : quint8(hostBits | flagPrev);
    quint8 now = quint8((old & kept) | (report & ~kept));
    // After setInv(true) this is 1. A report with the inversion clear leaves it at 1 and the flag
    // set; the first report with it set turns it to -1, and later reports are followed as they
    // come. The exchange clears only the value read here, so a newer setInv is not forgotten.
    int sent = invSent;
    if (sent >= 0 && bool(report & flagInv) != bool(sent))
        now = quint8(sent ? now | flagInv : now & ~flagInv);
    else if (sent >= 0)
        invSent.compare_exchange_strong(sent, -1);
    flags.setFlags(now);
    if ((now ^ old) & flagInv)
        qCDebug(lcDevice) << (isInput() ? "ZqIOPut::input" : "ZqIOPut::output") << getIndex() << "changed inv"
                 << ((now & flagInv) ? "true" : "false");
    if (now != old)
        emit changed(getIndex());
}

void ZqIOPut::setOutTogg()
{
    setOut(!isNow());
}

void ZqIOPut::setNow(bool _now)
{
    if (!isEnable())
        return;
    const bool before = isNow();
    // The previous state is updated on every call, so a repeated value makes both flags equal,
    // without a signal.
    flags.set(flagPrev, before);
    flags.set(flagNow, _now);
    if (before != _now)
        emit changed(getIndex());
}

void ZqIOPut::setOut(bool now)
{
    sendCommand(ZqLinkFrame::command(cmdOut, getIndex(), now));
}

void ZqIOPut::setOutPulse(bool _now, uint time_ms)
{
    sendCommand(ZqLinkFrame::command(cmdOutPulse, getIndex(), _now, quint32(time_ms)));
}

void ZqIOPut::setDefInvOut()
{
    // Brings an output's inversion in line with flagPrev: with flagPrev set and inversion clear,
    // setInv(true) is sent; when they agree, nothing is.
    if (!isInput() && isInv() != flags.get(flagPrev))
        setInv(!isInv());
}

void ZqIOPut::setTogPulse(uint time_ms)
{
    // The pulse level is the opposite of the last known state.
    setOutPulse(!isNow(), time_ms);
}

void ZqIOPut::setTog()
{
    setOut(!isNow());
}

unsigned char getByteFrom(ZqIOPut *in0, ZqIOPut *in1, ZqIOPut *in2, ZqIOPut *in3, ZqIOPut *in4,
                          ZqIOPut *in5, ZqIOPut *in6, ZqIOPut *in7)
{
    // in0 is the lowest bit: with only in0 and in2 on the result is 5. A null entry counts as off.
    const ZqIOPut *in[8] = {in0, in1, in2, in3, in4, in5, in6, in7};
    unsigned char byte = 0;
    for (int k = 0; k < 8; ++k)
        if (in[k] && in[k]->isNow())
            byte |= quint8(1u << k);
    return byte;
}

void setByteTo(unsigned char byte, ZqIOPut *out0, ZqIOPut *out1, ZqIOPut *out2, ZqIOPut *out3,
               ZqIOPut *out4, ZqIOPut *out5, ZqIOPut *out6, ZqIOPut *out7)
{
    ZqIOPut *out[8] = {out0, out1, out2, out3, out4, out5, out6, out7};
    // Each output given gets its own command: 5 switches out0 and out2 on and the others off. Null
    // entries are skipped.
    for (int k = 0; k < 8; ++k)
        if (out[k])
            out[k]->setOut(byte & (1u << k));
}

QString getIOPutInvStr(ZqIOPut *elements, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        if (elements[i].isInv())
            list << QString::number(i);
    // With elements 0 and 3 inverted this gives "0,3"; with none, an empty string.
    return list.join(QLatin1Char(','));
}

void setIOPutInvStr(QString list, ZqIOPut *elements, int count)
{
    for (const QString &item : list.split(QLatin1Char(','))) {
        bool number = false;
        const int i = item.toInt(&number);
        // Listed elements are set and the rest left as they are, not cleared. With a count of 3,
        // "0,3,x" inverts element 0 only; an empty list changes nothing.
        if (number && i >= 0 && i < count)
            elements[i].setInv(true);
    }
}
