/*
 * Keeps the settings and last known state of one axis and exchanges both with the controller. Most
 * settings are checked, stored and sent in one call, so that backup can replay them after a
 * controller restart and the XML table can write them out. Reports enter through setDataAxis and
 * setData, and applyState turns state changes into signals. A move marks the axis as moving before
 * any answer and counts the status requests under way, so that an older report of rest cannot end
 * it. The profile in force and the list of parameter sets are guarded by loadedLock.
 */
#include "zqaxis.h"
#include "zqtextform.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqmoduleaxis.h"
#include "zqxml.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cfloat>
#include <cmath>

namespace {
// bindInput and bindOutput index these arrays by role, so the entries must stand in the order of
// the enum values.
const char *const inputNotes[] = {"inORG", "inALM", "inPEL", "inMEL"};
const char *const outputNotes[] = {"outENB", "outRALM"};

// Monotonic milliseconds, the same clock from any thread.
qint64 nowMs()
{
    // Started once by the first caller; C++ makes that initialisation safe between threads, and
    // afterwards the clock is only read. Its zero is arbitrary, so only differences between two
    // readings mean anything.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}
}

// moduleAxis is null when the module is of another class; device() and setError test for that.
ZqAxis::ZqAxis(ZqModule *module)
    : ZqElement(module)
    , moduleAxis(qobject_cast<ZqModuleAxis *>(module))
{
    setTypeElement(typeEAxis);
    // Registration lets these types be carried as arguments of queued signals, which cross from
    // one thread to another.
    qRegisterMetaType<ZqAxis::statusAxis>();
    qRegisterMetaType<ZqAxis::modeAxis>();
    qRegisterMetaType<ZqAxis::typeInputAxis>();
}

// ---- motion -------------------------------------------------------------

// The two move commands carry the motion flags before the axis index.
void ZqAxis::movPos(quint8 movFlags, qint32 pos, float F)
{
    sendMove(ZqLinkFrame::command(cmdMovPos, movFlags, getIndex(), pos, F));
}

void ZqAxis::movVel(quint8 movFlags, float F)
{
    sendMove(ZqLinkFrame::command(cmdMovVel, movFlags, getIndex(), F));
}

// A state report the controller sent before it took the move may still be on
// its way and would read as the end of the move. The controller runs commands
// in order, so the answer to a status request sent right behind the move is
// the first report known to be newer than it; until it arrives, reports of
// rest are held back. A controller that never answers that request holds
// them back for echoWaitMs only (expireMoveEcho).
void ZqAxis::sendMove(const QByteArray &move)
{
    // Deadline, counter and status are set before anything is sent, so an answer handled on
    // another thread already finds them. Setting the status emits nothing, but it makes a later
    // rest count as a change and so leads to finished() even when no report of motion came in
    // between.
    echoDeadline.store(nowMs() + echoWaitMs, std::memory_order_release);
    moveEchoes.ref();
    status = AXIS_statusMoving;
    // If the move is refused, the || skips the status request. If either send fails, no echo will
    // come to lower the counter, so it is taken back here.
    if (!sendCommand(move) || !send(cmdGetData, quint8(dataAxis_modeStatus)))
        moveEchoes.deref();
}

void ZqAxis::expireMoveEcho()
{
    // Returns while no echo is awaited or the deadline still lies ahead. Each sendMove renews the
    // deadline, so the newest move sets the time.
    if (moveEchoes.loadAcquire() == 0
        || nowMs() < echoDeadline.load(std::memory_order_acquire))
        return;
    qCDebug(lcDevice) << "ZqAxis" << getIndex() << "no answer to the state request of a move";
    // All outstanding echoes are given up at once. The last rest held back is then applied with
    // the position that came with it, since otherwise the end of the move would go unannounced,
    // and a fresh report is requested to bring the state up to date.
    moveEchoes.storeRelease(0);
    if (restHeld) {
        restHeld = false;
        applyState(heldState, heldPosition);
    }
    sendGetDataAxis();
}

void ZqAxis::sdStop() { send(cmdSdStop); }
void ZqAxis::emgStop() { send(cmdEmgStop); }
void ZqAxis::addSyhData(qint32 counts) { send(cmdSyhData, counts); }
void ZqAxis::reset() { send(cmdReset); }
void ZqAxis::acc() { send(cmdAcc); }
void ZqAxis::pause() { send(cmdPause); }
void ZqAxis::setPos(qint32 pos) { send(cmdSetPos, pos); }
void ZqAxis::sendGetDataAxis() { send(cmdGetDataAxis); }
void ZqAxis::getData(typeDataAxis item) { sendQuery(ZqLinkFrame::command(cmdGetData, getIndex(), quint8(item))); }
void ZqAxis::update() { sendGetDataAxis(); }

bool ZqAxis::setNewF(float F)
{
    return send(cmdNewF, F);
}

bool ZqAxis::setKF(float k)
{
    // NaN fails the comparison and is refused too. The factor is not stored, so backup does not
    // repeat it.
    return k > 0 && send(cmdKF, k);
}

// ---- settings -----------------------------------------------------------

bool ZqAxis::setKSTCurve(float k)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is refused as
    // well. In this setter and those like it below, true means that the value was accepted and
    // stored, not that the send succeeded.
    if (!(k >= 0 && k <= 1))
        return false;
    kSTCurve = k;
    send(cmdSTCurve, k);
    return true;
}

