#pragma once

#include "zqshowpointprogram2.h"

#include <QVarLengthArray>
#include <QVector>

// Thins the preview of a large program as it is built: a point that lies
// within `tolerance` of the segment joining the point before it and the
// next one, with every point left out since, is left out too. Where the
// move type changes both points stay, so each segment keeps its colour.
// The last point given is held until the next one shows whether it is
// needed: the list only ever grows, by points that stay.
class ZqPathThinner
{
public:
    // Points left out in a row at most: a new point is checked against
    // each of them.
    static constexpr int maxSkipped = 16;

    // Off, nothing held; points pass straight through.
    void reset();
    void start() { on = true; }
    bool isOn() const { return on; }
    void setTolerance(float t) { tolerance = t; }
    // Appends p to out, holds it, or leaves it out.
    void add(const ZqShowPointProgram2 &p, QVector<ZqShowPointProgram2> &out)
    {
        if (on)
            thin(p, out);
        else
            out.append(p);
    }
    // The point held goes to out.
    void flush(QVector<ZqShowPointProgram2> &out);
    bool holds() const { return held; }
    const ZqShowPointProgram2 &heldPoint() const { return tail; }

private:
    void thin(const ZqShowPointProgram2 &p, QVector<ZqShowPointProgram2> &out);
    bool skips(const ZqShowPointProgram2 &anchor, const ZqShowPointProgram2 &next) const;

    bool on = false;
    bool held = false;
    float tolerance = 0;
    ZqShowPointProgram2 tail;
    QVarLengthArray<ZqShowPointProgram2, maxSkipped> skipped;
};
