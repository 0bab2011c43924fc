#pragma once

#include <QString>
#include <QVector>

#include <initializer_list>

// The number and axis-list text used by points and frames in configuration
// files, dialogs and traces.
class ZqTextForm
{
public:
    // The shortest text that reads back as the same number, C locale
    // ("150", "0.1", "123.4567", "1e+06"): a position written to a
    // configuration file comes back exactly as the operator set it.
    static QString number(double value);
    // `value` in `format` ('f', 'g') with `precision`, as its file keeps it,
    // when that reads back as the same number; otherwise with as many more
    // digits as it needs, so a setting comes back from its file as it was
    // set ("100.000", "12.3456" for 'f' with 3). A float reads back as a float.
    static QString exact(double value, char format, int precision);
    static QString exact(float value, char format, int precision);
    // Fixed notation with up to `decimals` decimals, trailing zeros dropped,
    // never an exponent; "-0" reads "0".
    static QString fixed(double value, int decimals);
    // The number of a generated G-code word, fixed to six decimals: a residue
    // such as -1.77636e-15 reads "0" and cannot leave a stray E word behind.
    static QString gcodeNumber(double value) { return fixed(value, 6); }
    // "X 1,Y 2,Z 3": one letter of `letters` per value.
    static QString axes(const char *letters, std::initializer_list<double> values);
    // Why `text` is not an axis text of one of `counts` parts, the part at
    // place i being a number after the letter letters[i] (in either case,
    // or none), phrased to follow "the value ... is"; empty when it is one.
    static QString axesProblem(const QString &text, const char *letters, std::initializer_list<int> counts);
    // The comma-separated parts of `text` as numbers; a part that is no
    // number reads as 0, empty parts are kept.
    static QVector<double> numbers(const QString &text);
    // A text as a message may quote it: at most `most` characters, each one
    // that does not print (a control character, a NUL) shown as "?", and a
    // longer text cut with "..." and its length. A line of a program or a
    // file may be anything: quoted whole it could fill a message box many
    // screens wide.
    static QString excerpt(const QString &line, int most = excerptLength);
    static constexpr int excerptLength = 80;
    // The code page of the configuration files.
    static constexpr const char *codePage = "Windows-1251";
    // Why a configuration file cannot hold `text` as it stands, naming the
    // first character that it cannot: a control character (the file would
    // not read; tab and line breaks only where `breaks` allows them) or one
    // outside the code page (it would come back as another). Empty when it can.
    static QString heldProblem(const QString &text, bool breaks = false);
    // An error text that may itself quote a word of the line.
    static constexpr int reasonLength = 240;
};
