#pragma once

#include <QString>

// A point or vector in space.
class Zq3DPoint
{
public:
    Zq3DPoint() = default;
    Zq3DPoint(double x, double y, double z) : x(x), y(y), z(z) {}

    QString toString() const;
    // The unit vector; the zero point stays the zero point.
    Zq3DPoint normalize() const;

    double x = 0;
    double y = 0;
    double z = 0;
};
