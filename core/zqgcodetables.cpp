#include "zqgcode.h"
#include "zqdamagedfile.h"
#include "zqgvalue.h"
#include "zqlogcore.h"
#include "zqtablefile.h"

#include <QHash>
#include <QMutexLocker>
#include <QSignalBlocker>


namespace {

const QString tableSeparator = QStringLiteral(";");

// A value the write brings in that its column cannot hold (a script's NaN
// would become an offset every later move adds); one the row already held
// stays editable around it.
QString refusedColumn(ZqGValue::Table kind, const QVariantMap &before, const QVariantMap &after)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before.constFind(it.key());
        if ((was == before.cend() || was.value().toString() != it.value().toString())
            && !ZqGValue::cellProblem(kind, it.key(), it.value()).isEmpty())
            return it.key();
    }
    return QString();
}

void refuse(ZqGValue::Table kind, int key, const QString &column, const QVariant &value)
{
    qCWarning(lcCore) << "table row" << key << column << "refused:" << ZqGValue::cellProblem(kind, column, value);
}

} // namespace

// The two keyed tables, each under its own lock; signals after unlocking.

QMutex &ZqGCode::tableMutex(Table t) const
{
    return t == Table::Tools ? mutexTools : mutexSC;
}

// Writers reach a table through here, under its lock.
ZqData &ZqGCode::table(Table t)
{
    tableWrites.fetch_add(1, std::memory_order_acq_rel);
    return t == Table::Tools ? m_state.dataTools : m_state.dataSC;
}

const ZqData &ZqGCode::table(Table t) const
{
    return t == Table::Tools ? m_state.dataTools : m_state.dataSC;
}

void ZqGCode::emitChanged(Table t, int key)
{
    if (t == Table::Tools)
        tellTool(key);
    else
        tellSC(key);
}

QVariantMap ZqGCode::rowOf(Table t, int key, bool *exists) const
{
    QMutexLocker lock(&tableMutex(t));
    if (exists)
        *exists = table(t).contains(key);
    return table(t).getData(key);
}

QVariant ZqGCode::valueOf(Table t, int key, const QString &column, const QVariant &defValue) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t).getValue(key, column, defValue);
}

bool ZqGCode::hasColumn(Table t, int key, const QString &column) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t).contains(key) && table(t).getData(key).contains(column);
}

ZqData ZqGCode::tableCopy(Table t) const
{
    QMutexLocker lock(&tableMutex(t));
    return table(t);
}

void ZqGCode::replaceTable(Table t, const ZqData &data)
{
    {
        QMutexLocker lock(&tableMutex(t));
        table(t) = data;
    }
    emitChanged(t, -1);
}

// Only the header list: a row written meanwhile by another thread stays.
void ZqGCode::setShowHeaders(Table t, const QStringList &headers)
{
    QMutexLocker lock(&tableMutex(t));
    table(t).setShowHeaders(headers);
}

QString ZqGCode::rowTag(Table t, int key) const
{
    return t == Table::Tools ? getTGStr(key) : getSCGStr(key);
}

bool ZqGCode::storeRow(Table t, int key, QVariantMap row)
{
    row.insert(QStringLiteral("GCode"), rowTag(t, key));
    {
        QMutexLocker lock(&tableMutex(t));
        const QString bad = refusedColumn(t, table(t).getData(key), row);
        if (!bad.isEmpty()) {
            refuse(t, key, bad, row.value(bad));
            return false;
        }
        table(t).setData(key, row);
    }
    emitChanged(t, key);
    return true;
}

// Read, edit and store under one lock: a write from another thread in
// between (the tool wear of a run, an edit of the table) is not lost.
bool ZqGCode::editRow(Table t, int key, const std::function<void(QVariantMap &)> &edit)
{
    const QString tag = rowTag(t, key);
    bool existed;
    {
        QMutexLocker lock(&tableMutex(t));
        ZqData &data = table(t);
        existed = data.contains(key);
        const QVariantMap before = data.getData(key);
        QVariantMap row = before;
        edit(row);
        const QString bad = refusedColumn(t, before, row);
        if (!bad.isEmpty()) {
            refuse(t, key, bad, row.value(bad));
            return false;
        }
        row.insert(QStringLiteral("GCode"), tag);
        data.setData(key, row);
    }
    emitChanged(t, key);
    if (!existed)
        emitChanged(t, -1);
    return true;
}

void ZqGCode::removeRow(Table t, int key)
{
    {
        QMutexLocker lock(&tableMutex(t));
        table(t).takeData(key);
    }
    emitChanged(t, -1);
}

// Only rows with a whole-number "index" are keyed rows: a line without one
// must not become row 0, and it makes the file one that did not read whole.
// A row the file ends inside was cut: its last value may be cut too. An
// index given twice keeps its first row, and a label that names another row
// than its index leaves the row out: which of the two was meant is unknown.
bool ZqGCode::readTable(const QString &fileName, Table t, ZqFileProblem *problem)
{
    QVector<ZqTableFile::Line> lines;
    ZqFileProblem found;
    if (!ZqTableFile::read(fileName, tableSeparator, &lines, &found)) {
        if (problem)
            *problem = found;
        return false;
    }
    const QString index = QStringLiteral("index");
    const QString label = QStringLiteral("GCode");
    QHash<int, int> lineOfKey;
    const auto note = [&found](int line, const QString &reason) {
        if (!found.isDamaged())
            found = {line, reason};
    };
    {
        const QSignalBlocker blocker(this);
        {
            QMutexLocker lock(&tableMutex(t));
            table(t).clear();
        }
        for (int i = 0; i < lines.size(); ++i) {
            const QVariantMap &row = lines.at(i).row;
            if (row.isEmpty() || !lines.at(i).ended)
                continue;
            bool whole = false;
            const int key = row.value(index).toString().toInt(&whole);
            if (!whole) {
                note(i + 2, tr("no whole number in the column \"index\""));
                continue;
            }
            if (lineOfKey.contains(key)) {
                note(i + 2, tr("the index %1 is given twice (first at line %2)").arg(key).arg(lineOfKey.value(key)));
                continue;
            }
            lineOfKey.insert(key, i + 2);
            const QString tag = row.value(label).toString();
            if (row.contains(label) && tag != rowTag(t, key)) {
                note(i + 2, tr("the label \"%1\" does not match the index %2 (\"%3\")").arg(tag).arg(key).arg(rowTag(t, key)));
                continue;
            }
            // A row that holds a value the interpreter cannot take is not
            // used in part: it is left out whole.
            const QString bad = ZqGValue::rowProblem(t, row);
            if (!bad.isEmpty()) {
                note(i + 2, bad);
                continue;
            }
            if (t == Table::Tools)
                setTool(key, row);
            else
                setSC(key, row);
        }
    }
    emitChanged(t, -1);
    if (problem)
        *problem = found;
    return true;
}

bool ZqGCode::writeTable(const QString &fileName, Table t, QString *error) const
{
    return tableCopy(t).writeToFile(fileName, tableSeparator, error);
}
