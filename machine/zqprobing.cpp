/*
 * Turns a list of touch requests into G-code, one step for each call of next(). The active request
 * goes from Position through Touch to Evaluate, with doubleTouch also through TouchAgain and
 * EvaluateAgain, and ends in Done. A step writes moves and sets the probe up for them; the call
 * after it judges what the probe reported and takes the latched point. passDone() then ends the
 * request and sets the step back for the next active one. The public calls lock, and the private
 * ones count on that lock.
 */
#include "zqprobing.h"

#include "zqmoduleplanner.h"
#include "zqtextform.h"

#include <algorithm>

namespace {
using Latched = std::function<ZqGPoint()>;

QString coord(double v)
{
    return ZqTextForm::fixed(v, 5);
}

QString feed(double v)
{
    return ZqTextForm::fixed(v, 3);
}

// Written on a line of its own because the mode lasts: the moves after it that carry neither G0
// nor G1 run in it.
QString travelMode()
{
    return SGProbe::FFast <= 0 ? QStringLiteral("G0") : QStringLiteral("G1F") + ZqTextForm::gcodeNumber(SGProbe::FFast);
}

// Armed: both edge reports cleared, the planner stops on the probe.
void armProbe(ZqModulePlanner *mp, bool on)
{
    // Only arming clears the reports. Evaluate disarms and leaves them, so a point_FProbe report
    // from the move back off is still there for fault() in TouchAgain.
    if (on) {
        mp->clearPointReceived(ZqModulePlanner::point_RProbe);
        mp->clearPointReceived(ZqModulePlanner::point_FProbe);
    }
    mp->setActInProbe(quint8(on ? SGProbe::typeStop : 0));
}
} // namespace

// ---- the list ----------------------------------------------------------

void ZqProbing::clear()
{
    ZqGMachineLocker lock(&mutex);
    requests.clear();
}

void ZqProbing::add(const SGProbe &request)
{
    ZqGMachineLocker lock(&mutex);
    requests << request;
}

int ZqProbing::count() const
{
    ZqGMachineLocker lock(&mutex);
    return requests.size();
}

QList<SGProbe> ZqProbing::list() const
{
    ZqGMachineLocker lock(&mutex);
    return requests;
}

bool ZqProbing::isComplete(int index) const
{
    ZqGMachineLocker lock(&mutex);
    // Nothing probed is no result: a refused run, an empty list, a wrong index.
    if (index == -1)
        return !requests.isEmpty()
               && std::all_of(requests.cbegin(), requests.cend(), [](const SGProbe &p) { return p.complete; });
    return index >= 0 && index < requests.size() && requests[index].complete;
}

bool ZqProbing::isActive(int index) const
{
    ZqGMachineLocker lock(&mutex);
    // With -1 a single active request is enough, whereas isComplete(-1) wants them all complete.
    if (index == -1)
        return std::any_of(requests.cbegin(), requests.cend(), [](const SGProbe &p) { return p.active; });
    return index >= 0 && index < requests.size() && requests[index].active;
}

std::optional<ZqGPoint> ZqProbing::result(int index) const
{
    ZqGMachineLocker lock(&mutex);
    // Until a request is complete its `measured` holds only working positions, so it is not given
    // out.
    if (index >= 0 && index < requests.size() && requests[index].complete)
        return requests[index].measured;
    return std::nullopt;
}

void ZqProbing::dropRun()
{
    ZqGMachineLocker lock(&mutex);
    // Results of completed requests stay readable.
    for (SGProbe &p : requests)
        p.active = false;
}

// ---- the steps ---------------------------------------------------------

void ZqProbing::start()
{
    ZqGMachineLocker lock(&mutex);
    current = Step::Position;
}

ZqProbing::Step ZqProbing::step() const
{
    ZqGMachineLocker lock(&mutex);
    return current;
}

int ZqProbing::activeIndex() const
{
    // The first active request in list order is the one worked on. Callers hold the lock.
    const auto it = std::find_if(requests.cbegin(), requests.cend(), [](const SGProbe &p) { return p.active; });
    return it == requests.cend() ? -1 : int(it - requests.cbegin());
}

bool ZqProbing::hasActive() const
{
    ZqGMachineLocker lock(&mutex);
    return activeIndex() >= 0;
}

