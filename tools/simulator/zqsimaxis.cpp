/*
 * Plays the motion module: host commands configure the axes and start moves, a tick of one
 * simulated millisecond advances them, and reports go back to the host. handle() decodes a command
 * and passes it to the module, axis or setting handler; move() checks a request and starts the
 * axis's profile. tick() steps the profiles, then the coupled axes, the encoder loop and the input
 * checks. Sensors tied to axis places set levels in the I/O module, whose inputsChanged signal
 * leads to onInputs(), which may stop axes. Ticks end when nothing moves, so code that starts
 * motion has to call arm().
 */
#include "zqsimaxis.h"

#include "zqsimclock.h"
#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimioput.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

#include <QtMath>

namespace {
enum : quint8 {
    cmdMovPos = 1, cmdSdStop = 2, cmdEmgStop = 3, cmdSyhData = 4, cmdSTCurve = 5, cmdReset = 6, cmdAcc = 7,
    cmdNewF = 8, cmdKF = 9, cmdInput = 11, cmdPause = 12, cmdKGear = 13, cmdMPar = 16, cmdActIn = 17,
    cmdMinMax = 18, cmdTypePulse = 19, cmdModuleInput = 20, cmdSetPos = 21, cmdDisableLimit = 23,
    cmdInLatch = 24, cmdOutput = 25, cmdEnable = 26, cmdDelaySCurve = 27, cmdMovVel = 28, cmdModeSub = 29,
    cmdDisableManual = 30, cmdEncoder = 31, cmdTypeMotor = 32, cmdPid = 33, cmdErrorPid = 34,
    cmdAddMParList = 35, cmdClearMParList = 36, cmdAddSum = 37, cmdClearSum = 38, cmdActHeart = 39,
    cmdActConnect = 40, cmdState = 100, cmdData = 0x81,
    replyData = 0x80, replyState = 0xCA
};
// Axis error codes.
enum : quint8 {
    errSetData = 1, errSCurve = 3, errEmgInput = 4, errSdInput = 5, errAlarm = 6, errPlusLimit = 7,
    errMinusLimit = 8, errOutOfLimits = 9, errNoMove = 10, errModeStatus = 11, errAccel = 16, errFeed = 18,
    errTypePar = 19, errSubAxis = 36, errPid = 40
};
// Sent to the host as they are in every state report: an enabled axis with its limits off reads
// 0x90.
enum : quint8 { flagManualOff = 0x02, flagEnabled = 0x10, flagLimitsOff = 0x80 };
// Position moves without moveAbsolute are relative (the home search's back-offs);
// the home search's moves also carry moveAlone, as each axis of a gantry finds
// its own switch.
enum : quint8 { moveAbsolute = 0x02, moveVelPlus = 0x40, moveAlone = 0x80 };
enum Role { roleOrg = 0, roleAlarm = 1, rolePlus = 2, roleMinus = 3, roleLatch = 4 };
enum : quint8 { actNone = 0, actSmooth = 1, actEmergency = 2 };
enum : quint8 { motorEncoderStep = 2, motorErrEncoderStep = 4 };
enum : quint8 { modeFollow = 2 };
const quint8 itemModeStatus = 4;
// Both the delay between ticks and the time each profile step covers come from this value, so
// motion keeps pace with the simulated clock.
const qint64 tickUs = 1000;
const double tickS = tickUs / 1e6;
}

ZqSimAxis::ZqSimAxis(ZqSimDevice *device, int axes, qint32 fMax)
    : ZqSimModule(device, kindAxis, QStringLiteral("axis")), m_axes(axes), m_fMax(fMax)
{
    // The numbers match the payload bytes the handlers read: 10 for cmdMovPos is flags, index, a
    // four-byte target and a four-byte feed.
    setCommands({{cmdMovPos, 10}, {cmdMovVel, 6}, {cmdSdStop, 1}, {cmdEmgStop, 1}, {cmdSyhData, 5},
                 {cmdSTCurve, 5}, {cmdReset, 1}, {cmdAcc, 1}, {cmdNewF, 5}, {cmdKF, 5}, {cmdInput, 3},
                 {cmdPause, 1}, {cmdKGear, 5}, {cmdMPar, 18}, {cmdActIn, 3}, {cmdMinMax, 9},
                 {cmdTypePulse, 5}, {cmdModuleInput, 2}, {cmdSetPos, 5}, {cmdDisableLimit, 2}, {cmdInLatch, 2},
                 {cmdOutput, 3}, {cmdEnable, 2}, {cmdDelaySCurve, 5}, {cmdModeSub, 2}, {cmdDisableManual, 2},
                 {cmdEncoder, 2}, {cmdTypeMotor, 2}, {cmdPid, 21}, {cmdErrorPid, 17}, {cmdAddMParList, 18},
                 {cmdClearMParList, 1}, {cmdAddSum, 6}, {cmdClearSum, 1}, {cmdActHeart, 1},
                 {cmdActConnect, 1}, {cmdState, 1}, {cmdData, 2}});
    // Shares the start values with a later power-up. Inside a constructor the virtual call runs
    // this class's own version.
    powerOn();
    // The I/O module may be listed after this one: wire its inputs once all exist.
    QMetaObject::invokeMethod(this, [this] {
        if (ZqSimIOPut *p = io())
            connect(p, &ZqSimIOPut::inputsChanged, this, &ZqSimAxis::onInputs);
    }, Qt::QueuedConnection);
}

