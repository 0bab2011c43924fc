#include "zqpiddata.h"

#include <QStringList>

QString ZqPidData::toString() const
{
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(P, 0, 'f', 5)
        .arg(I, 0, 'f', 5)
        .arg(D, 0, 'f', 5)
        .arg(FFP, 0, 'f', 5)
        .arg(FFD, 0, 'f', 5);
}

bool ZqPidData::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 3)
        return false;
    P = parts.at(0).toFloat();
    I = parts.at(1).toFloat();
    D = parts.at(2).toFloat();
    const bool feedForward = parts.size() >= 5;
    FFP = feedForward ? parts.at(3).toFloat() : 0;
    FFD = feedForward ? parts.at(4).toFloat() : 0;
    return true;
}
