#pragma once

#include "zqmatrix4d.h"

// Position plus three angles in degrees.
class Zq6DPoint
{
public:
    Zq6DPoint() = default;
    Zq6DPoint(double x, double y, double z, double a, double b, double c)
        : x(x), y(y), z(z), a(a), b(b), c(c) {}

    // Rotations applied to the right in the order first, second, third,
    // paired with a, b, c: code 1/2/3 turns about X/Y/Z, a negative code by
    // the negated angle, 0 not at all. All three 0 mean 3, 2, 1.
    ZqMatrix4d toM(int first, int second, int third) const;

    double x = 0;
    double y = 0;
    double z = 0;
    double a = 0;
    double b = 0;
    double c = 0;
};
Q_DECLARE_TYPEINFO(Zq6DPoint, Q_PRIMITIVE_TYPE);
