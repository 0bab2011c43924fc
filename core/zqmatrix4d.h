#pragma once

#include <QMatrix4x4>

// A 4x4 transformation in double precision, acting on column vectors (a
// point p maps to M·p, the translation in the fourth column). Frames and the
// kinematic chain that give machine positions use it: single precision moves
// a coordinate of a few metres by tens of nanometres, a fair part of a step.
class ZqMatrix4d
{
public:
    enum Axis { AxisX, AxisY, AxisZ };

    ZqMatrix4d();  // the identity

    double operator()(int row, int column) const { return m[column][row]; }
    double &operator()(int row, int column) { return m[column][row]; }
    ZqMatrix4d operator*(const ZqMatrix4d &other) const;
    bool operator==(const ZqMatrix4d &other) const;
    bool operator!=(const ZqMatrix4d &other) const { return !(*this == other); }

    // Multiplies on the right by the right-handed rotation about the axis, in
    // degrees; whole quarter turns are exact.
    void rotate(double degrees, Axis axis);
    // The fourth column becomes (x, y, z, 1).
    void setTranslation(double x, double y, double z);
    // A singular matrix gives the identity and *invertible false.
    ZqMatrix4d inverted(bool *invertible = nullptr) const;
    // Single precision, for drawing.
    QMatrix4x4 toQMatrix4x4() const;

private:
    double m[4][4];  // by column
};
