/*
 * Builds file paths from the program folder, which is looked up anew at each call, so a changed
 * folder affects later calls but not paths already returned.
 */
#include "zqpaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
}

QString ZqPaths::programDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void ZqPaths::setProgramDir(const QString &dir)
{
    // An empty text removes the override, and the usual lookup applies again.
    overrideDir() = dir;
}

QString ZqPaths::programFile(const QString &name)
{
    return QDir(programDir()).filePath(name);
}

QString ZqPaths::configDir()
{
    return programFile(QStringLiteral("veskarconfig"));
}

QString ZqPaths::configFile(const QString &name)
{
    return QDir(configDir()).filePath(name);
}
