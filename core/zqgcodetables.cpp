#include "zqgcode.h"
#include "zqdamagedfile.h"
#include "zqgvalue.h"
#include "zqlogcore.h"
#include "zqtablefile.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutexLocker>
#include <QSignalBlocker>

#include <functional>


namespace {

const QString tableSeparator = QStringLiteral(";");

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqGCode", text);
}

// Why a cell the write brings in cannot stand: a value its column cannot
// hold (a script's NaN would become an offset every later move adds), or a
// column the table cannot hold (its file would not read back). One the row
// already held stays editable around it.
QString refusal(ZqGValue::Table kind, const QVariantMap &before, const QVariantMap &after)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before.constFind(it.key());
        if (was != before.cend() && was.value().toString() == it.value().toString())
            continue;
        QString why = ZqGValue::columnProblem(kind, it.key());
        if (why.isEmpty())
            why = ZqGValue::textProblem(it.key(), it.value());
        if (why.isEmpty())
            why = ZqGValue::cellProblem(kind, it.key(), it.value());
        if (!why.isEmpty())
            return why;
    }
    return QString();
}


// Only rows with a whole-number "index" the table holds are keyed rows: a
// line without one must not become row 0. An index given twice, or a label that names
// another row than its index, leaves unknown which row was meant. A file
// that does not read whole changes nothing of the table: what it holds
// after the damage, or instead of it, is not known.
ZqFileProblem checkedRows(ZqGValue::Table t, const QVector<ZqTableFile::Line> &lines,
                          const std::function<QString(int)> &rowTag, QMap<int, QVariantMap> *rows)
{
    const QString index = QStringLiteral("index");
    const QString label = QStringLiteral("GCode");
    QHash<int, int> lineOfKey;
    for (int i = 0; i < lines.size(); ++i) {
        const QVariantMap &row = lines.at(i).row;
        const int line = i + 2;
        if (row.isEmpty())
            continue;
        bool whole = false;
        const int key = row.value(index).toString().toInt(&whole);
        if (!whole)
            return {line,
                    tr("no whole number in the column \"index\" (\"%1\")").arg(row.value(index).toString())};
        // Row 0 of the coordinate systems is G53, machine coordinates.
        const int lowest = t == ZqGValue::Table::SC ? 1 : 0;
        if (key < lowest)
            return {line, tr("the index %1 is no row of the table (from %2)").arg(key).arg(lowest)};
        if (lineOfKey.contains(key))
            return {line,
                    tr("the index %1 is given twice (first at line %2)").arg(key).arg(lineOfKey.value(key))};
        lineOfKey.insert(key, line);
        const QString tag = row.value(label).toString();
        if (row.contains(label) && tag != rowTag(key))
            return {line,
                    tr("the label \"%1\" does not match the index %2 (\"%3\")")
                        .arg(tag).arg(key).arg(rowTag(key))};
        const QString bad = ZqGValue::rowProblem(t, row);
        if (!bad.isEmpty())
            return {line, bad};
        rows->insert(key, row);
    }
    return {};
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
// The file names every shown column: one the table cannot hold is not shown.
void ZqGCode::setShowHeaders(Table t, const QStringList &headers)
{
    QStringList held;
    for (const QString &name : headers) {
        QString why = ZqGValue::columnProblem(t, name);
        if (why.isEmpty())
            why = ZqGValue::textProblem(name, QVariant());
        if (why.isEmpty())
            held << name;
        else
            qCWarning(lcCore) << "shown column refused:" << why;
    }
    QMutexLocker lock(&tableMutex(t));
    table(t).setShowHeaders(held);
}

QString ZqGCode::rowTag(Table t, int key) const
{
    return t == Table::Tools ? getTGStr(key) : getSCGStr(key);
}

bool ZqGCode::storeRow(Table t, int key, QVariantMap row)
{
    row.insert(QStringLiteral("GCode"), rowTag(t, key));
    QString why;
    {
        QMutexLocker lock(&tableMutex(t));
        why = refusal(t, table(t).getData(key), row);
        if (why.isEmpty())
            table(t).setData(key, row);
    }
    if (!why.isEmpty())
        return refuse(t, key, why);
    emitChanged(t, key);
    return true;
}

// After the table's lock is gone: a receiver may read the table.
bool ZqGCode::refuse(Table t, int key, const QString &why)
{
    qCWarning(lcCore) << "table row" << key << "refused:" << why;
    emit refusedEntry(tr("%1 was not stored: %2").arg(rowTag(t, key), why));
    return false;
}

// Read, edit and store under one lock: a write from another thread in
// between (the tool wear of a run, an edit of the table) is not lost.
bool ZqGCode::editRow(Table t, int key, const std::function<void(QVariantMap &)> &edit)
{
    const QString tag = rowTag(t, key);
    bool existed;
    QString why;
    {
        QMutexLocker lock(&tableMutex(t));
        ZqData &data = table(t);
        existed = data.contains(key);
        const QVariantMap before = data.getData(key);
        QVariantMap row = before;
        edit(row);
        why = refusal(t, before, row);
        if (why.isEmpty()) {
            row.insert(QStringLiteral("GCode"), tag);
            data.setData(key, row);
        }
    }
    if (!why.isEmpty())
        return refuse(t, key, why);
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

bool ZqGCode::readTable(const QString &fileName, Table t, ZqFileProblem *problem)
{
    QVector<ZqTableFile::Line> lines;
    ZqFileProblem found;
    const bool opened = ZqTableFile::read(fileName, tableSeparator, &lines, &found, ZqGValue::columns(t));
    QMap<int, QVariantMap> rows;
    if (opened && !found.isDamaged())
        found = checkedRows(t, lines, [this, t](int key) { return rowTag(t, key); }, &rows);
    if (problem)
        *problem = found;
    if (!opened || found.isDamaged())
        return opened;
    {
        const QSignalBlocker blocker(this);
        {
            QMutexLocker lock(&tableMutex(t));
            table(t).clear();
        }
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (t == Table::Tools)
                setTool(it.key(), it.value());
            else
                setSC(it.key(), it.value());
        }
    }
    emitChanged(t, -1);
    return true;
}

bool ZqGCode::writeTable(const QString &fileName, Table t, QString *error) const
{
    return tableCopy(t).writeToFile(fileName, tableSeparator, error);
}
