/*
 * Checks an axis's motion parameters and converts them to and from one comma-separated line.
 */
#include "zqmparaxis.h"

#include "zqtextform.h"

#include <QStringList>

#include <cmath>

// Finite too: the controller and its file take no other.
bool ZqMParAxis::isValid() const
{
    // NaN fails the comparisons, and Vst needs no finite test of its own: it lies between 0 and a
    // finite Vma.
    return Aac >= 0 && Ade <= 0 && Vst >= 0 && Vma >= Vst && std::isfinite(Aac) && std::isfinite(Ade)
        && std::isfinite(Vma);
}

QString ZqMParAxis::toString() const
{
    QStringList parts;
    for (const float v : {Aac, Ade, Vst, Vma})
        parts << ZqTextForm::exact(v, 'f', 5);
    return parts.join(QLatin1Char(','));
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
