#pragma once

#include <QMetaType>

// The position error an encoder-closed axis may have: Emin at feed Fmin up to
// Emax at feed Fmax (counts, counts per second).
class ZqErrorPidData
{
public:
    float Fmin = 0;
    float Emin = 0;
    float Fmax = 0;
    float Emax = 1;

    bool isValid() const { return Fmin >= 0 && Fmax >= 0 && Emin >= 0 && Emin <= Emax; }
};
Q_DECLARE_METATYPE(ZqErrorPidData)
