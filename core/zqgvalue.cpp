#include "zqgvalue.h"

#include "zqtablefile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqGValue", text);
}

const QStringList toolNumbers = {"Diam", "D", "Dw", "H", "Hw", "Xo", "Yo", "Zo", "Xw", "Yw", "Zw", "distWear"};
const QStringList toolDiameters = {"Diam", "D"};
const QStringList scNumbers = {"X", "Y", "Z", "A", "B", "C", "Rot", "Xrot0", "Yrot0", "Xrot1", "Yrot1"};

// A cell may hold kilobytes of text: the message shows its start.
QString shown(const QVariant &value)
{
    const QString text = value.toString().simplified();
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

bool isEmpty(const QVariant &value)
{
    return !value.isValid() || (value.type() == QVariant::String && value.toString().isEmpty());
}

} // namespace

QString ZqGValue::problem(const QVariant &value)
{
    bool number = false;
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
    if (isEmpty(value) || !(table == Table::Tools ? toolNumbers : scNumbers).contains(column))
        return QString();
    return problem(value);
}

QString ZqGValue::entryProblem(Table table, const QString &column, const QVariant &value)
{
    const QString why = cellProblem(table, column, value);
    if (why.isEmpty() && table == Table::Tools && toolDiameters.contains(column) && value.toDouble() < 0)
        return tr("\"%1\" is a negative diameter").arg(shown(value));
    return why;
}

QStringList ZqGValue::columns(Table table)
{
    const QStringList keyed = {QStringLiteral("index"), QStringLiteral("GCode")};
    return keyed + (table == Table::Tools ? toolNumbers : scNumbers);
}

QString ZqGValue::columnProblem(Table table, const QString &column)
{
    return ZqTableFile::columnProblem(column, columns(table));
}

QString ZqGValue::rowProblem(Table table, const QVariantMap &row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString why = cellProblem(table, it.key(), it.value());
        if (!why.isEmpty())
            return tr("the column \"%1\": %2").arg(it.key(), why);
    }
    return QString();
}
