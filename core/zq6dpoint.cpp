/*
 * Turns a position and three angles into one matrix, with each angle's axis chosen by a code.
 */
#include "zq6dpoint.h"

#include <cstdlib>

namespace {
void rotateByCode(ZqMatrix4d &m, int code, double angle)
{
    if (code == 0 || std::abs(code) > 3)
        return;
    static const ZqMatrix4d::Axis axes[] = {ZqMatrix4d::AxisX, ZqMatrix4d::AxisY, ZqMatrix4d::AxisZ};
    // Code -2 with angle 30 turns by -30 about axes[1], the Y axis.
    m.rotate(code < 0 ? -angle : angle, axes[std::abs(code) - 1]);
}
}

ZqMatrix4d Zq6DPoint::toM(int first, int second, int third) const
{
    if (first == 0 && second == 0 && third == 0) {
        first = 3;
        second = 2;
        third = 1;
    }
    ZqMatrix4d m;
    rotateByCode(m, first, a);
    rotateByCode(m, second, b);
    rotateByCode(m, third, c);
    m.setTranslation(x, y, z);
    return m;
}
