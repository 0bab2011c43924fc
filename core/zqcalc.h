#pragma once

#include <QGenericMatrix>
#include <QMatrix4x4>
#include <QQuaternion>
#include <QString>

#include "zq3dpoint.h"
#include "zqmatrix4d.h"

// Rotation by a about X, b about Y and c about Z (degrees), in that product
// order; angles that are exactly 0 add nothing.
ZqMatrix4d getRotMatrix(double a, double b, double c);

// Cosine of the angle between two vectors; NaN for a zero vector.
double calcACos(const Zq3DPoint &p, const Zq3DPoint &q);
// Angle between two vectors, 0 .. pi, robust to a cosine just beyond +-1.
double calcAngleRad(const Zq3DPoint &p, const Zq3DPoint &q);
double calcAngleGrd(const Zq3DPoint &p, const Zq3DPoint &q);

// Quaternion of a rotation by the trace formula alone: not valid near a
// half turn, where 1 + trace approaches 0.
QQuaternion calcQuanternion(const QGenericMatrix<3, 3, float> &m);
QQuaternion calcQuanternion(const QMatrix4x4 &m);
// Quaternion of the transposed (inverse) rotation of m, valid for every
// rotation; negate its scalar part to get m's own rotation.
QQuaternion MatrixToQuaternion(const QMatrix4x4 &m);

// The low `count` bits of value, most significant first ("0101").
QString toStringBits(int value, int count);

// Frame with X from p0 towards p1 and Z normal to the plane of the three
// points; *ok false (and the identity) when two of them coincide.
ZqMatrix4d calcPlane(const Zq3DPoint &p0, const Zq3DPoint &p1, const Zq3DPoint &p2,
                     bool *ok = nullptr);
