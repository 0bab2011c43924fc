#pragma once

#include "zqmodule.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// A module's element as the device writes it into the configuration file.
inline QString writeModuleXml(ZqModule *module)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(module->metaObject()->className());
    module->writeXMLData(writer);
    writer.writeEndElement();
    return text;
}

// Hands the first element of `text` to the module, as the device does.
inline void readModuleXml(ZqModule *module, const QString &text)
{
    QXmlStreamReader reader(text);
    reader.readNextStartElement();
    module->readXMLData(reader);
}
