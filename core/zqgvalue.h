#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The numbers the interpreter takes, and what the cells of its tool and
// coordinate-system tables may hold.
namespace ZqGValue {

// Largest position, offset or feed a line may leave (millimetres, degrees,
// per minute): beyond any travel or winding of a machine, far inside what a
// double holds to the micrometre.
constexpr double maxValue = 1e9;

// Why `value` is no number the interpreter takes (no number, not finite,
// larger than maxValue), for the operator; empty when it is one. A text is
// read as the interpreter reads it: "." is the decimal point.
QString problem(const QVariant &value);

enum class Table { Tools, SC };

// The columns the interpreter reads as numbers take only such a number; an
// empty cell is one without a value. Any other column takes any text. Why
// `value` cannot stand in `column`, empty when it can.
QString cellProblem(Table table, const QString &column, const QVariant &value);

// Why a script, a setter or an entry may not put `value` into `column`
// (or name a column so): what the table's file cannot hold as it stands,
// naming the character. Empty when it may.
QString textProblem(const QString &column, const QVariant &value);

// What an operator types into a cell: a column the table cannot hold, a
// text the file cannot hold, and a negative diameter too. The
// interpreter reads one as the other side of the path (scripts and files
// may hold it so), but typed into the table it is a slip.
QString entryProblem(Table table, const QString &column, const QVariant &value);

// The columns the interpreter reads of a table, its key and label included.
QStringList columns(Table table);

// Why a table cannot hold a column of this name (none, or one of its
// columns in other case or spaces), empty when it can.
QString columnProblem(Table table, const QString &column);

// The first column of `row` whose value cannot stand there, with the reason
// ("the column "D": ..."); empty when every one can.
QString rowProblem(Table table, const QVariantMap &row);

} // namespace ZqGValue
