#include "zqmoduleencoder.h"

#include "zqdevice.h"
#include "zqelementerror.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

namespace {
const quint8 replyData = 0x80;
const int lastElementError = 200;
const int defaultXmlCount = 4;
}

ZqModuleEncoder::ZqModuleEncoder(ZqDevice *device)
    : ZqModuleIO(device, typeMEncoder, {})   // time-out actions stored only
{
    Init(1);
}

ZqModuleEncoder::~ZqModuleEncoder()
{
    qDeleteAll(counters);
}

bool ZqModuleEncoder::Init(int count)
{
    return resizeElements(counters, count, [this](ZqEncoder *counter) {
        connect(counter, &ZqEncoder::changed, this, &ZqModuleEncoder::changedEncoder);
    });
}

void ZqModuleEncoder::update()
{
    for (ZqEncoder *counter : qAsConst(counters))
        counter->update();
}

void ZqModuleEncoder::backup()
{
    for (ZqEncoder *counter : qAsConst(counters))
        counter->backup();
}

void ZqModuleEncoder::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp:
        readCount(reader, [this](int count) { Init(count); });
        break;
    case replyError:
        ZqElementError::read(this, counters, reader, lastElementError, errorEncoder, ZqElementError::negated);
        break;
    case replyData:
        readElementData(reader, counters);
        break;
    default:
        break;
    }
}

// The time-out actions of the module base are not kept for encoders.
void ZqModuleEncoder::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("size"), QString::number(counters.size()));
    for (ZqEncoder *counter : qAsConst(counters)) {
        writer.writeStartElement(QStringLiteral("Encoder"));
        writer.writeAttribute(QStringLiteral("index"), QString::number(counter->getIndex()));
        counter->writeXMLData(writer);
        writer.writeEndElement();
    }
}

void ZqModuleEncoder::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqXml::count(reader, defaultXmlCount));
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (ZqEncoder *counter = name == QLatin1String("Encoder") ? getEncoder(ZqXml::index(reader)) : nullptr)
            counter->readXMLData(reader);
    });
}