bool ZqAxis::setKGear(float k)
{
    if (!(k > 0))
        return false;
    kGear = k;
    send(cmdKGear, k);
    return true;
}

bool ZqAxis::setDelaySCurve(float seconds, bool store)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return false;
    // Without store the delay is sent for the moment only: the file and backup keep using the
    // stored one.
    if (store)
        delaySCurve = seconds;
    send(cmdDelaySCurve, seconds);
    return true;
}

bool ZqAxis::setMPar(const ZqMParAxis &par, typeMParAxis kind)
{
    if (!par.isValid())
        return false;
    // The kind decides where the set is kept. The stepMotor kinds are settings that go into the
    // file, while both, plus and minus form the profile in force, which only backup repeats.
    if (kind == MPAR_stepMotorBoth || kind == MPAR_stepMotorPlus)
        stepMotorMParPlus = par;
    if (kind == MPAR_stepMotorBoth || kind == MPAR_stepMotorMinus)
        stepMotorMParMinus = par;
    if (kind == MPAR_both || kind == MPAR_plus || kind == MPAR_minus) {
        QMutexLocker lock(&loadedLock);
        // Tells backup that there is a profile to replay. MPAR_both passes both tests below and
        // fills the two directions; MPAR_plus fails the second one and leaves mparMinus as it was.
        mparLoaded = true;
        if (kind != MPAR_minus)
            mparPlus = par;
        if (kind != MPAR_plus)
            mparMinus = par;
    }
    send(cmdMPar, par.Aac, par.Ade, par.Vst, par.Vma, quint8(kind));
    return true;
}

bool ZqAxis::setMPar(float Aac, float Ade, float Vst, float Vma, typeMParAxis kind)
{
    return setMPar(ZqMParAxis(Aac, Ade, Vst, Vma), kind);
}

void ZqAxis::setActIn(typeInputAxis role, ZqIOPut::typeActionInput action)
{
    // The test protects the array index. An action for a role outside this range is sent but not
    // remembered.
    if (role >= AXIS_inORG && role <= AXIS_inMEL)
        actIn[role] = action;
    send(cmdActIn, quint8(role), quint8(action));
}

void ZqAxis::sendActIn(typeInputAxis role, ZqIOPut::typeActionInput action)
{
    // Nothing is stored, so getActIn, the file and backup go on with the action given to setActIn.
    send(cmdActIn, quint8(role), quint8(action));
}

ZqIOPut::typeActionInput ZqAxis::getActIn(typeInputAxis role) const
{
    return role >= AXIS_inORG && role <= AXIS_inMEL ? actIn[role] : ZqIOPut::actInNone;
}

bool ZqAxis::setMinMaxPos(qint32 min, qint32 max)
{
    // An empty or reversed range is refused and the former limits stay in force.
    if (min >= max)
        return false;
    minPos = min;
    maxPos = max;
    send(cmdMinMaxPos, min, max);
    return true;
}

void ZqAxis::setTypePulse(typePulseAxis type, quint8 option)
{
    typePulse = type;
    // Only the low two bits of the option are kept, and the pulse kind is sent above the low four
    // bits. Kind 2 with option 7 gives outSDinv 3 and sends 2 * 16 + 3 = 35.
    outSDinv = option & 3;
    send(cmdTypePulse, qint32(type) * 16 + outSDinv);
}

