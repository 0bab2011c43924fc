/*
 * Vector, angle and rotation arithmetic on plain arguments, with no state kept between calls. The
 * angle functions build on one another: degrees come from radians, and radians from the cosine.
 * The two quaternion routes differ in sign convention as well as in range, so one cannot stand in
 * for the other. The plane frame is built from cross products of the edges between its points.
 */
#include "zqcalc.h"
#include "zqlogcore.h"


#include <cmath>

namespace {
double dot(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return p.x * q.x + p.y * q.y + p.z * q.z;
}

double length(const Zq3DPoint &p)
{
    return std::sqrt(dot(p, p));
}

Zq3DPoint minus(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return Zq3DPoint(p.x - q.x, p.y - q.y, p.z - q.z);
}

Zq3DPoint cross(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return Zq3DPoint(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
}

bool same(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return p.x == q.x && p.y == q.y && p.z == q.z;
}

// Leaves row 3 alone, so a matrix that starts as the identity keeps its bottom row.
void setColumn(ZqMatrix4d &m, int column, const Zq3DPoint &p)
{
    m(0, column) = p.x;
    m(1, column) = p.y;
    m(2, column) = p.z;
}

template <typename M>
QQuaternion traceQuaternion(const M &m)
{
    // A quarter turn about Z has trace 1, so w is about 0.707 and d about 2.83; the Z part is then
    // 2 / 2.83, again 0.707.
    const float w = 0.5f * std::sqrt(1.0f + m(0, 0) + m(1, 1) + m(2, 2));
    const double d = 4.0 * double(w);
    return QQuaternion(w, float((m(2, 1) - m(1, 2)) / d), float((m(0, 2) - m(2, 0)) / d),
                       float((m(1, 0) - m(0, 1)) / d));
}
}

ZqMatrix4d getRotMatrix(double a, double b, double c)
{
    ZqMatrix4d m;
    m.rotate(a, ZqMatrix4d::AxisX);
    m.rotate(b, ZqMatrix4d::AxisY);
    m.rotate(c, ZqMatrix4d::AxisZ);
    return m;
}

double calcACos(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return dot(p, q) / (length(q) * length(p));
}

double calcAngleRad(const Zq3DPoint &p, const Zq3DPoint &q)
{
    const double c = calcACos(p, q);
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos would give
    // NaN.
    if (c < -1)
        return std::acos(-1.0);
    return std::acos(c > 1 ? 1.0 : c);  // a NaN cosine stays NaN
}

double calcAngleGrd(const Zq3DPoint &p, const Zq3DPoint &q)
{
    return calcAngleRad(p, q) * 180.0 / M_PI;
}

QQuaternion calcQuanternion(const QGenericMatrix<3, 3, float> &m)
{
    return traceQuaternion(m);
}

QQuaternion calcQuanternion(const QMatrix4x4 &m)
{
    return traceQuaternion(m);
}

QQuaternion MatrixToQuaternion(const QMatrix4x4 &m)
{
    double q[4];  // x, y, z, w
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0);
        const double k = 0.5 / s;
        q[3] = s / 2;
        // The differences run opposite to those in traceQuaternion, which is what yields the
        // inverse rotation.
        q[0] = (m(1, 2) - m(2, 1)) * k;
        q[1] = (m(2, 0) - m(0, 2)) * k;
        q[2] = (m(0, 1) - m(1, 0)) * k;
    } else {
        static const int next[3] = {1, 2, 0};
        int i = m(1, 1) > m(0, 0) ? 1 : 0;
        // Starting from the largest diagonal element keeps s at 1 or more, so the division stays
        // accurate. A half turn about X has the diagonal 1, -1, -1: i is 0, s is 2 and q[0]
        // becomes 1.
        if (m(2, 2) > m(i, i))
            i = 2;
        const int j = next[i];
        const int k = next[j];
        const double s = std::sqrt(m(i, i) - (m(j, j) + m(k, k)) + 1.0);
        const double f = s != 0 ? 0.5 / s : 0.0;
        q[i] = s / 2;
        q[3] = (m(j, k) - m(k, j)) * f;
        q[j] = (m(i, j) + m(j, i)) * f;
        q[k] = (m(i, k) + m(k, i)) * f;
    }
    return QQuaternion(float(q[3]), float(q[0]), float(q[1]), float(q[2]));
}

QString toStringBits(int value, int count)
{
    QString text;
    quint32 mask = 1;  // bits 32 and above always read as 0
    for (int i = 0; i < count; ++i, mask <<= 1)
        text.prepend((quint32(value) & mask) ? QLatin1Char('1') : QLatin1Char('0'));
    return text;
}

ZqMatrix4d calcPlane(const Zq3DPoint &p0, const Zq3DPoint &p1, const Zq3DPoint &p2, bool *ok)
{
    const bool valid = !same(p1, p0) && !same(p2, p0) && !same(p2, p1);
    if (ok)
        *ok = valid;
    if (!valid)
        return ZqMatrix4d();
    const Zq3DPoint e1 = minus(p1, p0);
    const Zq3DPoint e2 = minus(p2, p0);
    const Zq3DPoint n = cross(e1, e2);
    // Crossing in this order makes X, Y, Z right-handed, with Y on the side of p2. For p0 (0,0,0),
    // p1 (2,0,0) and p2 (1,3,0), n is (0,0,6) and y is (0,12,0).
    const Zq3DPoint y = cross(n, e1);
    qCDebug(lcCore) << "X " << e1.x << e1.y << e1.z;
    qCDebug(lcCore) << "Y " << e2.x << e2.y << e2.z;
    qCDebug(lcCore) << "Yn" << y.x << y.y << y.z;
    qCDebug(lcCore) << "Z " << n.x << n.y << n.z;
    ZqMatrix4d m;
    setColumn(m, 0, e1.normalize());
    setColumn(m, 1, y.normalize());
    setColumn(m, 2, n.normalize());
    setColumn(m, 3, p0);
    return m;
}
