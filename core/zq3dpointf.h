#pragma once

// Single-precision point for the long lists of points that are drawn.
class Zq3DPointf
{
public:
    Zq3DPointf() = default;
    Zq3DPointf(float x, float y, float z) : x(x), y(y), z(z) {}

    float x = 0;
    float y = 0;
    float z = 0;
};
