#include "zqtextform.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

QString ZqTextForm::number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString ZqTextForm::fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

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
    const bool cut = text.size() > most;
    int keep = cut ? most : text.size();
    // A character outside the basic plane is not cut in half.
    if (cut && keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    QString part = text.left(keep).toString();
    for (int i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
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
