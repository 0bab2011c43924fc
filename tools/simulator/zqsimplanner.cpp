/*
 * Executes queued lines, arcs, curves, dwells and tasks in simulated time, at constant speed
 * within each. addElement() queues them, next() starts the head, arm() sets the timer for its end,
 * and finish() takes it off and calls next() again. The head stays in m_buffer while it runs, and
 * m_run holds its start, the fraction done and the moment that fraction was taken, from which
 * positions are computed. Whatever changes the rate must therefore call fold() before and arm()
 * after. Meanwhile follow() keeps moving the axes, and inputs they switch come back through
 * onInputs() to latch, pause or stop.
 */
#include "zqsimplanner.h"

#include "zqsimaxis.h"
#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimioput.h"
#include "zqsimreader.h"
#include "zqsimspindle.h"
#include "zqsimwriter.h"

#include <QtMath>
#include <cmath>

namespace {
enum : quint8 {
    cmdArc = 2, cmdLine = 3, cmdStart = 4, cmdStop = 5, cmdPause = 6, cmdKF = 8, cmdSmooth = 9, cmdSOut = 10,
    cmdKFpause = 11, cmdClear = 13, cmdKS = 15, cmdULine = 16, cmdAxisList = 17, cmdEnableS = 18,
    cmdActProbe = 19, cmdInput = 20, cmdHPause = 21, cmdMode = 22, cmdIgnore = 25, cmdDwell = 26,
    cmdISpindle = 27, cmdWaitAxis = 28, cmdWaitSpindle = 29, cmdAutoOff = 30, cmdTask = 31, cmdOutput = 32,
    cmdActHeart = 33, cmdActConnect = 34, cmdSetData = 0x80, cmdGetData = 0x81, cmdStatus = 101,
    replyRProbe = 0x13, replyFProbe = 0x14, replyStopPoint = 0x15, replyPausePoint = 0x16,
    replyData = 0x80, replyStatus = 0xC9
};
enum : quint8 { flagRapid = 16, flagHelix = 4, flagCcw = 8 };
enum : quint8 { flagEmpty = 4 };
enum : quint8 { errBufferFull = 2, errWrongData = 3, errElement = 5 };
enum : quint8 { elemErrCircRadius = 4, elemErrLineCount = 6 };
enum : quint8 { meReset = 0, meRun = 4, mePause = 5, meComplete = 6 };
enum : quint8 { itemSpindleIn = 0, itemSpindleOut = 1, itemFAntidive = 7, itemState = 8 };
enum : quint8 { roleProbe = 0, rolePause = 1, roleStop = 2 };
enum : quint8 { taskOutput = 2, taskSpindle = 12, taskAOutput = 10 };
// Covers every value of a quint8, so m_pos can be indexed with an axis number without a range
// check.
const int maxAxes = 256;
const qint64 followUs = 1000;
const double twoPi = 2 * M_PI;
}

ZqSimPlanner::ZqSimPlanner(ZqSimDevice *device, int bufferSize, double rapidStepsPerS)
    : ZqSimModule(device, kindPlanner, QStringLiteral("planner")), m_size(bufferSize), m_rapid(rapidStepsPerS),
      m_pos(maxAxes, 0.0)
{
    // The numbers match the fixed bytes read: cmdDwell takes 4 + 4 + 4 = 12 and cmdTask 1 + 1 + 4
    // + 4 + 1 + 4 = 15. Moves count only flags and axis count here; readMove() checks the rest
    // once it knows the count.
    setCommands({{cmdArc, 2}, {cmdLine, 2}, {cmdULine, 2}, {cmdDwell, 12}, {cmdTask, 15}, {cmdStart, 0},
                 {cmdStop, 0}, {cmdPause, 0}, {cmdClear, 0}, {cmdKF, 4}, {cmdSmooth, 4}, {cmdSOut, 4},
                 {cmdKFpause, 4}, {cmdKS, 4}, {cmdAxisList, 1}, {cmdEnableS, 1}, {cmdActProbe, 1}, {cmdInput, 2},
                 {cmdHPause, 5}, {cmdMode, 1}, {cmdIgnore, 2}, {cmdISpindle, 1}, {cmdWaitAxis, 1},
                 {cmdWaitSpindle, 1}, {cmdAutoOff, 1}, {cmdOutput, 2}, {cmdActHeart, 1}, {cmdActConnect, 1},
                 {cmdSetData, 5}, {cmdGetData, 1}, {cmdStatus, 0}});
}

