#pragma once

// Payload of a sub-program call (M98 P.. L..); iStart/iEnd are filled by the look-up.
struct ZqElementSubGProgram
{
    int number = 0;
    int iStart = -1;
    int iEnd = -1;
    int repeat = 1;
};
