#pragma once

// Helpers the files of the interpreter share.

#include "zqgpoint.h"

#include <QString>
#include <QVariantMap>

#include <climits>
#include <cmath>

namespace zqgcode {

// Coordinates of a point by axis index 0..8 (X Y Z A B C U V W).
inline constexpr double ZqGPoint::*axes[] = {&ZqGPoint::x, &ZqGPoint::y, &ZqGPoint::z,
                                             &ZqGPoint::a, &ZqGPoint::b, &ZqGPoint::c,
                                             &ZqGPoint::u, &ZqGPoint::v, &ZqGPoint::w};

// A word's number as an int; out of range and NaN give a defined result.
inline int truncInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(qBound(double(INT_MIN), v, double(INT_MAX)));
}

// A whole number from min to max: no fraction, no NaN, nothing to truncate.
inline bool isWhole(double v, int min, int max)
{
    return v >= min && v <= max && v == std::floor(v);
}

inline double num(const QVariantMap &row, const QString &column)
{
    return row.value(column).toDouble();
}

inline QString g6(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace zqgcode
