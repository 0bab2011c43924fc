/*
 * Holds a table as a map from integer key to row and offers the same rows by key or by position.
 * Position lookups first turn the position into a key and then go the keyed way. Each change to
 * the rows also takes a new stamp, so code added here that alters rows must call touch() too. File
 * parsing and formatting are left to ZqTableFile.
 */
#include "zqdata.h"

#include "zqtablefile.h"

#include <atomic>
#include <iterator>

namespace {
const QString indexColumn = QStringLiteral("index");
}

QVariant ZqData::getValue(int key, const QString &name, const QVariant &defValue) const
{
    const auto row = rows.constFind(key);
    if (row == rows.constEnd())
        return defValue;
    return row->value(name, defValue);
}

int ZqData::getKeyAt(int pos) const
{
    if (pos < 0 || pos >= rows.size())
        return -1;
    // Steps through the map from its start, so the cost grows with pos. With keys 2, 5 and 9,
    // position 1 gives key 5.
    return std::next(rows.constBegin(), pos).key();
}

int ZqData::getIndexAt(int key) const
{
    const auto row = rows.constFind(key);
    if (row == rows.constEnd())
        return -1;
    return int(std::distance(rows.constBegin(), row));
}

QVariant ZqData::getValueAt(int pos, const QString &name, const QVariant &defValue) const
{
    const int key = getKeyAt(pos);
    if (key < 0)
        return defValue;
    return getValue(key, name, defValue);
}

void ZqData::touch()
{
    // One counter serves all tables, so two tables changed separately never share a stamp.
    static std::atomic<quint64> stamps{0};
    m_stamp = ++stamps;
}

bool ZqData::setData(int key, QVariantMap row)
{
    row.insert(indexColumn, key);
    rows.insert(key, row);
    touch();
    return true;
}

void ZqData::setValue(int key, const QString &name, const QVariant &value)
{
    // A key not yet present starts from an empty row, so this also creates rows.
    QVariantMap row = getData(key);
    row.insert(name, value);
    setData(key, row);
}

bool ZqData::setDataAt(int pos, const QVariantMap &row)
{
    if (pos < 0 || pos >= rows.size())
        return false;
    rows.insert(getKeyAt(pos), row);
    touch();
    return true;
}

QStringList ZqData::getHeaders() const
{
    QStringList list = ZqTableFile::headers(showHeaders, rows.values());
    list.prepend(indexColumn);
    // The first occurrence survives, so the index column stays in front even if the list already
    // named it.
    list.removeDuplicates();
    return list;
}

int ZqData::freeKeyFrom(int key) const
{
    while (rows.contains(key))
        ++key;
    return key;
}

bool ZqData::readFromFile(const QString &fileName, const QString &separator, ZqFileProblem *problem)
{
    QVector<ZqTableFile::Line> lines;
    if (!ZqTableFile::read(fileName, separator, &lines, problem))
        return false;
    rows.clear();
    for (const ZqTableFile::Line &line : qAsConst(lines)) {
        // A line that does not match the header holds no usable data.
        if (!line.fits)
            continue;
        const auto index = line.row.constFind(indexColumn);
        // A row without a key of its own must not replace one read before it.
        const int key = index != line.row.constEnd() ? index->toString().toInt()
                                                     : freeKeyFrom(rows.size());
        rows.insert(key, line.row);
    }
    touch();
    return true;
}

bool ZqData::writeToFile(const QString &fileName, const QString &separator, QString *error) const
{
    return ZqTableFile::write(fileName, separator, getHeaders(), rows.values(), error);
}

bool ZqData::read(const QString &separator)
{
    return !fileName.isEmpty() && readFromFile(fileName, separator);
}

bool ZqData::write(const QString &separator) const
{
    return !fileName.isEmpty() && writeToFile(fileName, separator);
}