ZqSimIOPut *ZqSimPlanner::io() const
{
    return m_device->module<ZqSimIOPut>();
}

ZqSimAxis *ZqSimPlanner::axes() const
{
    return m_device->module<ZqSimAxis>();
}

double ZqSimPlanner::axisPosition(int axis) const
{
    const ZqSimAxis *a = axes();
    // The axis module comes first, as its axes can also move without the planner. m_pos stands in
    // for axes it does not have, which is why placeAxes() writes both.
    return a && axis < a->count() ? a->plannerPosition(axis) : m_pos[axis];
}

// Moving an axis may switch a sensor's input, and the planner reacts to its
// inputs (the probe stops it, dropping the buffer): that reaction waits until
// every axis of the move stands where this instant puts it, and happens there.
void ZqSimPlanner::placeAxes(const QVector<int> &axisIndex, const QVector<double> &at)
{
    ++m_placing;
    for (int i = 0; i < axisIndex.size(); ++i) {
        m_pos[axisIndex[i]] = at[i];
        if (ZqSimAxis *a = axes())
            a->plannerMove(axisIndex[i], at[i]);
    }
    // The count is back at 0 and the mark cleared before reacting, because a stop set off by the
    // reaction calls placeAxes() again.
    if (--m_placing == 0 && m_inputsPending) {
        m_inputsPending = false;
        // Not livePosition(): that goes by the clock and could lie beyond the point where
        // syncAxes() halted the axes for a sensor.
        reactToInputs(listedNow());
    }
}

QVector<int> ZqSimPlanner::axesOf(const QVector<quint8> &places) const
{
    QVector<int> list;
    list.reserve(places.size());
    for (quint8 place : places)
        list << axisOf(place);
    return list;
}

// Puts the axes of the element in execution where it is now. Where a sensor
// switches an input on the way, they stop there first, so the planner latches
// and stops at the place a real one would, however long since the last call.
void ZqSimPlanner::syncAxes()
{
    // Kinds up to kULine are moves; dwells and tasks have no axes to place.
    if (!m_executing || m_buffer.isEmpty() || m_buffer.head().kind > kULine)
        return;
    // A copy, since placing the axes may end in a stop that clears the buffer.
    const Element e = m_buffer.head();
    const QVector<int> axisIndex = axesOf(e.places);
    const double done = qMin(1.0, m_run.done + rate() * (clock()->nowUs() - m_run.sinceUs) / 1000.0);
    // The search starts where the axes were last placed, so a stretch already passed is not
    // searched again.
    const double switched = switchFraction(e, axisIndex, m_run.placed, done);
    if (switched < done) {
        m_run.placed = switched;
        placeAxes(axisIndex, pointAt(e, m_run.start, switched));
        // After a stop m_run is empty and has no start to compute a further point from.
        if (!m_executing)
            return;
    }
    m_run.placed = done;
    placeAxes(axisIndex, pointAt(e, m_run.start, done));
}

// The first fraction in (from, to] of the element where a sensor input
// switches, to a tenth of a step; `to` when none does.
double ZqSimPlanner::switchFraction(const Element &e, const QVector<int> &axisIndex, double from, double to) const
{
    const ZqSimAxis *a = axes();
    const auto switches = [&](double t) {
        const QVector<double> p = pointAt(e, m_run.start, t);
        for (int i = 0; i < axisIndex.size(); ++i)
            if (axisIndex[i] < a->count() && a->sensorSwitchesAt(axisIndex[i], p[i]))
                return true;
        return false;
    };
    // One test at the far end spares the search when nothing switches there.
    if (!a || to <= from || !switches(to))
        return to;
    const double length = lengthOf(e, m_run.start);
    // Halves the stretch, keeping `to` on the side where the input switches. A stretch of 10 steps
    // takes 7 halvings, down to 0.08 of a step.
    while ((to - from) * length > 0.1) {
        const double mid = (from + to) / 2;
        (switches(mid) ? to : from) = mid;
    }
    return to;
}

