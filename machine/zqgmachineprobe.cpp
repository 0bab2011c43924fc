// Touch probing: the probe list worked through as an automatic operation,
// one step each time motion has come to rest; the positions the controller
// latches at a probe edge, a stop or a pause; safe probe.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqgmachinelocker.h"
#include "zqmoduleplanner.h"

#include <QMutexLocker>

#include <limits>

int ZqGMachine::getProbeStep() const
{
    return int(probing->step());
}

// ---- the list ----------------------------------------------------------

void ZqGMachine::clearGProbe()
{
    if (!verifyReadyAutoMotion())
        return;
    probing->clear();
}

void ZqGMachine::addGProbeXY(double x, double y, double z, double angle, double _dist, double _distA)
{
    qCDebug(lcMachine) << "ZqGMachine::addGProbeXY" << x << y << z << angle << _dist << _distA;
    if (refuseNonFinite(QStringLiteral("X"), x) || refuseNonFinite(QStringLiteral("Y"), y)
        || refuseNonFinite(QStringLiteral("Z"), z))
        return;
    if (!verifyReadyAutoMotion())
        return;
    probing->add(SGProbe(SGProbe::kindXY, x, y, z, angle, _dist, _distA, getCurPosition(QStringLiteral("Z"))));
}

void ZqGMachine::addGProbeZ(double x, double y, double z, double dist, double distA)
{
    qCDebug(lcMachine) << "ZqGMachine::addGProbeZ" << x << y << z << dist << distA;
    if (refuseNonFinite(QStringLiteral("X"), x) || refuseNonFinite(QStringLiteral("Y"), y)
        || refuseNonFinite(QStringLiteral("Z"), z))
        return;
    if (!verifyReadyAutoMotion())
        return;
    probing->add(SGProbe(SGProbe::kindZ, x, y, z, 0, dist, distA, getCurPosition(QStringLiteral("Z"))));
}

int ZqGMachine::getCountGProbe() const
{
    return probing->count();
}

QList<SGProbe> ZqGMachine::getGProbeList() const
{
    return probing->list();
}

bool ZqGMachine::isCompleteGProbe(int index) const
{
    return probing->isComplete(index);
}

bool ZqGMachine::isActivGProbe(int index) const
{
    return probing->isActive(index);
}

double ZqGMachine::getGProbe(int index, const QString &name)
{
    return probeResult(index, name, false);
}

double ZqGMachine::getGProbeSC(int index, const QString &name)
{
    return probeResult(index, name, true);
}

// A missing result is no number, so a script that does not check
// isCompleteGProbe cannot turn it into a move; the operator is told, the
// machine is not reset.
double ZqGMachine::probeResult(int index, const QString &name, bool sc)
{
    const std::optional<ZqGPoint> p = probing->result(index);
    if (!p) {
        setMessage(this, tr("No valid data") + (sc ? QStringLiteral(" getProbeSC()") : QStringLiteral(" getProbe()")),
                   1);
        return std::numeric_limits<double>::quiet_NaN();
    }
    return (sc ? toActivSC(*p) : *p).get(name.toUpper());
}

// ---- the run -----------------------------------------------------------

