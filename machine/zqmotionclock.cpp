/*
 * Sums the closed spans in `ms` and adds the open one on reading; setting the same state twice
 * changes nothing.
 */
#include "zqmotionclock.h"

void ZqMotionClock::restart()
{
    ms = 0;
    since.invalidate();
}

void ZqMotionClock::setMoving(bool moving)
{
    if (moving && !since.isValid()) {
        since.start();
    } else if (!moving && since.isValid()) {
        ms += since.elapsed();
        since.invalidate();
    }
}

qint64 ZqMotionClock::elapsedMs() const
{
    return ms + (since.isValid() ? since.elapsed() : 0);
}
