#pragma once

// Helpers the files of the interpreter share.

#include "zqgpoint.h"

#include <QChar>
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

inline bool isDigitChar(ushort c)
{
    return c >= '0' && c <= '9';
}

inline const QChar *skipDigits(const QChar *p, const QChar *end)
{
    while (p < end && isDigitChar(p->unicode()))
        ++p;
    return p;
}

// Digits with an optional fraction, as G and M numbers are written.
inline bool isCodeNumber(const QChar *p, int length, bool fraction)
{
    const QChar *end = p + length;
    const QChar *q = skipDigits(p, end);
    if (q == p)
        return false;
    if (fraction && q < end && q->unicode() == '.') {
        const QChar *f = q + 1;
        q = skipDigits(f, end);
        if (q == f)
            return false;
    }
    return q == end;
}

inline int digitsValue(const QChar *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i].unicode() - '0');
    return v;
}

// The G codes of the dialect; any other refuses the line. A line's G words
// are kept as a set of places in this table.
struct DialectCode
{
    int n;
    int fraction; // -1: written without
};
inline constexpr DialectCode dialectCodes[] = {
    {0, -1},  {1, -1},  {2, -1},  {3, -1},  {4, -1},  {7, -1},  {8, -1},   {15, -1},  {16, -1},  {17, -1},
    {18, -1}, {19, -1}, {20, -1}, {21, -1}, {22, -1}, {28, -1}, {40, -1},  {41, -1},  {42, -1},  {43, -1},
    {44, -1}, {49, -1}, {50, -1}, {51, -1}, {52, -1}, {53, -1}, {54, -1},  {55, -1},  {56, -1},  {57, -1},
    {58, -1}, {59, -1}, {61, -1}, {64, -1}, {68, -1}, {69, -1}, {80, -1},  {81, -1},  {83, -1},  {90, -1},
    {91, -1}, {92, -1}, {93, -1}, {94, -1}, {95, -1}, {98, -1}, {99, -1},  {102, -1}, {103, -1}, {110, -1},
    {111, -1}, {154, -1}, {54, 1}, {61, 1}, {90, 1}, {91, 1}, {92, 1}, {92, 2}, {92, 3}};
inline constexpr int dialectCount = int(sizeof dialectCodes / sizeof dialectCodes[0]);
static_assert(dialectCount <= 64, "a line's G words are one 64-bit set");
inline constexpr int largestGCode = 154;

constexpr int dialectPlace(int n, int fraction)
{
    for (int i = 0; i < dialectCount; ++i) {
        if (dialectCodes[i].n == n && dialectCodes[i].fraction == fraction)
            return i;
    }
    return -1;
}

// The bit of a G code in a line's set; a code outside the dialect does not
// compile.
template <int n, int fraction = -1>
inline constexpr quint64 gBit = quint64(1) << dialectPlace(n, fraction);

// G words whose actions need the line's other words.
inline constexpr quint64 actionCodes = gBit<4> | gBit<16> | gBit<50> | gBit<51> | gBit<52> | gBit<54, 1> | gBit<64>
                                | gBit<68> | gBit<69> | gBit<81> | gBit<83> | gBit<92> | gBit<92, 1> | gBit<92, 2>
                                | gBit<92, 3> | gBit<154>;
// Codes whose line reads its Z, R or Q for itself, not for a running drill
// cycle: the actions above, and the moves to a reference or in machine
// coordinates.
inline constexpr quint64 cycleValueBlockers
    = (actionCodes & ~(gBit<81> | gBit<83>)) | gBit<28> | gBit<53>;
// The codes that end a drill cycle.
inline constexpr quint64 cycleEnders = gBit<0> | gBit<1> | gBit<2> | gBit<3> | gBit<80>;
// The codes that select a plane.
inline constexpr quint64 planeCodes = gBit<17> | gBit<18> | gBit<19> | gBit<20>;
// The codes that select a coordinate system.
inline constexpr quint64 systemCodes = gBit<54> | gBit<55> | gBit<56> | gBit<57> | gBit<58> | gBit<59> | gBit<154>
                                | gBit<54, 1>;
// The codes that set or clear the G52/G92 offset.
inline constexpr quint64 offsetCodes = gBit<52> | gBit<92> | gBit<92, 1> | gBit<92, 2> | gBit<92, 3>;
// Codes and letters (bits from A) of a line that the modes in force may
// refuse: a cycle's R or Q, what cutter compensation cannot follow.
inline constexpr quint64 modeCodes = gBit<28> | gBit<53> | planeCodes | gBit<41> | gBit<42> | gBit<81> | gBit<83>
                                     | offsetCodes | systemCodes;
inline constexpr quint32 modeLetters = (1u << ('R' - 'A')) | (1u << ('Q' - 'A')) | (1u << ('D' - 'A'));

} // namespace zqgcode