ZqSimIOPut *ZqSimAxis::io() const
{
    return m_device->module<ZqSimIOPut>();
}

void ZqSimAxis::powerOn()
{
    // A tick left pending would fire after the restart, and arm() could start a second one beside
    // it, stepping the axes twice as often.
    clock()->cancel(m_tick);
    m_tick = 0;
    for (int i = 0; i < m_axes.size(); ++i) {
        Axis &a = m_axes[i];
        // The machine stays where it stands: only the counters start again.
        const double place = (closedLoop(a) ? encoderPosition(i) : a.profile.position()) + a.placeShift;
        // The old counter moves into placeShift: a counter of 5000 with a shift of 200 becomes 0
        // with a shift of 5200, so sensors still find the axis at the same place. With a closed
        // loop the slip is taken over as well.
        a = Axis();
        a.placeShift = place;
        a.mpar[0].vMax = a.mpar[1].vMax = float(m_fMax);
    }
    m_inEmg = m_inSd = 0;
    // Levels start as off, so a stop input that is already on counts as just switched on at the
    // next input change.
    m_emgLevel = m_sdLevel = false;
    actHeart = actConnect = actNothing;
}

QByteArray ZqSimAxis::properties() const
{
    return ZqSimWriter().u8(m_axes.size()).i32(m_fMax);
}

// ---- commands ----------------------------------------------------------

void ZqSimAxis::handle(quint8 code, ZqSimReader &r)
{
    // Three payload layouts meet here: module commands have their own, the two move commands put a
    // flags byte before the index, and the rest begin with the index.
    switch (code) {
    case cmdModuleInput: case cmdAddSum: case cmdClearSum: case cmdActHeart: case cmdActConnect:
        moduleCommand(code, r);
        return;
    case cmdMovPos: case cmdMovVel: {
        const quint8 flags = r.u8();
        const quint8 index = r.u8();
        if (!validIndex(index, m_axes.size()))
            return;
        // tick() reads this from the main axis to decide whether its slaves come along.
        m_axes[index].carries = !(flags & moveAlone);
        if (code == cmdMovPos) {
            const qint32 target = r.i32();
            const float feed = r.f32();
            // A relative target is added to the step counter: -200 sent at 1000 gives 800. An
            // absolute one is added to 0.
            const double from = (flags & moveAbsolute) ? 0 : m_axes[index].profile.position();
            move(index, stMovPos, from + target, feed);
        } else {
            const float feed = r.f32();
            // A continuous move runs to the soft limit, or on while limits are off.
            const Axis &a = m_axes[index];
            // move() tests the soft limits only for position moves, so for this kind of move the
            // limit takes effect by being the target itself.
            const bool free = a.flags & flagLimitsOff;
            const qint32 end = (flags & moveVelPlus) ? (free ? INT32_MAX : a.maxPos) : (free ? INT32_MIN : a.minPos);
            move(index, stMovVel, end, feed);
        }
        return;
    }
    default: {
        const quint8 index = r.u8();
        if (validIndex(index, m_axes.size()))
            axisCommand(code, index, r);
    }
    }
}

void ZqSimAxis::moduleCommand(quint8 code, ZqSimReader &r)
{
    switch (code) {
    case cmdModuleInput: {
        const quint8 role = r.u8();
        const quint8 n = r.u8();
        // Any other role changes no selection and only has the two levels read again.
        if (role == 0)
            m_inEmg = n;
        else if (role == 1)
            m_inSd = n;
        // Reading the levels now means that an input already on is not seen as switching on later:
        // moving axes run on, but move() refuses new moves.
        m_emgLevel = inputOn(m_inEmg);
        m_sdLevel = inputOn(m_inSd);
        return;
    }
    case cmdAddSum: {
        const quint8 to = r.u8();
        const quint8 from = r.u8();
        const float k = r.f32();
        if (!validIndex(to, m_axes.size()))
            return;
        // An axis as its own source would feed its movement back into itself. Valid entries pile
        // up: the same source added twice with 0.5 counts as 1.0.
        if (from >= m_axes.size() || from == to)
            axisError(to, errSubAxis);
        else
            m_axes[to].sums << qMakePair(int(from), k);
        return;
    }
    case cmdClearSum: {
        const quint8 to = r.u8();
        if (validIndex(to, m_axes.size()))
            m_axes[to].sums.clear();
        return;
    }
    case cmdActHeart: actHeart = r.u8(); return;
    case cmdActConnect: actConnect = r.u8(); return;
    }
}

