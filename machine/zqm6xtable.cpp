#include "zqm6xtable.h"

#include "zqtablefile.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqM6XTable", text);
}

const QString typeColumn = QStringLiteral("type");
const QString gcodeColumn = QStringLiteral("gcode");
const QString deviceColumn = QStringLiteral("device");
constexpr int largest = 255;

// The number in the column, or why it is not a whole number the wire takes.
QString numberProblem(const QVariantMap &row, const QString &column, int *number)
{
    const QString text = row.value(column).toString();
    bool whole = false;
    *number = text.toInt(&whole);
    if (whole && *number >= 0 && *number <= largest)
        return QString();
    return tr("the column \"%1\": \"%2\" is not a whole number from 0 to %3").arg(column, text).arg(largest);
}

QString rowProblem(const QVariantMap &row, QString *output)
{
    const QString type = row.value(typeColumn).toString();
    if (type != QLatin1String("dout") && type != QLatin1String("aout"))
        return tr("the column \"%1\": \"%2\" is neither dout nor aout").arg(typeColumn, type);
    int gcode = 0;
    int device = 0;
    QString why = numberProblem(row, gcodeColumn, &gcode);
    if (why.isEmpty())
        why = numberProblem(row, deviceColumn, &device);
    *output = type + QLatin1Char(' ') + QString::number(gcode);
    return why;
}

} // namespace

const QStringList ZqM6XTable::columns = {typeColumn, gcodeColumn, deviceColumn};

ZqFileProblem ZqM6XTable::check(const QStringList &names, const QList<QVariantMap> &rows)
{
    for (const QString &name : names) {
        const QString unknown = ZqTableFile::columnProblem(name, columns);
        if (!unknown.isEmpty())
            return {1, unknown};
    }
    QHash<QString, int> lineOfOutput;
    int line = 1;
    for (const QVariantMap &row : rows) {
        ++line;
        if (row.isEmpty())
            continue;
        QString output;
        const QString why = rowProblem(row, &output);
        if (!why.isEmpty())
            return {line, why};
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
    if (!problem->isDamaged())
        *problem = check({}, rows);
    if (problem->isDamaged())
        return true;
    rows.removeAll(QVariantMap());
    list->rows = rows;
    return true;
}
