/*
 * Builds touch requests with distances and feeds kept in usable ranges, and finds where an XY
 * approach begins by stepping back from the target against the touch direction.
 */
#include "sgprobe.h"

#include "zqtextform.h"

#include <QtMath>

SGProbe::SGProbe(Kind k, double x, double y, double z, double a, double d, double dA, double zReturn)
    : start(x, y, z, 0, 0, 0, 0, 0, 0), returnZ(zReturn), dist(qBound(0.1, d, 500.0)),
      distA(qBound(0.0, qAbs(dA), 500.0)), F1(FProbe1 > 0 ? FProbe1 : 50),
      F2(qMin(F1, FProbe2 > 0 ? FProbe2 : F1 / 3)), angle(k == kindXY ? a : 0), doubleTouch(enDoubleProbe),
      kind(k)
{
}

double SGProbe::ux() const
{
    return qCos(qDegreesToRadians(angle));
}

double SGProbe::uy() const
{
    return qSin(qDegreesToRadians(angle));
}

QString SGProbe::getStartXYStr() const
{
    // With start.x 10, angle 0 and dist 4, X becomes 6.
    return QStringLiteral("X%1Y%2").arg(ZqTextForm::fixed(start.x - dist * ux(), 5),
                                        ZqTextForm::fixed(start.y - dist * uy(), 5));
}