// Handles commands that act on motion or ask for data; the others go on to settingCommand(), where
// an unknown code does nothing.
void ZqSimAxis::axisCommand(quint8 code, quint8 index, ZqSimReader &r)
{
    Axis &a = m_axes[index];
    switch (code) {
    case cmdSdStop: stop(index, false); break;
    case cmdEmgStop: stop(index, true); break;
    case cmdReset:
        // Ends motion and sums only; limits, input selections and motion parameters stay as set.
        stop(index, true);
        a.sums.clear();
        a.paused = false;
        break;
    case cmdPause:
        if (a.status == stMovPos || a.status == stMovVel) {
            // The target is kept for cmdAcc. The status changes at once while the profile still
            // slows down: tick() goes on stepping it, but checkInputs() passes over a paused axis.
            a.resumeTarget = a.profile.target();
            a.paused = true;
            a.profile.stop();
            a.status = stPaused;
            reportChanges(index);
            arm();
        }
        break;
    case cmdAcc:
        if (a.paused) {
            // Cleared first, because move() refuses a paused axis. The saved target is already
            // absolute and the kind of move is kept, so a velocity move resumes as one.
            a.paused = false;
            move(index, a.moveKind, a.resumeTarget, a.feed);
        }
        break;
    case cmdSyhData: {
        const qint32 n = r.i32();
        // Shifts the target of a running move; on a standing axis the command does nothing.
        if (a.profile.busy())
            a.profile.addToTarget(n);
        break;
    }
    case cmdNewF: {
        const float f = r.f32();
        if (f > 0) {
            a.feed = f;
            // The factor stays in force for the new feed: 10000 with a kF of 1.5 runs at 15000,
            // unless m_fMax is lower.
            a.profile.setFeed(qMin(double(f) * a.kF, double(m_fMax)));
        } else {
            axisError(index, errFeed);
        }
        break;
    }
    case cmdKF: {
        const float k = r.f32();
        if (k > 0) {
            a.kF = k;
            a.profile.setFeed(qMin(double(a.feed) * k, double(m_fMax)));
        } else {
            axisError(index, errSetData);
        }
        break;
    }
    case cmdSetPos: {
        const qint32 p = r.i32();
        if (a.profile.busy()) {
            axisError(index, errModeStatus);
        } else {
            // Keeps counter plus shift constant: setting 0 at counter 5000 adds 5000 to the shift.
            // The axis has not moved, so its sensors must not either.
            a.placeShift += a.profile.position() - p;
            a.profile.setPosition(p);
            a.slip = 0;
            // Sent directly, because reportChanges() does not look at the position and would stay
            // silent.
            sendState(index);
            updateSensors();
        }
        break;
    }
    case cmdState: sendState(index); break;
    case cmdData: {
        const quint8 item = r.u8();
        // These three items all answer with the position, so one switch silences them together;
        // the mode item has a switch of its own.
        const bool position = item == 0 || item == 2 || item == 3;
        if ((item != itemModeStatus || m_answerStateItem) && (!position || m_answerPositionItems))
            sendData(index, item);
        break;
    }
    default: settingCommand(a, code, index, r); break;
    }
}

