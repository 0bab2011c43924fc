#pragma once

#include "zqdamagedfile.h"
#include "zqsettingrow.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>

// Settings files in the platform's INI format (the window's config.ini and
// state, the scripts' FILE values), read through QSettings.
//
// QSettings cannot be trusted to write them: it saves through a buffered
// save file, whose commit reports success after a full disk emptied the new
// file. So the values are written by QSettings into a temporary file (over a
// copy of the file's present text, so keys of other versions stay), read
// back and compared, and only then put in place through ZqFileWriter.
class ZqIniFile
{
public:
    // What a setting's value must read as: Bool true or false, Whole and
    // Real within the row's range, Colour a colour name, Bytes as the
    // settings write a byte array (and as the row's form checks them, given
    // as Latin-1), Form what the row's form accepts (any text without one).
    using Kind = ZqValueKind;

    // One setting of a file (ZqSettingRow): its key ("Group/key"), its kind
    // and range, where a value read goes (`set`) and where the value written
    // comes from (`get`). A key without `set` is written only. A missing key
    // gives `set` an invalid value when `always`, else changes nothing.
    using Setting = ZqSettingRow<QString, std::function<void(const QVariant &)>, std::function<QVariant()>>;
    using Settings = QVector<Setting>;

    // A file this program wrote: every line a [group], a key=value pair, a
    // comment or blank, ended by a line end; no control characters; no group
    // and no key given twice; each key of `settings` of its kind and range (a
    // flag only true or false, a colour a colour name). It starts with the
    // first key of `required` and ends with the group of the last ones: a
    // file that holds the first but not all the others was cut at a line
    // end. Empty when sound; a missing file is sound too.
    static ZqFileProblem check(const QString &fileName, const QStringList &required, const char *codec = nullptr,
                               const Settings &settings = {});

    // Checks the file, then, only when it is sound, gives every setting its
    // value (or its fallback) in the order of `settings`. A damaged file
    // gives nothing; its problem is returned.
    static ZqFileProblem load(const QString &fileName, const QStringList &required, const char *codec,
                              const Settings &settings);

    // Key to value of every setting, as save() takes them.
    static QVariantMap values(const Settings &settings);

    // values: key to value, "Group/key" for a key in a group; the file's
    // other keys stay unless it is damaged. False with the reason in *error;
    // the file is then as it was.
    static bool save(const QString &fileName, const QVariantMap &values, const char *codec = nullptr,
                     QString *error = nullptr);
    // The same over `old`, the file's text as the caller read it (empty for a
    // new file): every key of it stays.
    static bool saveOver(const QString &fileName, const QByteArray &old, const QVariantMap &values,
                         const char *codec = nullptr, QString *error = nullptr);
};
