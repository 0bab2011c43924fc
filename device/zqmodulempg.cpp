#include "zqmodulempg.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqelementerror.h"
#include "zqlinkframe.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    replySelection = 0x01,
};

const int lastElementError = 200;
const quint8 errorText = 255;   // carries the controller's own text, no index
const int maxErrorText = 64;
const int defaultXmlCount = 1;
}

ZqModuleMPG::ZqModuleMPG(ZqDevice *device)
    : ZqModuleIO(device, typeMMPG, {/*heart*/ 0x0E, /*connect*/ 0x0F, /*emgStop*/ 0})
{
    Init(1);
}

ZqModuleMPG::~ZqModuleMPG()
{
    qDeleteAll(wheels);
}

bool ZqModuleMPG::Init(int count)
{
    return resizeElements(wheels, count);
}

void ZqModuleMPG::update()
{
    for (ZqMPG *wheel : qAsConst(wheels))
        wheel->update();
}

void ZqModuleMPG::backup()
{
    for (ZqMPG *wheel : qAsConst(wheels))
        wheel->backup();
}

void ZqModuleMPG::readError(ZqFrameReader &reader)
{
    const QByteArray rest = reader.data().mid(1);
    if (rest.isEmpty() || quint8(rest.at(0)) != errorText) {
        ZqElementError::read(this, wheels, reader, lastElementError, errorMPG, ZqElementError::positive);
        return;
    }
    QByteArray text = rest.mid(1, maxErrorText);
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    emit sendMessage(this, QString::fromLatin1(text), -int(errorText));
}

void ZqModuleMPG::readSelection(ZqFrameReader &reader)
{
    quint8 index = 0;
    quint8 flags = 0;
    quint8 axis = 0;
    quint8 multiplierAndMode = 0;
    if (!reader.read(index, flags, axis, multiplierAndMode))
        return;
    ZqMPG *wheel = getMPG(index);
    if (!wheel) {
        qCDebug(lcDevice) << "Error index MPG" << index;
        return;
    }
    wheel->setData(flags, axis, multiplierAndMode & 0x7F, multiplierAndMode & 0x80);
}

void ZqModuleMPG::readCommand(const QByteArray &data)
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
        readError(reader);
        break;
    case replySelection:
        readSelection(reader);
        break;
    default:
        break;
    }
}

void ZqModuleMPG::writeXMLData(QXmlStreamWriter &writer)
{
    ZqModule::writeXMLData(writer);
    writer.writeAttribute(QStringLiteral("size"), QString::number(wheels.size()));
    for (ZqMPG *wheel : qAsConst(wheels)) {
        writer.writeStartElement(QStringLiteral("MPG"));
        writer.writeAttribute(QStringLiteral("index"), QString::number(wheel->getIndex()));
        wheel->writeXMLData(writer);
        writer.writeEndElement();
    }
}

// Older files name the module "ZqModuleWhell" and its wheels "Whell".
void ZqModuleMPG::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    Init(ZqXml::count(reader, defaultXmlCount));
    ZqXml::forEachChild(reader, [&](const QString &name) {
        const bool wheelElement = name == QLatin1String("MPG") || name == QLatin1String("Whell");
        if (ZqMPG *wheel = wheelElement ? getMPG(ZqXml::index(reader)) : nullptr)
            wheel->readXMLData(reader);
    });
}
