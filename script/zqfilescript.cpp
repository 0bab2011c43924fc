/*
 * Backs script calls with stateless file operations: no file stays open between calls, and the
 * mutex is the only shared member. INI reads go through a short-lived settings object. Saving uses
 * that object only to check that the file parses, then passes the old bytes and the one changed
 * value to ZqIniFile::saveOver. Creating and appending go through ZqFileWriter and do not take the
 * mutex.
 */
#include "zqfilescript.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "zqfilewriter.h"
#include "zqinifile.h"
#include "zqlogscript.h"
#include "zqpaths.h"

namespace {
// The INI store of one operation, UTF-8 as every FILE writes it.
class IniFile : public QSettings
{
public:
    explicit IniFile(const QString &name)
        : QSettings(name, QSettings::IniFormat)
    {
        // Must come before the first value access, or text could be decoded with the default
        // codec.
        setIniCodec("UTF-8");
    }
};

QString listing(const QString &path, QDir::Filters kind, const QString &split)
{
    return QDir(path).entryList(kind, QDir::Name | QDir::IgnoreCase).join(split);
}

// Scripts pass numbers as doubles, QML whole ones as integers.
bool isNumber(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QByteArray readAll(const QString &name, bool *ok)
{
    // A missing file counts as readable and empty, so a first save can go ahead; only an existing
    // file that will not open clears ok.
    QFile file(name);
    *ok = !file.exists() || file.open(QIODevice::ReadOnly);
    return *ok && file.isOpen() ? file.readAll() : QByteArray();
}
}

ZqFileScript::ZqFileScript(QObject *parent)
    : QObject(parent)
{
}

QVariant ZqFileScript::loadValue(const QString &namefile, const QString &nameData, const QVariant &dataDef)
{
    QVariant value;
    {
        QMutexLocker lock(&mutex);
        value = IniFile(namefile).value(nameData, dataDef);
    }
    // The default's type decides, not the stored one: with default 5, a stored "7" gives 7.0 and
    // "abc" gives 0.0, not 5.
    if (isNumber(dataDef))
        return value.toDouble();
    return value.toString();
}

// A file the settings store cannot read whole is refused: saving over it
// would lose what it could not read.
bool ZqFileScript::saveValue(const QString &namefile, const QString &nameData, const QVariant &data)
{
    // Held from the read to the write, so two saves through this object cannot overwrite each
    // other's value.
    QMutexLocker lock(&mutex);
    bool readable = false;
    const QByteArray old = readAll(namefile, &readable);
    QString why = tr("the file could not be read");
    if (readable && IniFile(namefile).status() == QSettings::NoError
        && ZqIniFile::saveOver(namefile, old, {{nameData, data}}, "UTF-8", &why))
        return true;
    qCWarning(lcScript) << "FILE.saveValue: not written" << namefile << why;
    return false;
}

bool ZqFileScript::containsValue(const QString &namefile, const QString &nameData)
{
    QMutexLocker lock(&mutex);
    return IniFile(namefile).contains(nameData);
}

QString ZqFileScript::curPath()
{
    return QDir(ZqPaths::programDir()).absolutePath();
}

bool ZqFileScript::createFile(const QString &namefile)
{
    if (ZqFileWriter::save(namefile, QByteArray()))
        return true;
    qCWarning(lcScript) << "FILE.createFile: not created" << namefile;
    return false;
}

// A text that does not fit whole is taken back.
bool ZqFileScript::write(const QString &namefile, const QString &str)
{
    QFile file(namefile);
    QString why;
    // Encoded in the system's local 8-bit encoding, unlike the UTF-8 INI values.
    if (ZqFileWriter::append(file, str.toLocal8Bit(), &why))
        return true;
    qCWarning(lcScript) << "FILE.write: not written" << namefile << why;
    return false;
}

QString ZqFileScript::listFiles(const QString &path, const QString &split)
{
    return listing(path, QDir::Files, split);
}

QString ZqFileScript::listDirs(const QString &path, const QString &split)
{
    // Without QDir::NoDotAndDotDot the result also holds "." and "..".
    return listing(path, QDir::Dirs, split);
}
