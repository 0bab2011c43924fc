/*
 * Mirrors the controller's digital inputs and outputs in two lists of elements, addressed by their
 * index. Commands go out through the elements or, for outputs, as groups of eight; what the
 * controller sends comes back through readReply(), as input bitmaps or as flag reports for one
 * element. The first elements of each list are reserved, so loops over user elements start at
 * firstUserInput or firstUserOutput. The list sizes come from the property reply or from the XML,
 * and both go through InitInputs() and InitOutputs().
 */
#include "zqmoduleioput.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqxml.h"
#include "zqxmltable.h"

#include <QStringList>
#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    cmdGroupOut = 0x03,
    cmdActEmgStop = 0x0B,
    cmdInputData = 0x66,
    cmdOutputData = 0x67,
    replyBitmaps = 0xC8,
    replyFlags = 0xCA,
};

// Input 0 always reads off and input 1 always on; user elements start after them.
const int firstUserInput = 2;
const int firstUserOutput = 1;
const int defaultXmlCount = 16;
// Indices are one byte on the wire.
const int maxCount = 255;
}

ZqModuleIOPut::ZqModuleIOPut(ZqDevice *device)
    : ZqModuleIO(device, typeMIOPut, cmdActEmgStop)
{
    // The smallest lists that hold the reserved elements: inputs 0 and 1, and output 0.
    Init(2, 1);
}

ZqModuleIOPut::~ZqModuleIOPut()
{
    qDeleteAll(inputs);
    qDeleteAll(outputs);
}

bool ZqModuleIOPut::Init(int inputCount, int outputCount)
{
    // Both calls are made before their results are joined: written straight into the ||
    // expression, a change of the inputs would skip the outputs.
    const bool in = InitInputs(inputCount);
    const bool out = InitOutputs(outputCount);
    return in || out;
}

bool ZqModuleIOPut::InitInputs(int count)
{
    // Fewer than two inputs would leave no room for the reserved pair set up below.
    if (count < 2 || count > maxCount)
        return false;
    const bool changed = resizeElements(inputs, count, [this] {
        auto *input = new ZqIOPut(this);
        input->makeInput();
        connect(input, &ZqIOPut::changed, this, &ZqModuleIOPut::changedInput);
        return input;
    });
    if (!changed)
        return false;
    inputs.at(0)->setData(0);
    // flagPrev and flagNow are set together so that they agree, as they do in input 0 with both
    // clear.
    inputs.at(1)->setData(ZqIOPut::flagPrev | ZqIOPut::flagNow);
    inputs.at(0)->replaceComments(QStringLiteral("inLock0"));
    inputs.at(1)->replaceComments(QStringLiteral("inLock1"));
    return true;
}

bool ZqModuleIOPut::InitOutputs(int count)
{
    if (count > maxCount)
        return false;
    const bool changed = resizeElements(outputs, count, [this] {
        auto *output = new ZqIOPut(this);
        connect(output, &ZqIOPut::changed, this, &ZqModuleIOPut::changedOutput);
        return output;
    });
    if (!changed)
        return false;
    outputs.at(0)->setData(0);
    return true;
}

void ZqModuleIOPut::callInputData(unsigned char index)
{
    sendCommand(ZqLinkFrame::command(cmdInputData, index));
}

void ZqModuleIOPut::callOutputData(unsigned char index)
{
    sendCommand(ZqLinkFrame::command(cmdOutputData, index));
}

// The text is the complete list of inverted elements, so an element it does not name loses its
// inversion. For inputs, "3,5" inverts 3 and 5 and clears 2, 4 and all from 6 on. Items are
// compared as text, so each must be the plain number without spaces.
void ZqModuleIOPut::setInvStr(const QList<ZqIOPut *> &list, int first, const QString &text)
{
    const QStringList items = text.split(QLatin1Char(','));
    for (int i = first; i < list.size(); ++i)
        list.at(i)->setInv(items.contains(QString::number(i)));
}

// Gives the form setInvStr() reads, in rising order; with nothing inverted the text is empty.
QString ZqModuleIOPut::getInvStr(const QList<ZqIOPut *> &list, int first)
{
    QStringList items;
    for (int i = first; i < list.size(); ++i)
        if (list.at(i)->isInv())
            items << QString::number(i);
    return items.join(QLatin1Char(','));
}

// Inputs 0 and 1 are passed over, even when the text names them.
void ZqModuleIOPut::setInputInvStr(QString list)
{
    qCDebug(lcDevice) << "ZqModuleIOPut::setInputInvStr" << list;
    setInvStr(inputs, firstUserInput, list);
}

void ZqModuleIOPut::setOutputInvStr(QString list)
{
    qCDebug(lcDevice) << "ZqModuleIOPut::setOutputInvStr" << list;
    setInvStr(outputs, firstUserOutput, list);
}

QString ZqModuleIOPut::getInputInvStr() const
{
    return getInvStr(inputs, firstUserInput);
}

QString ZqModuleIOPut::getOutputInvStr() const
{
    return getInvStr(outputs, firstUserOutput);
}

