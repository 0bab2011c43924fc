#pragma once

#include "zqxmlvalue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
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

    // "size", or `fallback` when it is missing. Elements are numbered by a
    // byte: a size beyond one stops the reading as damage (ZqXmlValue).
    static int count(QXmlStreamReader &reader, int fallback)
    {
        int size = fallback;
        ZqXmlValue::whole(reader, "size", &size, 0, 255);
        return size;
    }

    // The serial and field-bus modules' "size", 1 when it is missing.
    static int size8(QXmlStreamReader &reader, int fallback = 1) { return count(reader, fallback); }

    static void writeSize(QXmlStreamWriter &writer, int size)
    {
        writer.writeAttribute(QStringLiteral("size"), QString::number(size));
    }

    // Why `text` is no code of the controller's: a byte, or a value of E.
    // Empty when it is one.
    static QString unknownByte(const QString &text) { return unknownCode(text, [](int n) { return n >= 0 && n <= 0xFF; }); }
    template<class E>
    static QString unknownValue(const QString &text)
    {
        return unknownCode(text, [](int n) { return QMetaEnum::fromType<E>().valueToKey(n) != nullptr; });
    }

    // "index" of an element, a byte; -1 when it is missing or damaged.
    static int index(QXmlStreamReader &reader)
    {
        int i = -1;
        ZqXmlValue::whole(reader, "index", &i, 0, 255);
        return i;
    }

    // Calls fn(index) for each child element named by one of `tags`; an
    // index given twice stops the reading as damage.
    template<class Fn>
    static void forEachIndexed(QXmlStreamReader &reader, const QStringList &tags, Fn fn)
    {
        QHash<int, qint64> seen;
        forEachChild(reader, [&](const QString &name) {
            if (!tags.contains(name))
                return;
            const int i = index(reader);
            if (i < 0)
                return;
            if (seen.contains(i)) {
                reader.raiseError(QCoreApplication::translate("ZqXml", "the element %1 with index %2 is given twice "
                                                                       "(first at line %3)")
                                      .arg(name)
                                      .arg(i)
                                      .arg(seen.value(i)));
                return;
            }
            seen.insert(i, reader.lineNumber());
            fn(i);
        });
    }

    template<class Known>
    static QString unknownCode(const QString &text, Known known)
    {
        bool isNumber = false;
        const int value = text.toInt(&isNumber);
        return isNumber && known(value) ? QString() : QCoreApplication::translate("ZqXml", "not one the controller knows");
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