void ZqAxis::setDisableLimit(bool off)
{
    // setDataAxis replaces all the flags with each report, so backup repeats whichever came last,
    // this call or a report.
    flags.set(flagLimitsOff, off);
    send(cmdDisableLimit, quint8(off));
}

void ZqAxis::setDisableManual(bool off)
{
    flags.set(flagManualOff, off);
    send(cmdDisableManual, quint8(off));
}

void ZqAxis::setEnable(bool on)
{
    // Kept apart from the flags, which follow the controller's reports, so that backup can tell
    // what the program asked for from what was reported.
    enableSent = on;
    send(cmdEnable, quint8(on));
}
void ZqAxis::setInput(typeInputAxis role, quint8 number) { send(cmdInput, quint8(role), number); }
void ZqAxis::setOutput(typeOutputAxis role, quint8 number) { send(cmdOutput, quint8(role), number); }
void ZqAxis::setInLatch(quint8 number) { send(cmdInLatch, number); }
void ZqAxis::clearMParList()
{
    // The lock covers the send as well; otherwise an addMParList on another thread could slip its
    // command in between and the controller would drop a set that the list still holds.
    QMutexLocker lock(&loadedLock);
    mparList.clear();
    send(cmdClearMParList);
}

void ZqAxis::setModeSub(quint8 axis)
{
    modeSub = axis;
    send(cmdModeSub, axis);
}

void ZqAxis::setEncoder(quint8 index)
{
    encoder = index;
    send(cmdEncoder, index);
}

void ZqAxis::setTypeMotor(typeMotorAxis type)
{
    typeMotor = type;
    send(cmdTypeMotor, quint8(type));
}

bool ZqAxis::setPidData(const ZqPidData &pid)
{
    if (!pid.isValid())
        return false;
    pidData = pid;
    send(cmdPid, pid.P, pid.I, pid.D, pid.FFP, pid.FFD);
    return true;
}

bool ZqAxis::setErrorPidData(const ZqErrorPidData &err)
{
    if (!err.isValid())
        return false;
    errorPidData = err;
    send(cmdErrorPid, err.Fmin, err.Emin, err.Fmax, err.Emax);
    return true;
}

// The name ends with a zero byte; one that does not fit the frame is refused.
bool ZqAxis::addMParList(float Aac, float Ade, float Vst, float Vma, const QString &name)
{
    // The complete command is what gets stored, index and name included, so backup can resend it
    // unchanged.
    QByteArray command = ZqLinkFrame::command(cmdAddMParList, getIndex(), Aac, Ade, Vst, Vma);
    command += name.toUtf8() + '\0';
    // The length counts UTF-8 bytes, not characters: a name of ten Cyrillic letters adds 20 bytes
    // and the zero byte, 21 in all. The test comes before the list is touched, so a refused set is
    // not replayed later.
    if (command.size() > ZqLinkFrame::maxCommand - 1)
        return false;
    QMutexLocker lock(&loadedLock);
    // Listed before it is sent, so after a failed send the result is false but backup still
    // repeats the set.
    mparList << command;
    return sendCommand(command);
}

// ---- inputs and outputs -------------------------------------------------

ZqDevice *ZqAxis::device() const
{
    return moduleAxis ? moduleAxis->getDevice() : nullptr;
}

ZqIOPut *ZqAxis::getInput(typeInputAxis role) const
{
    // A role out of range gets the static In0 element, so the array is not read past its end.
    return role >= AXIS_inORG && role <= AXIS_inMEL ? inputs[role].element() : &ZqIOPut::In0;
}

ZqIOPut *ZqAxis::getOutput(typeOutputAxis role) const
{
    return role == AXIS_outENB || role == AXIS_outRALM ? outputs[role].element() : &ZqIOPut::Out;
}

// A number outside the I/O module's list binds element 0.
void ZqAxis::bindInput(typeInputAxis role, int n)
{
    const QString note = QLatin1String(inputNotes[role]) + QString::number(getIndex());
    // The note for AXIS_inPEL of axis 2 reads inPEL2. bind returns the number it really bound, and
    // that one is sent, so both sides agree: if n is not in the list, 0 is bound and 0 is sent.
    const int bound = inputs[role].bind(device(), n, note, this, [this, role] { emit changedInput(role); });
    setInput(role, quint8(bound));
}

