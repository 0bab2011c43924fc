#pragma once

#include <QtGlobal>

#include <type_traits>
#include <utility>

// A stored number shown in a spin box, which rounds it to its decimals and
// clamps it to its range: the stored value goes back exactly unless the
// operator changed the box.
template<class Box>
class ZqKeptValue
{
public:
    using Shown = std::decay_t<decltype(std::declval<Box>().value())>;

    // Shows value × scale, rounded to the nearest whole number in an integer box.
    void show(Box *shownIn, double value, double factor = 1)
    {
        box = shownIn;
        stored = value;
        scale = factor;
        if constexpr (std::is_integral_v<Shown>)
            box->setValue(Shown(qRound64(value * scale)));
        else
            box->setValue(value * scale);
        shown = box->value();
    }
    bool changed() const { return box->value() != shown; }
    // The stored value, or the box's value / scale once the operator changed it.
    double value() const { return changed() ? double(box->value()) / scale : stored; }

private:
    Box *box = nullptr;
    double stored = 0;
    double scale = 1;
    Shown shown{};
};
