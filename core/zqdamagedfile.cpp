#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqlogcore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqDamagedFile", text);
}

QByteArray contents(const QString &fileName, bool *ok)
{
    QFile file(fileName);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// The copy kept of the file, or an empty string with the reason in *error.
QString keepCopy(const QString &fileName, const QDateTime &now, QString *error)
{
    bool ok = false;
    const QByteArray bytes = contents(fileName, &ok);
    if (!ok) {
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
        if (contents(newest, &ok) == bytes && ok)
            return newest;
    }
    const QString stamped = dir.filePath(prefix + now.toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString copy = stamped;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = stamped + QLatin1Char('-') + QString::number(n);
    if (!ZqFileWriter::save(copy, bytes, error))
        return QString();
    return copy;
}

} // namespace

QString ZqDamagedFile::report(const QString &fileName, const ZqFileProblem &problem, const QDateTime &now)
{
    const QString name = QDir::toNativeSeparators(fileName);
    QString text = problem.line > 0 ? tr("The file %1 is damaged at line %2: %3.").arg(name).arg(problem.line).arg(problem.reason)
                                    : tr("The file %1 is damaged: %2.").arg(name, problem.reason);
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