void ZqSimAxis::settingCommand(Axis &a, quint8 code, quint8 index, ZqSimReader &r)
{
    switch (code) {
    case cmdSTCurve: {
        const float k = r.f32();
        // The tests here are written to accept good values, so a NaN fails them and ends in the
        // error branch with the old setting kept.
        if (k >= 0 && k <= 1)
            a.kSTCurve = k;
        else
            axisError(index, errSCurve);
        break;
    }
    case cmdKGear: {
        const float k = r.f32();
        if (k > 0)
            a.kGear = k;
        else
            axisError(index, errSetData);
        break;
    }
    case cmdDelaySCurve: {
        const float d = r.f32();
        if (d >= 0)
            a.delaySCurve = d;
        else
            axisError(index, errSCurve);
        break;
    }
    case cmdInput: {
        const quint8 role = r.u8();
        const quint8 n = r.u8();
        // The latch input is not among these roles; it has its own command, cmdInLatch, though its
        // action is set by cmdActIn like the others.
        if (role < 4) {
            a.in[role] = n;
            if (role == roleOrg)
                a.orgLevel = inputOn(n);
        } else {
            axisError(index, errSetData);
        }
        break;
    }
    case cmdActIn: {
        const quint8 role = r.u8();
        const quint8 act = r.u8();
        if (role <= roleLatch && act <= actEmergency)
            a.actIn[role] = act;
        else
            axisError(index, errSetData);
        break;
    }
    case cmdInLatch:
        a.inLatch = r.u8();
        // Taken now so that selecting an input that is already on does not count as a latch event.
        a.latchLevel = inputOn(a.inLatch);
        break;
    case cmdOutput: {
        const quint8 role = r.u8();
        const quint8 n = r.u8();
        if (role < 2)
            a.out[role] = n;
        else
            axisError(index, errSetData);
        break;
    }
    case cmdMPar: {
        MPar p;
        p.acc = r.f32();
        p.dec = r.f32();
        p.vStart = r.f32();
        p.vMax = r.f32();
        const quint8 kind = r.u8();
        if (kind > 5) {
            axisError(index, errTypePar);
        } else if (!(p.acc > 0 && p.dec < 0 && p.vStart >= 0 && p.vMax >= p.vStart)) {
            // The deceleration has to arrive as a negative number; move() turns its sign round for
            // the profile.
            axisError(index, errAccel);
        } else {
            // Kinds 0 to 2 fill the running parameters and 3 to 5 the stepMotor ones. Within each
            // group the remainder chooses both directions, plus only or minus only, so kind 5 sets
            // stepMotor[1] alone.
            MPar *set = kind < 3 ? a.mpar : a.stepMotor;
            const int which = kind % 3;
            if (which != 2)
                set[0] = p;
            if (which != 1)
                set[1] = p;
        }
        break;
    }
    case cmdMinMax: {
        const qint32 lo = r.i32();
        const qint32 hi = r.i32();
        if (lo < hi) {
            a.minPos = lo;
            a.maxPos = hi;
        } else {
            axisError(index, errSetData);
        }
        break;
    }
    case cmdTypePulse: {
        const qint32 v = r.i32();
        // Two settings share the number: 0x32 gives a typePulse of 3 and an outSDinv of 2.
        a.typePulse = quint8((v >> 4) & 0x0F);
        a.outSDinv = quint8(v & 3);
        break;
    }
    case cmdDisableLimit:
        a.flags = r.u8() ? (a.flags | flagLimitsOff) : (a.flags & ~flagLimitsOff);
        reportChanges(index);
        break;
    case cmdDisableManual:
        a.flags = r.u8() ? (a.flags | flagManualOff) : (a.flags & ~flagManualOff);
        reportChanges(index);
        break;
    case cmdEnable: {
        const bool on = r.u8() != 0;
        // Stopped before the flag falls, so the report of the stop still shows the axis as enabled
        // and a second report then carries the change.
        if (!on)
            stop(index, true);
        a.flags = on ? (a.flags | flagEnabled) : (a.flags & ~flagEnabled);
        if (ZqSimIOPut *p = io())
            p->driveOutput(a.out[0], on);
        reportChanges(index);
        break;
    }
    case cmdModeSub:
        // Naming itself or no axis ends following.
        a.modeSub = r.u8();
        // Only the follow mode is taken back here; any other mode survives. With four axes, a
        // modeSub of 255 ends following.
        a.mode = a.modeSub != index && a.modeSub < m_axes.size() ? modeFollow : (a.mode == modeFollow ? 0 : a.mode);
        reportChanges(index);
        break;
    case cmdEncoder: a.encoder = r.u8(); break;
    case cmdTypeMotor: a.typeMotor = r.u8(); break;
    case cmdPid: {
        float v[5];
        for (float &x : v)
            x = r.f32();
        // All five are read and checked before any is stored, so one bad value leaves the whole
        // old set in place.
        if (std::all_of(v, v + 5, [](float x) { return x >= 0; }))
            std::copy(v, v + 5, a.pid);
        else
            axisError(index, errPid);
        break;
    }
    case cmdErrorPid:
        for (float &x : a.errPid)
            x = r.f32();
        break;
    case cmdAddMParList: {
        // These four numbers are read only to reach the name behind them.
        for (int i = 0; i < 4; ++i)
            r.f32();
        const QByteArray rest = r.rest();
        a.mparNames << QString::fromUtf8(rest.left(rest.indexOf('\0')));
        break;
    }
    case cmdClearMParList: a.mparNames.clear(); break;
    }
}

// ---- motion -----------------------------------------------------------

