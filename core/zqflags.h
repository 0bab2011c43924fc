#pragma once

#include <QtGlobal>

#include <atomic>

// A word of state bits; each owner defines its own bit values. Every read
// and change of the word is atomic: the controller's replies set bits in the
// machine thread while the GUI reads them and its setters change others.
class ZqFlags
{
public:
    ZqFlags() = default;
    ZqFlags(const ZqFlags &other) : word(other.getFlags()) {}
    ZqFlags &operator=(const ZqFlags &other)
    {
        setFlags(other.getFlags());
        return *this;
    }

    // True when every bit of the mask is set (a mask of 0 always is).
    bool get(qint64 mask) const { return (getFlags() & mask) == mask; }
    void set(qint64 mask, bool on)
    {
        if (on)
            word.fetch_or(mask, std::memory_order_relaxed);
        else
            word.fetch_and(~mask, std::memory_order_relaxed);
    }
    void tog(qint64 mask) { word.fetch_xor(mask, std::memory_order_relaxed); }
    void reset() { setFlags(0); }

    qint64 getFlags() const { return word.load(std::memory_order_relaxed); }
    void setFlags(qint64 flags) { word.store(flags, std::memory_order_relaxed); }

private:
    std::atomic<qint64> word{0};
};
