#include "zqmoduleaioput.h"

#include "zqdevice.h"
#include "zqelementerror.h"
#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    replyInput = 0x80,
    replyOutput = 0x82,
};

const int minInputs = 2;
const int minOutputs = 1;
const int defaultXmlCount = 2;
const int lastElementError = 200;
}

ZqModuleAIOPut::ZqModuleAIOPut(ZqDevice *device)
    : ZqModuleIO(device, typeMAIOPut, {/*heart*/ 0x01, /*connect*/ 0x02, /*emgStop*/ 0x03})
{
    Init(1, 1);
}

ZqModuleAIOPut::~ZqModuleAIOPut()
{
    qDeleteAll(inputs);
    qDeleteAll(outputs);
}

bool ZqModuleAIOPut::Init(int inputCount, int outputCount)
{
    const bool in = InitInputs(inputCount);
    const bool out = InitOutputs(outputCount);
    return in || out;
}

// Once the module is ready both lists stay as the controller reported them,
// so a configuration of another model cannot change them under their users.
bool ZqModuleAIOPut::resize(QList<ZqAIOPut *> &list, int count, bool input)
{
    return resizeElements(list, count, [this, input](ZqAIOPut *element) {
        if (input)
            element->makeInput();
        connect(element, &ZqAIOPut::changed, this,
                input ? &ZqModuleAIOPut::changedInput : &ZqModuleAIOPut::changedOutput);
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

void ZqModuleAIOPut::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp: {
        quint8 inputCount = 0;
        quint8 outputCount = 0;
        if (!reader.read(inputCount, outputCount))
            return;
        Init(inputCount, outputCount);
        setReady(true);
        break;
    }
    case replyError:
        // The reply does not tell inputs from outputs: element errors go to the input.
        ZqElementError::read(this, inputs, reader, lastElementError, errorAIOPut, ZqElementError::negated);
        break;
    case replyInput:
        readElementData(reader, inputs);
        break;
    case replyOutput:
        readElementData(reader, outputs);
        break;
    default:
        break;
    }
}

void ZqModuleAIOPut::writeXMLData(QXmlStreamWriter &writer)
{
    writeActInEmgStop(writer);
    writer.writeEmptyElement(QStringLiteral("inputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(inputs.size()));
    writer.writeEmptyElement(QStringLiteral("outputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(outputs.size()));
}

void ZqModuleAIOPut::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    readActInEmgStop(reader);
    ZqXml::forEachChild(reader, [&](const QString &name) {
        const bool input = name == QLatin1String("inputs");
        if (!input && name != QLatin1String("outputs"))
            return;
        const int count = ZqXml::count(reader, defaultXmlCount);
        input ? InitInputs(count) : InitOutputs(count);
        ZqXml::forEachChild(reader, [](const QString &) {});
    });
}