void ZqSimAxis::move(int index, quint8 status, double target, float feed)
{
    Axis &a = m_axes[index];
    // The direction comes from the step counter and picks the parameter set; a move of no distance
    // uses the plus set.
    const int dir = target > a.profile.position() ? 1 : (target < a.profile.position() ? -1 : 0);
    const MPar &p = a.mpar[dir < 0 ? 1 : 0];
    // The first reason found is the one reported, so an emergency input hides a disabled axis or a
    // bad target.
    quint8 refused = 0;
    if (m_emgLevel)
        refused = errEmgInput;
    else if (m_sdLevel)
        refused = errSdInput;
    else if (!(a.flags & flagEnabled) || a.paused)
        refused = errNoMove;
    else if (status == stMovPos && !(a.flags & flagLimitsOff) && (target < a.minPos || target > a.maxPos))
        refused = errOutOfLimits;
    else if (!(feed >= 0))
        refused = errFeed;
    else if (!(p.acc > 0 && p.dec < 0))
        refused = errAccel;
    else if (movingInto(index, dir, rolePlus))
        refused = errPlusLimit;
    else if (movingInto(index, dir, roleMinus))
        refused = errMinusLimit;
    if (refused) {
        axisError(index, refused);
        sendState(index);   // the host marked the axis as moving: tell it otherwise
        return;
    }
    // Feed 0: the loaded motion parameters set the speed.
    a.feed = feed > 0 ? feed : p.vMax;
    a.moveKind = status;
    ZqSimProfile::Limits limits;
    limits.acc = p.acc;
    limits.dec = -double(p.dec);
    limits.vStart = p.vStart;
    // The lowest of three bounds wins: a feed of 20000 with a kF of 1.5 asks for 30000, but a vMax
    // of 25000 holds it there.
    limits.vMax = qMin(qMin(double(a.feed) * a.kF, double(p.vMax)), double(m_fMax));
    a.profile.start(target, limits, a.kSTCurve, tickS);
    a.status = status;
    reportChanges(index);
    arm();
}

void ZqSimAxis::stop(int index, bool emergency)
{
    Axis &a = m_axes[index];
    // Any stop gives up a paused move, so a later cmdAcc has nothing to resume.
    a.paused = false;
    if (emergency) {
        a.profile.halt();
        a.status = stRest;
    } else if (a.profile.busy()) {
        // The axis only begins to slow down here; tick() sets it to rest once the profile is no
        // longer busy.
        a.profile.stop();
        a.status = stStopping;
    } else {
        a.status = stRest;
    }
    reportChanges(index);
    arm();
}

void ZqSimAxis::act(int index, quint8 action)
{
    if (action == actSmooth)
        stop(index, false);
    else if (action == actEmergency)
        stop(index, true);
}

bool ZqSimAxis::inputOn(int number) const
{
    const ZqSimIOPut *p = io();
    // Without an I/O module, or with a number beyond its inputs, the input reads as off. A number
    // such as 255 can thus mean that none is connected.
    return p && number < p->inputCount() && p->input(number);
}

bool ZqSimAxis::movingInto(int index, int dir, int role) const
{
    const Axis &a = m_axes[index];
    if (a.actIn[role] == actNone)
        return false;
    // A direction of 0 matches neither side, so an axis that stands on a switch is not moving into
    // it.
    return dir == (role == rolePlus ? 1 : -1) && inputOn(a.in[role]);
}

// Limit, alarm and home inputs of a moving axis; true when the axis was stopped.
bool ZqSimAxis::checkInputs(int index)
{
    Axis &a = m_axes[index];
    if (a.status == stRest || a.status == stPaused)
        return false;
    const int dir = a.profile.direction();
    for (int role : {rolePlus, roleMinus}) {
        // The switch stops the axis by its action; only a move started
        // towards it is refused with the limit fault. So a home search may
        // end on a limit switch, its target or not.
        if (a.status != stStopping && movingInto(index, dir, role)) {
            act(index, a.actIn[role]);
            return true;
        }
    }
    // Unlike the limits, the alarm input counts in both directions.
    if (a.actIn[roleAlarm] != actNone && inputOn(a.in[roleAlarm])) {
        act(index, a.actIn[roleAlarm]);
        axisError(index, errAlarm);
        return true;
    }
    return false;
}

void ZqSimAxis::checkModuleInputs()
{
    const bool emg = inputOn(m_inEmg);
    const bool sd = inputOn(m_inSd);
    const bool emgRise = emg && !m_emgLevel;
    const bool sdRise = sd && !m_sdLevel;
    // Stored before the early return, so that a falling level is remembered and the next rise is
    // noticed.
    m_emgLevel = emg;
    m_sdLevel = sd;
    if (!emgRise && !sdRise)
        return;
    for (int i = 0; i < m_axes.size(); ++i) {
        if (m_axes[i].status == stRest)
            continue;
        // If both inputs come on together, the emergency stop and its error code win.
        stop(i, emgRise);
        axisError(i, emgRise ? errEmgInput : errSdInput);
    }
}

