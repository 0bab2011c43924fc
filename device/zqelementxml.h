#pragma once

#include <QList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The configuration layout shared by modules that keep one list of elements:
// a "size" attribute on the module's element and one child per element,
// carrying its "index".
class ZqElementXml
{
public:
    // "size" as its low 8 bits; missing or empty gives `missing`.
    static int readSize(const QXmlStreamReader &reader, int missing = 1)
    {
        const QString size = reader.attributes().value(QStringLiteral("size")).toString();
        return size.isEmpty() ? missing : int(quint8(size.toInt()));
    }

    static void writeSize(QXmlStreamWriter &writer, int size)
    {
        writer.writeAttribute(QStringLiteral("size"), QString::number(size));
    }

    // Attributes of the module's element must all be written before this.
    template<class E>
    static void writeChildren(QXmlStreamWriter &writer, const QString &name,
                              const QList<E *> &elements)
    {
        for (int i = 0; i < elements.size(); ++i) {
            writer.writeStartElement(name);
            writer.writeAttribute(QStringLiteral("index"), QString::number(i));
            elements.at(i)->writeXMLData(writer);
            writer.writeEndElement();
        }
    }

    // Hands every start element `name` whose index is in the list to that
    // element, until the end of the document or the element `until` (the
    // module's own end element).
    template<class E>
    static void readChildren(QXmlStreamReader &reader, const QString &until,
                             const QString &name, const QList<E *> &elements)
    {
        while (!reader.atEnd()) {
            reader.readNext();
            if ((reader.isStartElement() || reader.isEndElement()) && reader.name() == until)
                return;
            if (!reader.isStartElement() || reader.name() != name)
                continue;
            const int index = quint8(reader.attributes().value(QStringLiteral("index")).toInt());
            if (index < elements.size())
                elements.at(index)->readXMLData(reader);
        }
    }
};
