#pragma once

// A fixture file of exact bytes in a temporary folder; a test cannot go on
// without it.

#include <QFile>
#include <QTemporaryDir>

inline QString writeRaw(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}
