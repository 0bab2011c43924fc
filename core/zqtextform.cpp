#include "zqtextform.h"

#include <QStringList>

QString ZqTextForm::number(double value)
{
    return QString::number(value, 'g', 6);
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
