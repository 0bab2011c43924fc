// The actions of the G words that need the line's other words: dwell, cycle
// values, tolerance, systems, rotation, scale, offsets, polar centre.
#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqlogcore.h"

#include <cmath>

using namespace zqgcode;

// Under G16 the X and Y words are radius and angle about the polar centre.
void ZqGCode::applyPolar()
{
    ZqGCodeState &s = m_state;
    if (!s.GCode[16])
        return;
    const bool x = isValidValue('X');
    const bool y = isValidValue('Y');
    // The X of a dwell is its time and those of G51 factors, never a radius.
    if ((!x && !y) || lineHas(gBit<16> | gBit<4> | gBit<51>))
        return;
    const bool absolute = s.GCode[90];
    if (x)
        s.radiusG16 = absolute ? getValue('X') : s.radiusG16 + getValue('X');
    if (y)
        s.angleG16 = absolute ? getValue('Y') : s.angleG16 + getValue('Y');
    const double a = s.angleG16 * M_PI / 180.0;
    double px = std::cos(a) * s.radiusG16 + s.centerG16.x;
    double py = std::sin(a) * s.radiusG16 + s.centerG16.y;
    if (!absolute) {
        px -= s.curGPoint.x;
        py -= s.curGPoint.y;
    }
    setValue('X', px);
    setValue('Y', py);
}

// The actions of the line's G words that need its other words. Of G64,
// G154/G54.1, G68, G51, the offsets and G16 only the first present acts.
QString ZqGCode::applyLineActions(int pms)
{
    ZqGCodeState &s = m_state;
    // The line that names the cycle and every later line of it: a Z, R or Q
    // holds for the hole the line drills and the holes after it.
    const bool namesCycle = lineHas(gBit<81> | gBit<83>);
    if (lineGivesCycleValues()) {
        if (isValidValue('Z'))
            s.drillZ = takeValue('Z');
        if (isValidValue('Q'))
            s.drillQ = takeValue('Q');
        if (isValidValue('R'))
            s.drillR = takeValue('R');
    }
    if (namesCycle) {
        s.drillPms = pms;
        qCDebug(lcCore) << "Drill Pms=" << pms;
    }
    if (lineHas(gBit<4>)) {
        if (isValidValue('X'))
            pms = truncInt(takeValue('X') * 1000);
        s.delayG4ms = pms;
        qCDebug(lcCore) << "G4 Pms=" << pms;
    }
    if (applyG64())
        clearLineG();
    if (lineHas(gBit<154> | gBit<54, 1>)) {
        const int isc = extraSCIndex();
        if (isc < 0) {
            const QString p = isValidValue('P') ? QString::number(truncInt(getValue('P'))) : QString();
            return tr("Error G154 P") + p;
        }
        setSC(isc);
        clearLineG();
    }
    if (applyG68() || applyG51() || applyOffsets() || applyG16())
        clearLineG();
    return QString();
}

bool ZqGCode::applyG64()
{
    const bool p = isValidValue('P');
    const bool q = isValidValue('Q');
    if (!lineHas(gBit<64>) || (!p && !q))
        return false;
    const float tolerance = p ? float(getValue('P')) : 0.0f;
    const float tail = q ? float(getValue('Q')) : 0.0f;
    if (tolerance >= 0 && tail >= 0) {
        m_state.smoothG64P = tolerance;
        m_state.smoothG64Q = tail;
    }
    return true;
}

// Index of the system that G154 P or G54.1 P selects, -1 without a P of 1..99.
int ZqGCode::extraSCIndex() const
{
    if (!isValidValue('P'))
        return -1;
    const int n = truncInt(getValue('P'));
    return n >= 1 && n <= 99 ? n + 6 : -1;
}

