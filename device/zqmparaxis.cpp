#include "zqmparaxis.h"

#include <QStringList>

QString ZqMParAxis::toString() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(Aac, 0, 'f', 5)
        .arg(Ade, 0, 'f', 5)
        .arg(Vst, 0, 'f', 5)
        .arg(Vma, 0, 'f', 5);
}

bool ZqMParAxis::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    Aac = parts.at(0).toFloat();
    Ade = parts.at(1).toFloat();
    Vst = parts.at(2).toFloat();
    Vma = parts.at(3).toFloat();
    return true;
}
