#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct ZqFileProblem;

// Rows keyed by an integer, iterated in ascending key order; each row maps
// column names to values and keeps its own key in the column "index".
// Behind the tool and coordinate-system tables.
class ZqData
{
public:
    int count() const { return rows.size(); }
    void clear()
    {
        rows.clear();
        touch();
    }
    bool contains(int key) const { return rows.contains(key); }
    // Ascending.
    QList<int> keys() const { return rows.keys(); }

    QVariantMap getData(int key) const { return rows.value(key); }
    QVariant getValue(int key, const QString &name, const QVariant &defValue = QVariant()) const;
    // Position is the rank of the key in ascending order; -1 outside.
    int getKeyAt(int pos) const;
    int getIndexAt(int key) const;
    QVariantMap getDataAt(int pos) const { return getData(getKeyAt(pos)); }
    QVariant getValueAt(int pos, const QString &name, const QVariant &defValue = QVariant()) const;

    // Stores the row under key with its column "index" set to the key.
    bool setData(int key, QVariantMap row);
    void setValue(int key, const QString &name, const QVariant &value);
    // Replaces the row at a position as given; false when there is no row there.
    bool setDataAt(int pos, const QVariantMap &row);
    QVariantMap takeData(int key)
    {
        touch();
        return rows.take(key);
    }

    void setShowHeaders(const QStringList &headers) { showHeaders = headers; }
    QStringList getShowHeaders() const { return showHeaders; }
    // "index", the show headers, then every other column in the order met.
    QStringList getHeaders() const;

    // Replaces all rows; false, with the rows untouched, when the file
    // cannot be opened. A file that reads only in part fills *problem.
    bool readFromFile(const QString &fileName, const QString &separator, ZqFileProblem *problem = nullptr);
    // True only when the new file is in place; otherwise *error says why.
    bool writeToFile(const QString &fileName, const QString &separator, QString *error = nullptr) const;

    void setFileName(const QString &name) { fileName = name; }
    QString getFileName() const { return fileName; }
    // With the table's own file name; false while it is empty.
    bool read(const QString &separator);
    bool write(const QString &separator) const;

    // Equal stamps mean equal rows: every change takes a new stamp, a copy
    // keeps its original's. Lets readers keep values they derived from rows.
    quint64 stamp() const { return m_stamp; }
private:
    void touch();
    int freeKeyFrom(int key) const;

    QStringList showHeaders;
    QString fileName;
    QMap<int, QVariantMap> rows;
    quint64 m_stamp = 0;
};
