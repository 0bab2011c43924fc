#pragma once

#include "zqdamagedfile.h"

#include <QByteArray>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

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
    // What a key's value must read as; a key not named is any text.
    enum class Kind { Flag, Count, Whole, Real };
    using Kinds = QHash<QString, Kind>;

    // A file this program wrote: every line a [group], a key=value pair, a
    // comment or blank, ended by a line end; no control characters; no group
    // and no key given twice; each key of `kinds` of its kind (a flag only
    // true or false, a count a whole number from 0, a real a finite number).
    // It starts with the first key of `required` and ends with the group of
    // the last ones: a file that holds the first but not all the others was
    // cut at a line end. Empty when sound; a missing file is sound too.
    static ZqFileProblem check(const QString &fileName, const QStringList &required, const char *codec = nullptr,
                               const Kinds &kinds = {});

    // Calls use() with the settings of the file as far as it reads whole:
    // the lines before the damaged line of `problem` (all of a sound file).
    static void read(const QString &fileName, const ZqFileProblem &problem, const char *codec,
                     const std::function<void(QSettings &)> &use);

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