void ZqSimPlanner::follow()
{
    // arm() calls this too, so a pending call is dropped first; otherwise two chains would run.
    clock()->cancel(m_followTimer);
    m_followTimer = 0;
    syncAxes();
    // Asked after syncAxes(), which may just have stopped or paused the run.
    if (m_executing && m_status == stRunning)
        m_followTimer = clock()->scheduleUs(followUs, [this] {
            // This timer has fired, so its id is forgotten before follow() would cancel it.
            m_followTimer = 0;
            follow();
        });
}

void ZqSimPlanner::modulesCreated()
{
    if (ZqSimIOPut *inputs = io())
        connect(inputs, &ZqSimIOPut::inputsChanged, this, &ZqSimPlanner::onInputs);
}

void ZqSimPlanner::handle(quint8 code, ZqSimReader &r)
{
    switch (code) {
    case cmdArc: case cmdLine: case cmdULine: case cmdDwell: case cmdTask:
        addElement(code, r);
        return;
    case cmdStart: start(); return;
    case cmdStop: stop(true); return;
    case cmdPause: pause(); return;
    case cmdClear:
        // The status stays: a running planner starts the next element added at once. A follow()
        // still pending finds nothing in execution and ends by itself.
        clock()->cancel(m_run.timer);
        m_buffer.clear();
        m_executing = false;
        m_count = 0;
        return;
    case cmdStatus: sendStatus(); return;
    case cmdGetData: sendData(r.u8()); return;
    default:
        settingCommand(code, r);
    }
}

void ZqSimPlanner::settingCommand(quint8 code, ZqSimReader &r)
{
    switch (code) {
    // The time so far must count at the old factor. A 1000 ms move changed from 1 to 0.5 after 500
    // ms is half done and needs 1000 ms more; without fold() it would drop back to a quarter.
    case cmdKF: fold(); m_kF = r.f32(); arm(); return;
    case cmdSmooth: m_smooth = r.f32(); return;
    case cmdSOut: m_sOut = r.f32(); spindleValue(m_sOut); return;
    case cmdKFpause: m_kFpause = r.f32(); return;
    // The stored output value is requested again so that the new factor acts at once.
    case cmdKS: m_kS = r.f32(); spindleValue(m_sOut); return;
    case cmdAxisList: {
        const quint8 n = r.u8();
        QVector<quint8> list;
        for (int i = 0; i < n; ++i)
            list << r.u8();
        // The list is replaced only when all its bytes were there; a short one leaves the old list
        // in force.
        if (r.ok())
            m_axisList = list;
        else
            error(errWrongData, 0);
        return;
    }
    case cmdEnableS: m_sEnabled = r.u8() != 0; spindleValue(m_sOut); return;
    case cmdActProbe: m_actProbe = r.u8(); return;
    case cmdInput: case cmdIgnore: {
        const quint8 role = r.u8();
        const quint8 value = r.u8();
        if (role > roleStop) {
            error(errWrongData, role);
        } else if (code == cmdInput) {
            m_in[role] = value;
            // Takes the present level as known, so an input already on when assigned causes no
            // reaction until it changes.
            m_level[role] = inputOn(value);
        } else {
            m_ignore[role] = value != 0;
        }
        return;
    }
    case cmdHPause: m_hPauseOn = r.u8(); m_hPause = r.i32(); return;
    case cmdMode: m_mode = r.u8(); return;
    case cmdISpindle: m_iSpindle = r.u8(); return;
    case cmdWaitAxis: m_waitAxis = r.u8() != 0; return;
    case cmdWaitSpindle: m_waitSpindle = r.u8() != 0; return;
    case cmdAutoOff: m_autoOff = r.u8(); return;
    case cmdOutput: {
        const quint8 role = r.u8();
        const quint8 out = r.u8();
        if (role == 0)
            m_outAntidive = out;
        return;
    }
    case cmdActHeart: actHeart = r.u8(); return;
    case cmdActConnect: actConnect = r.u8(); return;
    case cmdSetData:
        if (r.u8() == itemFAntidive)
            m_fAntidive = r.f32();
        return;
    }
}

