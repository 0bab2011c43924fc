#include "zqgcode.h"
#include "zqgcode_p.h"

#include <cmath>

using namespace zqgcode;

namespace {

// Turns (x, y) about (bx, by) by deg degrees, counter-clockwise seen from +Z.
void rotateXY(double &x, double &y, double bx, double by, double deg)
{
    const double r = deg * M_PI / 180.0;
    const double cs = std::cos(r);
    const double sn = std::sin(r);
    const double dx = x - bx;
    const double dy = y - by;
    x = bx + dx * cs - dy * sn;
    y = by + dx * sn + dy * cs;
}

} // namespace

ZqGCode::PointOffsets ZqGCode::pointOffsets(int iSC) const
{
    PointOffsets o;
    o.system = scNumbers(iSC);
    o.tool = getGToolOfst(-1);
    o.g52 = m_state.offsetG52;
    o.g52.u = o.g52.v = o.g52.w = 0;
    return o;
}

const ZqGCode::PointOffsets &ZqGCode::activeOffsets()
{
    const int iSC = getActivSC();
    LineOffsets &c = lineOffsets;
    // Counted before the rows are read: a write meanwhile makes the next
    // line read them again.
    const quint64 writes = tableWrites.load(std::memory_order_acquire);
    if (c.writes != writes || c.iSC != iSC || c.offsetTool != m_state.offsetTool
        || c.disableToolOffset != m_state.disableToolOffset) {
        c = {writes, iSC, m_state.offsetTool, m_state.disableToolOffset, pointOffsets(iSC)};
        return c.value;
    }
    c.value.g52 = m_state.offsetG52;
    c.value.g52.u = c.value.g52.v = c.value.g52.w = 0;
    return c.value;
}

ZqGPoint ZqGCode::getPointSC(int iSC, const ZqGPoint &point, bool back) const
{
    return offsetPoint(pointOffsets(iSC), point, back);
}

ZqGPoint ZqGCode::offsetPoint(const PointOffsets &offsets, const ZqGPoint &point, bool back)
{
    const SCNumbers &sc = offsets.system;
    const ZqGPoint &ofs = sc.offset;
    const double rot = sc.rot;
    const ZqGPoint &tool = offsets.tool;
    const ZqGPoint &g = offsets.g52;

    if (rot == 0 || !point.isValid())
        return back ? point - ofs - tool - g : point + ofs + tool + g;

    // The G52/G92 offset turns with the program point; the system's offset
    // and the tool vector do not.
    const double bx = sc.xRot0;
    const double by = sc.yRot0;
    if (!back) {
        ZqGPoint m = point + ofs;
        double x = point.x + g.x;
        double y = point.y + g.y;
        rotateXY(x, y, bx, by, rot);
        m.x = x + ofs.x + tool.x;
        m.y = y + ofs.y + tool.y;
        m.z = point.z + g.z + ofs.z + tool.z;
        return m;
    }
    ZqGPoint p = point - ofs - tool;
    double x = p.x;
    double y = p.y;
    rotateXY(x, y, bx, by, -rot);
    p.x = x - g.x;
    p.y = y - g.y;
    p.z -= g.z;
    return p;
}

ZqGPoint ZqGCode::getPointActivSC(const ZqGPoint &point, bool back) const
{
    return getPointSC(getActivSC(), point, back);
}

ZqGPoint ZqGCode::getPointGCode(const ZqGPoint &point, bool scale) const
{
    return wordsPoint(point, scale, m_state.GCode[7]);
}

ZqGPoint ZqGCode::wordsPoint(const ZqGPoint &point, bool scale, bool diameter) const
{
    ZqGPoint r = point;
    const bool incremental = m_state.GCode[91];
    for (int i = 0; i < 6; ++i) {
        const int word = valueIndex("XYZABC"[i]);
        if (!(m_state.validValues & (quint32(1) << word)))
            continue;
        double v = m_state.values[word];
        if (i < 3 && scale)
            v *= m_state.scaleG51.*axes[i];
        if (i == 0 && diameter)
            v /= 2;
        r.*axes[i] = incremental ? r.*axes[i] + v : v;
    }
    if (!incremental && isValidValue('Z'))
        r.z += getHToolOfst();
    return r.setMask(m_state.maskGPoint);
}

ZqGPoint ZqGCode::getCurPoint() const
{
    ZqGPoint c = m_state.curGPoint;
    if ((m_state.GCode[41] || m_state.GCode[42]) && !m_state.compFinished) {
        c.x = m_state.compGPoint.x;
        c.y = m_state.compGPoint.y;
    }
    return getPointActivSC(c, false);
}

ZqGPoint ZqGCode::getPointG28(const ZqGPoint &point) const
{
    ZqGPoint q = getPointActivSC(point, false);
    // U, V and W have no address values, so only X..C can name an axis.
    for (int i = 0; i < 6; ++i) {
        if (isValidValue("XYZABC"[i]))
            q.*axes[i] = m_state.positionG28.*axes[i];
    }
    return getPointActivSC(q, true);
}

ZqGPoint ZqGCode::getPointG53(const ZqGPoint &point, const ZqGPoint &placed) const
{
    const ZqGPoint q = getPointActivSC(point, false) + placed;
    ZqGPoint r = wordsPoint(q, false, false);
    // Machine coordinates carry no tool length offset.
    if (m_state.GCode[90] && isValidValue('Z') && !isValidGCode(QStringLiteral("G43"))
        && !isValidGCode(QStringLiteral("G44")))
        r.z -= getHToolOfst();
    return getPointActivSC(r, true);
}

ZqGPoint ZqGCode::movPointToActivSC(int iSC, ZqGPoint &point) const
{
    if (iSC == m_state.activSC)
        return point;
    // The point is held as a radius under G7 already: no second halving.
    point = getPointActivSC(getPointSC(iSC, point, false), true);
    return point;
}

void ZqGCode::placeToolAtCurPoint()
{
    // After G40 the next move starts from the compensated end: the tool is here.
    m_state.compGPoint = m_state.curGPoint;
    m_state.toolAtPoint = m_state.curGPoint;
    m_state.toolAtOffset = getGToolOfst(-1);
    m_state.toolPlaced = true;
}
