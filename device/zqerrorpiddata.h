#pragma once

#include <QMetaType>

#include <cmath>

// The position error an encoder-closed axis may have: Emin at feed Fmin up to
// Emax at feed Fmax (counts, counts per second).
class ZqErrorPidData
{
public:
    float Fmin = 0;
    float Emin = 0;
    float Fmax = 0;
    float Emax = 1;

    // Finite too: the controller and its file take no other.
    bool isValid() const
    {
        return Fmin >= 0 && Fmax >= 0 && Emin >= 0 && Emin <= Emax && std::isfinite(Fmin) && std::isfinite(Fmax)
            && std::isfinite(Emax);
    }
};
Q_DECLARE_METATYPE(ZqErrorPidData)
