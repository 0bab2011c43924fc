#ifndef ZQSIMPROFILE_H
#define ZQSIMPROFILE_H

#include <QVector>

// The motion generator of one axis. A trapezoid (acceleration, cruise,
// deceleration) runs on its own position; the axis's position follows it
// through a moving average whose window is the S-curve share of the
// acceleration time, which rounds the corners into an S-curve without
// changing the distance travelled. Units: counts, counts/s, counts/s².
class ZqSimProfile
{
public:
    struct Limits {
        double acc = 0;    // > 0
        double dec = 0;    // > 0, magnitude
        double vStart = 0; // speed taken at once
        double vMax = 0;   // > 0
    };

    // Heads for target with the given limits; kS in 0..1 is the S-curve share.
    void start(double target, const Limits &limits, double kS, double dtS);
    void setFeed(double vMax) { m_limits.vMax = vMax; }
    // Brakes to rest with the deceleration of the move.
    void stop();
    // Stands still where the axis is now (emergency stop).
    void halt();
    void setPosition(double position);
    // Moves everything by delta: a position set or a synchronous correction.
    void shift(double delta);
    void addToTarget(double delta) { m_target += delta; }

    // One step of dtS seconds.
    void step(double dtS);

    bool busy() const;
    bool stopping() const { return m_stopping; }
    double position() const { return m_position; }
    double velocity() const { return m_velocity; }
    double target() const { return m_target; }
    // Direction of travel: +1, -1 or 0 at rest.
    int direction() const;

private:
    void stepTrapezoid(double dtS);
    void filter(double delta, double dtS);

    Limits m_limits;
    double m_target = 0;
    double m_trapPos = 0;
    double m_trapVel = 0;
    bool m_active = false;
    bool m_stopping = false;
    double m_position = 0;
    double m_velocity = 0;
    QVector<double> m_window{0.0};
    int m_head = 0;
    double m_windowSum = 0;
};

#endif
