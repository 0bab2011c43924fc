#pragma once

// One touch request of the machine's probing list. The settings below are
// shared by every request: a change applies to the requests added after it.
struct SGProbe
{
    // What the probe input makes the planner do during a touch.
    enum { noAction = 0, smoothStop = 1, emergencyStop = 2 };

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
    // Moves without a probe: a missing contact is accepted.
    static inline bool simulation = false;
};
