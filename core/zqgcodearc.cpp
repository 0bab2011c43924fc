#include "zqgcode.h"
#include "zqgcode_p.h"

#include <cmath>

using namespace zqgcode;

ZqGPoint ZqGCode::getPointIJK(const ZqGPoint &start) const
{
    ZqGPoint c = start;
    const bool absolute = m_state.GCode[ZqGCodeState::flagG90_1];
    for (int i = 0; i < 3; ++i) {
        const int word = valueIndex("IJK"[i]);
        if (!(m_state.validValues & (quint32(1) << word)))
            continue;
        const double v = m_state.values[word] * m_state.scaleG51.*axes[i];
        c.*axes[i] = absolute ? v : start.*axes[i] + v;
    }
    return c;
}

QString ZqGCode::calcCenterPointR(const ZqGPoint &start, const ZqGPoint &end)
{
    const int plane = getPlane();
    const ZqGPoint s = convertPlane(start, plane, true);
    const ZqGPoint e = convertPlane(end, plane, true);
    // A radius gives no full circle: any centre at that distance would do.
    if (s.x == e.x && s.y == e.y)
        return tr("Arc with %1 ends at its start point: an R arc cannot be a full circle; give its centre with I, J, K")
            .arg(wordOf('R'));
    if (!isValidValue('R'))
        return QStringLiteral("no valid R");
    // R is written as the unscaled arc's: under G51 it scales with the points.
    const ZqGPoint &scale = m_state.scaleG51;
    const double written = takeValue('R');
    const double r = written * std::fabs(convertPlane(scale, plane, true).x);
    if (r == 0)
        return QStringLiteral("R=0");

    const double n = ((r < 0 && m_state.GCode[3]) || (r > 0 && m_state.GCode[2])) ? 1 : -1;
    const double mx = (s.x + e.x) / 2;
    const double my = (s.y + e.y) / 2;
    const double dx = e.x - mx;
    const double dy = e.y - my;
    const double q = std::sqrt(dx * dx + dy * dy);
    double h = 0;
    // A radius up to 1 % short of half the chord puts the centre on the
    // chord, whichever way the arc goes (sign of R).
    const double ra = std::fabs(r);
    if (!(ra < q && q < 1.01 * ra)) {
        if (r * r - q * q < 0)
            return tr("Arc radius R%1 is shorter than half the distance from its start to its end, %2")
                .arg(written, 0, 'g', QLocale::FloatingPointShortest)
                .arg(q / (ra / std::fabs(written)), 0, 'g', 6);
        h = std::sqrt(r * r - q * q);
    }
    ZqGPoint o;
    o.x = mx + h * n * dy / q - s.x;
    o.y = my - h * n * dx / q - s.y;
    o.z = (s.z + e.z) / 2 - s.z;
    o = convertPlane(o, plane, false);
    if (m_state.GCode[ZqGCodeState::flagG90_1])
        o = o + start;
    // A radius or points so large that the centre overflows give no arc.
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z))
        return tr("R%1: the arc centre cannot be computed").arg(written, 0, 'g', QLocale::FloatingPointShortest);
    // getPointIJK scales I, J and K as written: they are kept unscaled.
    setValue('I', o.x / scale.x);
    setValue('J', o.y / scale.y);
    setValue('K', o.z / scale.z);
    return QString();
}

QString ZqGCode::fixedArcIJK(const ZqGPoint &start, const ZqGPoint &end)
{
    const double maxError = m_state.maxErrorIJK;
    if (maxError == 0)
        return QString();
    const int plane = getPlane();
    const ZqGPoint s = convertPlane(start, plane, true);
    const ZqGPoint e = convertPlane(end, plane, true);
    const ZqGPoint c = convertPlane(getPointIJK(m_state.lastGPoint), plane, true);
    const double r1 = std::hypot(s.x - c.x, s.y - c.y);
    const double r2 = std::hypot(e.x - c.x, e.y - c.y);
    const double err = std::fabs(r1 - r2);
    if (err > maxError)
        return QStringLiteral("error start/end radius error=%1  (max %2)")
            .arg(err, 0, 'g', 6)
            .arg(maxError, 0, 'g', 6);

    const double a1 = std::atan2(s.y - c.y, s.x - c.x);
    double a2 = std::atan2(e.y - c.y, e.x - c.x);
    if (m_state.GCode[3]) {
        if (a1 >= a2)
            a2 += 2 * M_PI;
    } else if (a2 >= a1) {
        a2 -= 2 * M_PI;
    }
    double r = (r1 + r2) / 2;
    if (std::fabs(a2 - a1) > M_PI)
        r = -r;
    // As the line would write it: calcCenterPointR scales it.
    setValue('R', r / std::fabs(convertPlane(m_state.scaleG51, plane, true).x));
    calcCenterPointR(start, end);
    return QString();
}
