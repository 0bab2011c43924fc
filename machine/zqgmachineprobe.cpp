// Touch probing: the probe list worked through as an automatic operation,
// one step each time motion has come to rest; the positions the controller
// latches at a probe edge, a stop or a pause; safe probe.
#include "zqgmachine.h"

#include "taviro.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"
#include "zqtextform.h"

#include <QMutexLocker>
#include <QTimer>
#include <QtMath>

#include <limits>
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

namespace {
// Steps of the probing sequence.
enum ProbeStep { stepPosition = 0, stepTouch = 5, stepEvaluate = 10, stepTouchAgain = 15, stepEvaluateAgain = 50,
                 stepDone = 55 };

QString coord(double v)
{
    return ZqTextForm::fixed(v, 5);
}

QString feed(double v)
{
    return ZqTextForm::fixed(v, 3);
}
}

SGProbe::SGProbe(Kind k, double x, double y, double z, double a, double d, double dA, double zReturn)
    : start(x, y, z, 0, 0, 0, 0, 0, 0), returnZ(zReturn), dist(qBound(0.1, d, 500.0)),
      distA(qBound(0.0, qAbs(dA), 500.0)), F1(FProbe1 > 0 ? FProbe1 : 50),
      F2(qMin(F1, FProbe2 > 0 ? FProbe2 : F1 / 3)), angle(k == kindXY ? a : 0), doubleTouch(enDoubleProbe),
      kind(k)
{
}

double SGProbe::ux() const
{
    return qCos(qDegreesToRadians(angle));
}

double SGProbe::uy() const
{
    return qSin(qDegreesToRadians(angle));
}

QString SGProbe::getStartXYStr() const
{
    return QStringLiteral("X%1Y%2").arg(coord(start.x - dist * ux()), coord(start.y - dist * uy()));
}

// ---- the list ----------------------------------------------------------

void ZqGMachine::clearGProbe()
{
    if (!verifyReadyAutoMotion())
        return;
    ZqGMachineLocker lock(&probeMutex);
    probeList.clear();
}

void ZqGMachine::addGProbeXY(double x, double y, double z, double angle, double _dist, double _distA)
{
    qCDebug(lcMachine) << "ZqGMachine::addGProbeXY" << x << y << z << angle << _dist << _distA;
    if (refuseNonFinite(QStringLiteral("X"), x) || refuseNonFinite(QStringLiteral("Y"), y)
        || refuseNonFinite(QStringLiteral("Z"), z))
        return;
    if (!verifyReadyAutoMotion())
        return;
    const SGProbe p(SGProbe::kindXY, x, y, z, angle, _dist, _distA, getCurPosition(QStringLiteral("Z")));
    ZqGMachineLocker lock(&probeMutex);
    probeList << p;
}

void ZqGMachine::addGProbeZ(double x, double y, double z, double dist, double distA)
{
    qCDebug(lcMachine) << "ZqGMachine::addGProbeZ" << x << y << z << dist << distA;
    if (refuseNonFinite(QStringLiteral("X"), x) || refuseNonFinite(QStringLiteral("Y"), y)
        || refuseNonFinite(QStringLiteral("Z"), z))
        return;
    if (!verifyReadyAutoMotion())
        return;
    const SGProbe p(SGProbe::kindZ, x, y, z, 0, dist, distA, getCurPosition(QStringLiteral("Z")));
    ZqGMachineLocker lock(&probeMutex);
    probeList << p;
}

int ZqGMachine::getCountGProbe() const
{
    ZqGMachineLocker lock(&probeMutex);
    return probeList.size();
}

QList<SGProbe> ZqGMachine::getGProbeList() const
{
    ZqGMachineLocker lock(&probeMutex);
    return probeList;
}

bool ZqGMachine::isCompleteGProbe(int index) const
{
    ZqGMachineLocker lock(&probeMutex);
    // Nothing probed is no result: a refused run, an empty list, a wrong index.
    if (index == -1)
        return !probeList.isEmpty()
               && std::all_of(probeList.cbegin(), probeList.cend(), [](const SGProbe &p) { return p.complete; });
    return index >= 0 && index < probeList.size() && probeList[index].complete;
}

