#include "zqinifile.h"
#include "zqsystemerror.h"

#include "zqfilewriter.h"
#include "zqlogcore.h"
#include "zqxmlvalue.h"

#include <QCoreApplication>
#include <QHash>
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

// Where each key stands, and its text: lines hold the structure that the
// settings do not tell (which line, and whether twice). The settings give
// the values.
struct LineKey
{
    QString group;   // set on a [group] line
    QString key;     // "group/key" on a key=value line, the keys before any group in [General]
    QString text;    // what stands right of "="
};

LineKey lineKey(const QString &line, const QString &group)
{
    if (line.startsWith(QLatin1Char('[')))
        return {line.mid(1, line.size() - 2).trimmed(), QString(), QString()};
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
        return {};
    const QString key = line.left(eq).trimmed();
    const bool general = group.isEmpty() || group == QLatin1String("General");
    return {QString(), general ? key : group + QLatin1Char('/') + key, line.mid(eq + 1).trimmed()};
}

struct KeyPlace
{
    int line;
    QString text;
};

// The first group or key given twice; the place of every key in *places.
ZqFileProblem keysProblem(const QList<QByteArray> &lines, QHash<QString, KeyPlace> *places)
{
    QHash<QString, int> groups;
    QString group;
    for (int i = 0; i < lines.size(); ++i) {
        const LineKey at = lineKey(QString::fromUtf8(lines.at(i).trimmed()), group);
        const int line = i + 1;
        if (!at.group.isEmpty()) {
            group = at.group;
            if (groups.contains(group))
                return {line,
                        tr("the group [%1] is given twice (first at line %2)").arg(group).arg(groups.value(group))};
            groups.insert(group, line);
        } else if (!at.key.isEmpty()) {
            if (places->contains(at.key))
                return {line,
                        tr("the key %1 is given twice (first at line %2)").arg(at.key).arg(places->value(at.key).line)};
            places->insert(at.key, {line, at.text});
        }
    }
    return {};
}

// As the settings read it: a value the settings wrote typed (a float as
// "@Variant(...)") is checked as that type. Why it cannot be the setting's,
// naming the text as it stands; empty when it can.
QString settingProblem(const ZqIniFile::Setting &s, const QVariant &value, const QString &text)
{
    QString why;
    switch (s.kind) {
    case ZqValueKind::Bool:
        why = value.type() == QVariant::Bool ? QString() : s.problem(value.toString());
        break;
    case ZqValueKind::Bytes: {
        // Every byte, a NUL too, is one Latin-1 character.
        const QByteArray bytes = value.toByteArray();
        why = value.type() != QVariant::ByteArray
            ? tr("not bytes as this program writes them (@ByteArray(...))")
            : (bytes.isEmpty() ? QString() : s.problem(QString::fromLatin1(bytes.constData(), bytes.size())));
        break;
    }
    default:
        // A list an older file holds unquoted is the text it was.
        why = s.problem(value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                              : value.toString());
        break;
    }
    return why.isEmpty() ? why : ZqXmlValue::problemText(s.name, text, why);
}

// The setting of the earliest line whose value cannot be its own.
ZqFileProblem settingsProblem(const ZqIniFile::Settings &settings, const QSettings &file,
                              const QHash<QString, KeyPlace> &places)
{
    ZqFileProblem first;
    for (const ZqIniFile::Setting &s : settings) {
        const auto place = places.constFind(s.name);
        if (place == places.cend() || (first.isDamaged() && first.line < place->line))
            continue;
        const QString why = settingProblem(s, file.value(s.name), place->text);
        if (!why.isEmpty())
            first = {place->line, why};
    }
    return first;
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
                               const Settings &settings)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {0, ZqSystemError::of(file.errorString())};
    if (const ZqFileProblem tooLarge = ZqDamagedFile::sizeProblem(file.size()); tooLarge.isDamaged())
        return tooLarge;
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
    QHash<QString, KeyPlace> places;
    if (const ZqFileProblem twice = keysProblem(lines, &places); twice.isDamaged())
        return twice;
    QSettings values(fileName, QSettings::IniFormat);
    openSettings(values, codec);
    if (const ZqFileProblem wrong = settingsProblem(settings, values, places); wrong.isDamaged())
        return wrong;
    if (required.isEmpty() || !values.contains(required.first()))
        return {};
    for (const QString &key : required) {
        if (!values.contains(key))
            return {0, tr("the key %1 is missing, the file was cut short").arg(key)};
    }
    return {};
}

ZqFileProblem ZqIniFile::load(const QString &fileName, const QStringList &required, const char *codec,
                              const Settings &settings)
{
    const ZqFileProblem problem = check(fileName, required, codec, settings);
    if (problem.isDamaged())
        return problem;
    QSettings values(fileName, QSettings::IniFormat);
    openSettings(values, codec);
    for (const Setting &s : settings) {
        if (!s.set)
            continue;
        if (values.contains(s.name))
            s.set(values.value(s.name));
        else if (s.always)
            s.set(QVariant());
    }
    return {};
}

QVariantMap ZqIniFile::values(const Settings &settings)
{
    QVariantMap map;
    for (const Setting &s : settings)
        map.insert(s.name, s.get());
    return map;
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
