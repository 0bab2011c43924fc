/*
 * Gives a point its text form and scales it to unit length.
 */
#include "zq3dpoint.h"
#include "zqtextform.h"

#include <cmath>

QString Zq3DPoint::toString() const
{
    return ZqTextForm::axes("XYZ", {x, y, z});
}

Zq3DPoint Zq3DPoint::normalize() const
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // Dividing 0 by 0 would give NaN coordinates.
    if (length == 0)
        return Zq3DPoint();
    return Zq3DPoint(x / length, y / length, z / length);
}
