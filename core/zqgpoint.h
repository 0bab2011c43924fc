#pragma once

#include <QMetaType>
#include <QString>

#include "zq3dpoint.h"
#include "zq6dpoint.h"

// The machine position: one coordinate per G-code axis letter X .. W.
class ZqGPoint
{
public:
    ZqGPoint() = default;
    ZqGPoint(double x, double y, double z, double a, double b, double c,
             double u, double v, double w)
        : x(x), y(y), z(z), a(a), b(b), c(c), u(u), v(v), w(w) {}

    // By axis letter "X" .. "W", any case; an unknown name gives 0 and
    // clears *ok.
    double get(const QString &name, bool *ok = nullptr) const;
    void set(const QString &name, double value);

    // x .. c cleared where the mask's coordinate is exactly 0; u, v, w kept.
    ZqGPoint setMask(const ZqGPoint &mask) const;
    bool isNull() const;
    // x .. c finite; u, v, w are not examined.
    bool isValid() const;
    double getR() const;
    // Divided by getR(), unguarded: the zero point gives NaN.
    ZqGPoint normalize() const;

    Zq3DPoint to3D() const { return Zq3DPoint(x, y, z); }
    Zq6DPoint to6D() const { return Zq6DPoint(x, y, z, a, b, c); }
    void from6D(const Zq6DPoint &p);

    // Inline: every point of every element goes through these.
    bool operator==(const ZqGPoint &p) const
    {
        return x == p.x && y == p.y && z == p.z && a == p.a && b == p.b && c == p.c && u == p.u && v == p.v
            && w == p.w;
    }
    bool operator!=(const ZqGPoint &p) const { return !(*this == p); }
    ZqGPoint operator+(const ZqGPoint &p) const
    {
        return ZqGPoint(x + p.x, y + p.y, z + p.z, a + p.a, b + p.b, c + p.c, u + p.u, v + p.v, w + p.w);
    }
    ZqGPoint operator-(const ZqGPoint &p) const
    {
        return ZqGPoint(x - p.x, y - p.y, z - p.z, a - p.a, b - p.b, c - p.c, u - p.u, v - p.v, w - p.w);
    }
    ZqGPoint operator*(double k) const;
    ZqGPoint operator/(double k) const;

    // "X 0,Y 0,Z 150,A 0,B 0,C 0"
    QString toString() const;
    // full: all nine axes; otherwise X, Y, Z only.
    QString toString(bool full) const;
    // G-code words of x .. c where the mask is not 0: "X10Y20.5 Z-3".
    QString toGString(const ZqGPoint &mask) const;
    // Nine, six or three comma-separated numbers, axis letters ignored;
    // false leaves the point unchanged.
    bool fromString(const QString &text);
    // Why fromString() would not take `text` as it stands (a file's value
    // of the wrong kind); empty when it would.
    static QString textProblem(const QString &text);

    double x = 0;
    double y = 0;
    double z = 0;
    double a = 0;
    double b = 0;
    double c = 0;
    double u = 0;
    double v = 0;
    double w = 0;

private:
    double *coordinate(const QString &name);
};

Q_DECLARE_METATYPE(ZqGPoint)
