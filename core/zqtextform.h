#pragma once

#include <QString>
#include <QVector>

#include <initializer_list>

// The number and axis-list text used by points and frames in configuration
// files, dialogs and traces.
class ZqTextForm
{
public:
    // Six significant digits, C locale ("150", "0.1", "1e+06").
    static QString number(double value);
    // The number of a generated G-code word: fixed notation with up to six
    // decimals, trailing zeros dropped, never an exponent, so a residue such
    // as -1.77636e-15 reads "0" and cannot leave a stray E word behind.
    static QString gcodeNumber(double value);
    // The same with exactly `decimals` decimals ("4.00000"); "-0.000" reads "0.000".
    static QString gcodeNumber(double value, int decimals);
    // "X 1,Y 2,Z 3": one letter of `letters` per value.
    static QString axes(const char *letters, std::initializer_list<double> values);
    // The comma-separated parts of `text` as numbers; a part that is no
    // number reads as 0, empty parts are kept.
    static QVector<double> numbers(const QString &text);
};
