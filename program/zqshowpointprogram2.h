#pragma once

#include <QtGlobal>

// One preview point as the 3D view uploads it: one 20-byte vertex.
struct ZqShowPointProgram2
{
    float x = 0;
    float y = 0;
    float z = 0;
    float type = 0;    // 0 rapid (and other elements), 1 feed line, 2 arc
    float index = 0;   // program line
};
Q_DECLARE_TYPEINFO(ZqShowPointProgram2, Q_PRIMITIVE_TYPE);
static_assert(sizeof(ZqShowPointProgram2) == 5 * sizeof(float), "a preview point is five floats");