// ---- elements --------------------------------------------------------------

bool ZqSimPlanner::readMove(quint8 code, ZqSimReader &r, Element &e)
{
    e.kind = code == cmdLine ? kLine : code == cmdArc ? kArc : kULine;
    e.flags = r.u8();
    const quint8 n = r.u8();
    // Each axis takes a place byte and a four-byte end, plus a four-byte middle for kULine; three
    // four-byte fields close the element and an arc has two more for its centre. A line of two
    // axes needs 5 * 2 + 12 = 22 bytes.
    const int need = (e.kind == kULine ? 9 : 5) * n + (e.kind == kArc ? 20 : 12);
    if (r.remaining() < need)
        return false;
    for (int i = 0; i < n; ++i) {
        e.places << r.u8();
        e.ends << r.i32();
        if (e.kind == kULine)
            e.middles << r.i32();
    }
    if (e.kind == kArc) {
        e.centre[0] = r.i32();
        e.centre[1] = r.i32();
    }
    e.S = r.f32();
    e.F = r.f32();
    e.id = r.u32();
    return r.ok();
}

void ZqSimPlanner::addElement(quint8 code, ZqSimReader &r)
{
    Element e;
    bool ok = true;
    if (code == cmdDwell) {
        e.kind = kDwell;
        e.ms = r.u32();
        e.S = r.f32();
        e.id = r.u32();
    } else if (code == cmdTask) {
        e.kind = kTask;
        e.taskKind = r.u8();
        e.taskIndex = r.u8();
        e.value = r.f32();
        e.value2 = r.f32();
        e.task = r.u8();
        e.id = r.u32();
    } else {
        ok = readMove(code, r, e);
    }
    if (!ok || !r.ok()) {
        error(errElement, elemErrLineCount);
        return;
    }
    // pointAt() turns an arc in its first two axes and indexes them unchecked.
    if (e.kind == kArc && e.places.size() < 2) {
        error(errElement, elemErrCircRadius);
        return;
    }
    // The element in execution is still in the queue and takes up a place: with a size of 64, 63
    // can wait behind it.
    if (m_buffer.size() >= m_size) {
        error(errBufferFull, 0);
        return;
    }
    m_buffer.enqueue(e);
    m_lastElementUs = clock()->nowUs();
    ++m_count;
    // An idle but running planner has no timer that would pick the element up, so it is started
    // here; otherwise finish() gets to it.
    if (m_status == stRunning && !m_executing)
        next(clock()->nowUs());
}

int ZqSimPlanner::axisOf(quint8 slot) const
{
    // With a list of 2, 0 the slot 0 means axis 2; slot 5, beyond the list, is taken as axis 5
    // itself.
    return slot < m_axisList.size() ? m_axisList.at(slot) : slot;
}

QVector<double> ZqSimPlanner::pointAt(const Element &e, const QVector<double> &from, double t) const
{
    // Every axis gets its straight-line value first. An arc overwrites the first two only, so
    // further axes advance evenly along it.
    QVector<double> p(from.size());
    for (int i = 0; i < p.size(); ++i)
        p[i] = from[i] + (e.ends[i] - from[i]) * t;
    // The end is returned as given, so no rounding from the curve formulas stays in the final
    // position.
    if (t >= 1 || e.kind == kLine)
        return t >= 1 ? e.ends : p;
    if (e.kind == kULine) {
        // The quadratic curve that passes the middle point half way.
        for (int i = 0; i < p.size(); ++i) {
            // c is the control point that puts the curve on the middle at t = 0.5. From 0 to 10
            // with middle 8, c = 16 - 5 = 11, and 0.5 * 11 + 0.25 * 10 = 8.
            const double c = 2 * e.middles[i] - (from[i] + e.ends[i]) / 2;
            p[i] = (1 - t) * (1 - t) * from[i] + 2 * (1 - t) * t * c + t * t * e.ends[i];
        }
        return p;
    }
    const double a0 = qAtan2(from[1] - e.centre[1], from[0] - e.centre[0]);
    const double a1 = qAtan2(e.ends[1] - e.centre[1], e.ends[0] - e.centre[0]);
    // The difference of two angles may point the wrong way round, so a full turn is added or taken
    // off: from 0 to -90 degrees counter-clockwise becomes 270. Equal start and end angles give a
    // full circle either way.
    double sweep = a1 - a0;
    if (e.flags & flagCcw) {
        if (sweep <= 0)
            sweep += twoPi;
    } else if (sweep >= 0) {
        sweep -= twoPi;
    }
    // The ends may lie at slightly different distances from the centre; the radius glides from one
    // to the other, so the path has no jump at its end.
    const double r0 = std::hypot(from[0] - e.centre[0], from[1] - e.centre[1]);
    const double r1 = std::hypot(e.ends[0] - e.centre[0], e.ends[1] - e.centre[1]);
    const double r = r0 + (r1 - r0) * t;
    p[0] = e.centre[0] + r * qCos(a0 + sweep * t);
    p[1] = e.centre[1] + r * qSin(a0 + sweep * t);
    return p;
}

