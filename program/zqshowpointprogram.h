#pragma once

#include <QtGlobal>

// One height-map vertex as the 3D view draws it: position, colour and a
// float nothing reads; 28 bytes.
struct ZqShowPointProgram
{
    float x = 0;
    float y = 0;
    float z = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    float unused = 0;
};
Q_DECLARE_TYPEINFO(ZqShowPointProgram, Q_PRIMITIVE_TYPE);
static_assert(sizeof(ZqShowPointProgram) == 7 * sizeof(float), "a height-map vertex is seven floats");