bool ZqProbing::passDone()
{
    ZqGMachineLocker lock(&mutex);
    const int index = activeIndex();
    // Refused while the request is still between steps, so a caller can ask after each batch of
    // moves.
    if (current != Step::Done || index < 0)
        return false;
    requests[index].active = false;
    current = Step::Position;
    return true;
}

ZqProbing::Next ZqProbing::next(ZqModulePlanner *mp, bool in, const Latched &latched)
{
    ZqGMachineLocker lock(&mutex);
    Next n;
    const int index = activeIndex();
    if (index < 0)
        return n;
    // Comes before the step: on a fault no text is written, the planner is left alone and the step
    // stays where it was.
    n.fault = fault(mp, in);
    if (!n.fault.isEmpty())
        return n;
    // stepXY() gets the index, not the request, because finishing looks at the request that
    // follows.
    if (requests[index].kind == SGProbe::kindXY)
        stepXY(index, mp, latched, n.texts);
    else
        stepZ(requests[index], mp, latched, n.texts);
    return n;
}

// What each step needs of the probe input, the same for both kinds.
QString ZqProbing::fault(ZqModulePlanner *mp, bool in) const
{
    const bool touched = mp->isPointReceived(ZqModulePlanner::point_RProbe) || SGProbe::simulation;
    switch (current) {
    case Step::Position:
        return in ? tr("Wrong initial state of inProbe before touching.") : QString();
    case Step::Touch:
        // Position has cleared the reports, so one that is there now means the probe was touched
        // on the way to the start.
        return mp->isPointReceived(ZqModulePlanner::point_RProbe) || in
                   ? tr("Erroneous or abnormal operation of the inProbe.")
                   : QString();
    case Step::Evaluate:
        return touched ? QString() : tr("There was no signal from the inProbe when touched.");
    case Step::TouchAgain:
        // The input may be on again after a point_FProbe report; only one that is on without such
        // a report is a fault.
        return !mp->isPointReceived(ZqModulePlanner::point_FProbe) && in
                   ? tr("Wrong initial state of inProbe before touching again.")
                   : QString();
    default:
        return touched ? QString() : tr("There was no signal from the inProbe when touched again.");
    }
}

void ZqProbing::stepXY(int index, ZqModulePlanner *mp, const Latched &latched, QStringList &texts)
{
    SGProbe &p = requests[index];
    const double r = SGProbe::headDiam / 2;
    const double ux = p.ux();
    const double uy = p.uy();
    const bool sim = SGProbe::simulation;
    const auto moveXY = [&texts](const QString &head, double x, double y, const QString &tail = QString()) {
        texts << head + QStringLiteral("X%1Y%2").arg(coord(x), coord(y)) + tail;
    };
    switch (current) {
    case Step::Position:
        mp->clear();
        armProbe(mp, true);
        texts << travelMode();
        // Where the tip's centre would be on touching at `start`. A simulated run has no latched
        // point and backs off from this one.
        p.measured.x = p.start.x - r * ux;
        p.measured.y = p.start.y - r * uy;
        // With start X 10, ux 1, tip radius 2 and dist 5, the tip's centre goes to X 3, which
        // leaves 5 between tip and surface.
        moveXY(QStringLiteral("G53G90"), p.start.x - (r + p.dist) * ux, p.start.y - (r + p.dist) * uy);
        texts << QStringLiteral("G53G1G90Z%1F%2").arg(coord(p.start.z), feed(p.F1));
        current = Step::Touch;
        return;
    case Step::Touch: {
        armProbe(mp, true);
        // From the position above, in machine coordinates: G53 takes no G91.
        const double d = (sim ? p.dist : p.dist + p.distA) - r - p.dist;
        moveXY(QStringLiteral("G53G1G90"), p.start.x + d * ux, p.start.y + d * uy, QStringLiteral("F") + feed(p.F1));
        current = Step::Evaluate;
        return;
    }
    case Step::Evaluate:
        if (!p.doubleTouch) {
            finishXY(index, mp, latched, texts);
            return;
        }
        texts << travelMode();
        // The tip's centre without the radius added, since the moves that follow are for the
        // centre too.
        if (!sim)
            p.measured = latched();
        armProbe(mp, false);
        moveXY(QStringLiteral("G53G90"), p.measured.x - SGProbe::backDist * ux, p.measured.y - SGProbe::backDist * uy);
        current = Step::TouchAgain;
        return;
    case Step::TouchAgain: {
        armProbe(mp, true);
        // The real touch aims beyond the first contact so that the surface is met even if that
        // point was slightly off; a simulated one ends on it.
        const double d = sim ? 0 : SGProbe::safeDistXY;
        moveXY(QStringLiteral("G53G1G90"), p.measured.x + d * ux, p.measured.y + d * uy,
               QStringLiteral("F") + feed(p.F2));
        current = Step::EvaluateAgain;
        return;
    }
    // Catches Done as well as EvaluateAgain: passDone() has to come before another next(), or the
    // request would be finished a second time.
    default:
        finishXY(index, mp, latched, texts);
        return;
    }
}

