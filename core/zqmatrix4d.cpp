/*
 * Builds, combines and inverts 4x4 matrices held by column, so the first index of m is the column
 * and m[3] is the translation. The inversion works on a copy held by row and swaps the indexes on
 * the way in and out. Rotation changes the matrix in place, while the product, the inverse and the
 * conversion to float return new ones.
 */
#include "zqmatrix4d.h"

#include <cmath>
#include <utility>

namespace {
// Sine and cosine of an angle in degrees. Quarter turns come out exact, so a
// frame turned by 90 degrees has exact zeros where its angles are read back.
void sinCos(double degrees, double &s, double &c)
{
    if (degrees == 0) {
        s = 0, c = 1;
        return;
    }
    // fmod() keeps the sign of the angle, so 450 gives 90 and -450 gives -90; each quarter turn is
    // therefore tested in both signs.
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
    // Gathered in a separate matrix, so the operands keep their values while the sums still need
    // them. The product applies `o` to a point first, then this matrix.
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
    // With X and Z taken in that order, a right-handed turn about Y has its sine the other way
    // round: 90 degrees on the identity makes the first column (0, 0, -1) and the third (1, 0, 0).
    const double sign = axis == AxisY ? -1 : 1;
    for (int row = 0; row < 4; ++row) {
        // Both old entries are taken first, since the first assignment overwrites one that the
        // second still needs.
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

// Gauss-Jordan elimination with partial pivoting on [M | I]: exact for
// translations and quarter turns, to a few units of the last place otherwise.
ZqMatrix4d ZqMatrix4d::inverted(bool *invertible) const
{
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            a[row][col] = m[col][row];
            a[row][col + 4] = row == col ? 1 : 0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        // The pivot is the largest entry left in the column, so a zero here means that all of them
        // are zero.
        if (a[pivot][col] == 0) {
            if (invertible)
                *invertible = false;
            return ZqMatrix4d();
        }
        std::swap(a[pivot], a[col]);
        // Copied out, because the loop turns a[col][col] itself into 1 before the rest of the row
        // is divided.
        const double d = a[col][col];
        for (double &v : a[col])
            v /= d;
        for (int row = 0; row < 4; ++row) {
            const double f = a[row][col];
            if (row != col && f != 0)
                for (int k = 0; k < 8; ++k)
                    a[row][k] -= f * a[col][k];
        }
    }
    if (invertible)
        *invertible = true;
    ZqMatrix4d r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[col][row] = a[row][col + 4];
    return r;
}

QMatrix4x4 ZqMatrix4d::toQMatrix4x4() const
{
    QMatrix4x4 q;
    // Each entry is rounded to float: near 10000, neighbouring floats lie about 0.001 apart.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            q(row, col) = float(m[col][row]);
    return q;
}
