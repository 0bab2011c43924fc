/*
 * Formats numbers and axis lists, reads such lists back, and checks or shortens text for files and
 * messages. The formatting methods return finished text, while the two checks return a reason to
 * put into a message, or an empty string when the text passes. List parsing reports no failure of
 * its own: a bad part comes out as zero. Nothing is kept between calls but the codec, looked up
 * once.
 */
#include "zqtextform.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QTextCodec>

#include <cmath>

QString ZqTextForm::number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// Adds one digit at a time from precision on and takes the first text that reads back as value.
// The comparison is made in T: 0.1f with 'f' and 3 stops at "0.100", though as a double it would
// need many more places.
template<class T>
QString exactText(T value, char format, int precision)
{
    // Fixed notation of a tiny number would need hundreds of places.
    const int most = format == 'f' ? precision + 24 : 17;
    for (int p = precision; p < most; ++p) {
        const QString text = QString::number(double(value), format, p);
        if (T(text.toDouble()) == value)
            return text;
    }
    // A NaN equals nothing, itself included, so it ends up here. A finite value may get an
    // exponent even for 'f': 1e-30 with precision 3 gives "1e-30".
    return std::isfinite(value) ? ZqTextForm::number(value) : QString::number(double(value), format, precision);
}

} // namespace

QString ZqTextForm::exact(double value, char format, int precision)
{
    return exactText(value, format, precision);
}

QString ZqTextForm::exact(float value, char format, int precision)
{
    return exactText(value, format, precision);
}

QString ZqTextForm::fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are dropped only after a decimal point, or 100 with 0 decimals would shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// letters is indexed by the place of the value, so it needs at least one character per value.
QString ZqTextForm::axes(const char *letters, std::initializer_list<double> values)
{
    QString text;
    int i = 0;
    for (double value : values) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char(letters[i++]);
        text += QLatin1Char(' ') + number(value);
    }
    return text;
}

// The number of parts is checked first, which keeps letters[i] in range if letters is as long as
// the largest count. counts must not be empty, because the message takes its last entry.
QString ZqTextForm::axesProblem(const QString &text, const char *letters, std::initializer_list<int> counts)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool counted = false;
    QStringList allowed;
    for (int n : counts) {
        counted = counted || parts.size() == n;
        allowed << QString::number(n);
    }
    if (!counted) {
        const QString last = allowed.takeLast();
        const QString numbers =
            allowed.isEmpty() ? last : allowed.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
        return QCoreApplication::translate("ZqTextForm", "not %1 numbers with their axis letters").arg(numbers);
    }
    for (int i = 0; i < parts.size(); ++i) {
        QString number = parts.at(i).trimmed();
        // Only this place's letter is stripped: with "XYZ", "y 2" passes in second place but fails
        // as a number in first.
        if (number.startsWith(QLatin1Char(letters[i]), Qt::CaseInsensitive))
            number = number.mid(1).trimmed();
        bool ok = false;
        const double v = number.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return QCoreApplication::translate("ZqTextForm", "\"%1\" is not a finite number").arg(parts.at(i).left(40));
    }
    return QString();
}

// Empty parts keep the places of the others: "1,,3" gives 1, 0, 3. Axis letters are not stripped,
// so "X 1" reads as 0.
QVector<double> ZqTextForm::numbers(const QString &text)
{
    QVector<double> values;
    const QStringList parts = text.split(QLatin1Char(','));
    values.reserve(parts.size());
    for (const QString &part : parts)
        values.append(part.toDouble());
    return values;
}

QString ZqTextForm::excerpt(const QString &line, int most)
{
    // A line's own line end is not quoted.
    QStringRef text(&line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Measured without the line end: 100 characters with most 80 give the first 80 and "... (100
    // characters)".
    const bool cut = text.size() > most;
    int keep = cut ? most : text.size();
    // A character outside the basic plane is not cut in half.
    if (cut && keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    QString part = text.left(keep).toString();
    for (int i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        // Half a surrogate pair does not count as printable, so a whole pair is stepped over and
        // only a lone half becomes "?".
        if (c.isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isPrint() && c != QLatin1Char(' '))
            part[i] = QLatin1Char('?');
    }
    if (cut)
        part += QCoreApplication::translate("ZqTextForm", "... (%1 characters)").arg(text.size());
    return part;
}

QString ZqTextForm::heldProblem(const QString &text, bool breaks)
{
    static QTextCodec *const codec = QTextCodec::codecForName(codePage);
    const auto name = [](QChar c) { return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper(); };
    for (const QChar c : text) {
        const bool lineBreak = c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // Tested before the code page, which has places for control characters such as tab and
        // would let them pass.
        if (c.category() == QChar::Other_Control && !(breaks && lineBreak))
            return QCoreApplication::translate("ZqTextForm", "the control character %1, which the file cannot hold")
                .arg(name(c));
        if (!codec->canEncode(c))
            return QCoreApplication::translate("ZqTextForm", "the character \"%1\" (%2), which the code page %3 of "
                                                             "the file does not hold")
                .arg(c)
                .arg(name(c), QLatin1String(codePage));
    }
    return QString();
}
