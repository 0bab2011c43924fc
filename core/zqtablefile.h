#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// The separated text file behind the keyed tables and record lists:
// Windows-1251, a header line of column names, then one line per row, CR LF
// line ends, no quoting. An empty field means the row lacks that column.
class ZqTableFile
{
public:
    struct Line {
        QVariantMap row;
        bool fits = true;  // false: its field count differs from the header's
    };

    // Show headers first, then the other columns in the order first met.
    static QStringList headers(QStringList showHeaders, const QList<QVariantMap> &rows);

    // False when the file cannot be opened.
    static bool read(const QString &fileName, const QString &separator, QVector<Line> *lines);

    // Written aside and put in place only on a successful commit, so a failed
    // write leaves the previous file whole. The separator and line breaks
    // inside names and values are replaced, since the format has no quoting.
    static bool write(const QString &fileName, const QString &separator,
                      const QStringList &headers, const QList<QVariantMap> &rows);
};