void ZqSimAxis::onInputs()
{
    // Comes first, so an axis halted by the emergency input is already at rest when its own inputs
    // are looked at.
    checkModuleInputs();
    for (int i = 0; i < m_axes.size(); ++i) {
        Axis &a = m_axes[i];
        const bool level = inputOn(a.inLatch);
        if (level != a.latchLevel) {
            a.latchLevel = level;
            // Both edges send the position, as item 2 when the latch input comes on and 3 when it
            // goes off, but only coming on can stop the axis.
            sendData(i, level ? 2 : 3);
            if (level && a.status != stRest)
                act(i, a.actIn[roleLatch]);
        }
        // The home input acts when it comes on, so a search may start on it.
        const bool org = inputOn(a.in[roleOrg]);
        const bool orgRise = org && !a.orgLevel;
        a.orgLevel = org;
        if (orgRise && a.status != stRest && a.status != stStopping && a.status != stPaused
            && a.actIn[roleOrg] != actNone) {
            act(i, a.actIn[roleOrg]);
            // The home action has dealt with the axis, so its limit and alarm inputs are not
            // checked in this pass.
            continue;
        }
        checkInputs(i);
    }
}

void ZqSimAxis::arm()
{
    // At most one tick is pending, so callers may arm as often as they like without making the
    // axes run faster.
    if (m_tick)
        return;
    m_tick = clock()->scheduleUs(tickUs, [this] {
        // Cleared before tick(), whose own arm() would otherwise find a tick still pending and
        // schedule nothing.
        m_tick = 0;
        tick();
    });
}

void ZqSimAxis::tick()
{
    // Holds the counters from before this step, so that coupled axes can be moved by just the
    // distance their source covered in this tick.
    QVector<double> before(m_axes.size());
    bool again = false;
    for (int i = 0; i < m_axes.size(); ++i) {
        Axis &a = m_axes[i];
        before[i] = a.profile.position();
        if (a.profile.busy())
            a.profile.step(tickS);
    }
    updateSensors();
    for (int i = 0; i < m_axes.size(); ++i) {
        Axis &a = m_axes[i];
        // Each entry adds its share of the source's movement: with a factor of 0.5, a source that
        // went 100 steps shifts this axis by 50.
        for (const auto &s : qAsConst(a.sums))
            a.profile.shift(s.second * (m_axes[s.first].profile.position() - before[s.first]));
        // A slave keeps pace with its main axis unless it runs a move of its own.
        if (a.mode == modeFollow && m_axes[a.modeSub].carries && !a.profile.busy())
            a.profile.shift(m_axes[a.modeSub].profile.position() - before[a.modeSub]);
        followEncoder(i, tickS);
        // Here a finished or stopped move becomes rest; a paused axis keeps its status, although
        // its profile has ended too.
        if (!a.profile.busy() && a.status != stRest && a.status != stPaused)
            a.status = stRest;
        // When an input stopped the axis, stop() has already reported it.
        if (!checkInputs(i))
            reportChanges(i);
        // A remaining slip needs ticks even when the profile stands still. The threshold of 0.5 is
        // the one below which followEncoder() drops the slip.
        again = again || a.profile.busy() || (closedLoop(a) && qAbs(a.slip) >= 0.5);
    }
    if (again)
        arm();
}

bool ZqSimAxis::closedLoop(const Axis &a) const
{
    // 255 means that no encoder is assigned.
    return a.encoder != 255 && (a.typeMotor == motorEncoderStep || a.typeMotor == motorErrEncoderStep);
}

// With an encoder the reported position is the motor's; an encoder-closed axis
// pulls the motor back to the step counter by its PID, and both kinds stop on
// an error above the one allowed at the present feed.
void ZqSimAxis::followEncoder(int index, double dtS)
{
    Axis &a = m_axes[index];
    if (!closedLoop(a) || a.slip == 0)
        return;
    if (a.typeMotor == motorEncoderStep) {
        a.errIntegral += a.slip * dtS;
        // Only the first two PID values count: with 1 and 10, one tick takes back (50 + 10) *
        // 0.001 = 6 percent, so a slip of 100 falls to 94. The bound of 1 keeps the pull from
        // overshooting.
        const double pull = qBound(0.0, (a.pid[0] * 50 + a.pid[1]) * dtS, 1.0);
        a.slip -= a.slip * pull;
        if (qAbs(a.slip) < 0.5)
            a.slip = 0;
    }
    const double v = qAbs(a.profile.velocity());
    const float *e = a.errPid;
    // The allowed error grows in a line between two feeds. With errPid 0, 100, 10000, 500 and a
    // velocity of 5000 the share is 0.5 and the error may reach 300. If the second feed is not
    // above the first, e[3] applies throughout.
    const double share = e[2] > e[0] ? qBound(0.0, (v - e[0]) / (e[2] - e[0]), 1.0) : 1.0;
    const double allowed = e[1] + (e[3] - e[1]) * share;
    if (qAbs(a.slip) > allowed && a.status != stRest) {
        stop(index, true);
        axisError(index, errPid);
    }
}

