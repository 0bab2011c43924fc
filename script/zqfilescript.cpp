#include "zqfilescript.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "zqfilewriter.h"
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

bool holdsAll(const QString &name, const QStringList &keys, const QString &key, const QVariant &value)
{
    IniFile ini(name);
    if (ini.status() != QSettings::NoError)
        return false;
    // Values go through the store's text form: the same text is the same value.
    const QVariant read = ini.value(key);
    if (read != value && !(read.canConvert<QString>() && read.toString() == value.toString()))
        return false;
    for (const QString &k : keys) {
        if (!ini.contains(k))
            return false;
    }
    return true;
}

QByteArray readAll(const QString &name, bool *ok)
{
    QFile file(name);
    *ok = !file.exists() || file.open(QIODevice::ReadOnly);
    return *ok && file.isOpen() ? file.readAll() : QByteArray();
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

// The settings store writes its file through a buffered save file, which a
// full disk can leave empty; so it writes a draft in the temporary folder
// over a copy of the file, and the draft goes in place through the checked
// writer.
bool ZqFileScript::saveValue(const QString &namefile, const QString &nameData, const QVariant &data)
{
    const auto refuse = [&namefile](const QString &why) {
        qCWarning(lcScript) << "FILE.saveValue: not written" << namefile << why;
        return false;
    };
    QMutexLocker lock(&mutex);
    // A file the store could not parse would lose what it could not read.
    if (IniFile(namefile).status() != QSettings::NoError)
        return refuse(tr("the file could not be read"));
    bool readable = false;
    const QByteArray old = readAll(namefile, &readable);
    if (!readable)
        return refuse(tr("the file could not be read"));
    QTemporaryDir scratch;
    const QString draft = scratch.filePath(QStringLiteral("draft.ini"));
    QString why;
    if (!scratch.isValid() || !ZqFileWriter::save(draft, old, &why))
        return refuse(tr("no draft in the temporary folder: %1").arg(why));
    const QStringList keys = IniFile(draft).allKeys();
    {
        IniFile ini(draft);
        ini.setValue(nameData, data);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return refuse(tr("the draft could not be written"));
    }
    // The store's own commit may report success over a cut draft.
    if (!holdsAll(draft, keys, nameData, data))
        return refuse(tr("the draft does not read back"));
    bool drafted = false;
    const QByteArray bytes = readAll(draft, &drafted);
    if (!drafted || !ZqFileWriter::save(namefile, bytes, &why))
        return refuse(why);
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
    if (ZqFileWriter::save(namefile, QByteArray()))
        return true;
    qCWarning(lcScript) << "FILE.createFile: not created" << namefile;
    return false;
}

// Unbuffered, so a short write shows here and not at an unchecked close; a
// text that does not fit whole is taken back.
bool ZqFileScript::write(const QString &namefile, const QString &str)
{
    QFile file(namefile);
    QString why;
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        why = file.errorString();
    else if (ZqFileWriter::append(file, str.toLocal8Bit(), &why))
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
    return listing(path, QDir::Dirs, split);
}