// G68 turns the active work system about X, Y (plus the G52 offset) by R;
// the tool's points keep their machine position, and so they do when G69
// takes the turn back. checkTurnAndScale refused a G68 that cannot act.
bool ZqGCode::applyG68()
{
    ZqGCodeState &s = m_state;
    if (lineHas(gBit<68>) && isValidValue('X') && isValidValue('Y') && isValidValue('R')) {
        startInSelectedSC();
        ZqGPoint centre = s.offsetG52;
        centre.x += takeValue('X');
        centre.y += takeValue('Y');
        const double angle = takeValue('R');
        turnKeepingToolPoints([&] {
            setRotPointSC(s.activSC, 0, centre);
            setRotSC(s.activSC, angle);
        });
        return true;
    }
    if (lineHas(gBit<69>) && getRotSC(s.activSC) != 0) {
        startInSelectedSC();
        turnKeepingToolPoints([&] { setRotSC(s.activSC, 0); });
    }
    return false;
}

// G92 and G68 reckon with the start point in the system the line selects,
// and so does the line's move.
void ZqGCode::startInSelectedSC()
{
    if (startSC == m_state.activSC)
        return;
    const int from = startSC;
    moveToolPoints([this, from](ZqGPoint &p) { movPointToActivSC(from, p); });
    startSC = m_state.activSC;
}

// G51 sets the factors of X, Y and Z and moves nothing.
bool ZqGCode::applyG51()
{
    ZqGPoint &scale = m_state.scaleG51;
    if (lineHas(gBit<51>)) {
        for (int i = 0; i < 3; ++i) {
            if (isValidValue("XYZ"[i]))
                scale.*axes[i] = takeValue("XYZ"[i]);
        }
        return true;
    }
    if (lineHas(gBit<50>))
        scale.x = scale.y = scale.z = 1;
    return false;
}

// G52 and the G92 family move the offset and the tool's points (the start
// point, the compensated end) against each other, so they keep their
// machine position.
bool ZqGCode::applyOffsets()
{
    ZqGCodeState &s = m_state;
    ZqGPoint &start = s.lastGPoint;
    ZqGPoint &offset = s.offsetG52;
    const bool g52 = lineHas(gBit<52>);
    if (!g52 && lineHas(gBit<92>))
        startInSelectedSC();
    if (g52 || lineHas(gBit<92>)) {
        // The start's Z carries the tool length of G43/G44; G92 makes the
        // programmed Z read v, as a Z word would be written.
        const double length = g52 ? 0 : getHToolOfst();
        for (int i = 0; i < 3; ++i) {
            if (!isValidValue("XYZ"[i]))
                continue;
            double v = takeValue("XYZ"[i]);
            // Under G7 an X is a diameter, as on every other line.
            if (i == 0 && s.GCode[7])
                v /= 2;
            if (i == 2)
                v += length;
            // G52 sets the offset itself; G92 makes the start point read v.
            const double newOffset = g52 ? v : offset.*axes[i] + start.*axes[i] - v;
            const double shift = offset.*axes[i] - newOffset;
            moveToolPoints([i, shift](ZqGPoint &p) { p.*axes[i] += shift; });
            offset.*axes[i] = newOffset;
        }
        s.activOffsetG52 = g52 ? offset != ZqGPoint() : true;
        if (!g52)
            s.savedOffsetG92 = offset;
        return true;
    }
    const bool clear = lineHas(gBit<92, 1>);
    if (clear || lineHas(gBit<92, 2>)) {
        s.activOffsetG52 = false;
        moveToolPoints([&offset](ZqGPoint &p) { p = p + offset; });
        if (clear)
            s.savedOffsetG92 = ZqGPoint();
        offset = ZqGPoint();
        return true;
    }
    if (lineHas(gBit<92, 3>)) {
        s.activOffsetG52 = true;
        for (int i = 0; i < 3; ++i) {
            const double shift = offset.*axes[i] - s.savedOffsetG92.*axes[i];
            moveToolPoints([i, shift](ZqGPoint &p) { p.*axes[i] += shift; });
            offset.*axes[i] = s.savedOffsetG92.*axes[i];
        }
        return true;
    }
    return false;
}

bool ZqGCode::applyG16()
{
    ZqGCodeState &s = m_state;
    if (!lineHas(gBit<16>))
        return false;
    s.centerG16 = s.curGPoint;
    const bool absolute = s.GCode[90];
    if (isValidValue('X'))
        s.centerG16.x = takeValue('X') + (absolute ? 0 : s.curGPoint.x);
    if (isValidValue('Y'))
        s.centerG16.y = takeValue('Y') + (absolute ? 0 : s.curGPoint.y);
    return true;
}
