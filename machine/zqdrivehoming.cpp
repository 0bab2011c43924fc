/*
 * Runs the automatic find, teach and verify sequences that tie a drive's position to its sensors.
 * A start method only arms a sequence by setting its kind and first step; later calls of
 * updateAuto() advance a state machine kept in stepAuto. Edge searches and the two-sided inORG
 * zone search have separate machines, but both wait for motion to end, read the latched counts of
 * each axis, then store, report or apply them. Failures and normal ends alike leave auto mode
 * through reset(). Slave axes search together with the main axis, so differences between their
 * latched counts give the slave offsets.
 */
#include "zqdrive.h"

#include "zqioput.h"

#include <QMutexLocker>
#include <cmath>

namespace {
const QString checkInput = QStringLiteral("Check input number:");

ZqAxis::typeInputAxis searchedRole(ZqDrive::typeLogiFind l)
{
    switch (l) {
    case ZqDrive::onlyPEL: case ZqDrive::onlyPELHome: return ZqAxis::AXIS_inPEL;
    case ZqDrive::onlyMEL: case ZqDrive::onlyMELHome: return ZqAxis::AXIS_inMEL;
    default: return ZqAxis::AXIS_inORG;
    }
}

// False means a search towards minus. Retreat moves take the opposite sign of this result, so a
// new kind that searches towards plus has to be listed here.
bool searchPlus(ZqDrive::typeLogiFind l)
{
    return l == ZqDrive::onlyPEL || l == ZqDrive::onlyPELHome || l == ZqDrive::onlyPORG
           || l == ZqDrive::onlyPORGHome;
}

// Flags of the continuous search moves of an edge search.
quint8 searchMode(ZqDrive::typeLogiFind l)
{
    return searchPlus(l) ? ZqAxis::moveHoming | ZqAxis::movePlus : ZqAxis::moveHoming;
}

QString roleName(ZqAxis::typeInputAxis role)
{
    return role == ZqAxis::AXIS_inPEL ? "inPEL" : role == ZqAxis::AXIS_inMEL ? "inMEL" : "inORG";
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
qint64 nearest(double v)
{
    return qint64(std::floor(v + 0.5));
}
}

// Returns false and changes nothing when auto mode is already on. Clearing DRF_RESETSTOP keeps a
// reset requested by an earlier stop from ending the new sequence at its first end of motion.
bool ZqDrive::setAuto()
{
    if (flags.get(DRF_AUTO))
        return false;
    flags.set(DRF_AUTO, true);
    flags.set(DRF_RESETSTOP, false);
    emit changedAuto(true);
    if (ZqAxis *a = mainAxis())
        a->setDisableManual(true);
    return true;
}

// Leaves stepAuto alone: with DRF_AUTO clear, updateFindAuto() returns before it looks at the
// step, and the next start sets it to Start.
void ZqDrive::resetAuto()
{
    flags.set(DRF_AUTO, false);
    emit changedAuto(false);
    typeAuto = AutoKind::None;
    if (ZqAxis *a = mainAxis())
        a->setDisableManual(false);
}

// Auto mode with the kind of sequence; refused with the given text while the
// drive is already in auto mode.
bool ZqDrive::startAutoKind(AutoKind kind, const QString &refusal)
{
    {
        QMutexLocker lock(&mutexDrive);
        if (setAuto()) {
            typeAuto = kind;
            stepAuto = AutoStep::Start;
            return true;
        }
    }
    // Reported after the block above has released mutexDrive.
    message(refusal + tr("Drive Busy"), -10);
    return false;
}

bool ZqDrive::setMovFind()
{
    return startAutoKind(AutoKind::Find, tr("Cannot start find for drive position."));
}

bool ZqDrive::setMovTeach()
{
    return startAutoKind(AutoKind::Teach, tr("Cannot start teach for drive position."));
}

bool ZqDrive::setMovVerify()
{
    return startAutoKind(AutoKind::Verify, tr("Cannot start verify for axis position."));
}

void ZqDrive::updateAuto()
{
    updateFindAuto();
}

void ZqDrive::updateFindAuto()
{
    // Held for the whole step, so that a timer call and a call from startTask() cannot both carry
    // out the same step.
    QMutexLocker lock(&mutexAuto);
    // A paused sequence keeps its step and goes on with the first call after DRF_PAUSE is cleared.
    // The comparison relies on noFindHome being the highest search kind handled here.
    if (!flags.get(DRF_AUTO) || typeAuto == AutoKind::None || flags.get(DRF_PAUSE) || !mainAxis()
        || logicFindPos > noFindHome)
        return;
    switch (logicFindPos) {
    case noFind: case noFindHome: autoNoFind(); break;
    case onlyORG: case onlyORGHome: autoZone(); break;
    default: autoEdge(); break;
    }
}

bool ZqDrive::motionAny() const
{
    return isMotion() || isMotionSubAxis();
}

// The reason goes out before reset() emits autoFinished, so listeners get them in that order.
void ZqDrive::failAuto(const QString &text, int code)
{
    message(text, code);
    reset();
}

QString ZqDrive::sensorList(ZqAxis::typeInputAxis role, bool state) const
{
    return getInputListStr(role, state, false);
}

// Points the latch of every axis at the searched input and drops old latch flags, which would
// otherwise pass for a freshly found edge. For inORG the active level is copied to the latch as
// well. reset() sets the latch input back to 0.
void ZqDrive::setupLatch(ZqAxis::typeInputAxis role)
{
    for (ZqAxis *a : qAsConst(axisList)) {
        a->setInLatch(a->getInput(role)->getIndex());
        if (role == ZqAxis::AXIS_inORG)
            a->setActIn(ZqAxis::AXIS_inLatch, a->getActIn(ZqAxis::AXIS_inORG));
        a->clearFlagLatch();
    }
}

// Ends at once without motion. Teach declares the present place to be orgPosition, noFindHome
// declares it to be homePosition, and plain noFind accepts the current position unchanged.
void ZqDrive::autoNoFind()
{
    if (typeAuto == AutoKind::Teach)
        setPosition(orgPosition);
    else if (logicFindPos == noFindHome)
        setPosition(homePosition);
    setTruPosition(true);
    reset();
}

void ZqDrive::autoEdge()
{
    switch (stepAuto) {
    case AutoStep::Start: edgeStart(); break;
    case AutoStep::MoveOff: edgeApproach(); break;
    case AutoStep::FastSearch: edgeFound(false); break;
    case AutoStep::BackOff: {
        if (motionAny())
            return;
        const ZqAxis::typeInputAxis S = searchedRole(logicFindPos);
        // The slow search must start off the sensor, or there would be no edge left to meet.
        if (getInput(S, false)) {
            failAuto(tr("I couldn't get off the sensor: the search speed (Find 1) may be too high for the axis to "
                        "stop within the retreat distance. Lower the search speed or increase the retreat distance.")
                         + checkInput + " "
                         + sensorList(S, true) + " (" + roleName(S) + "=0)",
                     -214);
            return;
        }
        setMainPad();
        // Rearmed because the latch still holds the edge of the fast search. The axis counts are
        // not touched, so both searches share one numbering.
        setupLatch(S);
        for (ZqAxis *a : qAsConst(axisList))
            a->movVel(searchMode(logicFindPos), float(feedVFind2 / dim.stepSize));
        stepAuto = AutoStep::LastSearch;
        break;
    }
    case AutoStep::LastSearch: edgeFound(true); break;
    case AutoStep::Align: finishSearch(isHomeLogicFindPos(logicFindPos)); break;
    default: break;
    }
}

void ZqDrive::edgeStart()
{
    if (motionAny())
        return;
    const ZqAxis::typeInputAxis S = searchedRole(logicFindPos);
    // Checked for every axis before anything moves, as an input without an active level cannot
    // mark an edge.
    for (ZqAxis *a : qAsConst(axisList)) {
        if (a->getActIn(S) == ZqIOPut::actInNone) {
            failAuto(tr("No set action for input. plese set action for input.") + " Axis:"
                         + QString::number(a->getIndex()) + checkInput + " "
                         + QString::number(a->getInput(S)->getIndex()),
                     -9);
            return;
        }
    }
    // Starting on the sensor, the drive first retreats by freeDistFind against the search
    // direction. With a distance of 0 this is skipped and edgeApproach() reports the failure.
    if (getInput(S, false) && freeDistFind != 0) {
        setMainPad();
        setMovRel(searchPlus(logicFindPos) ? -freeDistFind : freeDistFind, false);
        setKSpeed(1);
        startMotion(float(feedVFind1));
        stepAuto = AutoStep::MoveOff;
        return;
    }
    edgeApproach();
}

// Reached directly from edgeStart() or after the retreat has ended. It starts all axes on the
// first search move.
void ZqDrive::edgeApproach()
{
    if (motionAny())
        return;
    const ZqAxis::typeInputAxis S = searchedRole(logicFindPos);
    if (getInput(S, false)) {
        failAuto(tr("Can't start search. You need to move off the sensor..") + checkInput + " "
                     + sensorList(S, true) + " (" + roleName(S) + "=0)",
                 -8);
        return;
    }
    stopSafeTimer();
    setTruPosition(false);
    setMainPad();
    latchPosList.clear();
    setupLatch(S);
    const quint8 mode = searchMode(logicFindPos);
    const qint32 mainCount = mainAxis()->getPosition();
    for (ZqAxis *a : qAsConst(axisList)) {
        // Giving the slaves the main axis count makes their latched counts comparable: any later
        // difference is skew, not an old counter offset.
        if (a != mainAxis())
            a->setPos(mainCount);
        a->setKF(1);
        a->movVel(mode, float(feedVFind1 / dim.stepSize));
        latchPosList << 0;
    }
    // Without a back distance there is no second, slower search, and the first edge is already the
    // final one.
    stepAuto = backDistFind > 0 ? AutoStep::FastSearch : AutoStep::LastSearch;
}

// Evaluates the end of a search move; again is true for the search whose edges count. Only that
// one reaches the teach, verify and find branches below.
void ZqDrive::edgeFound(bool again)
{
    // The timer runs from the first latched axis until all motion has ended. The isActive() test
    // keeps repeated calls from restarting it, and an interval of 0 turns it off.
    if (isAnyLatchR() && !safeAutoTimer.isActive() && safeAutoTimer.interval() != 0)
        startSafeTimer();
    if (motionAny())
        return;
    stopSafeTimer();
    const ZqAxis::typeInputAxis S = searchedRole(logicFindPos);
    const QString suffix = " (" + roleName(S) + "=1)";
    if (!isLatchR()) {
        if (again)
            failAuto(tr("There was no signal from the sensor again.") + checkInput + " " + sensorList(S, false) + suffix,
                     -215);
        else
            failAuto(tr("There was no signal from the sensor.") + checkInput + " " + sensorList(S, false) + suffix,
                     -214);
        return;
    }
    const bool plus = searchPlus(logicFindPos);
    if (!again) {
        for (int i = 0; i < axisList.size(); ++i)
            latchPosList[i] = axisList[i]->getLatchR() * dim.stepSize;
        // The sign of backDistFind is ignored here; the search direction alone decides which way
        // the axes back off.
        const qint32 back = countOf(std::fabs(backDistFind));
        for (ZqAxis *a : qAsConst(axisList))
            a->movPos(ZqAxis::moveHoming, plus ? -back : back, float(feedVFind1 / dim.stepSize));
        stepAuto = AutoStep::BackOff;
        return;
    }
    stepAuto = AutoStep::Align;
    const double s = dim.stepSize;
    const qint32 R0 = axisList[0]->getLatchR();
    if (typeAuto == AutoKind::Teach) {
        // With stepSize 0.01 and latches 5000 and 5030, orgPosition becomes 50 and the slave
        // offset 0.3. The counters are not renumbered.
        orgPosition = R0 * s;
        for (int i = 1; i < axisList.size() && i < 4; ++i)
            ofstSlaveAxis[i] = (axisList[i]->getLatchR() - R0) * s;
        setTruPosition(true);
        reset();
        return;
    }
    if (typeAuto == AutoKind::Verify) {
        QString text;
        // Prints the deviation from the taught values, 0 meaning no change. With orgPosition 50,
        // offset 0.3 and a slave latch of 50.32, it shows 0.02.
        for (int i = 0; i < axisList.size(); ++i)
            text += QString(" axis %1: %2")
                        .arg(axisList[i]->getIndex())
                        .arg(axisList[i]->getLatchR() * s - orgPosition - getOfstSlaveAxis(i), 0, 'f', 5);
        message(text, 1);
        if (axisList.size() > 1) {
            // Picks the count of the axis that went least far in the search direction. The others
            // come back to it, so none is driven further onto the sensor.
            qint32 target = axisList[0]->getPosition();
            for (ZqAxis *a : getSubAxisList())
                target = plus ? qMin(target, a->getPosition()) : qMax(target, a->getPosition());
            for (ZqAxis *a : qAsConst(axisList))
                if (a->getPosition() != target)
                    a->movPos(ZqAxis::moveHoming | ZqAxis::moveAbsolute, target, float(feedVFind1 / s));
            scheduleAuto(250);
            return;
        }
        finishSearch(isHomeLogicFindPos(logicFindPos));
        return;
    }
    // Find. The taught offset is how much later a slave met its sensor on a
    // square gantry: each axis goes back to its own edge less that offset.
    QList<qint64> v;
    qint64 T = 0;
    for (int i = 0; i < axisList.size(); ++i) {
        const ZqAxis *a = axisList[i];
        // Example for a plus search with stepSize 0.01 and slave offset 0.3: the main axis latched
        // 5000 and stands at 5010, giving -10; the slave latched 5040 and stands at 5045, giving
        // -35. T is -10, so only the slave moves, by -25. Both then stand 10 counts past their
        // reference. Subtracting T squares the axes without moving any of them further in the
        // search direction.
        v << -nearest(getOfstSlaveAxis(i) / s) - (a->getPosition() - a->getLatchR());
        T = plus ? qMax(T, v.last()) : qMin(T, v.last());
    }
    corPosition(R0 * s);
    if (axisList.size() > 1) {
        for (int i = 0; i < axisList.size(); ++i)
            if (v[i] - T != 0)
                axisList[i]->movPos(ZqAxis::moveHoming, qint32(v[i] - T), float(feedVFind1 / s));
        // Brings the sequence to Align even when no axis needed a move. If one is still moving
        // then, finishSearch() returns and waits for another call.
        scheduleAuto(250);
        return;
    }
    finishSearch(isHomeLogicFindPos(logicFindPos));
}

void ZqDrive::finishSearch(bool home)
{
    if (motionAny())
        return;
    // Has to come before the preparation below, because it clears DRF_ACTIV and overwrites the
    // next target. Auto mode is thus over before the final move, which runs as an ordinary one.
    reset();
    setTruPosition(true);
    const int prepared = home ? setMovToHome() : setMovToORG();
    if (prepared != 0)
        startMotion(float(feedVBack));
}

void ZqDrive::autoZone()
{
    const double s = dim.stepSize;
    const float feed = float(feedVFind1 / s);
    const auto moveAll = [&](qint32 counts) {
        for (ZqAxis *a : qAsConst(axisList)) {
            a->clearFlagLatch();
            a->movPos(ZqAxis::moveHoming, counts, feed);
        }
    };
    // Called while the axes move, to end a pass early once its edges are latched; the travel given
    // to the move is only the upper bound.
    const auto stopWhen = [&](bool done) {
        if (done)
            for (ZqAxis *a : qAsConst(axisList))
                a->sdStop();
    };
    // Worked out again on each call, against DRF_PLUSDIR. The two crossings run in opposite
    // directions only if that flag follows the direction of the last move.
    const qint32 back = countOf(3 * orgSize) * (flags.get(DRF_PLUSDIR) ? -1 : 1);
    switch (stepAuto) {
    case AutoStep::Start: zoneStart(); break;
    case AutoStep::ZoneLeave:
        if (motionAny()) {
            stopWhen(isLatchF());
            return;
        }
        // Leaving the zone must latch a falling edge; a full 1.5 zone widths of travel without one
        // means orgSize does not fit the sensor.
        if (!isLatchF()) {
            failAuto(tr("There was no signal from the sensor when leaving the inORG zone. Check inORG zone size")
                         + checkInput + sensorList(ZqAxis::AXIS_inORG, true),
                     -212);
            return;
        }
        moveAll(back);
        stepAuto = AutoStep::ZoneCross;
        break;
    case AutoStep::ZoneCross: case AutoStep::ZoneCrossBack: {
        if (motionAny()) {
            stopWhen(isLatchR() && isLatchF());
            return;
        }
        if (!(isLatchR() && isLatchF())) {
            if (stepAuto == AutoStep::ZoneCross)
                failAuto(tr("I could not pass the iORG zone. Check inORG zone size"), -213);
            else
                failAuto(tr("I could not pass the iORG zone again. Check inORG zone size"), -214);
            return;
        }
        // Each crossing adds its entry and exit edge, so after both passes the sum holds four
        // edges.
        for (int i = 0; i < axisList.size(); ++i)
            latchPosList[i] += (axisList[i]->getLatchR() + axisList[i]->getLatchF()) * s;
        if (stepAuto == AutoStep::ZoneCross) {
            moveAll(back);
            stepAuto = AutoStep::ZoneCrossBack;
            return;
        }
        stepAuto = AutoStep::Align;
        // The mean of the four edges is the zone centre, and a switching lag that depends on
        // direction cancels out. With stepSize 0.01, edges 1002 and 2002 one way and 1998 and 998
        // back sum to 60, giving 15.
        for (double &c : latchPosList)
            c *= 0.25;
        zoneEnd();
        break;
    }
    case AutoStep::Align: finishSearch(logicFindPos == onlyORGHome); break;
    default: break;
    }
}

// Inside the zone the axes first leave it towards minus. Outside it only an endless drive may
// search, since it is sure to meet the zone within one turn.
void ZqDrive::zoneStart()
{
    if (motionAny())
        return;
    const double s = dim.stepSize;
    if (getInput(ZqAxis::AXIS_inORG, true)) {
        stopSafeTimer();
        setTruPosition(false);
        setMainPad();
        latchPosList.clear();
        setupLatch(ZqAxis::AXIS_inORG);
        const qint32 mainCount = mainAxis()->getPosition();
        for (ZqAxis *a : qAsConst(axisList)) {
            if (a != mainAxis())
                a->setPos(mainCount);
            a->setKF(1);
            a->movPos(ZqAxis::moveHoming, countOf(-1.5 * orgSize), float(feedVFind1 / s));
            latchPosList << 0;
        }
        stepAuto = AutoStep::ZoneLeave;
        return;
    }
    if (!flags.get(DRF_INF)) {
        failAuto(tr("Can't start search. Install the axle on the inORG sensor.") + checkInput
                     + sensorList(ZqAxis::AXIS_inORG, false),
                 -8);
        return;
    }
    setTruPosition(false);
    setMainPad();
    latchPosList.clear();
    const bool mainOn = mainAxis()->getInput(ZqAxis::AXIS_inORG)->isNow();
    // Axes that disagree about the sensor sit on a zone border. The drive shifts by half a zone
    // and stepAuto stays at Start, so the next call judges the inputs afresh.
    for (ZqAxis *a : getSubAxisList()) {
        if (a->getInput(ZqAxis::AXIS_inORG)->isNow() != mainOn) {
            setMovRel(-0.5 * orgSize, false);
            setKSpeed(1);
            startMotion(-1);
            return;
        }
    }
    const int d = calcRotaryInfEndPosition(position(), orgPosition) > position() ? 1 : -1;
    setupLatch(ZqAxis::AXIS_inORG);
    const qint32 mainCount = mainAxis()->getPosition();
    for (ZqAxis *a : qAsConst(axisList)) {
        if (a != mainAxis())
            a->setPos(mainCount);
        a->setKF(1);
        // A full turn plus two zone widths passes both edges from any start; with orgSize 10 that
        // is at most 380. ZoneLeave is skipped, as the axes are already outside.
        a->movPos(ZqAxis::moveHoming, countOf((2 * orgSize + 360) * d), float(feedVFind1 / s));
        latchPosList << 0;
    }
    stepAuto = AutoStep::ZoneCross;
}

void ZqDrive::zoneEnd()
{
    const double s = dim.stepSize;
    if (typeAuto == AutoKind::Teach) {
        orgPosition = latchPosList[0];
        for (int i = 1; i < latchPosList.size() && i < 4; ++i)
            ofstSlaveAxis[i] = latchPosList[i] - latchPosList[0];
        setTruPosition(true);
        reset();
        return;
    }
    if (typeAuto == AutoKind::Verify) {
        QString text;
        for (int i = 0; i < axisList.size(); ++i)
            text += QString(" axis %1: %2")
                        .arg(axisList[i]->getIndex())
                        .arg(latchPosList[i] - orgPosition - getOfstSlaveAxis(i), 0, 'f', 5);
        message(text, 1);
        finishSearch(logicFindPos == onlyORGHome);
        return;
    }
    QList<qint32> m;
    // Unlike the edge search, each axis goes all the way to its centre less its offset. With
    // stepSize 0.5, offset 2, centre 102 and position 250, this gives -4 - (250 - 204) = -50, so
    // the slave ends at 200, level with a main axis whose centre is 100.
    for (int i = 0; i < axisList.size(); ++i)
        m << qint32(-nearest(getOfstSlaveAxis(i) / s) - (axisList[i]->getPosition() - latchPosList[i] / s));
    corPosition(latchPosList[0]);
    if (axisList.size() > 1) {
        for (int i = 0; i < axisList.size(); ++i)
            if (m[i] != 0)
                axisList[i]->movPos(ZqAxis::moveHoming, m[i], float(feedVFind1 / s));
        scheduleAuto(250);
        return;
    }
    finishSearch(logicFindPos == onlyORGHome);
}