bool ZqSimAxis::slip(int index, qint32 counts)
{
    if (index < 0 || index >= m_axes.size())
        return false;
    // Slips add up. The tick has to be armed because a resting axis would otherwise never notice
    // the error.
    m_axes[index].slip += counts;
    arm();
    return true;
}

bool ZqSimAxis::plannerMove(int index, double position)
{
    if (index < 0 || index >= m_axes.size())
        return false;
    // The planner sets the counter directly, with no profile, limit check or status change. Axes
    // following this one are shifted by the same distance.
    const double delta = position - m_axes[index].profile.position();
    if (delta == 0)
        return true;
    for (int i = 0; i < m_axes.size(); ++i) {
        Axis &a = m_axes[i];
        if (i == index || (a.mode == modeFollow && a.modeSub == index))
            a.profile.shift(delta);
    }
    // A planner move may happen without any tick, so the sensors are brought up to date here.
    updateSensors();
    return true;
}

bool ZqSimAxis::setSensor(int input, int axis, qint32 from, qint32 to)
{
    if (axis < 0 || axis >= m_axes.size() || !io() || input >= io()->inputCount())
        return false;
    // The range is stored as a place, not as a counter value: 100 to 50 at a shift of 5000 becomes
    // 5050 to 5100. A later cmdSetPos therefore leaves the switch where it is.
    const double shift = m_axes[axis].placeShift;
    m_sensors[input] = Sensor{axis, qMin(from, to) + shift, qMax(from, to) + shift};
    updateSensors();
    return true;
}

void ZqSimAxis::clearSensors()
{
    m_sensors.clear();
}

void ZqSimAxis::removeSensor(int input)
{
    // Also switches the input off, whereas clearSensors() leaves the levels as they stand.
    if (m_sensors.remove(input) > 0 && io())
        io()->setLevel(input, false);
}

bool ZqSimAxis::sensorOn(const Sensor &s, double shift) const
{
    const Axis &a = m_axes[s.axis];
    // The extra shift lets sensorSwitchesAt() try out a position without moving the axis.
    const double p = (closedLoop(a) ? encoderPosition(s.axis) : a.profile.position()) + shift;
    const double at = qBound<double>(INT32_MIN, qRound64(p), INT32_MAX) + a.placeShift;
    return at >= s.from && at <= s.to;
}

void ZqSimAxis::updateSensors()
{
    ZqSimIOPut *p = io();
    for (auto s = m_sensors.cbegin(); p && s != m_sensors.cend(); ++s)
        p->setLevel(s.key(), sensorOn(*s, 0));
}

bool ZqSimAxis::sensorSwitchesAt(int index, double position) const
{
    if (index < 0 || index >= m_axes.size())
        return false;
    // Compares the present place with the end point only. Going from 0 to 100 past a sensor at 40
    // to 60 gives false, as it is off at both ends.
    const double delta = position - m_axes[index].profile.position();
    for (const Sensor &s : m_sensors) {
        const Axis &a = m_axes[s.axis];
        const bool moves = s.axis == index || (a.mode == modeFollow && a.modeSub == index);
        if (moves && sensorOn(s, delta) != sensorOn(s, 0))
            return true;
    }
    return false;
}

// ---- reports ----------------------------------------------------------

double ZqSimAxis::encoderPosition(int index) const
{
    const Axis &a = m_axes[index];
    return a.profile.position() + a.slip;
}

qint32 ZqSimAxis::position(int index) const
{
    const Axis &a = m_axes[index];
    const double p = closedLoop(a) ? encoderPosition(index) : a.profile.position();
    // Clamped before the cast, since converting a value outside the range of qint32 would be
    // undefined.
    return qint32(qBound<double>(INT32_MIN, qRound64(p), INT32_MAX));
}

void ZqSimAxis::sendState(int index)
{
    Axis &a = m_axes[index];
    // Remembered on every state report, requested or not, so that reportChanges() does not send
    // the same state again.
    a.reportedStatus = a.status;
    a.reportedMode = a.mode;
    a.reportedFlags = a.flags;
    // Status and mode share one byte, status in the upper half: 3 and 2 give 0x32.
    reply(replyState, ZqSimWriter().u8(index).u8(quint8(a.status << 4 | (a.mode & 0x0F))).u8(a.flags)
                          .i32(position(index)).f32(float(a.profile.velocity())));
}

// The controller reports an axis on its own whenever its state or flags change.
void ZqSimAxis::reportChanges(int index)
{
    Axis &a = m_axes[index];
    // Position and velocity do not count as changes, so a steady move causes no report on every
    // tick.
    if (a.status != a.reportedStatus || a.mode != a.reportedMode || a.flags != a.reportedFlags)
        sendState(index);
}

