#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Reading helpers for the module elements of the controller configuration.
class ZqXml
{
public:
    // An attribute whose value is empty counts as missing.
    static QString attr(const QXmlStreamReader &reader, const QString &name)
    {
        return reader.attributes().value(name).toString();
    }

    // "size", or `fallback` when it is missing.
    static int count(const QXmlStreamReader &reader, int fallback)
    {
        const QString size = attr(reader, QStringLiteral("size"));
        return size.isEmpty() ? fallback : size.toInt();
    }

    // Low 8 bits of "size", as the serial and field-bus modules read it.
    static int size8(const QXmlStreamReader &reader, int fallback = 1)
    {
        const QString size = attr(reader, QStringLiteral("size"));
        return size.isEmpty() ? fallback : size.toInt() & 0xFF;
    }

    static void writeSize(QXmlStreamWriter &writer, int size)
    {
        writer.writeAttribute(QStringLiteral("size"), QString::number(size));
    }

    // Low 8 bits of "index", as the files address elements.
    static int index(const QXmlStreamReader &reader)
    {
        return attr(reader, QStringLiteral("index")).toInt() & 0xFF;
    }

    // With the reader on a start element: calls fn(name) for every start
    // element inside it and returns at its end tag (or the end of the document).
    template<class Fn>
    static void forEachChild(QXmlStreamReader &reader, Fn fn)
    {
        const QString own = reader.name().toString();
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == own)
                return;
            if (reader.isStartElement())
                fn(reader.name().toString());
        }
    }
};
