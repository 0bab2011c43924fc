// Feeding the controller's planner: corrected elements leave the send queue
// with running ids while the planner has free slots, converted into its
// steps and feeds; script elements run in the machine script instead.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqaxis.h"
#include "zqevscript.h"
#include "zqgdrive.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QTimer>

#include <cmath>
#include <limits>
#include "zqgmachinelocker.h"

namespace {
constexpr int retryMs = 50;
// The planner's run states as the controller reports them.
enum : int { plannerStop = 0, plannerRun = 1, plannerPause = 2 };
constexpr quint8 noEntry = 255;

// Mask bits of the planner's motion elements.
enum : quint8 { maskBase = 2, maskHelix = 4, maskCcw = 8, maskRapid = 16, maskBlend = 32 };

// The controller steps of a coordinate: halves away from zero; false when
// they do not fit the controller's 32 bits.
bool toSteps(double value, double scale, qint32 *steps)
{
    const double s = std::round(value / scale);
    if (!std::isfinite(s) || s < std::numeric_limits<qint32>::min() || s > std::numeric_limits<qint32>::max())
        return false;
    *steps = qint32(s);
    return true;
}

quint8 motionMask(const ZqElementTraj &e)
{
    quint8 mask = maskBase;
    if (e.F == -1)
        mask |= maskRapid;
    if (!e.exactStop)
        mask |= maskBlend;
    return mask;
}

// An M-code that stops the program or changes the tool runs only on a drained buffer.
bool waitsForDrain(const QString &call)
{
    static const QStringList calls = {QStringLiteral("M0()"), QStringLiteral("M1()"), QStringLiteral("M2()"),
                                      QStringLiteral("M30()"), QStringLiteral("M6()")};
    return calls.contains(call);
}
}

// The G-drives in letter order with their scale and, when they have a
// controller axis, their entry in the planner's axis list.
QVector<ZqGMachine::PlannerAxis> ZqGMachine::plannerAxes() const
{
    QVector<PlannerAxis> axes;
    int entry = 0;
    for (ZqGDrive *d : getGDrives()) {
        PlannerAxis a;
        a.letter = d->getGName();
        a.scale = d->getStepSize();
        a.entry = d->mainAxis() ? quint8(entry++) : noEntry;
        axes << a;
    }
    return axes;
}