double ZqSimPlanner::lengthOf(const Element &e, const QVector<double> &from) const
{
    // One chord is exact for a line. Curves are summed over 64 chords and come out a little short:
    // a full circle of radius 1000 gives about 6280.7 instead of 6283.2.
    const int samples = e.kind == kLine ? 1 : 64;
    double length = 0;
    QVector<double> a = from;
    for (int k = 1; k <= samples; ++k) {
        const QVector<double> b = pointAt(e, from, double(k) / samples);
        double sq = 0;
        for (int i = 0; i < a.size(); ++i)
            sq += (b[i] - a[i]) * (b[i] - a[i]);
        length += qSqrt(sq);
        a = b;
    }
    return length;
}

QVector<double> ZqSimPlanner::listedNow() const
{
    QVector<double> now(m_axisList.size());
    for (int i = 0; i < now.size(); ++i)
        now[i] = axisPosition(m_axisList[i]);
    return now;
}

// ---- execution -------------------------------------------------------------

void ZqSimPlanner::start()
{
    // Elements queued while stopped have already raised m_count; a start from there begins at 0, a
    // resume keeps it.
    if (m_status == stStopped)
        m_count = 0;
    m_status = stRunning;
    if (m_executing) {
        // Time spent paused must not count as progress, so the element goes on from m_run.done as
        // of now.
        m_run.sinceUs = clock()->nowUs();
        m_elementState = meRun;
        arm();
    } else {
        next(clock()->nowUs());
    }
}

// Takes the next element off the buffer; tasks and zero-length moves finish at once.
void ZqSimPlanner::next(qint64 atUs)
{
    if (m_status == stRunning && !m_buffer.isEmpty()) {
        const Element &e = m_buffer.head();
        spindleValue(e.S);
        m_run = Run();
        // Counts from the planned end of the element before, not from now: if that was due at 5000
        // µs and the timer ran at 5300, no gap of 300 µs creeps in.
        m_run.sinceUs = atUs;
        if (e.kind == kTask) {
            runTask(e);
        } else if (e.kind == kDwell) {
            m_run.durationMs = e.ms;
        } else {
            for (quint8 place : e.places)
                m_run.start << axisPosition(axisOf(place));
            const bool rapid = e.F < 0 || (e.flags & flagRapid);
            const double length = lengthOf(e, m_run.start);
            // 2000 steps at an F of 500 take 4000 ms. Zero length is set apart because 0 / 0 would
            // not be a number.
            m_run.durationMs = length == 0 ? 0 : 1000.0 * length / (rapid ? m_rapid : double(e.F));
        }
        // An F of 0 gives an infinite time that no timer could end, so such a move finishes at
        // once too, with its axes put at the end.
        if (m_run.durationMs > 0 && qIsFinite(m_run.durationMs)) {
            m_executing = true;
            m_elementState = meRun;
            m_lastId = e.id;
            m_lastK = 0;
            arm();
            return;
        }
        m_executing = true;
        // finish() calls next() again, so a row of instant elements is worked off in nested calls.
        finish(atUs);
        return;
    }
    if (m_buffer.isEmpty() && m_elementState != meReset)
        m_elementState = meComplete;
}

