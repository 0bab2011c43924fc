#include "zq6dpoint.h"

#include <cstdlib>

namespace {
void rotateByCode(QMatrix4x4 &m, int code, double angle)
{
    if (code == 0 || std::abs(code) > 3)
        return;
    const float deg = float(code < 0 ? -angle : angle);
    switch (std::abs(code)) {
    case 1: m.rotate(deg, 1, 0, 0); break;
    case 2: m.rotate(deg, 0, 1, 0); break;
    default: m.rotate(deg, 0, 0, 1); break;
    }
}
}

QMatrix4x4 Zq6DPoint::toM(int first, int second, int third) const
{
    if (first == 0 && second == 0 && third == 0) {
        first = 3;
        second = 2;
        third = 1;
    }
    QMatrix4x4 m;
    rotateByCode(m, first, a);
    rotateByCode(m, second, b);
    rotateByCode(m, third, c);
    m.setColumn(3, QVector4D(float(x), float(y), float(z), 1.0f));
    return m;
}
