/*
 * Decides whether a value can be used as a number or stand in a table cell, and answers with a
 * translated reason or an empty string. Two column tables drive the cell checks: a name found
 * there has its row test the text, and another name puts no demand on the value. The check for
 * typed entries chains the column, text and cell checks and stops at the first reason.
 */
#include "zqgvalue.h"

#include "zqsettingrow.h"
#include "zqtablefile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqGValue", text);
}

// The columns the interpreter reads as numbers: within the bound it takes.
constexpr ZqColumnRow number(const char *name)
{
    // Both signs are allowed up to the bound, so a negative diameter passes as a number;
    // entryProblem() alone refuses it.
    return {name, ZqValueKind::Real, -ZqGValue::maxValue, ZqGValue::maxValue, nullptr, nullptr};
}

const ZqColumnRow toolColumns[] = {number("Diam"), number("D"),  number("Dw"), number("H"),
                                   number("Hw"),   number("Xo"), number("Yo"), number("Zo"),
                                   number("Xw"),   number("Yw"), number("Zw"), number("distWear")};
const QStringList toolDiameters = {"Diam", "D"};
const ZqColumnRow scColumns[] = {number("X"),     number("Y"),     number("Z"),     number("A"),
                                 number("B"),     number("C"),     number("Rot"),   number("Xrot0"),
                                 number("Yrot0"), number("Xrot1"), number("Yrot1")};

template<std::size_t N>
const ZqColumnRow *find(const ZqColumnRow (&rows)[N], const QString &name)
{
    // The match is exact, case included: "diam" does not find "Diam". The pointer leads into a
    // static table and needs no release.
    for (const ZqColumnRow &row : rows) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

const ZqColumnRow *columnRow(ZqGValue::Table table, const QString &name)
{
    return table == ZqGValue::Table::Tools ? find(toolColumns, name) : find(scColumns, name);
}

template<std::size_t N>
QStringList names(const ZqColumnRow (&rows)[N])
{
    QStringList list;
    for (const ZqColumnRow &row : rows)
        list << QLatin1String(row.name);
    return list;
}

// A cell may hold kilobytes of text: the message shows its start.
QString shown(const QVariant &value)
{
    // Line breaks and runs of spaces become single spaces first, so the message stays on one line.
    const QString text = value.toString().simplified();
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

bool isEmpty(const QVariant &value)
{
    // A cell holding the number 0 or only spaces is not empty.
    return !value.isValid() || (value.type() == QVariant::String && value.toString().isEmpty());
}

} // namespace

QString ZqGValue::problem(const QVariant &value)
{
    bool number = false;
    // "1e400" fails the conversion but is infinite, so it passes the first two tests and is
    // reported as out of range. "abc" stops at the first test, and a converted infinity at the
    // second.
    const double v = value.toDouble(&number);
    // An overflow such as 1e400 reads as no number, with an infinite value.
    if (!number && !std::isinf(v))
        return tr("\"%1\" is not a number").arg(shown(value));
    if (!std::isfinite(v) && number)
        return tr("\"%1\" is not a finite number").arg(shown(value));
    if (!(std::fabs(v) <= maxValue))
        return tr("\"%1\" is out of range (largest %2)").arg(shown(value), QString::number(maxValue, 'g', 6));
    return QString();
}

QString ZqGValue::cellProblem(Table table, const QString &column, const QVariant &value)
{
    const ZqColumnRow *row = columnRow(table, column);
    // An empty cell must return here, since problem() above would call it no number.
    if (isEmpty(value) || !row)
        return QString();
    const QString why = row->problem(value.toString());
    return why.isEmpty() ? why : tr("\"%1\" is %2").arg(shown(value), why);
}

QString ZqGValue::textProblem(const QString &column, const QVariant &value)
{
    const QString separator = QStringLiteral(";");
    // The name is checked before the value because both are written to the file, where ";"
    // separates entries.
    QString why = ZqTableFile::entryProblem(column, separator);
    if (!why.isEmpty())
        return tr("the column name \"%1\" holds %2").arg(shown(column), why);
    why = ZqTableFile::entryProblem(value.toString(), separator);
    if (!why.isEmpty())
        return tr("the column \"%1\": \"%2\" holds %3").arg(column, shown(value), why);
    return QString();
}

QString ZqGValue::entryProblem(Table table, const QString &column, const QVariant &value)
{
    QString why = columnProblem(table, column);
    if (why.isEmpty())
        why = textProblem(column, value);
    if (why.isEmpty())
        why = cellProblem(table, column, value);
    // Comes last, when the cell check has already accepted the value: "-5" in "D" is refused here,
    // while in "H" it passes. An empty cell reads as 0 and passes too.
    if (why.isEmpty() && table == Table::Tools && toolDiameters.contains(column) && value.toDouble() < 0)
        return tr("\"%1\" is a negative diameter").arg(shown(value));
    return why;
}

QStringList ZqGValue::columns(Table table)
{
    // These two are in neither column table, so cellProblem() takes any text for them.
    const QStringList keyed = {QStringLiteral("index"), QStringLiteral("GCode")};
    return keyed + (table == Table::Tools ? names(toolColumns) : names(scColumns));
}

QString ZqGValue::columnProblem(Table table, const QString &column)
{
    return ZqTableFile::columnProblem(column, columns(table));
}

QString ZqGValue::rowProblem(Table table, const QVariantMap &row)
{
    // The map runs in key order, so with faults in both "H" and "D" the one in "D" is reported.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString why = cellProblem(table, it.key(), it.value());
        if (!why.isEmpty())
            return tr("the column \"%1\": %2").arg(it.key(), why);
    }
    return QString();
}