void ZqSimAxis::sendData(int index, quint8 item)
{
    const Axis &a = m_axes[index];
    ZqSimWriter w;
    w.u8(index).u8(item);
    switch (item) {
    case 0: case 2: case 3: w.i32(position(index)); break;
    case 1: w.f32(float(a.profile.velocity())); break;
    case itemModeStatus: w.u8(quint8(a.status << 4 | a.mode)); break;
    case 5: w.i32(qRound(encoderPosition(index))); break;
    case 6: w.i32(qRound(a.profile.target())); break;
    case 7: w.i32(a.minPos); break;
    case 8: w.i32(a.maxPos); break;
    // The error has the opposite sign to the slip: a slip of 5 is reported as -5.
    case 9: w.i32(closedLoop(a) ? qRound(-a.slip) : 0); break;
    case 10: w.f32(0); break;
    case 11: w.f32(float(a.errIntegral)); break;
    // An unknown item gives an axis error, and the reply begun above is dropped.
    default: axisError(index, errSetData); return;
    }
    reply(replyData, w);
}

// ---- module ------------------------------------------------------------

void ZqSimAxis::reset()
{
    for (int i = 0; i < m_axes.size(); ++i)
        stop(i, true);
}

void ZqSimAxis::applyTimeoutAction(quint8 action)
{
    for (int i = 0; i < m_axes.size(); ++i) {
        // The return to defaults stops an axis as hard as the emergency action; any other action
        // lets it run on.
        if (action == actSoftStop)
            stop(i, false);
        else if (action == actEmgStop || action == actToDefault)
            stop(i, true);
    }
}

QStringList ZqSimAxis::state() const
{
    QStringList out = ZqSimModule::state();
    out[0] += QStringLiteral(" count=%1 fmax=%2 inEMGStop=%3 inSDStop=%4")
                  .arg(m_axes.size()).arg(m_fMax).arg(m_inEmg).arg(m_inSd);
    for (int i = 0; i < m_axes.size(); ++i) {
        const Axis &a = m_axes[i];
        const auto mp = [](const MPar &p) {
            return QStringLiteral("%1,%2,%3,%4").arg(p.acc).arg(p.dec).arg(p.vStart).arg(p.vMax);
        };
        // pos is what the host sees, while place adds the shift to the step counter, so cmdSetPos
        // changes the first and not the second.
        out << QStringLiteral("axis %1 status=%2 mode=%3 flags=0x%4 pos=%5 feed=%6 target=%7 slip=%8 place=%9")
                   .arg(i).arg(a.status).arg(a.mode).arg(a.flags, 2, 16, QLatin1Char('0')).arg(position(i))
                   .arg(a.profile.velocity(), 0, 'f', 1).arg(a.profile.target(), 0, 'f', 0).arg(a.slip)
                   .arg(qRound64(a.profile.position() + a.placeShift));
        out << QStringLiteral("axis %1 kSTCurve=%2 delaySCurve=%3 kGear=%4 kF=%5 typePulse=%6 outSDinv=%7 "
                              "modeSub=%8 encoder=%9 typeMotor=%10 min=%11 max=%12")
                   .arg(i).arg(a.kSTCurve).arg(a.delaySCurve).arg(a.kGear).arg(a.kF).arg(a.typePulse)
                   .arg(a.outSDinv).arg(a.modeSub).arg(a.encoder).arg(a.typeMotor).arg(a.minPos).arg(a.maxPos);
        out << QStringLiteral("axis %1 inORG=%2 inALM=%3 inPEL=%4 inMEL=%5 act=%6,%7,%8,%9,%10 inLatch=%11 "
                              "outENB=%12 outRALM=%13")
                   .arg(i).arg(a.in[0]).arg(a.in[1]).arg(a.in[2]).arg(a.in[3]).arg(a.actIn[0]).arg(a.actIn[1])
                   .arg(a.actIn[2]).arg(a.actIn[3]).arg(a.actIn[4]).arg(a.inLatch).arg(a.out[0]).arg(a.out[1]);
        // The sums appear only as a number of entries, without their sources and factors.
        out << QStringLiteral("axis %1 pid=%2,%3,%4,%5,%6 errPid=%7,%8,%9,%10 mparPlus=%11 mparMinus=%12 "
                              "stepPlus=%13 stepMinus=%14 mparList=%15 sums=%16")
                   .arg(i).arg(a.pid[0]).arg(a.pid[1]).arg(a.pid[2]).arg(a.pid[3]).arg(a.pid[4])
                   .arg(a.errPid[0]).arg(a.errPid[1]).arg(a.errPid[2]).arg(a.errPid[3])
                   .arg(mp(a.mpar[0]), mp(a.mpar[1]), mp(a.stepMotor[0]), mp(a.stepMotor[1]))
                   .arg(a.mparNames.join('|')).arg(a.sums.size());
    }
    return out;
}
