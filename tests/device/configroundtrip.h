#pragma once

// One module's element of the device configuration file, as written by the
// device and as read back into a fresh device.

#include "taviro.h"

#include <QPair>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

inline QString moduleElement(ZqModule *module)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QString::fromLatin1(module->metaObject()->className()));
    module->writeXMLData(writer);
    writer.writeEndElement();
    return xml;
}

inline QPair<QString, QString> configRoundTrip(ZqDevice &device, ZqModule::typeModule kind)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(device.getName() + ".xml");
    if (!device.getModule(kind) || !device.writeToFile(file))
        return {};
    Taviro fresh;
    if (!fresh.initFromFile(file) || !fresh.getModule(kind))
        return {};
    return {moduleElement(device.getModule(kind)), moduleElement(fresh.getModule(kind))};
}