// The tip's centre touched: the surface lies half the tip further along.
void ZqProbing::finishXY(int index, ZqModulePlanner *mp, const Latched &latched, QStringList &texts)
{
    SGProbe &p = requests[index];
    const double r = SGProbe::headDiam / 2;
    if (SGProbe::simulation) {
        p.measured = p.start;
    } else {
        // A latched centre at X 8 with r 2 and ux 1 puts the surface at X 10. The simulated branch
        // adds nothing, as `start` is already on the surface.
        p.measured = latched();
        p.measured.x += r * p.ux();
        p.measured.y += r * p.uy();
    }
    armProbe(mp, false);
    // Set before the return moves below have run; `active` stays set until passDone().
    p.complete = true;
    texts << travelMode();
    // Back along the probing direction first, so that the lift starts clear of the surface.
    texts << QStringLiteral("G53G90X%1Y%2").arg(coord(p.start.x - (p.dist + r) * p.ux()),
                                                coord(p.start.y - (p.dist + r) * p.uy()));
    // The next touch starting from the same place needs no lift in between.
    const bool sameStart = index + 1 < requests.size() && requests[index + 1].getStartXYStr() == p.getStartXYStr();
    if (!sameStart)
        texts << QStringLiteral("G53G90Z%1").arg(coord(p.returnZ));
    current = Step::Done;
}

void ZqProbing::stepZ(SGProbe &p, ZqModulePlanner *mp, const Latched &latched, QStringList &texts)
{
    const bool sim = SGProbe::simulation;
    switch (current) {
    case Step::Position:
        mp->clear();
        armProbe(mp, true);
        texts << travelMode();
        p.measured = p.start;
        // Across first and then down, so the tip descends only above the point.
        texts << QStringLiteral("G53G90X%1Y%2").arg(coord(p.start.x), coord(p.start.y));
        texts << QStringLiteral("G53G90Z%1F%2").arg(coord(p.start.z + p.dist), coord(p.F1));
        current = Step::Touch;
        return;
    case Step::Touch:
        armProbe(mp, true);
        // With start Z 10, dist 5 and distA 3 the probe comes from Z 15 and may go down to Z 7;
        // simulated, it ends at Z 10.
        texts << QStringLiteral("G53G1G90Z%1F%2").arg(coord(p.start.z - (sim ? 0 : p.distA)), feed(p.F1));
        texts << QStringLiteral("G90");
        current = Step::Evaluate;
        return;
    case Step::Evaluate:
        if (!p.doubleTouch) {
            finishZ(p, mp, latched, texts);
            return;
        }
        texts << travelMode();
        if (!sim)
            p.measured = latched();
        armProbe(mp, false);
        // Backs off upwards from the touched height, not from the expected one, so the second
        // approach has the same length wherever the surface was.
        texts << QStringLiteral("G53G90Z%1").arg(coord(p.measured.z + SGProbe::backDist));
        current = Step::TouchAgain;
        return;
    case Step::TouchAgain:
        armProbe(mp, true);
        texts << QStringLiteral("G53G1G90Z%1F%2")
                     .arg(coord(p.measured.z - (sim ? 0 : SGProbe::safeDistZ)), feed(p.F2));
        current = Step::EvaluateAgain;
        return;
    default:
        finishZ(p, mp, latched, texts);
        return;
    }
}

void ZqProbing::finishZ(SGProbe &p, ZqModulePlanner *mp, const Latched &latched, QStringList &texts)
{
    // The latched point is taken as it is: unlike in finishXY(), no tip radius is added.
    p.measured = SGProbe::simulation ? p.start : latched();
    armProbe(mp, false);
    p.complete = true;
    texts << travelMode();
    // Lifts after each touch, even when the next request starts at the same place.
    texts << QStringLiteral("G53G90Z%1").arg(coord(p.returnZ));
    current = Step::Done;
}
