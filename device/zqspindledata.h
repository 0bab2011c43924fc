#pragma once

#include <QMetaType>

// One row of a spindle's speed table: at spindle value inValue the output
// element receives outValue.
struct ZqSpindleData
{
    float inValue = 0;
    float outValue = 0;
};

// Orders the table by ascending spindle value; equal values keep their order.
inline bool compareSpindleData(const ZqSpindleData &a, const ZqSpindleData &b)
{
    return a.inValue < b.inValue;
}

Q_DECLARE_METATYPE(ZqSpindleData)
