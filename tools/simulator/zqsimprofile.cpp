/*
 * Advances one axis in time steps: a trapezoid position is moved first, then its displacement goes
 * into a ring buffer whose average moves the reported position. start() and stop() only set the
 * state that the following step() calls act on, while halt() and shift() change positions at once.
 * After the trapezoid arrives, the axis stays busy until the window has drained to zeros.
 */
#include "zqsimprofile.h"

#include <QtMath>
#include <algorithm>

void ZqSimProfile::start(double target, const Limits &limits, double kS, double dtS)
{
    // A new window only at rest: resizing a running one would lose distance.
    if (!busy()) {
        // Window length in steps: kS 0.5, vMax 1000, acc 2000 and dtS 0.001 give 0.25 s, or 250
        // entries. The minimum of 1 keeps filter() from dividing by zero.
        const int n = qMax(1, qRound(qBound(0.0, kS, 1.0) * limits.vMax / limits.acc / dtS));
        m_window = QVector<double>(n, 0.0);
        m_head = 0;
        m_windowSum = 0;
    }
    m_target = target;
    m_limits = limits;
    m_active = true;
    m_stopping = false;
}

void ZqSimProfile::stop()
{
    if (!m_active && m_trapVel == 0)
        return;
    m_active = false;
    m_stopping = true;
}

void ZqSimProfile::halt()
{
    m_active = m_stopping = false;
    m_trapVel = m_velocity = 0;
    // The trapezoid falls back to the reported position, giving up the distance still held in the
    // window.
    m_trapPos = m_target = m_position;
    m_window.fill(0.0);
    m_windowSum = 0;
}

void ZqSimProfile::setPosition(double position)
{
    shift(position - m_position);
}

void ZqSimProfile::shift(double delta)
{
    // All three move together, so the remaining distance is unchanged; the window holds only
    // displacements and needs no correction.
    m_trapPos += delta;
    m_position += delta;
    m_target += delta;
}

int ZqSimProfile::direction() const
{
    if (m_velocity != 0)
        return m_velocity > 0 ? 1 : -1;
    if (m_trapVel != 0)
        return m_trapVel > 0 ? 1 : -1;
    if (m_active && m_target != m_trapPos)
        return m_target > m_trapPos ? 1 : -1;
    return 0;
}

bool ZqSimProfile::busy() const
{
    return m_active || m_stopping || m_trapVel != 0
           || !std::all_of(m_window.cbegin(), m_window.cend(), [](double d) { return d == 0; });
}

void ZqSimProfile::step(double dtS)
{
    const double before = m_trapPos;
    stepTrapezoid(dtS);
    filter(m_trapPos - before, dtS);
    if (!busy()) {
        m_position = m_trapPos;   // no rounding drift at rest
        m_velocity = 0;
    }
}

void ZqSimProfile::stepTrapezoid(double dtS)
{
    if (m_stopping) {
        const double v = qMax(0.0, qAbs(m_trapVel) - m_limits.dec * dtS);
        m_trapVel = m_trapVel > 0 ? v : -v;
        m_trapPos += m_trapVel * dtS;
        if (v == 0) {
            m_stopping = false;
            m_target = m_trapPos;
        }
        return;
    }
    if (!m_active)
        return;
    const double rest = m_target - m_trapPos;
    if (rest == 0 && m_trapVel == 0) {
        m_active = false;
        return;
    }
    const int s = rest > 0 || (rest == 0 && m_trapVel > 0) ? 1 : -1;
    double along = m_trapVel * s;
    if (along < 0) {
        along += m_limits.dec * dtS;   // still running away: brake first
    } else {
        const double vMax = qMax(m_limits.vMax, 0.0);
        along = along > vMax ? qMax(along - m_limits.dec * dtS, vMax) : qMin(vMax, along + m_limits.acc * dtS);
        along = qMax(along, qMin(m_limits.vStart, vMax));
        // Highest speed that can still brake within the remaining distance: dec 100 and rest 50
        // allow sqrt(10000) = 100.
        along = qMin(along, qSqrt(2 * m_limits.dec * qAbs(rest)));
        if (along * dtS >= qAbs(rest)) {
            m_trapPos = m_target;
            m_trapVel = 0;
            m_active = false;
            return;
        }
    }
    m_trapVel = along * s;
    m_trapPos += m_trapVel * dtS;
}

void ZqSimProfile::filter(double delta, double dtS)
{
    // Swaps the oldest displacement for the new one, so the sum needs no pass over the window.
    m_windowSum += delta - m_window[m_head];
    m_window[m_head] = delta;
    m_head = (m_head + 1) % m_window.size();
    if (!busy())
        m_windowSum = 0;
    const double moved = m_windowSum / m_window.size();
    m_position += moved;
    m_velocity = moved / dtS;
}
