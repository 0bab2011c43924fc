#pragma once

#include <QtGlobal>

// A word of state bits; each owner defines its own bit values and
// serialises access to its word.
class ZqFlags
{
public:
    ZqFlags() = default;

    // True when every bit of the mask is set (a mask of 0 always is).
    bool get(qint64 mask) const { return (word & mask) == mask; }
    void set(qint64 mask, bool on) { word = on ? (word | mask) : (word & ~mask); }
    void tog(qint64 mask) { word ^= mask; }
    void reset() { word = 0; }

    qint64 getFlags() const { return word; }
    void setFlags(qint64 flags) { word = flags; }

private:
    qint64 word = 0;
};
