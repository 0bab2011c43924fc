#include "zqinifile.h"
#include "zqsystemerror.h"

#include "zqfilewriter.h"
#include "zqlogcore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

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

// The group and key of a line, as far as a file can give one twice: the
// keys before any group belong to [General].
struct LineKey
{
    QString group;   // set on a [group] line
    QString key;     // "group/key" on a key=value line
    QString value;
};

LineKey lineKey(const QString &text, const QString &group)
{
    if (text.startsWith(QLatin1Char('[')))
        return {text.mid(1, text.size() - 2).trimmed(), QString(), QString()};
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0 || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return {};
    const QString key = text.left(eq).trimmed();
    QString value = text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    const bool general = group.isEmpty() || group == QLatin1String("General");
    return {QString(), general ? key : group + QLatin1Char('/') + key, value};
}

// As the settings read it: a value the settings wrote typed (a float as
// "@Variant(...)") is checked as that type.
QString kindProblem(ZqIniFile::Kind kind, const QString &key, const QString &text, const QVariant &value)
{
    const bool typed = value.type() != QVariant::String;
    bool ok = false;
    switch (kind) {
    case ZqIniFile::Kind::Flag: {
        const QString flag = value.toString();
        ok = value.type() == QVariant::Bool || flag == QLatin1String("true") || flag == QLatin1String("false");
        return ok ? QString() : tr("the value \"%1\" of %2 is neither true nor false").arg(text, key);
    }
    case ZqIniFile::Kind::Count:
        if (typed)
            value.toUInt(&ok);
        else
            value.toString().toUInt(&ok);
        return ok ? QString() : tr("the value \"%1\" of %2 is not a whole number from 0").arg(text, key);
    case ZqIniFile::Kind::Whole:
        if (typed)
            value.toInt(&ok);
        else
            value.toString().toInt(&ok);
        return ok ? QString() : tr("the value \"%1\" of %2 is not a whole number").arg(text, key);
    case ZqIniFile::Kind::Real: {
        const double number = value.toDouble(&ok);
        ok = ok && std::isfinite(number);
        return ok ? QString() : tr("the value \"%1\" of %2 is not a finite number").arg(text, key);
    }
    }
    return QString();
}

// Line by line: the first group or key given twice, or value not of its kind.
ZqFileProblem keysProblem(const QList<QByteArray> &lines, const ZqIniFile::Kinds &kinds, const QSettings &settings)
{
    QHash<QString, int> groups;
    QHash<QString, int> keys;
    QString group;
    for (int i = 0; i < lines.size(); ++i) {
        const LineKey at = lineKey(QString::fromUtf8(lines.at(i).trimmed()), group);
        const int line = i + 1;
        if (!at.group.isEmpty()) {
            group = at.group;
            if (groups.contains(group))
                return {line, tr("the group [%1] is given twice (first at line %2)").arg(group).arg(groups.value(group))};
            groups.insert(group, line);
        } else if (!at.key.isEmpty()) {
            if (keys.contains(at.key))
                return {line, tr("the key %1 is given twice (first at line %2)").arg(at.key).arg(keys.value(at.key))};
            keys.insert(at.key, line);
            const auto kind = kinds.constFind(at.key);
            const QString why = kind == kinds.cend() ? QString()
                                                     : kindProblem(*kind, at.key, at.value, settings.value(at.key));
            if (!why.isEmpty())
                return {line, why};
        }
    }
    return {};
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

ZqFileProblem ZqIniFile::check(const QString &fileName, const QStringList &required, const char *codec,
                               const Kinds &kinds)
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
    if (const ZqFileProblem twice = keysProblem(lines, kinds, settings); twice.isDamaged())
        return twice;
    if (required.isEmpty() || !settings.contains(required.first()))
        return {};
    for (const QString &key : required) {
        if (!settings.contains(key))
            return {0, tr("the key %1 is missing, the file was cut short").arg(key)};
    }
    return {};
}

void ZqIniFile::read(const QString &fileName, const ZqFileProblem &problem, const char *codec,
                     const std::function<void(QSettings &)> &use)
{
    if (problem.line <= 0) {
        QSettings settings(fileName, QSettings::IniFormat);
        openSettings(settings, codec);
        use(settings);
        return;
    }
    QByteArray sound;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        for (int line = 1; line < problem.line && !file.atEnd(); ++line)
            sound += file.readLine();
    }
    QTemporaryDir scratch;
    const QString part = scratch.filePath(QStringLiteral("sound.ini"));
    // A scratch copy that could not be written reads as empty: the file is
    // damaged and already reported, so its defaults are taken.
    QString why;
    if (!ZqFileWriter::save(part, sound, &why))
        qCWarning(lcCore) << "cannot read the sound part of" << fileName << ":" << why;
    QSettings settings(part, QSettings::IniFormat);
    openSettings(settings, codec);
    use(settings);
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