void ZqAxis::bindOutput(typeOutputAxis role, int n)
{
    const QString note = QLatin1String(outputNotes[role]) + QString::number(getIndex());
    const int bound = outputs[role].bind(device(), n, note);
    // Only the enable output is made known to the controller; outRALM is bound on this side alone.
    if (role == AXIS_outENB)
        setOutput(role, quint8(bound));
}

void ZqAxis::setOutENB(int n) { bindOutput(AXIS_outENB, n); }
void ZqAxis::setOutRALM(int n) { bindOutput(AXIS_outRALM, n); }

// ---- replies ------------------------------------------------------------

void ZqAxis::setDataAxis(quint8 stateByte, quint8 flagsByte, qint32 pos, float F)
{
    flags.setFlags(flagsByte);
    // Only rest is doubted, and only while a move waits for its echo; reports of any other status
    // pass straight through.
    const bool staleRest = statusOf(stateByte) == AXIS_statusRest && moveEchoes.loadAcquire() > 0;
    if (staleRest) {
        restHeld = true;
        heldState = stateByte;
        heldPosition = pos;
    }
    // The state byte holds the status above the low four bits and the mode below: status 2 with
    // mode 1 is 0x21. For a doubted rest the current status is put in its place, so applyState
    // sees no status change and leaves the position alone too, while a new mode still gets
    // through.
    applyState(staleRest ? quint8(status << 4 | modeOf(stateByte)) : stateByte, pos);
    if (!(F == freq)) {
        freq = F;
        emit changedFreq(F);
    }
}

void ZqAxis::applyState(quint8 stateByte, qint32 pos)
{
    // Emits only what differs from the current state. The position is taken here only together
    // with a status change; at other times it arrives through setData.
    const statusAxis newStatus = statusOf(stateByte);
    const modeAxis newMode = modeOf(stateByte);
    const statusAxis old = status;
    if (newStatus != old) {
        qCDebug(lcDevice) << "ZqAxis::setDataAxis" << getIndex() << "status" << int(newStatus);
        // The position goes first, so that whoever handles changedStatus or finished() already
        // reads the place where the axis stopped.
        if (pos != position) {
            position = pos;
            emit changedPosition(pos);
        }
        status = newStatus;
        emit changedStatus(newStatus);
        // Silent mode holds back started and finished but not changedStatus. The mode tested is
        // the one before this report, because the new one is stored only further down.
        if (mode != AXIS_modeSilent) {
            if (old != AXIS_statusRest && newStatus == AXIS_statusRest)
                emit finished();
            else if (old == AXIS_statusRest && newStatus != AXIS_statusRest)
                emit started();
        }
    }
    if (newMode != mode) {
        mode = newMode;
        emit changedMode(newMode);
    }
}

void ZqAxis::setData(ZqFrameReader &reader)
{
    quint8 item = 0;
    if (!reader.read(item))
        return;
    qint32 value = 0;
    switch (item) {
    case dataAxis_pos:
        if (reader.read(value)) {
            position = value;
            emit changedPosition(value);
        }
        break;
    case dataAxis_Fsum: {
        float F = 0;
        if (reader.read(F)) {
            freq = F;
            emit changedFreq(F);
        }
        break;
    }
    case dataAxis_latchR:
        if (reader.read(value)) {
            latchR = value;
            // Any number can be a valid latch position, so a separate flag records that one has
            // arrived.
            flagLatchR = true;
            emit changedLatchR(value);
        }
        break;
    case dataAxis_latchF:
        if (reader.read(value)) {
            latchF = value;
            flagLatchF = true;
            emit changedLatchF(value);
        }
        break;
    case dataAxis_modeStatus: {
        quint8 stateByte = 0;
        // Only the echo of the last move tells the state after it.
        if (reader.read(stateByte) && moveEchoes.loadAcquire() > 0 && !moveEchoes.deref()) {
            // deref() returns false when the count reaches zero. With two moves under way the
            // first echo lowers it from 2 to 1 and is ignored, and the second brings it to 0 and
            // is applied, even if it says rest. The test for a count above zero keeps an answer
            // that comes after expireMoveEcho from making it negative. A held rest is older than
            // this echo and is dropped.
            restHeld = false;
            // This reply carries no position, so the current one is passed and stays unchanged.
            applyState(stateByte, position);
        }
        break;
    }
    case dataAxis_posError:
        if (reader.read(value)) {
            errPosition = value;
            emit changedErrPosition(value);
        }
        break;
    default:
        break;
    }
}

