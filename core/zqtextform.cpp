#include "zqtextform.h"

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