bool ZqGMachine::isActivGProbe(int index) const
{
    ZqGMachineLocker lock(&probeMutex);
    if (index == -1)
        return std::any_of(probeList.cbegin(), probeList.cend(), [](const SGProbe &p) { return p.active; });
    return index >= 0 && index < probeList.size() && probeList[index].active;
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
    ZqGPoint p;
    bool valid;
    {
        ZqGMachineLocker lock(&probeMutex);
        valid = index >= 0 && index < probeList.size() && probeList[index].complete;
        if (valid)
            p = probeList[index].measured;
    }
    if (!valid) {
        setMessage(this, tr("No valid data") + (sc ? QStringLiteral(" getProbeSC()") : QStringLiteral(" getProbe()")),
                   1);
        return std::numeric_limits<double>::quiet_NaN();
    }
    return (sc ? toActivSC(p) : p).get(name.toUpper());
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
    probeStep = stepPosition;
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
    ZqGMachineLocker lock(&probeMutex);
    for (SGProbe &p : probeList)
        p.active = false;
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

bool ZqGMachine::updateGProbe()
{
    ZqModulePlanner *mp = planner();
    ZqGMachineLocker lock(&probeMutex);
    for (;;) {
        // A step's moves are its command lines until they are read: the step
        // is over when they, too, have run, not when the queue is empty.
        const bool motionEmpty = isEmptyMotion();
        qCDebug(lcMachine) << "ZqGMachine::updateGProbe() ioper=" << probeStep << "size=" << probeList.size()
                           << (motionEmpty ? "true" : "false");
        const auto current = std::find_if(probeList.begin(), probeList.end(), [](const SGProbe &p) { return p.active; });
        if (current == probeList.end() || !mp) {
            resetAuto();
            return false;
        }
        if (!motionEmpty)
            return true;
        const int index = int(current - probeList.begin());
        // Also after a point's last move: a script that reads the position
        // once the run is over must find where the tool came to rest.
        const Rest rest = drivesAtRest();
        if (rest == Rest::expired) {
            setMessage(this, tr("The axes did not report their positions at rest."), probeStep);
            resetAuto();
            return false;
        }
        if (rest == Rest::waiting)
            return true;
        if (probeStep == stepDone) {
            current->active = false;
            probeStep = stepPosition;
            continue;
        }
        if (!probeStateAllows(mp))
            return true;
        QStringList texts;
        if (current->kind == SGProbe::kindXY)
            probeStepXY(index, mp, texts);
        else
            probeStepZ(index, mp, texts);
        for (const QString &text : qAsConst(texts)) {
            if (!runGCode(text)) {
                // The interpreter refused a line of ours: nothing further moves.
                resetAuto();
                break;
            }
        }
        return true;
    }
}

// What each step needs of the probe input, the same for both kinds; a wrong
// state is told to the operator with the step as code and ends the run.
bool ZqGMachine::probeStateAllows(ZqModulePlanner *mp)
{
    const bool in = getInProbe();
    const bool touched = mp->isPointReceived(ZqModulePlanner::point_RProbe) || SGProbe::simulation;
    QString fault;
    switch (probeStep) {
    case stepPosition:
        if (in)
            fault = tr("Wrong initial state of inProbe before touching.");
        break;
    case stepTouch:
        if (mp->isPointReceived(ZqModulePlanner::point_RProbe) || in)
            fault = tr("Erroneous or abnormal operation of the inProbe.");
        break;
    case stepEvaluate:
        if (!touched)
            fault = tr("There was no signal from the inProbe when touched.");
        break;
    case stepTouchAgain:
        if (!mp->isPointReceived(ZqModulePlanner::point_FProbe) && in)
            fault = tr("Wrong initial state of inProbe before touching again.");
        break;
    default:
        if (!touched)
            fault = tr("There was no signal from the inProbe when touched again.");
        break;
    }
    if (fault.isEmpty())
        return true;
    setMessage(this, fault, probeStep);
    resetAuto();
    return false;
}

QString ZqGMachine::travelMode() const
{
    return SGProbe::FFast <= 0 ? QStringLiteral("G0") : QStringLiteral("G1F") + ZqTextForm::gcodeNumber(SGProbe::FFast);
}

void ZqGMachine::armProbe(ZqModulePlanner *mp, bool on)
{
    if (on) {
        mp->clearPointReceived(ZqModulePlanner::point_RProbe);
        mp->clearPointReceived(ZqModulePlanner::point_FProbe);
    }
    mp->setActInProbe(quint8(on ? SGProbe::typeStop : 0));
}

void ZqGMachine::probeStepXY(int index, ZqModulePlanner *mp, QStringList &texts)
{
    SGProbe &p = probeList[index];
    const double r = SGProbe::headDiam / 2;
    const double ux = p.ux();
    const double uy = p.uy();
    const bool sim = SGProbe::simulation;
    const auto moveXY = [&texts](const QString &head, double x, double y, const QString &tail = QString()) {
        texts << head + QStringLiteral("X%1Y%2").arg(coord(x), coord(y)) + tail;
    };
    switch (probeStep) {
    case stepPosition:
        mp->clear();
        armProbe(mp, true);
        texts << travelMode();
        p.measured.x = p.start.x - r * ux;
        p.measured.y = p.start.y - r * uy;
        moveXY(QStringLiteral("G53G90"), p.start.x - (r + p.dist) * ux, p.start.y - (r + p.dist) * uy);
        texts << QStringLiteral("G53G1G90Z%1F%2").arg(coord(p.start.z), feed(p.F1));
        probeStep = stepTouch;
        return;
    case stepTouch: {
        armProbe(mp, true);
        // From the position above, in machine coordinates: G53 takes no G91.
        const double d = (sim ? p.dist : p.dist + p.distA) - r - p.dist;
        moveXY(QStringLiteral("G53G1G90"), p.start.x + d * ux, p.start.y + d * uy, QStringLiteral("F") + feed(p.F1));
        probeStep = stepEvaluate;
        return;
    }
    case stepEvaluate:
        if (!p.doubleTouch) {
            finishProbeXY(index, mp, texts);
            return;
        }
        texts << travelMode();
        if (!sim)
            p.measured = getProbeGPoint(true);
        armProbe(mp, false);
        moveXY(QStringLiteral("G53G90"), p.measured.x - SGProbe::backDist * ux, p.measured.y - SGProbe::backDist * uy);
        probeStep = stepTouchAgain;
        return;
    case stepTouchAgain: {
        armProbe(mp, true);
        const double d = sim ? 0 : SGProbe::safeDistXY;
        moveXY(QStringLiteral("G53G1G90"), p.measured.x + d * ux, p.measured.y + d * uy,
               QStringLiteral("F") + feed(p.F2));
        probeStep = stepEvaluateAgain;
        return;
    }
    default:
        finishProbeXY(index, mp, texts);
        return;
    }
}

// The tip's centre touched: the surface lies half the tip further along.
void ZqGMachine::finishProbeXY(int index, ZqModulePlanner *mp, QStringList &texts)
{
    SGProbe &p = probeList[index];
    const double r = SGProbe::headDiam / 2;
    if (SGProbe::simulation) {
        p.measured = p.start;
    } else {
        p.measured = getProbeGPoint(true);
        p.measured.x += r * p.ux();
        p.measured.y += r * p.uy();
    }
    armProbe(mp, false);
    p.complete = true;
    texts << travelMode();
    texts << QStringLiteral("G53G90X%1Y%2").arg(coord(p.start.x - (p.dist + r) * p.ux()),
                                                coord(p.start.y - (p.dist + r) * p.uy()));
    // The next touch starting from the same place needs no lift in between.
    const bool sameStart = index + 1 < probeList.size() && probeList[index + 1].getStartXYStr() == p.getStartXYStr();
    if (!sameStart)
        texts << QStringLiteral("G53G90Z%1").arg(coord(p.returnZ));
    probeStep = stepDone;
}

void ZqGMachine::probeStepZ(int index, ZqModulePlanner *mp, QStringList &texts)
{
    SGProbe &p = probeList[index];
    const bool sim = SGProbe::simulation;
    switch (probeStep) {
    case stepPosition:
        mp->clear();
        armProbe(mp, true);
        texts << travelMode();
        p.measured = p.start;
        texts << QStringLiteral("G53G90X%1Y%2").arg(coord(p.start.x), coord(p.start.y));
        texts << QStringLiteral("G53G90Z%1F%2").arg(coord(p.start.z + p.dist), coord(p.F1));
        probeStep = stepTouch;
        return;
    case stepTouch:
        armProbe(mp, true);
        texts << QStringLiteral("G53G1G90Z%1F%2").arg(coord(p.start.z - (sim ? 0 : p.distA)), feed(p.F1));
        texts << QStringLiteral("G90");
        probeStep = stepEvaluate;
        return;
    case stepEvaluate:
        if (!p.doubleTouch) {
            finishProbeZ(p, mp, texts);
            return;
        }
        texts << travelMode();
        if (!sim)
            p.measured = getProbeGPoint(true);
        armProbe(mp, false);
        texts << QStringLiteral("G53G90Z%1").arg(coord(p.measured.z + SGProbe::backDist));
        probeStep = stepTouchAgain;
        return;
    case stepTouchAgain:
        armProbe(mp, true);
        texts << QStringLiteral("G53G1G90Z%1F%2")
                     .arg(coord(p.measured.z - (sim ? 0 : SGProbe::safeDistZ)), feed(p.F2));
        probeStep = stepEvaluateAgain;
        return;
    default:
        finishProbeZ(p, mp, texts);
        return;
    }
}

void ZqGMachine::finishProbeZ(SGProbe &p, ZqModulePlanner *mp, QStringList &texts)
{
    p.measured = SGProbe::simulation ? p.start : getProbeGPoint(true);
    armProbe(mp, false);
    p.complete = true;
    texts << travelMode();
    texts << QStringLiteral("G53G90Z%1").arg(coord(p.returnZ));
    probeStep = stepDone;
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
