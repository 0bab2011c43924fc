#pragma once

// Helpers the files of the line translation share.

#include "zqelementtraj.h"
#include "zqgcode.h"

#include <QString>
#include <QVector>

#include <cmath>

namespace zqtranslate {

inline QString num(double v)
{
    return QString::number(v, 'g', 6);
}

inline bool isG(ZqGCode *code, int n)
{
    return code->state().GCode.test(size_t(n));
}

inline bool hasAxisWord(ZqGCode *code)
{
    for (char letter : {'X', 'Y', 'Z', 'A', 'B', 'C'})
        if (code->isValidValue(letter))
            return true;
    return false;
}

// G41/G42 with a tool radius; a NaN radius counts as one.
inline bool compensationRequested(ZqGCode *code)
{
    return (isG(code, 41) || isG(code, 42)) && !(std::fabs(code->getDToolOfst()) / 2 == 0);
}

// A compensated move enters anew when none is pending or the list holds no previous move.
inline bool compensatedEntry(ZqGCode *code, const QVector<ZqElementTraj> &list)
{
    return code->state().compFinished || list.isEmpty();
}

inline void finishMove(ZqGCodeState &st)
{
    st.compFinished = true;
    st.compGPoint = st.curGPoint;
}

// Elements are made in the list from the line's template: one copy each.
inline ZqElementTraj &appendFrom(QVector<ZqElementTraj> &list, const ZqElementTraj &tmpl)
{
    list.append(tmpl);
    return list.last();
}

// What an arc's words say against the modes in force; an arc centre on its
// start or end point.
QString arcError(ZqGCode *code);
QString zeroRadiusError(ZqGCode *code, const ZqGPoint &center);

// What a line of a drill cycle asks that the cycle cannot do.
QString drillRepeatError(ZqGCode *code);
bool drillsHole(ZqGCode *code);
QString drillPlaneError(ZqGCode *code);
QString drillInverseTimeError(ZqGCode *code);

// What the line left lies within the bound; ZqGProgram::rangeError names
// what does not.
bool withinBound(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl, const ZqGCodeState &st);

} // namespace zqtranslate