void ZqSimPlanner::finish(qint64 atUs)
{
    const Element e = m_buffer.dequeue();
    // Cleared before the axes are placed, so a reaction to an input they switch finds no element
    // in execution.
    m_executing = false;
    m_lastId = e.id;
    m_lastK = 1;
    placeAxes(axesOf(e.places), e.ends);
    // The probe may have stopped the planner at the element's end.
    if (m_status == stStopped)
        return;
    // The last element of a program ends here as well; the planner cannot tell that from a host
    // that fell behind.
    if (m_buffer.isEmpty() && m_status == stRunning) {
        ++m_starved;
        // How long the host had been quiet tells a late host from a slow
        // link; the end run late tells a simulator that was held up itself.
        const qint64 nowUs = clock()->nowUs();
        m_device->log()->event(name(), QStringLiteral("buffer ran empty after id %1, the last element came %2 ms "
                                                      "before, the last status request %3 ms before, run %4 ms late")
                                           .arg(e.id)
                                           .arg((atUs - m_lastElementUs) / 1000.0, 0, 'f', 1)
                                           .arg((atUs - m_lastStatusUs) / 1000.0, 0, 'f', 1)
                                           .arg((nowUs - atUs) / 1000.0, 0, 'f', 1));
    }
    // One element at a time: the planner holds after each.
    if (m_mode != 0 && m_status == stRunning) {
        // Nothing is in execution now, so the next start() takes a new element instead of resuming
        // one.
        m_status = stPaused;
        m_elementState = mePause;
        return;
    }
    next(atUs);
}

// Feed-factor time for moves; dwells keep their time.
double ZqSimPlanner::rate() const
{
    // A rate of 0 lets the fraction stand still in all the formulas that use it, without asking
    // for the pause there.
    if (!m_executing || m_buffer.isEmpty() || m_status != stRunning)
        return 0;
    const Element &e = m_buffer.head();
    const bool scaled = e.kind != kDwell && !(e.F < 0 || (e.flags & flagRapid));
    // Fraction per millisecond: 4000 ms at a factor of 0.5 give 0.000125, so 1000 ms later 0.125
    // more is done.
    return (scaled ? m_kF : 1.0) / m_run.durationMs;
}

// Brings the fraction done up to now.
void ZqSimPlanner::fold()
{
    const qint64 now = clock()->nowUs();
    m_run.done = qMin(1.0, m_run.done + rate() * (now - m_run.sinceUs) / 1000.0);
    m_run.sinceUs = now;
    // Between elements m_lastK keeps the 1 that finish() left.
    if (m_executing)
        m_lastK = m_run.done;
}

void ZqSimPlanner::arm()
{
    clock()->cancel(m_run.timer);
    m_run.timer = 0;
    // A sensor met here may stop or pause the run, so rate() is read only afterwards and no end
    // timer is set for it.
    follow();
    const double r = rate();
    // A factor of 0 also ends here: the move holds without an end timer until cmdKF arms it again.
    if (r <= 0)
        return;
    // Rounded up so the timer does not fire before the end. Half done at 1/4000 per ms leaves 0.5
    // * 4000 * 1000 = 2000000 µs.
    const qint64 endUs = m_run.sinceUs + qMax<qint64>(0, qint64(qCeil((1 - m_run.done) / r * 1000.0)));
    m_run.timer = clock()->scheduleAtUs(endUs, [this, endUs] {
        m_run.timer = 0;
        m_run.done = 1;
        syncAxes();
        // A sensor on the way may have stopped or paused it.
        if (m_executing && m_status == stRunning)
            finish(endUs);
    });
}

void ZqSimPlanner::pause()
{
    if (m_status != stRunning)
        return;
    // Must come before the status changes: once paused, rate() is 0 and the progress since the
    // last fold would be lost.
    fold();
    m_status = stPaused;
    m_elementState = mePause;
    // With a rate of 0 this cancels both timers and leaves the axes at the pause point.
    arm();
    sendPoints(replyPausePoint);
}

