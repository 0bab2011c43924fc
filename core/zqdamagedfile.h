#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Where and why a configuration file did not read completely. Line 0: the
// file as a whole (it cannot be opened, it is empty).
struct ZqFileProblem
{
    int line = 0;
    QString reason;

    bool isDamaged() const { return !reason.isEmpty(); }
};

// A configuration file that did not read completely: its owner keeps what
// was read, writes nothing over the file until it reads correctly or the
// operator saves anew, and tells the operator once with report().
class ZqDamagedFile
{
public:
    // Larger than any settings file or table of a machine: such a file is
    // not read at all, as its parsed form costs many times its size.
    static constexpr qint64 maxBytes = 1 << 20;
    // Why a file of `size` bytes is not read (line 0); empty within the bound.
    static ZqFileProblem sizeProblem(qint64 size);

    // Copies the file beside itself as "<name>.damaged-<yyyyMMdd-hhmmss>"
    // (through ZqFileWriter) unless the newest such copy already holds the
    // same bytes, and returns the operator's message: the file, the line,
    // the reason and the copy.
    static QString report(const QString &fileName, const ZqFileProblem &problem,
                          const QDateTime &now = QDateTime::currentDateTime());
    // Only the first sentence of it, for a file the program keeps no copy
    // of (one the operator chose to load): the file, the line, the reason.
    static QString describe(const QString &fileName, const ZqFileProblem &problem);

    // What a damaged file still holds, to tell what saving over it would
    // drop: the places where any of the patterns starts (a drive's element,
    // however broken the document), and the lines that hold anything below
    // the header line of a table. Read a piece at a time; 0 when unreadable.
    static int count(const QString &fileName, const QList<QByteArray> &patterns);
    static int rows(const QString &fileName);
};
