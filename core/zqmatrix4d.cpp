#include "zqmatrix4d.h"

#include <cmath>

namespace {
// Sine and cosine of an angle in degrees. Quarter turns come out exact, so a
// frame turned by 90 degrees has exact zeros where its angles are read back.
void sinCos(double degrees, double &s, double &c)
{
    if (degrees == 0) {
        s = 0, c = 1;
        return;
    }
    const double r = std::fmod(degrees, 360.0);
    if (r == 0) {
        s = 0, c = 1;
    } else if (r == 90 || r == -270) {
        s = 1, c = 0;
    } else if (r == 180 || r == -180) {
        s = 0, c = -1;
    } else if (r == 270 || r == -90) {
        s = -1, c = 0;
    } else {
        const double radians = r * M_PI / 180.0;
        s = std::sin(radians);
        c = std::cos(radians);
    }
}
}

ZqMatrix4d::ZqMatrix4d()
{
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            m[col][row] = row == col ? 1 : 0;
}

ZqMatrix4d ZqMatrix4d::operator*(const ZqMatrix4d &o) const
{
    ZqMatrix4d r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r.m[col][row] = m[0][row] * o.m[col][0] + m[1][row] * o.m[col][1] + m[2][row] * o.m[col][2]
                            + m[3][row] * o.m[col][3];
    return r;
}

bool ZqMatrix4d::operator==(const ZqMatrix4d &o) const
{
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            if (m[col][row] != o.m[col][row])
                return false;
    return true;
}

void ZqMatrix4d::rotate(double degrees, Axis axis)
{
    double s, c;
    sinCos(degrees, s, c);
    if (s == 0 && c == 1)
        return;
    // The two columns the rotation mixes: the others stay.
    const int i = axis == AxisX ? 1 : 0;
    const int j = axis == AxisZ ? 1 : 2;
    const double sign = axis == AxisY ? -1 : 1;
    for (int row = 0; row < 4; ++row) {
        const double a = m[i][row];
        const double b = m[j][row];
        m[i][row] = a * c + sign * b * s;
        m[j][row] = b * c - sign * a * s;
    }
}

void ZqMatrix4d::setTranslation(double x, double y, double z)
{
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    m[3][3] = 1;
}

// By cofactors: exact for translations, to a few units of the last place
// for rotations.
ZqMatrix4d ZqMatrix4d::inverted(bool *invertible) const
{
    const double *a = &m[0][0];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
             + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
             - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
             + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
              - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
             - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
             + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
             - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
              + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14]
             + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
             - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
              + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
              - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10]
             - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10]
             + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]
              - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]
              + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (invertible)
        *invertible = det != 0;
    ZqMatrix4d r;
    if (det == 0)
        return r;
    double *out = &r.m[0][0];
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
    return r;
}

QMatrix4x4 ZqMatrix4d::toQMatrix4x4() const
{
    QMatrix4x4 q;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            q(row, col) = float(m[col][row]);
    return q;
}
