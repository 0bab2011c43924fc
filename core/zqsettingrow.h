#pragma once

#include <QString>

// What the value of a setting may be, whatever file keeps it: a text the
// file's code page holds; a whole number or a finite real within lo .. hi;
// a finite real above lo and not above hi; 0 or 1; true or false; a colour
// name; bytes; or a form the row's own check tells.
enum class ZqValueKind { Text, Whole, Real, Above, Flag, Bool, Colour, Bytes, Form };

// Why `text` is no value of the kind and range, empty when it is one. Bytes
// and a Form are told by `form` (nothing to tell without one).
QString zqValueProblem(ZqValueKind kind, const QString &text, double lo, double hi,
                       QString (*form)(const QString &) = nullptr);

// One setting of a file, whatever the file: its name, what its value may be,
// how a checked value is given to what it belongs to (`set`) and how the
// value to write is taken from it (`get`). The attributes of the XML files
// (ZqXmlAttr), the keys of the INI files (ZqIniFile::Setting) and the
// columns of the tables are rows of this one shape, and their readers and
// writers check each value with the row's one problem(), so what a writer
// writes is what its reader takes.
template<class Name, class Set, class Get>
struct ZqSettingRow
{
    Name name;
    ZqValueKind kind;
    double lo, hi;
    // Null: checked only (another row takes it, or it is the file's own).
    Set set;
    // Null: not written.
    Get get;
    // Given to `set` when the file lacks it too.
    bool always = false;
    // The check of a Form, or of the bytes of Bytes.
    QString (*form)(const QString &text) = nullptr;

    QString problem(const QString &text) const { return zqValueProblem(kind, text, lo, hi, form); }
};

// A column of a table: what its cells may hold. Cells are read and written
// by the table itself.
using ZqColumnRow = ZqSettingRow<const char *, std::nullptr_t, std::nullptr_t>;
