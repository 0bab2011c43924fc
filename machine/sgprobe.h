#pragma once

#include "zqgpoint.h"

#include <QString>

// One touch request of the machine's probing list: a horizontal touch along
// an angle (XY) or a vertical touch downwards (Z), with its result. The
// settings below are shared by every request: a change applies to the
// requests added after it.
struct SGProbe
{
    enum Kind { kindXY = 0, kindZ = 1 };
    // What the probe input makes the planner do during a touch.
    enum { noAction = 0, smoothStop = 1, emergencyStop = 2 };

    // Distances limited to 0.1..500 (approach) and 0..500 (overtravel, sign
    // dropped); feeds and the double touch from the shared settings.
    SGProbe(Kind kind, double x, double y, double z, double angle, double dist, double distA, double returnZ);

    // "X%1Y%2": where the approach of an XY touch begins.
    QString getStartXYStr() const;
    // Unit vector of the touch direction in X and Y.
    double ux() const;
    double uy() const;

    ZqGPoint start;
    ZqGPoint measured;
    double returnZ = 0;
    double dist = 0.1;
    double distA = 0;
    double F1 = 50;
    double F2 = 50;
    double angle = 0;          // degrees
    bool active = true;
    bool complete = false;
    bool doubleTouch = false;
    int kind = kindXY;

    static inline int typeStop = smoothStop;
    // How far beyond the first contact the second touch aims.
    static inline double safeDistZ = 2.0;
    static inline double safeDistXY = 2.0;
    // Probe tip diameter.
    static inline double headDiam = 2.0;
    // Retract between the two touches of a double touch.
    static inline double backDist = 3.0;
    static inline double FProbe1 = 50.0;
    // 0: the first feed / 3.
    static inline double FProbe2 = 0;
    // Positioning feed; 0 or less: rapid moves.
    static inline double FFast = 0;
    static inline bool enDoubleProbe = false;
    // Moves without a probe: a missing contact is accepted, the start point counts as measured.
    static inline bool simulation = false;
};
