#pragma once

// Rotations computed in double precision straight from their definition, to
// check the matrices of frames and points against.

#include "zqmatrix4d.h"

#include <QtTest>

#include <array>
#include <cmath>

namespace matrixcheck {

using M3 = std::array<std::array<double, 3>, 3>;

inline M3 rot(char axis, double degrees)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    switch (axis) {
    case 'X': return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 'Y': return M3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default: return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
}

inline M3 operator*(const M3 &l, const M3 &r)
{
    M3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += l[i][k] * r[k][j];
    return m;
}

// True when m is the rotation r with the translation (x, y, z), to double
// precision.
inline bool equals(const ZqMatrix4d &m, const M3 &r, double x, double y, double z,
                   double tolerance = 1e-12)
{
    const double t[3] = {x, y, z};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            ok &= std::abs(m(i, j) - r[i][j]) <= tolerance;
        ok &= std::abs(m(i, 3) - t[i]) <= tolerance * std::max(1.0, std::abs(t[i]));
        ok &= m(3, i) == 0;
    }
    if (!ok) {
        QString text;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                text += QString::number(m(i, j), 'g', 17) + (j < 3 ? " " : "; ");
        qWarning() << "matrix differs:" << text;
    }
    return ok && m(3, 3) == 1;
}

}