// Stops where the axes are now and drops the buffer. Only a running
// element carries its axes: those of a paused one may have been moved by
// hand since, and stay where they stand.
void ZqSimPlanner::stop(bool report, QVector<double> at)
{
    const QVector<double> here = !at.isEmpty() ? at : m_status == stRunning ? livePosition() : listedNow();
    QVector<int> listed;
    for (quint8 axis : qAsConst(m_axisList))
        listed << axis;
    // `here` is taken before this, as it needs m_run, and the axes are placed after it, so inputs
    // they switch meet a stopped planner.
    dropRun();
    if (report)
        sendPoints(replyStopPoint, here);
    placeAxes(listed, here);
}

void ZqSimPlanner::dropRun()
{
    // The id of this timer lives in m_run, so it is cancelled before m_run is replaced.
    clock()->cancel(m_run.timer);
    clock()->cancel(m_followTimer);
    m_followTimer = 0;
    m_run = Run();
    m_buffer.clear();
    m_executing = false;
    m_status = stStopped;
    m_count = 0;
    m_elementState = meReset;
}

void ZqSimPlanner::runTask(const Element &e)
{
    m_device->log()->event(name(), QStringLiteral("output task kind %1 index %2 value %3 %4 task %5")
                                       .arg(e.taskKind).arg(e.taskIndex).arg(e.value).arg(e.value2).arg(e.task));
    // Kinds other than these two are only logged.
    if (e.taskKind == taskOutput) {
        if (ZqSimIOPut *outputs = io())
            outputs->driveOutput(e.taskIndex, e.value != 0);
    } else if (e.taskKind == taskSpindle) {
        if (ZqSimSpindle *spindle = m_device->module<ZqSimSpindle>())
            spindle->request(e.taskIndex, e.value);
    }
}

void ZqSimPlanner::spindleValue(float s)
{
    m_sOut = s;
    // The factor and the enable act on the request alone: m_sOut 1000 with m_kS 0.8 requests 800,
    // or 0 when disabled, and m_sOut stays 1000.
    if (ZqSimSpindle *spindle = m_device->module<ZqSimSpindle>())
        spindle->request(m_iSpindle, m_sEnabled ? s * m_kS : 0);
}

// ---- inputs ----------------------------------------------------------------

bool ZqSimPlanner::inputOn(quint8 number) const
{
    const ZqSimIOPut *inputs = io();
    // Number 0 means no input is assigned.
    return number != 0 && inputs && number < inputs->inputCount() && inputs->input(number);
}

void ZqSimPlanner::onInputs()
{
    if (m_placing > 0)
        m_inputsPending = true;
    else
        reactToInputs(livePosition());
}

// here: every listed axis where it stands as the inputs switch.
void ZqSimPlanner::reactToInputs(const QVector<double> &here)
{
    for (int role = roleProbe; role <= roleStop; ++role) {
        const bool now = inputOn(m_in[role]);
        // The signal does not say which input switched, so comparing with the stored level finds
        // the roles concerned.
        if (now == m_level[role])
            continue;
        // Stored before reacting: a stop moves axes and may lead back here, where the same edge
        // would otherwise count twice.
        m_level[role] = now;
        if (role == roleProbe) {
            // The stop lands where the probe latched.
            sendPoints(now ? replyRProbe : replyFProbe, here);
            if (now && m_actProbe != 0)
                stop(true, here);
        } else if (now && !m_ignore[role]) {
            // The level was stored even for an ignored role, so lifting the ignore while its input
            // is on causes no late reaction.
            role == rolePause ? pause() : stop(true);
        }
    }
}

// ---- replies ---------------------------------------------------------------

// Every listed axis where it is at this moment, inside the element in execution.
QVector<double> ZqSimPlanner::livePosition() const
{
    QVector<double> p = listedNow();
    if (!m_executing || m_buffer.isEmpty() || m_buffer.head().kind > kULine)
        return p;
    const Element &e = m_buffer.head();
    const double done = qMin(1.0, m_run.done + rate() * (clock()->nowUs() - m_run.sinceUs) / 1000.0);
    const QVector<double> at = pointAt(e, m_run.start, done);
    // e.places are positions in the axis list, the same order as p. Places beyond the list have no
    // entry in the answer and are left out.
    for (int i = 0; i < e.places.size(); ++i)
        if (e.places[i] < p.size())
            p[e.places[i]] = at[i];
    return p;
}

