#pragma once

// Small helpers for the table-file tests: raw files in a temporary folder and
// the file-size limit of tests/common that makes writes fail part way through.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "filesizelimit.h"

namespace tablefixture {

inline QString writeRaw(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

inline QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}
