#pragma once

#include "machinefixture.h"
#include "zqelementtraj.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cmath>
#include <functional>

// Every move a machine hands its planner, in order: its line, the line's
// text, its start, end and feed. Installed as the fixture's submission
// hook before the machine starts:
//
//     SentMoves moves;
//     m.submission = moves.hook();
class SentMoves
{
public:
    struct Move
    {
        int line;
        QString text;
        ZqGPoint start;
        ZqGPoint end;
        double F;
        // Made by a start for its approach, not read from the program.
        bool approach() const { return text.contains(QLatin1String("//add veskar")); }
    };

    std::function<bool(const ZqElementTraj &)> hook()
    {
        return [this](const ZqElementTraj &e) {
            if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc
                || e.type == ZqElementTraj::typeULine) {
                QMutexLocker lock(&mutex);
                moves << Move{int(e.index), e.sourceText, e.startPoint, e.endPoint, e.F};
            }
            return false;
        };
    }
    QList<Move> list()
    {
        QMutexLocker lock(&mutex);
        return moves;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        moves.clear();
    }

private:
    QMutex mutex;
    QList<Move> moves;
};

// A machine fixture that records the moves it hands its planner: the record
// is built before the machine and outlives it.
struct RecordingFixture : SentMoves, MachineFixture
{
    explicit RecordingFixture(int type = ZqGMachine::typeMill)
    {
        typeCode = type;
        submission = hook();
    }
    SentMoves &moves() { return *this; }
};

// A point as the tests name it: x, y and z to six digits.
inline QString xyz(const ZqGPoint &p)
{
    const auto n = [](double v) { return QString::number(std::fabs(v) < 1e-9 ? 0 : v, 'g', 6); };
    return n(p.x) + ',' + n(p.y) + ',' + n(p.z);
}
