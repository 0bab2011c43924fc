#pragma once

// One point of the old spindle correction table: at the requested speed S
// the spindle ran at corS. Only read from older configuration files, which
// turn it into the controller spindle's own table.
struct SCorrectSOut
{
    float S = 0;
    float corS = 0;
};
