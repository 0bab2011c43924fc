#pragma once

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// An object's element, as its owner writes it into a configuration file.
template<class T>
QString writeXml(T *object, const QString &tag)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(tag);
    object->writeXMLData(writer);
    writer.writeEndElement();
    return text;
}

// A module's element as the device writes it: tagged with its class name.
template<class T>
QString writeModuleXml(T *module)
{
    return writeXml(module, QString::fromLatin1(module->metaObject()->className()));
}

// Hands the first element of `text` to the object, as its owner does.
template<class T>
void readXml(T *object, const QString &text)
{
    QXmlStreamReader reader(text);
    reader.readNextStartElement();
    object->readXMLData(reader);
}