// The result tells only whether the index selects an output, not whether the controller has
// carried out the change.
bool ZqModuleIOPut::outputSetTo(int index, bool out)
{
    ZqIOPut *output = getOutput(index);
    if (!output)
        return false;
    output->setOut(out);
    return true;
}

bool ZqModuleIOPut::outputSet(int index)
{
    return outputSetTo(index, true);
}

bool ZqModuleIOPut::outputReset(int index)
{
    return outputSetTo(index, false);
}

// The new state is the opposite of the one last known here, without asking the controller first.
// An unknown index gives false.
bool ZqModuleIOPut::outputTog(int index)
{
    const ZqIOPut *output = getOutput(index);
    return output && outputSetTo(index, !output->isNow());
}

void ZqModuleIOPut::setDefInvOutputs()
{
    for (int i = firstUserOutput; i < outputs.size(); ++i)
        outputs.at(i)->setDefInvOut();
}

// Sends outputs as groups of eight, one command a group. With `all` false, groups without a
// changed output are skipped. The values byte holds the state of the whole group, and the mask
// marks the outputs meant. If outputs 9 and 10 are on and only 10 has changed, the command carries
// group 1, values 0x06 and mask 0x04.
void ZqModuleIOPut::sendSetOData(bool all)
{
    int i = 0;
    while (i < outputs.size()) {
        if (!all && !outputs.at(i)->isChanged()) {
            ++i;
            continue;
        }
        const int group = i / 8;
        quint8 values = 0;
        quint8 mask = 0;
        for (int k = 0; k < 8; ++k) {
            // No output here means the list ends inside this group; the remaining bits stay zero
            // in both bytes.
            const ZqIOPut *output = getOutput(8 * group + k);
            if (!output)
                break;
            if (all || output->isChanged())
                mask |= quint8(1u << k);
            if (output->isNow())
                values |= quint8(1u << k);
        }
        sendCommand(ZqLinkFrame::command(cmdGroupOut, quint8(group), values, mask));
        // Goes on at the next group, since the mask already covers every changed output of this
        // one. After output 10 the search resumes at 16.
        i = 8 * group + 8;
    }
}

void ZqModuleIOPut::sendSetOData()
{
    sendSetOData(true);
}

// Only asks, one request for each user element; the elements change later, when the reports reach
// readReply().
void ZqModuleIOPut::update()
{
    for (int i = firstUserInput; i < inputs.size(); ++i)
        callInputData(quint8(i));
    for (int i = firstUserOutput; i < outputs.size(); ++i)
        callOutputData(quint8(i));
}

void ZqModuleIOPut::backup()
{
    // The inversion is set before the data is requested, because a flag report carries the
    // inversion too and would otherwise bring back the controller's state after the reset.
    for (int i = firstUserInput; i < inputs.size(); ++i) {
        inputs.at(i)->setInv(inputs.at(i)->isInv());
        callInputData(quint8(i));
    }
    // A reset controller has switched every output off: one the machine's
    // M-codes drive stays off, the operator's and the logic's come back.
    for (int i = firstUserOutput; i < outputs.size(); ++i) {
        ZqIOPut *output = outputs.at(i);
        output->setInv(output->isInv());
        // Computed from the state held here from before the reset. An output that was on returns
        // to on unless isOffAfterReset() holds; one that was off is written as off again.
        output->setOut(output->isNow() && !output->isOffAfterReset());
    }
}

void ZqModuleIOPut::stopElements()
{
    for (int i = firstUserOutput; i < outputs.size(); ++i)
        outputs.at(i)->setOut(false);
}

// An index that selects no input reads as off, so a caller cannot tell it from an input that is
// off.
bool ZqModuleIOPut::input(int index) const
{
    const ZqIOPut *in = getInput(index);
    return in && in->isNow();
}

// Packs eight inputs, chosen by index, into a byte; the arguments run from bit 7 down to bit 0.
// The reserved inputs serve as constants: byte(0, 0, 0, 0, 0, 1, 0, 1) gives 5, as input 0 reads
// off and input 1 on.
unsigned char ZqModuleIOPut::byte(int in7, int in6, int in5, int in4, int in3, int in2, int in1,
                                  int in0) const
{
    const int indices[8] = {in0, in1, in2, in3, in4, in5, in6, in7};
    unsigned char result = 0;
    for (int k = 0; k < 8; ++k)
        if (input(indices[k]))
            result |= quint8(1u << k);
    return result;
}

bool ZqModuleIOPut::otputPulse(int index, bool out, uint time)
{
    ZqIOPut *output = getOutput(index);
    if (!output)
        return false;
    output->setOutPulse(out, time);
    return true;
}

bool ZqModuleIOPut::output(int index) const
{
    const ZqIOPut *out = getOutput(index);
    return out && out->isNow();
}

// Eight inputs to a byte, from the first group on; the controller sends them unasked.
void ZqModuleIOPut::readInputBitmaps(ZqFrameReader &reader)
{
    quint8 group = 0;
    if (!reader.read(group))
        return;
    quint8 bitmap = 0;
    while (reader.remaining() > 0 && reader.read(bitmap)) {
        // Bit i of a group is input 8 * group + i: bitmap 0x05 for group 1 turns inputs 8 and 10
        // on and the other six of the group off. Bits beyond the end of the list are dropped.
        for (int i = 0; i < 8; ++i)
            if (ZqIOPut *in = getInput(8 * group + i))
                in->setNow(bitmap & (1u << i));
        ++group;
    }
}