void ZqGMachine::updateMovPlanner()
{
    ZqModulePlanner *mp = planner();
    if (!mp)
        return;
    // Whatever asked for a pass, this one serves it.
    feedingPosted = false;
    int size;
    bool sent;
    bool emptied;
    {
        ZqGMachineLocker traj(&trajMutex);
        qCDebug(lcMachine) << "ZqGMachine::updateMovPlanner() <<< MillTraj.size()=" << MillTraj.size()
                           << "MPlanner.free()=" << mp->free();
        // Only a finished program's open run list needs the check: during a
        // run this pass stays free of it.
        const bool finishedList = readyRunList && !runGProgramFlag && !autoOn;
        const bool wasEmpty = !finishedList || isEmptyMotionWithList();
        if (pause)
            qCDebug(lcMachine) << "updateMovPlanner >> pause";
        if (!movPlanner)
            qCDebug(lcMachine) << ">>noRunList";
        // The send queue reads only a short way ahead: refill it again while
        // the planner has room and the last pass sent something.
        bool ok;
        quint32 firstId;
        const quint32 passFirstId = elementIdCounter;
        do {
            firstId = elementIdCounter;
            {
                ZqGMachineLocker list(&listMutex);
                refillMovGList();
            }
            ok = feedPlanner(mp);
        } while (ok && mp->free() > 0 && elementIdCounter != firstId);
        sent = elementIdCounter != passFirstId;
        size = MillTraj.size();
        emptied = !wasEmpty && isEmptyMotionWithList();
        qCDebug(lcMachine) << "ZqGMachine::updateMovPlanner >>> " << ok << ">> MillTraj.size()=" << size
                           << "MPlanner.free()=" << mp->free();
    }
    if (sent)
        sendNow(mp);
    ZqGMachineLocker::whenReleased([this, size] { emit changedTrajSize(size); });
    // The last waiting lines read without a move (the end script's modal
    // line after the program's end): nothing else closes the finished run.
    // Automatic operations step on their own reports, not on this.
    if (emptied)
        QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

// The progress of a run asks for a pass at every new line: it runs in the
// planner's thread, which feeds at every reply anyway. A pass in the GUI
// thread held the queue's lock, and a GUI thread held off the processor by
// the host's load stopped the feeding with it: the buffer ran dry.
void ZqGMachine::feedInPlannerThread()
{
    ZqModulePlanner *mp = planner();
    if (!mp || feedingPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(mp, [this] { updateMovPlanner(); }, Qt::QueuedConnection);
}

// The elements of a pass leave together, packed into as few packets as the
// link allows, followed by a status request: its reply reports the room
// they left without waiting for the next poll.
void ZqGMachine::sendNow(ZqModulePlanner *mp)
{
    if (mp->getStatus() == plannerRun)
        mp->update();
    if (motDevice)
        QMetaObject::invokeMethod(motDevice, &ZqDevice::sendData, Qt::AutoConnection);
}

// trajMutex held. False when an element was refused.
bool ZqGMachine::feedPlanner(ZqModulePlanner *mp)
{
    // A refused element waits out its retry time, whatever report wakes the feeding.
    if (!retryHold.hasExpired())
        return false;
    const bool wholeProgramRead = m_GProgram && m_iProgram == m_GProgram->getRunLineCount();
    while (mp->free() > 0 && !MillTraj.isEmpty()) {
        // The last element of a running program waits for its successor, unless nothing follows.
        if (runGProgramFlag && !isRunMScript() && MillTraj.size() == 1
            && MillTraj.first().type != ZqElementTraj::typeScript && !wholeProgramRead)
            return true;
        if (!movPlanner)
            return true;
        ZqElementTraj e = MillTraj.takeFirst();
        e.idPlanner = elementIdCounter++;
        qCDebug(lcMachine) << "take" << e.type << e.script.text << " MillTraj.size()=" << MillTraj.size();
        const Sent sent = (e.isWaitScript() && isRunMScript()) ? Sent::refused : sendElement(mp, e);
        if (sent == Sent::failed)
            return false;
        if (sent == Sent::accepted) {
            if (e.type != ZqElementTraj::typeScript) {
                noteMotion();
                ZqGMachineLocker lock(&sentMutex);
                sentList << e;
                updateMotionClock();
            }
            continue;
        }
        MillTraj.prepend(e);
        --elementIdCounter;
        if (e.type != ZqElementTraj::typeScript) {
            retryHold.setRemainingTime(retryMs, Qt::PreciseTimer);
            QTimer::singleShot(retryMs, Qt::PreciseTimer, this, &ZqGMachine::updateMovPlanner);
        }
        return false;
    }
    return true;
}

ZqGMachine::Sent ZqGMachine::sendElement(ZqModulePlanner *mp, ZqElementTraj &e)
{
    switch (e.type) {
    case ZqElementTraj::typeLine:
        return sendLine(mp, e);
    case ZqElementTraj::typeArc:
        return sendArc(mp, e);
    case ZqElementTraj::typeULine:
        return sendULine(mp, e);
    case ZqElementTraj::typeDelay:
        return mp->addDelay(e.delayMs, spindleOut(e), e.idPlanner) ? Sent::accepted : Sent::refused;
    case ZqElementTraj::typeScript:
        return runScriptElement(mp, e);
    case ZqElementTraj::typeM6X:
        return sendM6X(mp, e);
    default:
        qCDebug(lcMachine) << "Empty element";
        return Sent::accepted;
    }
}

float ZqGMachine::spindleOut(const ZqElementTraj &e) const
{
    return float(spindleState * e.S);
}

// The steps of p on every G-drive with a controller axis, in entry order.
bool ZqGMachine::entrySteps(const QVector<PlannerAxis> &axes, const ZqGPoint &p, QVector<quint8> &entries,
                            QVector<qint32> &steps)
{
    for (const PlannerAxis &a : axes) {
        if (a.entry == noEntry)
            continue;
        qint32 s;
        if (!toSteps(p.get(a.letter), a.scale, &s)) {
            QMetaObject::invokeMethod(this, [this, a] {
                setMessage(this, tr("Error set motion element to device: axis %1 out of range").arg(a.letter), -1);
            }, Qt::QueuedConnection);
            return false;
        }
        entries << a.entry;
        steps << s;
    }
    return true;
}

// Length of the element in main steps of the planner's feeds.
double ZqGMachine::lineFeedFactor(const QVector<PlannerAxis> &axes, const ZqElementTraj &e, bool *moves) const
{
    const double mainDim = correction.getMainDimXYZ();
    double all = 0, xyz = 0, model = 0;
    for (const PlannerAxis &a : axes) {
        const double delta = e.endPoint.get(a.letter) - e.startPoint.get(a.letter);
        const double d = delta / a.scale;
        all += d * d;
        model += (delta / mainDim) * (delta / mainDim);
        if (a.letter == QLatin1String("X") || a.letter == QLatin1String("Y") || a.letter == QLatin1String("Z"))
            xyz += d * d;
    }
    *moves = all > 0;
    if (e.inverseTime)
        return mainDim * std::sqrt(all);
    if (useGModel)
        return all > 0 ? std::sqrt(all / model) : 1;
    return xyz > 0 ? std::sqrt(all / xyz) : 1;
}

// Feed of arcs and U-lines: main steps per second; an inverse-time element
// takes the time its F gives for its length, as a line does.
float ZqGMachine::curveFeed(const ZqElementTraj &e) const
{
    if (e.F == -1)
        return -1;
    const double mainDim = correction.getMainDimXYZ();
    const double f = e.inverseTime ? e.F * e.movDistance : e.F;
    return float(f / 60 / mainDim);
}

ZqGMachine::Sent ZqGMachine::sendLine(ZqModulePlanner *mp, ZqElementTraj &e)
{
    const QVector<PlannerAxis> axes = plannerAxes();
    bool moves = false;
    const double kF = lineFeedFactor(axes, e, &moves);
    if (!moves && (e.inverseTime || useGModel))
        return Sent::accepted;
    QVector<quint8> entries;
    QVector<qint32> ends;
    if (!entrySteps(axes, e.endPoint, entries, ends))
        return Sent::failed;
    const float f = e.F == -1 ? -1.0f : float(e.F * kF / 60 / correction.getMainDimXYZ());
    return mp->addLine(motionMask(e), quint8(entries.size()), entries.constData(), ends.constData(), spindleOut(e), f,
                       e.idPlanner)
               ? Sent::accepted
               : Sent::refused;
}

ZqGMachine::Sent ZqGMachine::sendArc(ZqModulePlanner *mp, ZqElementTraj &e)
{
    const QVector<PlannerAxis> axes = plannerAxes();
    static const char *const planes[3][3] = {{"X", "Y", "Z"}, {"Z", "X", "Y"}, {"Y", "Z", "X"}};
    const int p = e.plane == 18 ? 1 : e.plane == 19 ? 2 : 0;
    // By letter: a G-drive without a controller axis has no entry, so the
    // list position of a drive is not its entry number.
    const auto axisOf = [&axes](const char *letter) -> const PlannerAxis * {
        for (const PlannerAxis &a : axes)
            if (a.letter == QLatin1String(letter) && a.entry != noEntry)
                return &a;
        return nullptr;
    };
    const auto entryOf = [&axisOf](const char *letter) {
        const PlannerAxis *a = axisOf(letter);
        return a ? a->entry : noEntry;
    };
    const quint8 first = entryOf(planes[p][0]), second = entryOf(planes[p][1]), third = entryOf(planes[p][2]);
    if (first == noEntry || second == noEntry) {
        const QString text = tr("Error set arc motion element to device")
                             + QStringLiteral("indexI=%1 indexJ%2").arg(first).arg(second);
        QMetaObject::invokeMethod(this, [this, text] { setMessage(this, text, -1); }, Qt::QueuedConnection);
        return Sent::failed;
    }
    QVector<quint8> entries;
    QVector<qint32> ends;
    if (!entrySteps(axes, e.endPoint, entries, ends))
        return Sent::failed;
    // The plane's axes first, then every other entry in its order.
    QVector<quint8> order = {first, second};
    if (third != noEntry)
        order << third;
    for (quint8 entry : qAsConst(entries))
        if (!order.contains(entry))
            order << entry;
    QVector<qint32> orderedEnds;
    for (quint8 entry : qAsConst(order))
        orderedEnds << ends.at(entries.indexOf(entry));
    qint32 c0, c1;
    const PlannerAxis &a0 = *axisOf(planes[p][0]), &a1 = *axisOf(planes[p][1]);
    if (!toSteps(e.centerPoint.get(a0.letter), a0.scale, &c0) || !toSteps(e.centerPoint.get(a1.letter), a1.scale, &c1))
        return Sent::failed;
    quint8 mask = motionMask(e);
    if (e.ccw)
        mask |= maskCcw;
    if (third != noEntry)
        mask |= maskHelix;
    return mp->addCirc(mask, quint8(order.size()), order.constData(), orderedEnds.constData(), c0, c1, spindleOut(e),
                       curveFeed(e), e.idPlanner)
               ? Sent::accepted
               : Sent::refused;
}

ZqGMachine::Sent ZqGMachine::sendULine(ZqModulePlanner *mp, ZqElementTraj &e)
{
    const QVector<PlannerAxis> axes = plannerAxes();
    QVector<quint8> entries, middleEntries;
    QVector<qint32> ends, middles;
    if (!entrySteps(axes, e.endPoint, entries, ends) || !entrySteps(axes, e.midPoint, middleEntries, middles))
        return Sent::failed;
    return mp->addULine(motionMask(e), quint8(entries.size()), entries.constData(), ends.constData(),
                        middles.constData(), spindleOut(e), curveFeed(e), e.idPlanner)
               ? Sent::accepted
               : Sent::refused;
}

ZqGMachine::Sent ZqGMachine::sendM6X(ZqModulePlanner *mp, ZqElementTraj &e)
{
    const ZqElementM6X &t = e.m6x;
    double value2 = t.taskValue;
    if (t.execType == ZqElementM6X::execTaskJ)
        value2 /= correction.getMainDimXYZ();
    else if (t.execType > ZqElementM6X::execTaskNone)
        qCDebug(lcMachine) << "error type M6X task ";
    int index;
    ZqElement::typeElement kind;
    switch (t.typeIO) {
    case ZqElementM6X::typeDigitalOut:
        index = indexM6XData(QStringLiteral("dout"), t.index);
        kind = ZqElement::typeEOutput;
        break;
    case ZqElementM6X::typeAnalogOut:
        index = indexM6XData(QStringLiteral("aout"), t.index);
        kind = ZqElement::typeEAOutput;
        break;
    case ZqElementM6X::typeSpindle:
        index = t.index;
        kind = ZqElement::typeESpindle;
        break;
    default:
        return Sent::accepted;
    }
    if (index < 0)
        return Sent::accepted;
    // The program's M-codes drive it: a controller reset does not switch it on again.
    if (kind == ZqElement::typeEOutput)
        motDevice->holdOffAfterReset(index);
    return mp->addM6X(kind, quint8(index), t.value, e.idPlanner, float(value2),
                      ZqModulePlanner::typeM6XTask(t.execType))
               ? Sent::accepted
               : Sent::refused;
}

// A script element runs on a drained buffer; a plain M-code may run as soon
// as the controller executes an element of its own source line.
ZqGMachine::Sent ZqGMachine::runScriptElement(ZqModulePlanner *mp, ZqElementTraj &e)
{
    if (isRunMScript())
        return Sent::refused;
    const bool early = e.script.type == ZqElementScript::typeMCode && !waitsForDrain(e.script.text)
                       && !isToolChangeCall(e.script.text) && e.lineSeq != 0 && e.lineSeq == executingLineSeq.load();
    if (!mp->isEmpty() && !early)
        return Sent::refused;
    qCDebug(lcMachine) << "Script set context";
    {
        ZqGMachineLocker lock(&listMutex);
        m_GCode.resetNModalGCode();
    }
    qCDebug(lcMachine) << "Run Script";
    runMScript(e.script.text);
    if (m_GProgram)
        m_GProgram->setLastMovElement(e);
    return Sent::accepted;
}

void ZqGMachine::startMovPlanner()
{
    ZqGMachineLocker run(&runMutex);
    qCDebug(lcMachine) << "ZqGMachine::startMovPlanner";
    ZqModulePlanner *mp = planner();
    if (!mp)
        return;
    if (!verifyReadyMotion()) {
        qCDebug(lcMachine) << "verifyReadyMotion() false";
        return;
    }
    if (waitMScriptContinue && isRunMScript())
        return;
    // A jog or a drive's own sequence would run under the planner's motion.
    if (ZqDrive::isActivDrives()) {
        postMessage(driveMovesText(), 0);
        return;
    }
    if (stopUnconfirmed) {
        qCDebug(lcMachine) << "start after the stop report";
        // A report that never comes (a lost controller) holds the start only
        // so long. Without it no position read is known to be taken at rest:
        // the reads still arriving may be older than the stop.
        if (!startAfterStop.exchange(true))
            QTimer::singleShot(stopReportMs, this, [this] {
                if (startAfterStop.exchange(false))
                    dropHeldStart(tr("The controller did not report the stop: the commands were dropped."));
            });
        return;
    }
    const int state = mp->getStatus();
    if (state == plannerPause && !movPlanner && refuseMovedResume())
        return;
    if ((state != plannerStop && state != plannerPause) || movPlanner) {
        mp->startMov();
    } else if (!isEmptyMotion() || isRunMScript()) {
        if (continueList) {
            runMScript(QStringLiteral("CONTINUE()"));
        } else if (!readFromRest()) {
            qCDebug(lcMachine) << "start once the drives read their positions at rest";
            startAfterRest = true;
        } else if (isEmptyMotion() && !isRunMScript()) {
            qCDebug(lcMachine) << "nothing to start: the waiting lines were dropped";
        } else if (movedSinceStartPoint()) {
            dropHeldStart(tr("The machine moved after the commands were read: they were dropped."));
        } else {
            {
                ZqGMachineLocker list(&listMutex);
                runUnmoved = false;
            }
            restartRunClock();
            runStartLine = m_iProgram;
            prepareDrivesForRun(mp);
            mp->startMov();
            updateMovPlanner();
        }
    }
    stopRequested = false;
    mp->update();
}

// The planner's fast profiles and the pause height for a fresh start.
void ZqGMachine::prepareDrivesForRun(ZqModulePlanner *mp)
{
    for (ZqDrive *d : qAsConst(driveList)) {
        d->setMainPad();
        ZqAxis *axis = d->mainAxis();
        if (!axis)
            continue;
        const double scale = d->getStepSize();
        axis->clearMParList();
        for (const QString &name : {QStringLiteral("fast"), QStringLiteral("minusFast")}) {
            bool found = false;
            const dataPad pad = d->getPad()->getData(name, &found);
            if (found)
                axis->addMParList(float(pad.Aac / scale), float(pad.Ade / scale), float(pad.Vst / scale),
                                  float(pad.Vma / scale), name);
        }
    }
    if (ZqGDrive *z = qobject_cast<ZqGDrive *>(getDrive(QStringLiteral("Z"))))
        mp->setHPause(pauseHeightOn, int(pauseHeight / z->getStepSize()));
}

void ZqGMachine::continueMovList()
{
    // The machine script's CONTINUE() ran while the axes could still be jogged.
    if (refuseMovedResume()) {
        continueList = true;
        pause = true;
        QTimer::singleShot(0, this, [this] { emit changedPause(pause); });
        return;
    }
    continueList = false;
    if (ZqModulePlanner *mp = planner())
        mp->startMov();
    updateMovPlanner();
}
