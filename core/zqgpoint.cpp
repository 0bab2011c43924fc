/*
 * Gives a nine-coordinate position its access by axis letter, its arithmetic and its text forms.
 * Scaling and masking go through one helper that visits the coordinates in pairs, while get() and
 * set() share one lookup from letter to member.
 */
#include "zqgpoint.h"
#include "zqtextform.h"

#include <QRegularExpression>

#include <cmath>

namespace {
// The order must match the pointers in coordinate() and the values in toString(bool), which are
// paired with these letters by position.
const char axisLetters[] = "XYZABCUVW";

template <typename F>
ZqGPoint eachCoordinate(const ZqGPoint &p, const ZqGPoint &q, F f)
{
    return ZqGPoint(f(p.x, q.x), f(p.y, q.y), f(p.z, q.z), f(p.a, q.a), f(p.b, q.b),
                    f(p.c, q.c), f(p.u, q.u), f(p.v, q.v), f(p.w, q.w));
}
}

double *ZqGPoint::coordinate(const QString &name)
{
    // indexOf() finds an empty name at 0 and "YZ" at 1, so the length is tested as well.
    const int i = QString::fromLatin1(axisLetters).indexOf(name.toUpper());
    if (name.size() != 1 || i < 0)
        return nullptr;
    double *all[] = {&x, &y, &z, &a, &b, &c, &u, &v, &w};
    return all[i];
}

double ZqGPoint::get(const QString &name, bool *ok) const
{
    const double *value = const_cast<ZqGPoint *>(this)->coordinate(name);
    if (ok)
        *ok = value != nullptr;
    return value ? *value : 0.0;
}

void ZqGPoint::set(const QString &name, double value)
{
    if (double *target = coordinate(name))
        *target = value;
}

ZqGPoint ZqGPoint::setMask(const ZqGPoint &mask) const
{
    auto keep = [](double value, double m) { return m == 0 ? 0.0 : value; };
    ZqGPoint p = eachCoordinate(*this, mask, keep);
    // The helper masked these three too, so their own values are put back.
    p.u = u;
    p.v = v;
    p.w = w;
    return p;
}

bool ZqGPoint::isNull() const
{
    // Exact comparison: -0.0 counts as zero, 1e-12 does not.
    return *this == ZqGPoint();
}

bool ZqGPoint::isValid() const
{
    for (double value : {x, y, z, a, b, c}) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

double ZqGPoint::getR() const
{
    // Angles weigh the same as lengths: x = 3 with a = 4 gives 5.
    return std::sqrt(x * x + y * y + z * z + a * a + b * b + c * c + u * u + v * v + w * w);
}

ZqGPoint ZqGPoint::normalize() const
{
    return *this / getR();
}

void ZqGPoint::from6D(const Zq6DPoint &p)
{
    x = p.x;
    y = p.y;
    z = p.z;
    a = p.a;
    b = p.b;
    c = p.c;
}

ZqGPoint ZqGPoint::operator*(double k) const
{
    return eachCoordinate(*this, *this, [k](double l, double) { return l * k; });
}

ZqGPoint ZqGPoint::operator/(double k) const
{
    return eachCoordinate(*this, *this, [k](double l, double) { return l / k; });
}

QString ZqGPoint::toString() const
{
    return ZqTextForm::axes("XYZABC", {x, y, z, a, b, c});
}

QString ZqGPoint::toString(bool full) const
{
    if (full)
        return ZqTextForm::axes(axisLetters, {x, y, z, a, b, c, u, v, w});
    return ZqTextForm::axes("XYZ", {x, y, z});
}

QString ZqGPoint::toGString(const ZqGPoint &mask) const
{
    static const char *const words[] = {"X", "Y", " Z", " A", " B", " C"};
    const double values[] = {x, y, z, a, b, c};
    const double selected[] = {mask.x, mask.y, mask.z, mask.a, mask.b, mask.c};
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (selected[i] != 0)
            text += QLatin1String(words[i]) + ZqTextForm::gcodeNumber(values[i]);
    }
    return text;
}

QString ZqGPoint::textProblem(const QString &text)
{
    return ZqTextForm::axesProblem(text, axisLetters, {3, 6, 9});
}

bool ZqGPoint::fromString(const QString &text)
{
    static const QRegularExpression upper(QStringLiteral("[XYZABCUVW]"));
    static const QRegularExpression lower(QStringLiteral("[xyzabcuvw]"));
    QString rest = text;
    // Leaves the commas to separate the numbers: "X 1,Y 2,Z 3" becomes " 1, 2, 3". E is not among
    // the letters removed, so an exponent as in 1e3 stays whole.
    rest.remove(upper).remove(lower);
    const QVector<double> n = ZqTextForm::numbers(rest);
    // Tested before the first assignment, so a refused text changes nothing. With three or six
    // numbers the coordinates not given keep their old values.
    if (n.size() != 9 && n.size() != 6 && n.size() != 3)
        return false;
    if (n.size() == 9) {
        u = n[6];
        v = n[7];
        w = n[8];
    }
    if (n.size() >= 6) {
        a = n[3];
        b = n[4];
        c = n[5];
    }
    x = n[0];
    y = n[1];
    z = n[2];
    return true;
}
