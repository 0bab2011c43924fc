#include "zqfilescript.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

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
        setIniCodec("UTF-8");
    }
};

QString listing(const QString &path, QDir::Filters kind, const QString &split)
{
    return QDir(path).entryList(kind, QDir::Name | QDir::IgnoreCase).join(split);
}
}

ZqFileScript::ZqFileScript(QObject *parent)
    : QObject(parent)
{
}

QScriptValue ZqFileScript::loadValue(const QString &namefile, const QString &nameData, const QScriptValue &dataDef)
{
    QVariant value;
    {
        QMutexLocker lock(&mutex);
        value = IniFile(namefile).value(nameData, dataDef.toVariant());
    }
    if (dataDef.isNumber())
        return QScriptValue(value.toDouble());
    return QScriptValue(value.toString());
}

bool ZqFileScript::saveValue(const QString &namefile, const QString &nameData, const QVariant &data)
{
    QMutexLocker lock(&mutex);
    IniFile ini(namefile);
    // A file the store could not parse would lose what it could not read.
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcScript) << "FILE.saveValue: not written, the file could not be read:" << namefile;
        return false;
    }
    ini.setValue(nameData, data);
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcScript) << "FILE.saveValue: could not write" << namefile;
        return false;
    }
    return true;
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
    QSaveFile file(namefile);
    if (file.open(QIODevice::WriteOnly) && file.commit())
        return true;
    qCWarning(lcScript) << "FILE.createFile:" << namefile << file.errorString();
    return false;
}

bool ZqFileScript::write(const QString &namefile, const QString &str)
{
    // Unbuffered, so a short write shows here and not at an unchecked close.
    QFile file(namefile);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        qCWarning(lcScript) << "FILE.write:" << namefile << file.errorString();
        return false;
    }
    const qint64 before = file.size();
    const QByteArray bytes = str.toLocal8Bit();
    if (file.write(bytes) == bytes.size())
        return true;
    qCWarning(lcScript) << "FILE.write: not written whole, taken back:" << namefile << file.errorString();
    file.resize(before);
    return false;
}

QString ZqFileScript::listFiles(const QString &path, const QString &split)
{
    return listing(path, QDir::Files, split);
}

QString ZqFileScript::listDirs(const QString &path, const QString &split)
{
    return listing(path, QDir::Dirs, split);
}