void ZqGMachine::runGProbe()
{
    if (handedToGuiThread("runGProbe", [this] { runGProbe(); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::runGProbe()";
    if (!verifyReadyAutoMotion()) {
        dropGProbeRun();
        return;
    }
    if (getInProbe()) {
        setMessage(this, tr("Error start runGProbe. Wrong state inProbe"), -1);
        dropGProbeRun();
        return;
    }
    autoKind = autoProbe;
    probing->start();
    {
        QMutexLocker lock(&restMutex);
        restNoted = false;
    }
    setAuto();
    updateAuto();
}

// A refused run leaves its points waiting no longer, and without a result.
void ZqGMachine::dropGProbeRun()
{
    probing->dropRun();
}

void ZqGMachine::updateAuto()
{
    if (isAuto() && autoKind != 0)
        updateGMachineAuto();
    else
        ZqMachine::updateAuto();
}

void ZqGMachine::updateGMachineAuto()
{
    qCDebug(lcMachine) << "ZqGMachine::updateGMachineAuto()";
    ZqGMachineLocker lock(&autoMutex);
    if (isAuto() && !pause && autoKind == autoProbe)
        updateGProbe();
}

// The probing steps run as the automatic operation autoProbe; a step's
// lines run once the machine found the motion before it over and the drives
// at rest. A fault is told with the step as its code and ends the run.
bool ZqGMachine::updateGProbe()
{
    ZqModulePlanner *mp = planner();
    for (;;) {
        // A step's moves are its command lines until they are read: the step
        // is over when they, too, have run, not when the queue is empty.
        const bool motionEmpty = isEmptyMotion();
        qCDebug(lcMachine) << "ZqGMachine::updateGProbe() ioper=" << int(probing->step()) << "size="
                           << probing->count() << (motionEmpty ? "true" : "false");
        if (!probing->hasActive() || !mp) {
            resetAuto();
            return false;
        }
        if (!motionEmpty)
            return true;
        // Also after a point's last move: a script that reads the position
        // once the run is over must find where the tool came to rest.
        const Rest rest = drivesAtRest();
        if (rest == Rest::expired) {
            setMessage(this, tr("The axes did not report their positions at rest."), int(probing->step()));
            resetAuto();
            return false;
        }
        if (rest == Rest::waiting)
            return true;
        if (probing->passDone())
            continue;
        const int step = int(probing->step());
        const ZqProbing::Next next = probing->next(mp, getInProbe(), [this] { return getProbeGPoint(true); });
        if (!next.fault.isEmpty()) {
            setMessage(this, next.fault, step);
            resetAuto();
            return true;
        }
        for (const QString &text : next.texts) {
            if (!runGCode(text)) {
                // The interpreter refused a line of ours: nothing further moves.
                resetAuto();
                break;
            }
        }
        return true;
    }
}

// ---- latched positions -------------------------------------------------

bool ZqGMachine::isProbe(bool rising) const
{
    ZqModulePlanner *mp = planner();
    return mp && mp->isPointReceived(rising ? ZqModulePlanner::point_RProbe : ZqModulePlanner::point_FProbe);
}

// Each G-drive's coordinate from its first controller axis; an axis the
// planner does not list reads 0.
ZqGPoint ZqGMachine::latchedGPoint(int list) const
{
    ZqGPoint p;
    ZqModulePlanner *mp = planner();
    if (!mp)
        return p;
    for (ZqGDrive *d : getGDrives()) {
        qint32 count = 0;
        const ZqAxis *a = d->mainAxis();
        if (a && mp->getPoint(ZqModulePlanner::typePointPlanner(list), a->getIndex(), &count))
            p.set(d->getGName(), count * d->getStepSize());
    }
    return p;
}

ZqGPoint ZqGMachine::toActivSC(const ZqGPoint &p) const
{
    ZqGPoint sc = m_GCode.getPointActivSC(p, true);
    sc.z -= m_GCode.getHToolOfst();
    return sc;
}

ZqGPoint ZqGMachine::getProbeGPoint(bool rising) const
{
    return latchedGPoint(rising ? ZqModulePlanner::point_RProbe : ZqModulePlanner::point_FProbe);
}

ZqGPoint ZqGMachine::getStopGPoint() const
{
    return latchedGPoint(ZqModulePlanner::point_stop);
}

ZqGPoint ZqGMachine::getPauseGPoint() const
{
    return latchedGPoint(ZqModulePlanner::point_pause);
}

ZqGPoint ZqGMachine::getProbeGPointSC(bool rising) const
{
    return toActivSC(getProbeGPoint(rising));
}

ZqGPoint ZqGMachine::getStopGPointSC() const
{
    return toActivSC(getStopGPoint());
}

ZqGPoint ZqGMachine::getPauseGPointSC() const
{
    return toActivSC(getPauseGPoint());
}

double ZqGMachine::getProbe(const QString &name, bool rising) const
{
    return getProbeGPoint(rising).get(name.toUpper());
}

double ZqGMachine::getProbeSC(const QString &name, bool rising) const
{
    return getProbeGPointSC(rising).get(name.toUpper());
}

double ZqGMachine::getStopPos(const QString &name) const
{
    return getStopGPoint().get(name.toUpper());
}

double ZqGMachine::getStopPosSC(const QString &name) const
{
    return getStopGPointSC().get(name.toUpper());
}

double ZqGMachine::getPausePos(const QString &name) const
{
    return getPauseGPoint().get(name.toUpper());
}

double ZqGMachine::getPausePosSC(const QString &name) const
{
    return getPauseGPointSC().get(name.toUpper());
}

// ---- safe probe --------------------------------------------------------

void ZqGMachine::setAutoSafeProbe(bool on)
{
    setSafeProbe(on);
    if (autoSetSafeProbe)
        autoSafeProbe = !on;
}