void ZqModuleIOPut::readFlagReport(ZqFrameReader &reader)
{
    quint8 index = 0;
    quint8 report = 0;
    if (!reader.read(index, report))
        return;
    // Inputs and outputs are numbered separately, so the index alone is ambiguous; flagInput in
    // the report picks the list.
    ZqIOPut *element = (report & ZqIOPut::flagInput) ? getInput(index) : getOutput(index);
    if (element)
        element->setData(report);
}

// Sizes both lists to the controller's counts. A reply too short for both leaves them as they are
// and returns false.
bool ZqModuleIOPut::readProp(ZqFrameReader &reader)
{
    quint8 in = 0;
    quint8 out = 0;
    if (!reader.read(in, out))
        return false;
    Init(in, out);
    return true;
}

// A flag report carries the inversion and an output's value; the input
// bitmaps carry input levels only.
bool ZqModuleIOPut::carriesSetting(const QByteArray &data) const
{
    return !data.isEmpty() && quint8(data.at(0)) == replyFlags;
}

void ZqModuleIOPut::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyBitmaps)
        readInputBitmaps(reader);
    else if (code == replyFlags)
        readFlagReport(reader);
}

namespace {

// An element's attributes: both are always taken, a missing one as none.
const ZqXmlAttr<ZqIOPut> elementAttrs[] = {
    {"label", ZqXmlValue::Kind::Text, 0, 0, [](ZqIOPut &e, const ZqXmlTaken &v) { e.setLabel(v.text); },
     [](const ZqIOPut &e) -> std::optional<QString> { return e.getLabel(); }, true},
    {"inv", ZqXmlValue::Kind::Flag, 0, 1, [](ZqIOPut &e, const ZqXmlTaken &v) { e.setInv(v.flag()); },
     [](const ZqIOPut &e) -> std::optional<QString> { return QString::number(int(e.isInv())); }, true},
};

} // namespace

// Writes one list as a child element and returns the first problem met, such as "input 5: ..."
// with its reason; a problem does not stop the writing. The size counts the reserved elements,
// though they get no entry of their own.
QString ZqModuleIOPut::writeList(QXmlStreamWriter &writer, bool input) const
{
    const QList<ZqIOPut *> &list = input ? inputs : outputs;
    const QString tag = input ? QStringLiteral("input") : QStringLiteral("output");
    writer.writeStartElement(input ? QStringLiteral("inputs") : QStringLiteral("outputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(list.size()));
    QString first;
    for (int i = input ? firstUserInput : firstUserOutput; i < list.size(); ++i) {
        writer.writeStartElement(tag);
        writer.writeAttribute(QStringLiteral("index"), QString::number(i));
        const QString why = ZqXmlTable::write(writer, elementAttrs, *list.at(i));
        if (!why.isEmpty())
            ZqXmlTable::note(first, QStringLiteral("%1 %2: %3").arg(tag).arg(i).arg(why));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return first;
}

QString ZqModuleIOPut::writeXMLData(QXmlStreamWriter &writer)
{
    // Attributes have to be written before the first child element opens, so the base data and the
    // emergency-stop action come ahead of the two lists.
    QString first = ZqModule::writeXMLData(writer);
    ZqXmlTable::note(first, writeActInEmgStop(writer));
    ZqXmlTable::note(first, writeList(writer, true));
    ZqXmlTable::note(first, writeList(writer, false));
    return first;
}

void ZqModuleIOPut::readList(QXmlStreamReader &reader, bool input)
{
    const int count = ZqXml::count(reader, defaultXmlCount);
    // Sized before the entries are read, as each of them is looked up by its index.
    input ? InitInputs(count) : InitOutputs(count);
    // A list-wide inversion text is applied ahead of the entries, so an entry's own attributes,
    // taken later, have the last word.
    const QString inv = ZqXml::attr(reader, QStringLiteral("inv"));
    if (!inv.isEmpty())
        input ? setInputInvStr(inv) : setOutputInvStr(inv);

    const QString child = input ? QStringLiteral("input") : QStringLiteral("output");
    ZqXml::forEachIndexed(reader, {child}, [&](int index) {
        ZqIOPut *element = input ? getInput(index) : getOutput(index);
        // The check comes first in the condition, so an entry whose index selects no element still
        // has its attributes checked; nothing is taken from it.
        if (ZqXmlTable::check(reader, elementAttrs) && element)
            ZqXmlTable::take(reader.attributes(), elementAttrs, *element);
    });
}

void ZqModuleIOPut::readXMLData(QXmlStreamReader &reader)
{
    // The module's own attributes are read while the reader still stands on its start tag; walking
    // the children moves it on.
    ZqModule::readXMLData(reader);
    readActInEmgStop(reader);
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (name == QLatin1String("inputs"))
            readList(reader, true);
        else if (name == QLatin1String("outputs"))
            readList(reader, false);
    });
}
