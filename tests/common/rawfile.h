#pragma once

// Fixture files of exact bytes; a test cannot go on without them. Reading
// gives "<missing>" for a file that is not there, so a comparison shows it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

inline QString writeRawAt(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

inline QString writeRaw(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    return writeRawAt(dir.filePath(name), bytes);
}

inline QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
