#include "zqinifile.h"
#include "zqsystemerror.h"

#include "zqfilewriter.h"
#include "zqlogcore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqIniFile", text);
}

bool holdsControlCharacters(const QByteArray &line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7f)
            return true;
    }
    return false;
}

QString lineProblem(const QByteArray &line)
{
    if (holdsControlCharacters(line))
        return tr("control characters in the line");
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#') || text.contains('='))
        return QString();
    if (text.startsWith('[') && text.endsWith(']'))
        return QString();
    return tr("neither a [group] nor a key=value line");
}

void openSettings(QSettings &settings, const char *codec)
{
    if (codec)
        settings.setIniCodec(codec);
}

// Values go through the settings' text form: what reads back as the same
// text is the same value.
bool sameValue(const QVariant &read, const QVariant &written)
{
    return read == written || (read.canConvert<QString>() && read.toString() == written.toString());
}

bool failed(const QString &fileName, const QString &why, QString *error)
{
    qCWarning(lcCore) << "settings not written" << fileName << why;
    if (error)
        *error = why;
    return false;
}

} // namespace

ZqFileProblem ZqIniFile::check(const QString &fileName, const QStringList &required, const char *codec)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {0, ZqSystemError::of(file.errorString())};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {0, tr("the file is empty")};
    const QList<QByteArray> lines = bytes.split('\n');
    // After the last line end split() gives one more, empty piece.
    for (int i = 0; i < lines.size(); ++i) {
        const QString problem = lineProblem(lines.at(i));
        if (!problem.isEmpty())
            return {i + 1, problem};
    }
    if (!bytes.endsWith('\n'))
        return {lines.size(), tr("the file ends inside the line, it was cut short")};
    QSettings settings(fileName, QSettings::IniFormat);
    openSettings(settings, codec);
    if (required.isEmpty() || !settings.contains(required.first()))
        return {};
    for (const QString &key : required) {
        if (!settings.contains(key))
            return {0, tr("the key %1 is missing, the file was cut short").arg(key)};
    }
    return {};
}

bool ZqIniFile::save(const QString &fileName, const QVariantMap &values, const char *codec, QString *error)
{
    QByteArray old;
    QFile file(fileName);
    // A damaged file saved anew lends the new one nothing.
    if (file.exists() && !check(fileName, {}, codec).isDamaged()) {
        if (!file.open(QIODevice::ReadOnly))
            return failed(fileName, ZqSystemError::of(file.errorString()), error);
        old = file.readAll();
    }
    return saveOver(fileName, old, values, codec, error);
}

bool ZqIniFile::saveOver(const QString &fileName, const QByteArray &old, const QVariantMap &values,
                         const char *codec, QString *error)
{
    // In the system's temporary folder, away from a full configuration disk.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return failed(fileName, tr("no temporary folder: %1").arg(ZqSystemError::of(scratch.errorString())), error);
    const QString draft = scratch.filePath(QStringLiteral("settings.ini"));
    QString why;
    if (!ZqFileWriter::save(draft, old, &why))
        return failed(fileName, tr("the draft %1 cannot be written: %2").arg(draft, why), error);
    QStringList kept;
    {
        QSettings settings(draft, QSettings::IniFormat);
        openSettings(settings, codec);
        kept = settings.allKeys();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return failed(fileName, tr("the draft %1 cannot be written").arg(draft), error);
    }
    // The settings' own commit may report success over a cut draft.
    QSettings back(draft, QSettings::IniFormat);
    openSettings(back, codec);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!back.contains(it.key()) || !sameValue(back.value(it.key()), it.value()))
            return failed(fileName, tr("the draft %1 does not read back: %2").arg(draft, it.key()), error);
    }
    for (const QString &key : qAsConst(kept)) {
        if (!back.contains(key))
            return failed(fileName, tr("the draft %1 lost the key %2").arg(draft, key), error);
    }
    QFile text(draft);
    if (!text.open(QIODevice::ReadOnly))
        return failed(fileName, ZqSystemError::of(text.errorString()), error);
    return ZqFileWriter::save(fileName, text.readAll(), error);
}
