#pragma once

#include "zqgpoint.h"

#include <QString>

// One touch request of the machine's probe list: a horizontal touch along an
// angle (XY) or a vertical touch downwards (Z), with its result. The
// class-wide settings apply to every request; the scripts set them.
struct SGProbe
{
    enum Kind { kindXY = 0, kindZ = 1 };

    // Distances limited to 0.1..500 (approach) and 0..500 (overtravel, sign
    // dropped); feeds and the double touch from the class-wide settings.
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

    // Planner action when the probe switches during a touch: 1 slow-down, 2 emergency stop.
    static int typeStop;
    static double safeDistZ;
    static double safeDistXY;
    static double headDiam;
    static double backDist;
    static double FProbe1;
    static double FProbe2;     // 0: the first feed / 3
    static double FFast;       // 0 or less: rapid positioning
    static bool enDoubleProbe;
    // Moves without a probe: missing contacts are accepted, the start point counts as measured.
    static bool simulation;
};
