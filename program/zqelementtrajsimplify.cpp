// Joining runs of short straight moves into one line.
#include "zqelementtraj.h"

#include <QVector>
#include <algorithm>
#include <cmath>

#include "zqcalc.h"

namespace {

// A run is closed at this length so each candidate costs a bounded number of
// deviation checks and the whole pass stays linear in the input.
constexpr int maxRunLength = 256;

Zq3DPoint diff3(const ZqGPoint &a, const Zq3DPoint &b)
{
    return Zq3DPoint(a.x - b.x, a.y - b.y, a.z - b.z);
}

bool acceptsCandidate(const QVector<ZqElementTraj> &in, const QVector<int> &run, const Zq3DPoint &p0,
                      float toleranceFloor, float rotarySwitch)
{
    const ZqElementTraj &f = in[run.first()];
    const ZqElementTraj &c = in[run.last()];
    const ZqElementTraj &q = in[run[run.size() - 2]];
    if (run.size() > maxRunLength)
        return false;
    if (rotarySwitch == 0
        && (f.startPoint.a != c.endPoint.a || f.startPoint.b != c.endPoint.b || f.startPoint.c != c.endPoint.c))
        return false;
    if (c.F != f.F || c.S != f.S)
        return false;
    const Zq3DPoint runVector = diff3(q.endPoint, p0);
    const Zq3DPoint step(c.endPoint.x - q.endPoint.x, c.endPoint.y - q.endPoint.y, c.endPoint.z - q.endPoint.z);
    if (calcACos(runVector, step) < -0.707)
        return false;
    if (c.smoothQ == 0)
        return false;
    const float tolerance = std::max(float(c.smoothQ), toleranceFloor);
    const Zq3DPoint w = diff3(c.endPoint, p0);
    for (int k = 0; k + 1 < run.size(); ++k) {
        const Zq3DPoint v = diff3(in[run[k]].endPoint, p0);
        const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (float(std::fabs(calcAngleRad(v, w) * len)) > tolerance)
            return false;
    }
    return true;
}

} // namespace

int ZqElementTraj::simpliTrajectory(QVector<ZqElementTraj> &out, QVector<ZqElementTraj> in, float toleranceFloor,
                                    bool oneRun, float rotarySwitch, int, int, int)
{
    out.clear();
    if (in.size() == 1) {
        out = in;
        return 1;
    }
    if (in.isEmpty())
        return 0;
    QVector<int> run;
    Zq3DPoint p0;
    int i = 0;
    for (;;) {
        if (i < in.size()) {
            run.append(i);
            if (in[i].type == typeLine) {
                if (run.size() == 1) {
                    p0 = in[i].startPoint.to3D();
                    ++i;
                    continue;
                }
                if (acceptsCandidate(in, run, p0, toleranceFloor, rotarySwitch)) {
                    ++i;
                    continue;
                }
                --i;
                run.removeLast();
            }
        } else {
            if (run.isEmpty())
                return i;
            oneRun = true;
        }
        // Flush: the run's first line stretched to the start of its last
        // line; a run closed by another element ends where its own last line
        // ends, whatever point that element carries.
        ZqElementTraj head = in[run.first()];
        if (run.size() > 1) {
            const ZqElementTraj &last = in[run.last()];
            head.setEndPoint(last.type == typeLine ? last.getStartPoint() : in[run[run.size() - 2]].getEndPoint());
            out.append(head);
            if (oneRun)
                return i - 1;
            out.append(last);
        } else {
            out.append(head);
        }
        run.clear();
        if (oneRun)
            return i;
        ++i;
    }
}
