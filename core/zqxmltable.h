#pragma once

#include "zqsettingrow.h"
#include "zqxmlvalue.h"

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstddef>
#include <optional>

// A value a table row takes, checked already: its text, read as the row's
// kind, and the element's other attributes for a row that takes a pair.
struct ZqXmlTaken
{
    const QString &text;
    const QXmlStreamAttributes &element;

    double number() const { return text.trimmed().toDouble(); }
    int whole() const { return text.trimmed().toInt(); }
    bool flag() const { return text == QLatin1String("1"); }
    bool has(const char *name) const { return !element.value(QLatin1String(name)).isEmpty(); }
    double numberOf(const char *name) const { return element.value(QLatin1String(name)).toString().trimmed().toDouble(); }
};

// One attribute of a settings element: a row of the file's table (see
// ZqSettingRow), `set` taking a checked value, `get` giving the text to write
// (nothing: an older file's attribute, not written). One table per element
// reads and writes it, so the check, the reading and the writing cannot
// drift apart. An empty value counts as absent.
template<class T>
using ZqXmlAttr = ZqSettingRow<const char *, void (*)(T &target, const ZqXmlTaken &value),
                               std::optional<QString> (*)(const T &source)>;

// Validate all, then take all: a value not of its kind or range stops the
// reader with an error naming the attribute and the value at its line, and
// nothing of the element is taken.
namespace ZqXmlTable {

template<class T, std::size_t N>
bool check(QXmlStreamReader &reader, const ZqXmlAttr<T> (&rows)[N])
{
    if (reader.hasError())
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const ZqXmlAttr<T> &row : rows) {
        const QString text = attributes.value(QLatin1String(row.name)).toString();
        const QString why = text.isEmpty() ? QString() : row.problem(text);
        if (!why.isEmpty()) {
            ZqXmlValue::refuse(reader, QLatin1String(row.name), text, why);
            return false;
        }
    }
    return true;
}

// In table order, the values `check` passed.
template<class T, std::size_t N>
void take(const QXmlStreamAttributes &attributes, const ZqXmlAttr<T> (&rows)[N], T &target)
{
    for (const ZqXmlAttr<T> &row : rows) {
        const QString text = attributes.value(QLatin1String(row.name)).toString();
        if (row.set && (row.always || !text.isEmpty()))
            row.set(target, ZqXmlTaken{text, attributes});
    }
}

template<class T, std::size_t N>
bool read(QXmlStreamReader &reader, const ZqXmlAttr<T> (&rows)[N], T &target)
{
    if (!check(reader, rows))
        return false;
    take(reader.attributes(), rows, target);
    return true;
}

// Writes the rows in table order and checks each value as the reader will:
// the first that would not read back, as the reader would tell it; empty
// when every value does.
// Keeps the first of several writes' problems.
inline void note(QString &first, const QString &why)
{
    if (first.isEmpty())
        first = why;
}

template<class T, std::size_t N>
QString write(QXmlStreamWriter &writer, const ZqXmlAttr<T> (&rows)[N], const T &source)
{
    QString first;
    for (const ZqXmlAttr<T> &row : rows) {
        const std::optional<QString> text = row.get ? row.get(source) : std::nullopt;
        if (!text)
            continue;
        writer.writeAttribute(QLatin1String(row.name), *text);
        const QString why = text->isEmpty() ? QString() : row.problem(*text);
        if (first.isEmpty() && !why.isEmpty())
            first = ZqXmlValue::problemText(QLatin1String(row.name), *text, why);
    }
    return first;
}

} // namespace ZqXmlTable
