/*
 * Checks the output-task table and loads it from its file. Reading and checking are separate, so a
 * list about to be saved passes the same row rules as one just read. A problem is returned as a
 * line number with a reason, and the first one found ends the check.
 */
#include "zqm6xtable.h"

#include "zqsettingrow.h"
#include "zqtablefile.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Gives these free functions and the class, which is no QObject, one translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("ZqM6XTable", text);
}

const QString typeColumn = QStringLiteral("type");
const QString gcodeColumn = QStringLiteral("gcode");
const QString deviceColumn = QStringLiteral("device");
const QString indexColumn = QStringLiteral("index");

// An empty string means no problem, as in the other checks here. The comparison is case-sensitive:
// "DOUT" is refused.
QString typeProblem(const QString &text)
{
    return text == QLatin1String("dout") || text == QLatin1String("aout") ? QString() : tr("neither dout nor aout");
}

// Both numbers are bytes on the wire.
const ZqColumnRow columnRows[] = {
    {"type", ZqValueKind::Form, 0, 0, nullptr, nullptr, false, typeProblem},
    {"gcode", ZqValueKind::Whole, 0, 255, nullptr, nullptr},
    {"device", ZqValueKind::Whole, 0, 255, nullptr, nullptr},
};

// What the file could not give back as it is: spaces aside, which a file
// written elsewhere may hold around a separator.
QString heldProblem(const QString &text)
{
    const QString why = ZqTableFile::storeProblem(text);
    if (!why.isEmpty() || !text.contains(QLatin1Char(';')))
        return why;
    return ZqTableFile::entryProblem(text, QStringLiteral(";"));
}

QString textProblem(const QVariantMap &row)
{
    // The map runs in key order, so with several bad cells the one whose column name sorts first
    // is reported.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString why = heldProblem(it.value().toString());
        if (!why.isEmpty())
            return tr("the column \"%1\": \"%2\" holds %3").arg(it.key(), it.value().toString().left(40), why);
    }
    return QString();
}

// Fills output only when the row stands, with a key such as "dout 5". The number goes through
// toInt(), so different spellings of one number give the same key.
QString rowProblem(const QVariantMap &row, QString *output)
{
    for (const ZqColumnRow &column : columnRows) {
        const QString text = row.value(QLatin1String(column.name)).toString();
        const QString why = column.problem(text);
        if (!why.isEmpty())
            return tr("the column \"%1\": \"%2\" is %3").arg(QLatin1String(column.name), text.left(40), why);
    }
    *output = row.value(typeColumn).toString() + QLatin1Char(' ') + QString::number(row.value(gcodeColumn).toInt());
    return QString();
}

} // namespace

// Initialised after the names above because it stands below them in the same file; moved before
// them, it would copy strings not yet constructed.
const QStringList ZqM6XTable::columns = {typeColumn, gcodeColumn, deviceColumn};

ZqFileProblem ZqM6XTable::check(const QStringList &names, const QList<QVariantMap> &rows)
{
    for (const QString &name : names) {
        const QString unknown = ZqTableFile::columnProblem(name, columns);
        if (!unknown.isEmpty())
            return {1, unknown};
        if (const QString why = heldProblem(name); !why.isEmpty())
            return {1, tr("the column name \"%1\" holds %2").arg(name.left(40), why)};
    }
    QHash<QString, int> lineOfOutput;
    // An index the operator numbers the rows by names one row.
    QHash<QString, int> lineOfIndex;
    int line = 1;
    for (const QVariantMap &row : rows) {
        ++line;
        if (row.isEmpty())
            continue;
        QString output;
        QString why = textProblem(row);
        if (why.isEmpty())
            why = rowProblem(row, &output);
        // Indexes are compared as text, so "1" and "01" count as different.
        if (why.isEmpty() && row.contains(indexColumn) && lineOfIndex.contains(row.value(indexColumn).toString()))
            why = tr("the index %1 is given twice (first at line %2)")
                      .arg(row.value(indexColumn).toString())
                      .arg(lineOfIndex.value(row.value(indexColumn).toString()));
        if (!why.isEmpty())
            return {line, why};
        if (row.contains(indexColumn))
            lineOfIndex.insert(row.value(indexColumn).toString(), line);
        if (lineOfOutput.contains(output))
            return {line,
                    tr("the output %1 is given twice (first at line %2)").arg(output).arg(lineOfOutput.value(output))};
        lineOfOutput.insert(output, line);
    }
    return {};
}

bool ZqM6XTable::read(const QString &fileName, ZqDataList *list, ZqFileProblem *problem)
{
    QVector<ZqTableFile::Line> lines;
    *problem = {};
    if (!ZqTableFile::read(fileName, QStringLiteral(";"), &lines, problem, columns))
        return false;
    QList<QVariantMap> rows;
    for (const ZqTableFile::Line &line : qAsConst(lines))
        rows.append(line.row);
    // No names are passed because the reader was already given the permitted columns.
    if (!problem->isDamaged())
        *problem = check({}, rows);
    // True here means only that the file was opened; the caller must look at the problem to know
    // whether the list was replaced.
    if (problem->isDamaged())
        return true;
    // Blank rows go only after the check, which needs them to count lines.
    rows.removeAll(QVariantMap());
    list->rows = rows;
    return true;
}
