// What a line leaves beyond the largest value a position, an offset or a
// feed may take, and the error that names it.
#include "zqgprogram.h"
#include "zqgprogramtranslate_p.h"

#include <cmath>
#include <cstring>

#include "zqgcode.h"

using namespace zqtranslate;

namespace {

// Bit 63 set when the value lies beyond the bound, is infinite or is not a
// number: the bits of finite magnitudes order as the magnitudes do, and an
// infinity or a NaN lies above them all. Every line's points come through
// here, so the values are or-ed together and looked at once.
quint64 bitsOf(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

quint64 beyond(double v)
{
    return bitsOf(ZqGProgram::maxValue) - (bitsOf(v) & ~(quint64(1) << 63));
}

quint64 beyond(const ZqGPoint &p)
{
    return beyond(p.x) | beyond(p.y) | beyond(p.z) | beyond(p.a) | beyond(p.b) | beyond(p.c);
}

// Where the element takes the tool: a move's end, any other element's point.
// Its start is where the tool stood, or a compensated corner that the
// corner's own checks bound.
const ZqGPoint &toolPoint(const ZqElementTraj &e)
{
    switch (e.type) {
    case ZqElementTraj::typeArc:
    case ZqElementTraj::typeLine:
    case ZqElementTraj::typeULine:
        return e.endPoint;
    default:
        return e.point;
    }
}

// The tool's point, and an arc's centre.
quint64 beyond(const ZqElementTraj &e)
{
    const quint64 at = beyond(toolPoint(e));
    return e.type == ZqElementTraj::typeArc ? at | beyond(e.centerPoint) : at;
}

// Every digit of a value beyond the bound, without an exponent while the
// digits fit: 1000000000.5 would read 1e+09, the bound itself.
QString fullNumber(double v)
{
    return QString::number(v, std::fabs(v) < 1e15 ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QString outOfRange(const QString &what, double v)
{
    return ZqGProgram::tr("%1%2 out of range (largest %3)").arg(what, fullNumber(v), fullNumber(ZqGProgram::maxValue));
}

// The error naming the point's first coordinate out of range, or none.
QString rangeText(const QString &what, const ZqGPoint &p)
{
    const double v[] = {p.x, p.y, p.z, p.a, p.b, p.c};
    for (int i = 0; i < 6; ++i) {
        if (!(std::fabs(v[i]) <= ZqGProgram::maxValue))
            return outOfRange(what + QLatin1Char(' ') + QLatin1Char("XYZABC"[i]), v[i]);
    }
    return QString();
}

} // namespace

// Everything the line left lies within the bound: the feed, the offset,
// where its elements take the tool. Every line makes an element at the
// position it reaches, so that is where the position is looked at.
bool zqtranslate::withinBound(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl,
                              const ZqGCodeState &st)
{
    quint64 past = beyond(st.feed) | beyond(tmpl.F);
    // The offset is zero while not in force.
    if (st.activOffsetG52)
        past |= beyond(st.offsetG52);
    const int end = list.size();
    for (int k = from; k < end; ++k)
        past |= beyond(list[k]);
    return !(past >> 63);
}

// Positions, offsets and feeds past the bound, or not numbers, never reach
// an element or the next line: an overflow that became infinity, a huge
// offset every later move would add. Called once withinBound() found one:
// it names what withinBound() looks at (and the position).
QString ZqGProgram::rangeError(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl,
                               ZqGCode *code)
{
    const ZqGCodeState &st = code->state();
    for (const double f : {st.feed, tmpl.F}) {
        if (!(std::fabs(f) <= maxValue))
            return outOfRange(tr("Feed F"), f);
    }
    QString error = offsetError(code);
    if (error.isEmpty())
        error = rangeText(tr("G52/G92 offset"), st.offsetG52);
    if (error.isEmpty())
        error = rangeText(tr("Position"), st.curGPoint);
    const int end = list.size();
    for (int k = from; k < end && error.isEmpty(); ++k) {
        const ZqElementTraj &e = list[k];
        error = rangeText(tr("Position"), toolPoint(e));
        if (error.isEmpty() && e.type == ZqElementTraj::typeArc)
            error = rangeText(tr("Arc centre"), e.centerPoint);
    }
    return error;
}

QString ZqGProgram::offsetError(ZqGCode *code)
{
    const ZqGCode::PointOffsets &o = code->activeOffsets();
    const int iSC = code->getActivSC();
    QString error;
    if (iSC > 0)
        error = rangeText(tr("Offset of %1 in the SC table:").arg(code->getSCGStr(iSC)), o.system.offset);
    if (error.isEmpty())
        error = rangeText(tr("Offset of tool T%1 in the tool table:").arg(code->getOffsetTool()), o.tool);
    if (error.isEmpty()) {
        ZqGPoint length;
        length.z = code->getHToolOfst();
        error = rangeText(tr("Length of tool %1 in the tool table:").arg(code->wordOf('H')), length);
    }
    return error;
}

QString ZqGProgram::tableOffsetError(ZqGCode *code, const QString &error)
{
    return !error.isEmpty() && error == offsetError(code) ? error : QString();
}