void ZqAxis::setError(int code, const QString &text)
{
    const ZqIOPut *input = nullptr;
    // The sign of the code does not matter here: 7 and -7 both lead to the AXIS_inPEL input. If
    // that is bound to input 5, the text gains " Check input number:5".
    switch (std::abs(code)) {
    case 4: input = moduleAxis ? moduleAxis->getInput(ZqModuleAxis::inMAXIS_EMGStop) : nullptr; break;
    case 6: input = getInput(AXIS_inALM); break;
    case 7: input = getInput(AXIS_inPEL); break;
    case 8: input = getInput(AXIS_inMEL); break;
    default: break;
    }
    QString full = text;
    if (input)
        full += tr(" Check input number:") + QString::number(input->getIndex());
    ZqElement::setError(code, full);
}

// ---- configuration ------------------------------------------------------

namespace {

using AxisAttr = ZqXmlAttr<ZqAxis>;
using Kind = ZqXmlValue::Kind;
using Text = std::optional<QString>;

QString pidProblem(const QString &text)
{
    return ZqXmlValue::realsProblem(text, 3, 5);
}

QString parameterSetProblem(const QString &text)
{
    return ZqXmlValue::realsProblem(text, 4, 4);
}

// An older file's single number leaves the defaults.
QString errorPidProblem(const QString &text)
{
    return ZqXmlValue::realsProblem(text, 1, 4);
}

// Four numbers in the order Fmin, Fmax, Emin, Emax (a trailing comma ends
// the list); else the defaults.
ZqErrorPidData errorPidOf(const QString &text)
{
    const QStringList n = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    ZqErrorPidData err;
    // The struct takes Fmin, Emin, Fmax, Emax, so the two middle numbers change places. The text
    // "1,2,3,4" gives Fmin 1, Fmax 2, Emin 3 and Emax 4.
    if (n.size() == 4)
        err = {n.at(0).toFloat(), n.at(2).toFloat(), n.at(1).toFloat(), n.at(3).toFloat()};
    return err;
}

QString errorPidText(const ZqErrorPidData &e)
{
    // Must keep the order that errorPidOf reads, or a saved file would come back with its limits
    // exchanged.
    QStringList parts;
    for (const float v : {e.Fmin, e.Fmax, e.Emin, e.Emax})
        parts << ZqTextForm::exact(v, 'f', 5);
    return parts.join(QLatin1Char(','));
}

// Role and setter are template arguments, so the lambdas capture nothing and can be stored as
// plain function pointers. The range 0 to 255 matches the byte in which the number is sent.
template<ZqAxis::typeInputAxis role, void (ZqAxis::*set)(int)>
constexpr AxisAttr inputAttr(const char *name)
{
    return {name, Kind::Whole, 0, 255, [](ZqAxis &a, const ZqXmlTaken &v) { (a.*set)(v.whole()); },
            [](const ZqAxis &a) -> Text { return QString::number(a.getInputIndex(role)); }};
}

template<ZqAxis::typeInputAxis role>
constexpr AxisAttr actionAttr(const char *name)
{
    return {name, Kind::Form, 0, 0,
            [](ZqAxis &a, const ZqXmlTaken &v) { a.setActIn(role, ZqIOPut::typeActionInput(v.whole())); },
            [](const ZqAxis &a) -> Text { return QString::number(a.getActIn(role)); }, false,
            ZqXml::unknownValue<ZqIOPut::typeActionInput>};
}

template<ZqAxis::typeOutputAxis role, void (ZqAxis::*set)(int)>
constexpr AxisAttr outputAttr(const char *name)
{
    return {name, Kind::Whole, 0, 255, [](ZqAxis &a, const ZqXmlTaken &v) { (a.*set)(v.whole()); },
            [](const ZqAxis &a) -> Text { return QString::number(a.getOutputIndex(role)); }};
}

// kind picks the set that setMPar fills and get the one that is written out, so both must name the
// same set.
template<ZqAxis::typeMParAxis kind, ZqMParAxis (ZqAxis::*get)() const>
constexpr AxisAttr parameterSetAttr(const char *name)
{
    return {name, Kind::Form, 0, 0,
            [](ZqAxis &a, const ZqXmlTaken &v) {
                ZqMParAxis par;
                par.fromString(v.text);
                a.setMPar(par, kind);
            },
            [](const ZqAxis &a) -> Text { return (a.*get)().toString(); }, false, parameterSetProblem};
}

// The motor type has two entries because its place in the file differs from its turn when values
// are taken: this one has no setter and motorTaken has no writer.
const AxisAttr motorWritten = {"typeMotor", Kind::Form, 0, 0, nullptr,
                               [](const ZqAxis &a) -> Text { return QString::number(a.getTypeMotor()); }, false,
                               ZqXml::unknownValue<ZqAxis::typeMotorAxis>};
// Taken after the rest, a step motor where the file names none.
const AxisAttr motorTaken = {"typeMotor", Kind::Form, 0, 0,
                             [](ZqAxis &a, const ZqXmlTaken &v) {
                                 a.setTypeMotor(v.text.isEmpty() ? ZqAxis::AXIS_stepMotor
                                                                 : ZqAxis::typeMotorAxis(v.whole()));
                             },
                             nullptr, true, ZqXml::unknownValue<ZqAxis::typeMotorAxis>};
// Split in the same way: written right after pid, but taken by the last entry of the table.
const AxisAttr errorPidWritten = {"errPid", Kind::Form, 0, 0, nullptr,
                                  [](const ZqAxis &a) -> Text { return errorPidText(a.getErrorPidData()); }, false,
                                  errorPidProblem};
const AxisAttr errorPidTaken = {"errPid", Kind::Form, 0, 0,
                                [](ZqAxis &a, const ZqXmlTaken &v) { a.setErrorPidData(errorPidOf(v.text)); },
                                nullptr, false, errorPidProblem};

// Written in this order; every value taken goes to the controller at once.
const AxisAttr axisAttrs[] = {
    {"kSTCurve", Kind::Real, 0, 1, [](ZqAxis &a, const ZqXmlTaken &v) { a.setKSTCurve(float(v.number())); },
     [](const ZqAxis &a) -> Text { return ZqTextForm::exact(a.getKSTCurve(), 'g', 6); }},
    {"delaySCurve", Kind::Real, 0, FLT_MAX,
     [](ZqAxis &a, const ZqXmlTaken &v) { a.setDelaySCurve(float(v.number()), true); },
     [](const ZqAxis &a) -> Text { return ZqTextForm::exact(a.getDelaySCurve(), 'g', 6); }},
    motorWritten,
    // The pulse kind goes with its option, and only both together.
    {"typePulse", Kind::Form, 0, 0,
     [](ZqAxis &a, const ZqXmlTaken &v) {
         if (v.has("outSDinv"))
             a.setTypePulse(ZqAxis::typePulseAxis(v.whole()), quint8(v.numberOf("outSDinv")));
     },
     [](const ZqAxis &a) -> Text { return QString::number(a.getTypePulse()); }, false,
     ZqXml::unknownValue<ZqAxis::typePulseAxis>},
    {"outSDinv", Kind::Whole, 0, 255, nullptr, [](const ZqAxis &a) -> Text { return QString::number(a.getOutSDinv()); }},
    inputAttr<ZqAxis::AXIS_inORG, &ZqAxis::setInORG>("inORG"),
    actionAttr<ZqAxis::AXIS_inORG>("actInORG"),
    inputAttr<ZqAxis::AXIS_inPEL, &ZqAxis::setInPEL>("inPEL"),
    actionAttr<ZqAxis::AXIS_inPEL>("actInPEL"),
    inputAttr<ZqAxis::AXIS_inMEL, &ZqAxis::setInMEL>("inMEL"),
    actionAttr<ZqAxis::AXIS_inMEL>("actInMEL"),
    inputAttr<ZqAxis::AXIS_inALM, &ZqAxis::setInALM>("inALM"),
    actionAttr<ZqAxis::AXIS_inALM>("actInALM"),
    outputAttr<ZqAxis::AXIS_outRALM, &ZqAxis::setOutRALM>("outRALM"),
    outputAttr<ZqAxis::AXIS_outENB, &ZqAxis::setOutENB>("outENB"),
    {"encoder", Kind::Whole, 0, 255, [](ZqAxis &a, const ZqXmlTaken &v) { a.setEncoder(quint8(v.whole())); },
     [](const ZqAxis &a) -> Text { return QString::number(a.getEncoder()); }},
    {"pid", Kind::Form, 0, 0,
     [](ZqAxis &a, const ZqXmlTaken &v) {
         ZqPidData pid;
         pid.fromString(v.text);
         a.setPidData(pid);
     },
     [](const ZqAxis &a) -> Text { return a.getPidData().toString(); }, false, pidProblem},
    errorPidWritten,
    parameterSetAttr<ZqAxis::MPAR_stepMotorPlus, &ZqAxis::getStepMotorMParPlus>("stepMotorMParPlus"),
    parameterSetAttr<ZqAxis::MPAR_stepMotorMinus, &ZqAxis::getStepMotorMParMinus>("stepMotorMParMinus"),
    motorTaken,
    errorPidTaken,
};

} // namespace