void ZqSimPlanner::sendPoints(quint8 code, const QVector<double> &at)
{
    ZqSimWriter w;
    for (double v : at)
        w.i32(qRound(v));
    reply(code, w);
}

void ZqSimPlanner::sendStatus()
{
    m_lastStatusUs = clock()->nowUs();
    // Makes the fraction sent below current; it moves no axis.
    fold();
    const quint8 flags = m_buffer.isEmpty() ? flagEmpty : 0;
    // The spindle output value as the host set it: the override factor acts
    // on the spindle, the host sends this value back after changing it.
    reply(replyStatus, ZqSimWriter().u8(qMax(0, m_size - m_buffer.size())).u8(m_count).u8(m_status).u8(flags)
                           .u32(m_lastId).f32(float(m_lastK)).f32(m_sEnabled ? m_sOut : 0));
}

void ZqSimPlanner::sendData(quint8 item)
{
    ZqSimWriter w;
    w.u8(0).u8(item);
    ZqSimSpindle *spindle = m_device->module<ZqSimSpindle>();
    // m_iSpindle is stored unchecked, so one that does not exist is caught here and reads as 0. An
    // unknown item gets no reply at all.
    const bool hasSpindle = spindle && m_iSpindle < spindle->count();
    if (item == itemSpindleIn)
        w.f32(hasSpindle ? spindle->inValue(m_iSpindle) : 0);
    else if (item == itemSpindleOut)
        w.f32(hasSpindle ? spindle->outValue(m_iSpindle) : 0);
    else if (item == itemState)
        w.u8(m_elementState);
    else if (item == itemFAntidive)
        w.f32(m_fAntidive);
    else
        return;
    reply(replyData, w);
}

void ZqSimPlanner::reset()
{
    // Same stop as on command, but the host gets no stop point.
    stop(false);
}

void ZqSimPlanner::applyTimeoutAction(quint8 action)
{
    if (action != actNothing)
        stop(true);
}

// The axes' counters start again at their own power-on: the run is dropped
// where it stands, not placed on them.
void ZqSimPlanner::powerOn()
{
    dropRun();
    m_pos.fill(0);
    m_axisList.clear();
    m_lastId = 0;
    m_lastK = 0;
    m_starved = 0;
    m_kF = 1, m_kFpause = 0.25f, m_kS = 1, m_smooth = 15, m_sOut = 0, m_fAntidive = 0;
    m_sEnabled = false;
    m_mode = m_actProbe = m_iSpindle = m_autoOff = m_outAntidive = m_hPauseOn = 0;
    m_hPause = 0;
    for (int role = roleProbe; role <= roleStop; ++role) {
        // Level off fits input 0, which inputOn() reads as off, so no false edge arises after
        // power-on.
        m_in[role] = 0;
        m_level[role] = m_ignore[role] = false;
    }
    m_waitAxis = false;
    m_waitSpindle = true;
    actHeart = actConnect = actNothing;
}

QByteArray ZqSimPlanner::properties() const
{
    return ZqSimWriter().u8(m_size);
}

QStringList ZqSimPlanner::state() const
{
    QStringList out = ZqSimModule::state();
    out[0] += QStringLiteral(" status=%1 count=%2 free=%3 id=%4 k=%5 kF=%6 kS=%7 mode=%8 in=%9,%10,%11")
                  .arg(m_status).arg(m_count).arg(m_size - m_buffer.size()).arg(m_lastId).arg(m_lastK)
                  .arg(m_kF).arg(m_kS).arg(m_mode).arg(m_in[0]).arg(m_in[1]).arg(m_in[2])
              + QStringLiteral(" starved=%1").arg(m_starved);
    QStringList axes;
    for (quint8 a : m_axisList)
        axes << QString::number(a);
    out << QStringLiteral("planner axes %1").arg(axes.join(QLatin1Char(',')));
    QStringList pos;
    // Computed for this moment, so a move in progress shows its current place without the axes
    // being moved.
    for (double v : livePosition())
        pos << QString::number(qRound64(v));
    out << QStringLiteral("planner pos %1").arg(pos.join(QLatin1Char(' ')));
    return out;
}
