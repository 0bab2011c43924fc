#pragma once

#include <QMetaType>
#include <QString>

#include "zqmatrix4d.h"

// Rotation order of ZqFrame::toM. Every int is a value of the type, so an
// order read from outside is checked, not undefined.
enum FRAME_TYPE_ABC : int {
    FRAME_ZYX = 0,  // R = Rz(a)·Ry(b)·Rx(c), used everywhere
    FRAME_XYZ = 1   // R = Rx(c)·Ry(b)·Rz(a)
};

// A coordinate frame: origin x, y, z and angles in degrees, a about Z,
// b about Y, c about X.
class ZqFrame
{
public:
    ZqFrame() = default;
    ZqFrame(double x, double y, double z, double a = 0, double b = 0, double c = 0)
        : x(x), y(y), z(z), a(a), b(b), c(c) {}

    QString toString() const;
    // Six or three numbers; false leaves the frame unchanged. A capital E
    // directly followed by a digit is dropped together with that digit.
    bool fromString(const QString &text);
    // Why fromString() would not take `text` as it stands (a file's value
    // of the wrong kind); empty when it would.
    static QString textProblem(const QString &text);
    // T(x, y, z)·R; an unknown order gives no rotation.
    ZqMatrix4d toM(FRAME_TYPE_ABC order = FRAME_ZYX) const;

    double x = 0;
    double y = 0;
    double z = 0;
    double a = 0;
    double b = 0;
    double c = 0;
};

Q_DECLARE_METATYPE(ZqFrame)
