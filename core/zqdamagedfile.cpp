#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqlogcore.h"
#include "zqsystemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqDamagedFile", text);
}

// Files are compared and copied a piece at a time: a damaged file may be of
// any size, and its copy costs no more memory than a small one.
constexpr qint64 pieceSize = 1 << 16;

bool sameBytes(const QString &one, const QString &other)
{
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray piece = a.read(pieceSize);
        if (piece.isEmpty() || piece != b.read(pieceSize))
            return false;
    }
    return true;
}

bool copyFile(QFile &from, const QString &to, QString *error)
{
    ZqFileWriter out(to);
    bool ok = out.open();
    while (ok && !from.atEnd()) {
        const QByteArray piece = from.read(pieceSize);
        ok = !piece.isEmpty() && out.write(piece);
    }
    ok = ok && out.commit();
    if (!ok)
        *error = out.errorString().isEmpty() ? ZqSystemError::of(from.errorString()) : out.errorString();
    return ok;
}

// The copy kept of the file, or an empty string with the reason in *error.
QString keepCopy(const QString &fileName, const QDateTime &now, QString *error)
{
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = tr("the file cannot be read");
        return QString();
    }
    const QFileInfo info(fileName);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QDir dir = info.dir();
    // Stamped names sort by time: the last one is the newest. A file damaged
    // the same way at every start is kept once.
    const QStringList kept = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    if (!kept.isEmpty()) {
        const QString newest = dir.filePath(kept.last());
        if (sameBytes(fileName, newest))
            return newest;
    }
    const QString stamped = dir.filePath(prefix + now.toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString copy = stamped;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = stamped + QLatin1Char('-') + QString::number(n);
    if (!copyFile(source, copy, error))
        return QString();
    return copy;
}

} // namespace

ZqFileProblem ZqDamagedFile::sizeProblem(qint64 size)
{
    if (size <= maxBytes)
        return {};
    return {0, tr("it is %1 bytes long, more than any such file holds (at most %2)").arg(size).arg(maxBytes)};
}

QString ZqDamagedFile::describe(const QString &fileName, const ZqFileProblem &problem)
{
    const QString name = QDir::toNativeSeparators(fileName);
    // The reason ends its own sentence here (the XML reader's ends in a period).
    QString reason = problem.reason;
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return problem.line > 0 ? tr("The file %1 is damaged at line %2: %3.").arg(name).arg(problem.line).arg(reason)
                            : tr("The file %1 is damaged: %2.").arg(name, reason);
}

QString ZqDamagedFile::report(const QString &fileName, const ZqFileProblem &problem, const QDateTime &now)
{
    QString text = describe(fileName, problem);
    QString why;
    const QString copy = keepCopy(fileName, now, &why);
    text += QLatin1Char(' ');
    text += copy.isEmpty() ? tr("No copy of it could be kept (%1).").arg(why)
                           : tr("The damaged file is kept as %1.").arg(QFileInfo(copy).fileName());
    text += QLatin1Char(' ');
    text += tr("It is not saved over until it reads correctly or you choose to replace it.");
    qCWarning(lcCore) << text;
    return text;
}

int ZqDamagedFile::count(const QString &fileName, const QList<QByteArray> &patterns)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int longest = 0;
    for (const QByteArray &p : patterns)
        longest = std::max(longest, int(p.size()));
    int found = 0;
    QByteArray tail;   // the end of the last piece, where a pattern may begin
    while (!file.atEnd()) {
        const QByteArray piece = tail + file.read(pieceSize);
        // Only starts in the new bytes count: one in the tail was counted before.
        for (const QByteArray &p : patterns) {
            for (int at = piece.indexOf(p); at >= 0; at = piece.indexOf(p, at + 1))
                found += at + p.size() > tail.size() ? 1 : 0;
        }
        tail = piece.right(longest - 1);
    }
    return found;
}

int ZqDamagedFile::rows(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    bool filled = false;   // the line so far holds more than white space
    while (!file.atEnd()) {
        for (const char c : file.read(pieceSize)) {
            if (c == '\n') {
                lines += filled ? 1 : 0;
                filled = false;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                filled = true;
            }
        }
    }
    lines += filled ? 1 : 0;
    return std::max(lines - 1, 0);
}
