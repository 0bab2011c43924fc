#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include "zqdamagedfile.h"

// The separated text file behind the keyed tables and record lists:
// Windows-1251, a header line of column names, then one line per row, CR LF
// line ends, no quoting. An empty field means the row lacks that column.
class ZqTableFile
{
public:
    struct Line {
        QVariantMap row;
        bool fits = true;   // false: its field count differs from the header's
        bool ended = true;  // false: the file ends inside it
    };

    // Show headers first, then the other columns in the order first met.
    static QStringList headers(QStringList showHeaders, const QList<QVariantMap> &rows);

    // Larger than any table of a machine: such a file is not read at all.
    static constexpr qint64 maxBytes = ZqDamagedFile::maxBytes;

    // False when the file cannot be opened, or when it is larger than
    // maxBytes (*problem says so): nothing is read. Lines are in file order, the
    // header being line 1: lines->at(i) is line i + 2. A file this program
    // wrote ends every line with a line end, names each column once and
    // gives every row the header's field count; the first place where the
    // file does not is a problem (so is an empty file, a control character
    // that only junk holds, or a column that is unknown against `known`).
    static bool read(const QString &fileName, const QString &separator, QVector<Line> *lines,
                     ZqFileProblem *problem = nullptr, const QStringList &known = {});

    // Why a table whose readers know the columns `known` cannot hold a
    // column of this name: it has none, or it differs from a known one only
    // in case or spaces, so its values would never be read as that one's.
    // Empty when it can; any other name is a column of the caller's own.
    static QString columnProblem(const QString &name, const QStringList &known);

    // Why the file cannot hold `text` as it stands, naming the character: a
    // control character (the file would not read) or one outside the
    // tables' code page (it would come back as another). Empty when it can.
    static QString storeProblem(const QString &text);
    // What an entry may not put into a cell or a column name: what the file
    // cannot hold, the separator, and spaces the reading does not keep (at
    // the start or end, or two in a row). Empty when it may.
    static QString entryProblem(const QString &text, const QString &separator);

    // Through ZqFileWriter: a failed write leaves the previous file whole and
    // says why in *error. The separator and line breaks inside names and
    // values are replaced, since the format has no quoting; a name or value
    // the file cannot hold (storeProblem) is not written, and *error names it.
    static bool write(const QString &fileName, const QString &separator,
                      const QStringList &headers, const QList<QVariantMap> &rows, QString *error = nullptr);
};
