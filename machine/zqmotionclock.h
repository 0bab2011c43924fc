#pragma once

#include <QElapsedTimer>

// Time summed over the spans something was moving.
class ZqMotionClock
{
public:
    void restart();
    void setMoving(bool moving);
    qint64 elapsedMs() const;
    bool isMoving() const { return since.isValid(); }

private:
    qint64 ms = 0;
    QElapsedTimer since;
};
