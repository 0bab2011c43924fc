#pragma once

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

// One attribute of a settings element: its kind and range, how a checked
// value is taken and how the value is written. One table per element reads
// and writes it, so the check, the reading and the writing cannot drift
// apart. An empty value counts as absent.
template<class T>
struct ZqXmlAttr
{
    const char *name;
    ZqXmlValue::Kind kind;
    double lo, hi;
    // Null: checked only (another row takes it with its pair).
    void (*take)(T &target, const ZqXmlTaken &value);
    // Null, or nothing: not written (an older file's attribute).
    std::optional<QString> (*write)(const T &source);
    // Taken when absent too, with an empty text.
    bool always = false;
    // The check of a Kind::Form: empty when the text fits, else why not.
    QString (*form)(const QString &text) = nullptr;

    QString problem(const QString &text) const
    {
        return kind == ZqXmlValue::Kind::Form ? form(text) : ZqXmlValue::problem(kind, text, lo, hi);
    }
};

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
        if (row.take && (row.always || !text.isEmpty()))
            row.take(target, ZqXmlTaken{text, attributes});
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
template<class T, std::size_t N>
QString write(QXmlStreamWriter &writer, const ZqXmlAttr<T> (&rows)[N], const T &source)
{
    QString first;
    for (const ZqXmlAttr<T> &row : rows) {
        const std::optional<QString> text = row.write ? row.write(source) : std::nullopt;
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
