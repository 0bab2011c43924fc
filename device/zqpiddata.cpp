/*
 * Checks an axis's controller gains and converts them to and from comma-separated text.
 */
#include "zqpiddata.h"

#include "zqtextform.h"

#include <QStringList>

#include <cmath>

bool ZqPidData::isValid() const
{
    for (const float v : {P, I, D, FFP, FFD}) {
        // The test is negated so that NaN, which fails any comparison, is refused as well.
        if (!(v >= 0 && std::isfinite(v)))
            return false;
    }
    return true;
}

QString ZqPidData::toString() const
{
    QStringList parts;
    for (const float v : {P, I, D, FFP, FFD})
        parts << ZqTextForm::exact(v, 'f', 5);
    return parts.join(QLatin1Char(','));
}

bool ZqPidData::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 3)
        return false;
    P = parts.at(0).toFloat();
    I = parts.at(1).toFloat();
    D = parts.at(2).toFloat();
    // With four parts the lone fourth is ignored and both feed-forward gains become 0.
    const bool feedForward = parts.size() >= 5;
    FFP = feedForward ? parts.at(3).toFloat() : 0;
    FFD = feedForward ? parts.at(4).toFloat() : 0;
    return true;
}
