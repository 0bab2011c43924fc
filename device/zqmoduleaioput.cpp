/*
 * Manages analog inputs and outputs as two lists of their own, beside the single element list of
 * the base. Counts from the constructor, the configuration or the controller's properties reply
 * all pass through resize(), which creates and connects the elements. Data replies are told apart
 * by their code and handed to the element of that index in the matching list. Because the base
 * loops know only the base list, polling, stopping and deletion are done here for both lists.
 */
#include "zqmoduleaioput.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqlinkframe.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    cmdActEmgStop = 0x03,
    replyInput = 0x80,
    replyOutput = 0x82,
};

// Lower limits applied to every requested count, so a reported 0 still leaves two inputs and one
// output.
const int minInputs = 2;
const int minOutputs = 1;
const int defaultXmlCount = 2;
}

ZqModuleAIOPut::ZqModuleAIOPut(ZqDevice *device)
    : ZqModuleIO(device, typeMAIOPut, cmdActEmgStop)
{
    // Gives two inputs and one output, since the input count is raised to minInputs.
    Init(1, 1);
}

ZqModuleAIOPut::~ZqModuleAIOPut()
{
    // The base destructor deletes only its own list; the elements of these two are owned here.
    qDeleteAll(inputs);
    qDeleteAll(outputs);
}

bool ZqModuleAIOPut::Init(int inputCount, int outputCount)
{
    // Both calls are made before the results are combined: with || directly between them, a
    // resized input list would leave the outputs untouched.
    const bool in = InitInputs(inputCount);
    const bool out = InitOutputs(outputCount);
    return in || out;
}

// Once the module is ready both lists stay as the controller reported them,
// so a configuration of another model cannot change them under their users.
bool ZqModuleAIOPut::resize(QList<ZqAIOPut *> &list, int count, bool input)
{
    return resizeElements(list, count, [this, input] {
        // Only the analog part is set up here. resizeElements() gives the element its index,
        // forwards its messages and appends it after this returns.
        auto *element = new ZqAIOPut(this);
        if (input)
            element->makeInput();
        connect(element, &ZqAIOPut::changed, this,
                input ? &ZqModuleAIOPut::changedInput : &ZqModuleAIOPut::changedOutput);
        return element;
    });
}

bool ZqModuleAIOPut::InitInputs(int count)
{
    return resize(inputs, qMax(count, minInputs), true);
}

bool ZqModuleAIOPut::InitOutputs(int count)
{
    return resize(outputs, qMax(count, minOutputs), false);
}

void ZqModuleAIOPut::update()
{
    for (ZqAIOPut *input : qAsConst(inputs))
        input->sendGetData();
    for (ZqAIOPut *output : qAsConst(outputs))
        output->sendGetData();
}

// The controller keeps its analog settings; nothing is sent again.
void ZqModuleAIOPut::backup()
{
}

void ZqModuleAIOPut::stopElements()
{
    // Only outputs are driven, so the inputs need nothing to come to rest.
    for (ZqAIOPut *output : qAsConst(outputs))
        output->setValue(0);
}

bool ZqModuleAIOPut::readProp(ZqFrameReader &reader)
{
    quint8 inputCount = 0;
    quint8 outputCount = 0;
    // Inputs come first, then outputs. A reply without both counts changes neither list and leaves
    // the module not ready.
    if (!reader.read(inputCount, outputCount))
        return false;
    Init(inputCount, outputCount);
    return true;
}

// The error reply does not tell inputs from outputs: element errors go to the input.
ZqElement *ZqModuleAIOPut::errorElement(int index) const
{
    // An index past the inputs gives null, and the base then drops the element error.
    return getInput(index);
}

void ZqModuleAIOPut::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyInput)
        readElementData(reader, inputs);
    else if (code == replyOutput)
        readElementData(reader, outputs);
}

QString ZqModuleAIOPut::writeXMLData(QXmlStreamWriter &writer)
{
    const QString first = writeActInEmgStop(writer);
    // Attributes of the module's own element must be written before this line; QXmlStreamWriter
    // would attach later ones to the child.
    writer.writeEmptyElement(QStringLiteral("inputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(inputs.size()));
    writer.writeEmptyElement(QStringLiteral("outputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(outputs.size()));
    return first;
}

void ZqModuleAIOPut::readXMLData(QXmlStreamReader &reader)
{
    // Attributes are read while the reader still stands on the module's start tag, before the loop
    // below moves it on to the children.
    ZqModule::readXMLData(reader);
    readActInEmgStop(reader);
    ZqXml::forEachChild(reader, [&](const QString &name) {
        const bool input = name == QLatin1String("inputs");
        if (!input && name != QLatin1String("outputs"))
            return;
        const int count = ZqXml::count(reader, defaultXmlCount);
        // On a ready module this changes nothing, as resizing is refused.
        input ? InitInputs(count) : InitOutputs(count);
        ZqXml::forEachChild(reader, [](const QString &) {});
    });
}