QString ZqAxis::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, axisAttrs, *this);
}

// Every value is checked before any goes to the controller; the axis is
// switched off first.
bool ZqAxis::readXMLSettings(QXmlStreamReader &reader)
{
    setEnable(false);
    // errPid is looked up separately because it also decides the result: without it, or with
    // limits that are not valid, the settings count as not read even if the table accepted
    // everything.
    const QString errorPid = ZqXml::attr(reader, QStringLiteral("errPid"));
    return ZqXmlTable::read(reader, axisAttrs, *this) && !errorPid.isEmpty() && errorPidOf(errorPid).isValid();
}

void ZqAxis::backup()
{
    // The controller restarted: echoes of moves sent before are lost with them.
    moveEchoes.storeRelease(0);
    // A rest held back for one of those moves says nothing about the restarted controller.
    restHeld = false;
    // As the program set it: a report from before that, or from the
    // controller before its reset, would switch on an axis of a machine
    // switched off.
    const int enable = enableSent;
    // Below zero means that setEnable has not been called yet, and then the last reported flag
    // decides. The call stores its argument in enableSent, so from the next backup on it counts as
    // the program's own wish.
    setEnable(enable < 0 ? flags.get(flagEnabled) : enable != 0);
    setDisableLimit(flags.get(flagLimitsOff));
    setTypePulse(typePulse, outSDinv);
    setInORG(inputs[AXIS_inORG].index());
    setInPEL(inputs[AXIS_inPEL].index());
    setInMEL(inputs[AXIS_inMEL].index());
    setInALM(inputs[AXIS_inALM].index());
    setActIn(AXIS_inPEL, actIn[AXIS_inPEL]);
    setActIn(AXIS_inMEL, actIn[AXIS_inMEL]);
    setActIn(AXIS_inALM, actIn[AXIS_inALM]);
    setOutENB(outputs[AXIS_outENB].index());
    setOutRALM(outputs[AXIS_outRALM].index());
    setMinMaxPos(minPos, maxPos);
    setKGear(kGear);
    setDelaySCurve(delaySCurve, true);
    setPidData(pidData);
    setErrorPidData(errorPidData);
    // The rest the controller file keeps: a reset controller would run the
    // axis as a step motor without its encoder.
    setActIn(AXIS_inORG, actIn[AXIS_inORG]);
    setKSTCurve(kSTCurve);
    setEncoder(encoder);
    setMPar(stepMotorMParPlus, MPAR_stepMotorPlus);
    setMPar(stepMotorMParMinus, MPAR_stepMotorMinus);
    setTypeMotor(typeMotor);
    // The stored axis number may be left from earlier use, so it is sent only if the axis was last
    // known to be in this mode.
    if (mode == AXIS_modeSub)
        setModeSub(modeSub);
    // What the drives loaded last: the profile in force and the fast-move sets.
    QMutexLocker lock(&loadedLock);
    // Sent directly, because setMPar takes loadedLock itself and would wait forever on a plain
    // mutex already held here. The two directions go separately as their values may differ.
    if (mparLoaded) {
        send(cmdMPar, mparPlus.Aac, mparPlus.Ade, mparPlus.Vst, mparPlus.Vma, quint8(MPAR_plus));
        send(cmdMPar, mparMinus.Aac, mparMinus.Ade, mparMinus.Vst, mparMinus.Vma, quint8(MPAR_minus));
    }
    if (mparList.isEmpty())
        return;
    // Clearing first avoids double entries if the controller still holds some. clearMParList()
    // cannot be used here: it would also empty the list about to be replayed. The sets then follow
    // in the order in which they were added.
    send(cmdClearMParList);
    for (const QByteArray &command : qAsConst(mparList))
        sendCommand(command);
}
