/*
 * Feeds lines, arcs, delays and output tasks into the controller's motion buffer and keeps the
 * host's view of the planner in step with it. Submissions are counted under the element lock, and
 * status replies, handled under the same lock, are taken in full only when the controller's count
 * agrees. Two single-shot timers ask for the status: one is re-armed after each poll, the other
 * runs on only while a running planner still has work. Settings are mostly stored as well as sent,
 * so backup() can repeat them, and the configuration table applies file values through the same
 * setters.
 */
#include "zqmoduleplanner.h"
#include "zqtextform.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqerrortables.h"
#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodulespindle.h"
#include "zqxml.h"

#include <QDataStream>
#include <QMetaEnum>
#include <QXmlStreamWriter>

#include <cfloat>

namespace {
enum code : quint8 {
    cmdCirc = 2, cmdLine = 3, cmdStart = 4, cmdStop = 5, cmdPause = 6, cmdKF = 8, cmdSmoothAng = 9,
    cmdSOut = 10, cmdKFpause = 11, cmdClear = 13, cmdKSOut = 15, cmdULine = 16, cmdAxisList = 17,
    cmdEnableSOut = 18, cmdActInProbe = 19, cmdInput = 20, cmdHPause = 21, cmdModeRun = 22,
    cmdIgnoreInput = 25, cmdDelay = 26, cmdISpindle = 27, cmdWaitAxis = 28, cmdWaitSFast = 29,
    cmdAutoOffSOut = 30, cmdM6X = 31, cmdOutput = 32,
    cmdGetStatus = 101, cmdSetData = 0x80, cmdGetData = 0x81,
    // Replies are numbered apart from commands: 0x13 is also cmdActInProbe. The five point replies
    // must stay consecutive, because readPoints() subtracts replyRProbe to find the list.
    replyRProbe = 0x13, replyFProbe = 0x14, replyStopPoint = 0x15, replyPausePoint = 0x16, replyFifth = 0x17,
    replyData = 0x80, replyStatus = 0xC9,
};
// Codes 4 and 5 take their text from the second byte of the error; codes from 231 up belong to the
// table shared by the modules.
enum errorCode : quint8 { errorAxisCode = 4, errorElementCode = 5, errorModuleAbove = 230 };

// Output tasks and the switch-off delay came with firmware 2.2.12.
const quint32 firmwareOutputTasks = 0x02020C00;
// Indexed by input role, so the order has to follow typeInputPlanner.
const char *const inputNotes[4] = {"inProbe", "inPause", "inStop", "inStart"};

// An element command under construction: little-endian, reals as 32-bit floats.
class ElementStream
{
public:
    ElementStream() : m_stream(&m_bytes, QIODevice::WriteOnly)
    {
        m_stream.setByteOrder(QDataStream::LittleEndian);
        // QDataStream writes a float as eight bytes by default; the element layout needs four.
        m_stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    }
    template<typename T>
    ElementStream &operator<<(T value)
    {
        m_stream << value;
        return *this;
    }
    // Per axis: its place in the axis list, its end and, for a U-line, its middle.
    ElementStream &axes(quint8 n, const quint8 *axes, const qint32 *ends, const qint32 *middles = nullptr)
    {
        // Two axes take 1 + 2 * 5 = 11 bytes, or 1 + 2 * 9 = 19 with middles. The middle of an
        // axis follows its end directly and is not sent as a second list.
        m_stream << n;
        for (int i = 0; i < n; ++i) {
            m_stream << axes[i] << ends[i];
            if (middles)
                m_stream << middles[i];
        }
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    // Must be declared before the stream: members are built in this order, and the stream is
    // opened on this array.
    QByteArray m_bytes;
    QDataStream m_stream;
};

QString joined(quint8 n, const qint32 *values)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QString::number(values[i]);
    return items.join(QLatin1Char(' '));
}
}

ZqModulePlanner::ZqModulePlanner(ZqDevice *device)
    : ZqModule(device, typeMPlanner)
    , m_poll(this)
    , m_inputs{ZqIOBinding(true), ZqIOBinding(true), ZqIOBinding(true), ZqIOBinding(true)}
    , m_outAntidive(false)
{
    // Lets changedStatusMovElement() cross threads through a queued connection.
    qRegisterMetaType<ZqModulePlanner::statusMovElement>();
    m_flags.set(PLF_EMPTY, true);
    storeActTimeouts(TO_empty, TO_sdStop);
    // Single shot, because callTrackPlanner() starts it again at its end; a slow round therefore
    // cannot overlap the next.
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &ZqModulePlanner::callTrackPlanner);
    m_busyPoll.setSingleShot(true);
    m_busyPoll.setInterval(busyPollMs);
    m_busyPoll.setTimerType(Qt::PreciseTimer);
    // Each expiry sends one status query. The timer runs again only if the reply shows that the
    // planner is still busy.
    connect(&m_busyPoll, &QTimer::timeout, this, &ZqModulePlanner::sendGetData);
    m_poll.start(restartMs);
}

void ZqModulePlanner::stopElements()
{
    // Motion is stopped first, then the S output is disabled and set to 0.
    stopMov();
    setEnableSOut(0);
    setSOut(0);
}

// ---- element submissions ------------------------------------------------

bool ZqModulePlanner::submit(const QByteArray &command, const std::function<void(quint8)> &debug)
{
    // The lock is shared with readCommand(), so no status reply can be compared with half-updated
    // counts. If it is not free within the timeout, nothing has been sent and the caller may try
    // again.
    if (!m_elementLock.tryLock(m_timeoutAddElement))
        return false;
    // A command longer than one frame is refused by the link: the element was
    // not submitted, and counting it would part our count from the controller's.
    if (!sendCommand(command)) {
        m_elementLock.unlock();
        return false;
    }
    // Called before the count moves on, so the log shows the number of this element: 0 for the
    // first after a reset of the count.
    debug(m_indexR);
    // An estimate until the next status reply that is in step brings the controller's own figure.
    --m_free;
    ++m_indexR;
    m_flags.set(PLF_EMPTY, false);
    // A running planner whose buffer had run dry is asked again.
    const bool ask = m_status == 1 && !m_asking;
    // Raised while the lock is held, so a second submission right behind this one does not queue
    // another start of the timer.
    m_asking = m_asking || ask;
    m_elementLock.unlock();
    // A QTimer may be started only in its own thread, and submissions can come from another one;
    // the queued call moves the start there.
    if (ask)
        QMetaObject::invokeMethod(&m_busyPoll, QOverload<>::of(&QTimer::start), Qt::QueuedConnection);
    return true;
}

bool ZqModulePlanner::addLine(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends, float S, float F,
                              quint32 id)
{
    ElementStream command;
    command << quint8(cmdLine) << flags;
    command.axes(n, axes, ends) << S << F << id;
    // The lambda may capture by reference, because submit() calls it before returning and does not
    // keep it.
    return submit(command.bytes(), [&](quint8 counter) {
        qCDebug(lcDevice).noquote() << "addBufLine3D en:" << joined(n, ends) << "id:" << id << "indexR" << counter << "S:" << S
                           << "F:" << F << "mask:" << flags;
    });
}

bool ZqModulePlanner::addCirc(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends, qint32 centre0,
                              qint32 centre1, float S, float F, quint32 id)
{
    ElementStream command;
    command << quint8(cmdCirc) << flags;
    // The two centre coordinates follow the whole axis list; they are not repeated per axis.
    command.axes(n, axes, ends) << centre0 << centre1 << S << F << id;
    return submit(command.bytes(), [&](quint8 counter) {
        qCDebug(lcDevice).noquote() << "addBufCirc3D en:" << joined(n, ends) << " cp:" << centre0 << centre1 << " id:" << id
                           << "indexR" << counter << "S:" << S << "F:" << F;
    });
}

bool ZqModulePlanner::addULine(quint8 flags, quint8 n, const quint8 *axes, const qint32 *ends,
                               const qint32 *middles, float S, float F, quint32 id)
{
    ElementStream command;
    command << quint8(cmdULine) << flags;
    command.axes(n, axes, ends, middles) << S << F << id;
    return submit(command.bytes(), [&](quint8 counter) {
        qCDebug(lcDevice).noquote() << "addBufULine en:" << joined(n, ends) << " mid:" << joined(n, middles) << "id:" << id
                           << "indexR" << counter << "S:" << S << "F:" << F;
    });
}

bool ZqModulePlanner::addDelay(quint32 ms, float S, quint32 id)
{
    // A delay goes through submit() like a movement: it takes a buffer slot, is counted and
    // carries an id.
    return submit(ZqLinkFrame::command(cmdDelay, ms, S, id), [&](quint8 counter) {
        qCDebug(lcDevice).noquote() << "addDelay:" << ms << " S" << S << " id:" << id << "indexR" << counter;
    });
}

bool ZqModulePlanner::addM6X(typeElement kind, quint8 index, float value, quint32 id, float value2,
                             typeM6XTask task)
{
    // With older firmware the step is passed over and still gives true, so the caller carries on
    // with its program. Nothing is sent or counted, which keeps m_indexR equal to the controller's
    // count.
    if (firmwareBelow(firmwareOutputTasks)) {
        qCDebug(lcDevice) << "no support: addM6X";
        return true;
    }
    return submit(ZqLinkFrame::command(cmdM6X, quint8(kind), index, value, value2, quint8(task), id),
                  [&](quint8 counter) {
                      qCDebug(lcDevice).noquote()
                          << "addM6X:" << QMetaEnum::fromType<typeElement>().valueToKey(kind) << " index:" << index
                          << " value:" << value << " id:" << id << "indexR" << counter;
                  });
}

bool ZqModulePlanner::setIAxisSlave(const quint8 *axes, quint8 n)
{
    // The order matters beyond this command: the place of an axis in this list is also its place
    // in the point replies, where getPoint() looks it up.
    m_axes = QVector<quint8>(axes, axes + n);
    sendCommand(ZqLinkFrame::command(cmdAxisList, n)
                + QByteArray(reinterpret_cast<const char *>(m_axes.constData()), n));
    return true;
}

void ZqModulePlanner::setTimeoutAddElement(int ms)
{
    // A negative timeout would make tryLock() wait without limit.
    if (ms >= 0)
        m_timeoutAddElement = ms;
}

bool ZqModulePlanner::firmwareBelow(quint32 version) const
{
    // Without a device the firmware counts as older, so the newer commands are held back. The
    // version packs one number per byte: 2.2.11 is 0x02020B00 and lies below 0x02020C00.
    const ZqDevice *device = getDevice();
    return !device || quint32(device->getVersion()) < version;
}

// ---- run control ---------------------------------------------------------

template<typename... Args>
bool ZqModulePlanner::send(quint8 code, Args... args)
{
    // The true given back means that the value was accepted here, not that the controller has
    // confirmed it.
    sendCommand(ZqLinkFrame::command(code, args...));
    return true;
}

bool ZqModulePlanner::startMov()
{
    qCDebug(lcDevice) << "ZqModulePlanner::startMov()";
    send(cmdStart);
    // Only a stopped planner begins a new count. Started from another state, such as a pause, it
    // still has counted elements, and a count of 0 would put readStatus() out of step.
    if (m_status == 0)
        m_indexR = 0;
    return true;
}

bool ZqModulePlanner::stopMov()
{
    // Set without waiting for the reply. If the next status also reports an empty buffer, the flag
    // has not changed and changedEmpty() is not emitted.
    m_flags.set(PLF_EMPTY, true);
    return send(cmdStop);
}

bool ZqModulePlanner::pauseMov()
{
    return send(cmdPause);
}

bool ZqModulePlanner::clear()
{
    // Has to go back to 0 together with the controller's buffer, or later status replies would not
    // match.
    m_indexR = 0;
    return send(cmdClear);
}

bool ZqModulePlanner::setKF(float k)
{
    // Stored as well as sent, so backup() can restore it; the other factors work the same way.
    m_KF = k;
    return send(cmdKF, k);
}

bool ZqModulePlanner::setSmoothAng(float degrees)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(degrees >= 0 && degrees <= 30))
        return false;
    m_smoothAng = degrees;
    return send(cmdSmoothAng, degrees);
}

bool ZqModulePlanner::setSOut(float s)
{
    // The value is passed on and not stored, so backup() does not bring it back.
    qCDebug(lcDevice) << "setSOutBuf" << s;
    return send(cmdSOut, s);
}

bool ZqModulePlanner::setKFpause(float k)
{
    m_KFpause = k;
    return send(cmdKFpause, k);
}

bool ZqModulePlanner::setKSOut(float k)
{
    m_KSOut = k;
    qCDebug(lcDevice) << "setKSOutBuf" << k;
    return send(cmdKSOut, k);
}

bool ZqModulePlanner::setEnableSOut(quint8 on)
{
    return send(cmdEnableSOut, on);
}

bool ZqModulePlanner::setHPause(quint8 on, int height)
{
    m_hPauseOn = on;
    m_hPause = height;
    return send(cmdHPause, on, qint32(height));
}

bool ZqModulePlanner::setModeRun(modeRunPlanner mode)
{
    m_modeRun = mode;
    return send(cmdModeRun, quint8(mode));
}

bool ZqModulePlanner::getData(typeDataPlanner item)
{
    // The answer comes later as replyData and is handled in readData().
    return sendQuery(ZqLinkFrame::command(cmdGetData, quint8(item)));
}

void ZqModulePlanner::sendGetData()
{
    sendQuery(ZqLinkFrame::command(cmdGetStatus));
}

void ZqModulePlanner::update()
{
    sendGetData();
}

// One timer carries the poll: a backup re-arms it and never starts a second chain.
void ZqModulePlanner::callTrackPlanner()
{
    const ZqDevice *device = getDevice();
    if (device && device->isConnected()) {
        getData(dataPlanner_curSpindleInValue);
        getData(dataPlanner_curSpindleOutValue);
        getData(dataPlanner_statusME);
        sendGetData();
    }
    // Re-armed even without a connection, so polling resumes by itself once the device is
    // connected again.
    m_poll.start(pollMs);
}

bool ZqModulePlanner::getPoint(typePointPlanner list, int axis, qint32 *value) const
{
    const int position = m_axes.indexOf(quint8(axis));
    // The range test belongs to the search above: narrowed to one byte, axis 256 would look like
    // axis 0 and be found.
    if (axis < 0 || axis > 255 || position < 0)
        return false;
    // readPoints() replaces the lists under this lock. A reply may have held fewer points than
    // there are axes: with axes 0, 2, 5 and two points, axis 5 is at position 2 and reads as 0,
    // still with true.
    QMutexLocker lock(&m_pointLock);
    *value = m_points[list].value(position, 0);
    return true;
}

void ZqModulePlanner::clearPointReceived(typePointPlanner list)
{
    // Lists from point_fifth on have no received mark.
    if (list < point_fifth)
        m_received[list] = false;
}

// ---- replies -------------------------------------------------------------

// The element lock is held for the whole reply, signals included.
void ZqModulePlanner::readCommand(const QByteArray &data)
{
    QMutexLocker lock(&m_elementLock);
    ZqModule::readCommand(data);
}

bool ZqModulePlanner::readProp(ZqFrameReader &reader)
{
    quint8 size = 0;
    if (!reader.read(size))
        return false;
    // The buffer size is known before the module is declared ready; the status query then brings
    // the current state without waiting for the next poll.
    m_sizeBuf = size;
    setReady(true);
    update();
    return true;
}

void ZqModulePlanner::readReply(quint8 code, ZqFrameReader &reader)
{
    switch (code) {
    case replyRProbe:
    case replyFProbe:
    case replyStopPoint:
    case replyPausePoint:
    case replyFifth:
        readPoints(code, reader);
        break;
    case replyData:
        readData(reader);
        break;
    case replyStatus:
        readStatus(reader);
        break;
    default:   // 0xC8 among them: read and ignored
        break;
    }
}

// A short reply, or one with a status the planner does not have, is refused
// whole: read as 0 it would pass for a stopped planner and reset the count.
void ZqModulePlanner::readStatus(ZqFrameReader &reader)
{
    quint8 freeSlots = 0, count = 0, status = 0, flags = 0;
    quint32 id = 0;
    float k = 0, sOut = 0;
    if (!reader.read(freeSlots, count, status, flags, id, k, sOut) || status > lastStatus) {
        qCDebug(lcDevice) << "ZqModulePlanner status reply refused" << reader.data().toHex(' ');
        return;
    }
    qint32 extra0 = 0, extra1 = 0;
    if (reader.remaining() >= 8)
        reader.read(extra0, extra1);

    // Reported even when the counts differ: the output value does not depend on which elements the
    // controller has taken.
    emit changedSOut(sOut);
    // Elements not yet counted by the controller are in its buffer soon.
    askWhileBusy(status == 1 && (!(flags & PLF_EMPTY) || count != m_indexR));
    bool apply = false;
    // Equal counts mean that the reply already covers the latest submission. With 7 elements
    // submitted and a reply that counts 6, the free slots and the empty flag are out of date and
    // must not replace ours.
    if (count == m_indexR) {
        m_curIdElement = id;
        emit changedCurIdElement(id, k);
        // A handler may have cleared the count meanwhile.
        if (count == m_indexR) {
            m_curIdElement = id;
            // changedStatus() is emitted on a change only, not for each polled reply.
            if (status != m_status)
                applyStatus(id, status);
            apply = true;
        }
    }
    if (!apply) {
        // Out of step: only the stop of a running planner counts.
        if (m_status == 0 || status != 0)
            return;
        // The stop sets m_indexR back to 0, which lets the two counts meet again. The flags and
        // free slots below are then taken from this reply as well.
        applyStatus(id, 0);
    }
    const quint8 old = getFlags();
    if (flags != old) {
        m_flags.setFlags(flags);
        // The exclusive or leaves the bits that differ, so a change in another flag does not emit
        // changedEmpty().
        if ((flags ^ old) & PLF_EMPTY) {
            qCDebug(lcDevice) << "ZqModulePlanner changedFlag PLF_EMPTY" << (flags & PLF_EMPTY);
            emit changedEmpty(flags & PLF_EMPTY);
        }
    }
    if (freeSlots != m_free) {
        // Replaces the estimate that submit() has been counting down.
        m_free = freeSlots;
        emit changedFree(m_free);
    }
}

// Element lock held, thread of the device.
void ZqModulePlanner::askWhileBusy(bool busy)
{
    // When no longer busy, the single-shot timer is simply not started again. The cleared mark
    // tells submit() that the next element has to revive the polling.
    m_asking = busy;
    if (busy)
        m_busyPoll.start();
}

void ZqModulePlanner::applyStatus(quint32 id, quint8 status)
{
    m_curIdElement = id;
    // A stopped planner begins its next run at 0. The count is reset before the signal, so a
    // handler already sees the new state.
    if (status == 0)
        m_indexR = 0;
    m_status = status;
    qCDebug(lcDevice) << "ZqModulePlanner changed Status Planner" << status;
    emit changedStatus(status);
}

void ZqModulePlanner::readPoints(quint8 code, ZqFrameReader &reader)
{
    // The stop point, for example, gives 0x15 - 0x13 = 2.
    const int list = code - replyRProbe;
    // The number of points follows from the length: 12 bytes give three, and a remainder under
    // four bytes is ignored.
    QVector<qint32> points(reader.remaining() / 4);
    for (qint32 &point : points)
        reader.read(point);
    {
        // Released before the signals below, so a handler can fetch the new points with getPoint()
        // straight away.
        QMutexLocker lock(&m_pointLock);
        m_points[list] = points;
        if (list < point_fifth)
            m_received[list] = true;
    }
    switch (code) {
    case replyRProbe:
        qCDebug(lcDevice) << "ZqModulePlanner detect RProbePlanner";
        emit changedProbe(true);
        break;
    case replyFProbe:
        qCDebug(lcDevice) << "ZqModulePlanner detect FProbePlanner";
        emit changedProbe(false);
        break;
    case replyStopPoint:
        qCDebug(lcDevice) << "ZqModulePlanner detect stopPoint";
        break;
    case replyPausePoint:
        qCDebug(lcDevice) << "ZqModulePlanner detect pausePoint";
        break;
    default:
        break;
    }
}

// A state the element does not have is refused.
void ZqModulePlanner::readData(ZqFrameReader &reader)
{
    quint8 index = 0, item = 0, state = 0;
    // The item is checked before the state byte is read, so data of another item is not mistaken
    // for a movement state.
    if (!reader.read(index, item) || item != dataPlanner_statusME || !reader.read(state) || state > ME_complete)
        return;
    if (state != m_statusME) {
        // Stored before the signal and only when different, so repeated polls with the same state
        // stay silent.
        m_statusME = statusMovElement(state);
        emit changedStatusMovElement(statusMovElement(state));
    }
}

bool ZqModulePlanner::readError(ZqFrameReader &reader)
{
    // reset() is emitted only for an error that the base class could read.
    if (!ZqModule::readError(reader))
        return false;
    emit reset();
    return true;
}

QString ZqModulePlanner::moduleErrorText(quint8 code, quint8 sub) const
{
    // Tested first, because these codes are looked up in the common module table and not in the
    // planner's own.
    if (code > errorModuleAbove) {
        qCDebug(lcDevice) << "ZqModulePlanner error module" << code << sub;
        return getErrorStr(errorModule, code);
    }
    // The code only names the group here and the second byte picks the text: code 4 with 3 gives
    // "Axis:" and entry 3 of the axis table.
    if (code == errorAxisCode) {
        qCDebug(lcDevice) << "ZqModulePlanner error axis" << code << sub;
        return QStringLiteral("Axis:") + getErrorStr(errorAxis, sub);
    }
    if (code == errorElementCode) {
        qCDebug(lcDevice) << "ZqModulePlanner error element" << code << sub;
        return QStringLiteral("Elements:") + getErrorStr(errorElementPlanner, sub);
    }
    qCDebug(lcDevice) << "ZqModulePlanner error" << code << sub;
    return getErrorStr(errorPlanner, code);
}

// ---- settings ------------------------------------------------------------

bool ZqModulePlanner::bindInput(typeInputPlanner role, int index)
{
    const QString note = QLatin1String(inputNotes[role]);
    int bound = 0;
    // The probe needs no handler on the input: changedProbe() comes from the controller's point
    // replies.
    if (role == inPlanner_probe) {
        bound = m_inputs[role].bind(getDevice(), index, note);
    } else {
        const auto changed = role == inPlanner_pause  ? &ZqModulePlanner::changedPause
                             : role == inPlanner_stop ? &ZqModulePlanner::changedStop
                                                      : &ZqModulePlanner::changedStart;
        bound = m_inputs[role].bind(getDevice(), index, note, this, [this, role, changed] {
            // Looked up at the time of the call, so the handler works with the element bound then.
            // Updates without a change of level are not passed on.
            const ZqIOPut *input = m_inputs[role].element();
            if (input->isChanged())
                emit(this->*changed)(input->isNow());
        });
    }
    // The start input is the host's alone.
    if (role != inPlanner_start)
        setInput(role, quint8(bound));
    return true;
}

ZqIOPut *ZqModulePlanner::getInput(typeInputPlanner role) const
{
    // A role outside the four would index past the array; it gets the shared element In0 instead,
    // so the range case does not give null.
    return role >= inPlanner_probe && role <= inPlanner_start ? m_inputs[role].element() : &ZqIOPut::In0;
}

bool ZqModulePlanner::setOutAntidive(int index)
{
    // The controller is sent the index that bind() returns, which need not be the one asked for.
    const int bound = m_outAntidive.bind(getDevice(), index, QStringLiteral("outAntidive"));
    return setOutput(outPlanner_antidive, quint8(bound));
}

ZqIOPut *ZqModulePlanner::getOutput(typeOutputPlanner role) const
{
    return role == outPlanner_antidive ? m_outAntidive.element() : &ZqIOPut::Out;
}

bool ZqModulePlanner::setInput(typeInputPlanner role, quint8 index)
{
    return send(cmdInput, quint8(role), index);
}

bool ZqModulePlanner::setOutput(typeOutputPlanner role, quint8 index)
{
    return send(cmdOutput, quint8(role), index);
}

bool ZqModulePlanner::setIgnoreInput(typeInputPlanner role, quint8 on)
{
    // Only pause and stop can be ignored; for another role nothing is stored or sent.
    if (role == inPlanner_pause)
        m_ignorePause = on != 0;
    else if (role == inPlanner_stop)
        m_ignoreStop = on != 0;
    else
        return false;
    return send(cmdIgnoreInput, quint8(role), on);
}

bool ZqModulePlanner::setActInProbe(quint8 action)
{
    m_actInProbe = action;
    qCDebug(lcDevice) << "ZqModulePlanner::setActInProbe" << action;
    return send(cmdActInProbe, action);
}

bool ZqModulePlanner::setFAntidive(float f)
{
    // Refuses negative values and, through the negation, NaN.
    if (!(f >= 0))
        return false;
    m_FAntidive = f;
    return send(cmdSetData, quint8(dataPlanner_Fantidive), f);
}

bool ZqModulePlanner::setISpindle(quint8 index)
{
    m_iSpindle = index;
    return send(cmdISpindle, index);
}

ZqSpindle *ZqModulePlanner::getSpindle() const
{
    const ZqDevice *device = getDevice();
    // Searched on each call and not cached, since the spindle module may be created later. The
    // result is null without a device, without that module or if its getSpindle() gives null.
    auto *spindles = device ? qobject_cast<ZqModuleSpindle *>(device->getModule(typeMSpindle)) : nullptr;
    return spindles ? spindles->getSpindle(m_iSpindle) : nullptr;
}

bool ZqModulePlanner::setWaitAxis(bool on)
{
    m_waitAxis = on;
    return send(cmdWaitAxis, quint8(on));
}

bool ZqModulePlanner::setWaitSFastElement(bool on)
{
    m_waitSFastElement = on;
    return send(cmdWaitSFast, quint8(on));
}

// The controller takes the delay in tens, in one byte.
bool ZqModulePlanner::setAutoOffSOut(int delay)
{
    // The largest byte stands for 2550, so 3000 is stored as 2550 and sent as 255. Below that the
    // division drops the last digit: 1234 is sent as 123. The value is stored before the firmware
    // test and is kept even when it cannot be sent.
    m_autoOffSOut = delay >= 2560 ? 2550 : delay;
    if (firmwareBelow(firmwareOutputTasks)) {
        qCDebug(lcDevice) << "no support: comPlanner_setAutoOffSOut";
        return false;
    }
    return send(cmdAutoOffSOut, quint8(m_autoOffSOut / 10));
}

void ZqModulePlanner::backup()
{
    // Each stored value goes back through its own setter, so sending and binding follow the same
    // path as a change by the user.
    setKF(m_KF);
    setKSOut(m_KSOut);
    setSmoothAng(m_smoothAng);
    setModeRun(m_modeRun);
    setWaitAxis(m_waitAxis);
    setInProbe(m_inputs[inPlanner_probe].index());
    setInPause(m_inputs[inPlanner_pause].index());
    setOutAntidive(m_outAntidive.index());
    // setIAxisSlave() assigns m_axes while reading from the pointer it was given; this copy keeps
    // the data alive meanwhile.
    const QVector<quint8> axes = m_axes;
    setIAxisSlave(axes.constData(), quint8(axes.size()));
    setActInProbe(m_actInProbe);
    // Kept in the controller file as well, and lost in a reset like the rest.
    setInStop(m_inputs[inPlanner_stop].index());
    setKFpause(m_KFpause);
    // Starting a running QTimer restarts it, so the next poll is put off until the settings have
    // been sent.
    m_poll.start(restartMs);
}

// ---- configuration -------------------------------------------------------

namespace {

using PlannerAttr = ZqXmlAttr<ZqModulePlanner>;
using Text = std::optional<QString>;
using Kind = ZqXmlValue::Kind;

QString general(float v)
{
    // Six significant digits: 0.1f is written as 0.1 and not with the further digits of its binary
    // value.
    return ZqTextForm::exact(v, 'g', 6);
}

template<ZqModulePlanner::typeInputPlanner role>
constexpr PlannerAttr inputAttr(const char *name)
{
    // The upper limit is 255 because an input index travels in one byte. The role is a template
    // parameter, since a lambda that captured it could not become a plain function pointer.
    return {name, Kind::Whole, 0, 255,
            [](ZqModulePlanner &p, const ZqXmlTaken &v) {
                // Picked by role, so the order must be that of typeInputPlanner: probe, pause,
                // stop, start. It differs from the order of the attributes in the file.
                constexpr bool (ZqModulePlanner::*bind[])(int) = {
                    &ZqModulePlanner::setInProbe, &ZqModulePlanner::setInPause, &ZqModulePlanner::setInStop,
                    &ZqModulePlanner::setInStart};
                (p.*bind[role])(v.whole());
            },
            [](const ZqModulePlanner &p) -> Text { return QString::number(p.getInput(role)->getIndex()); }};
}

// Written and read in this order; "iSpindle" only in older files, where an
// element without it means spindle 0.
const PlannerAttr plannerAttrs[] = {
    {"SmoothAngGr", Kind::Real, 0, 30,
     [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setSmoothAng(float(v.number())); },
     [](const ZqModulePlanner &p) -> Text { return general(p.getSmoothAng()); }},
    {"waitAxis", Kind::Flag, 0, 1, [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setWaitAxis(v.flag()); },
     [](const ZqModulePlanner &p) -> Text { return QString::number(int(p.isWaitAxis())); }},
    {"waitSFastElement", Kind::Flag, 0, 1,
     [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setWaitSFastElement(v.flag()); },
     [](const ZqModulePlanner &p) -> Text { return QString::number(int(p.isWaitSFastElement())); }},
    {"KFpause", Kind::Real, -FLT_MAX, FLT_MAX,
     [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setKFpause(float(v.number())); },
     [](const ZqModulePlanner &p) -> Text { return general(p.getKFpause()); }},
    inputAttr<ZqModulePlanner::inPlanner_probe>("inProbe"),
    inputAttr<ZqModulePlanner::inPlanner_start>("inStart"),
    inputAttr<ZqModulePlanner::inPlanner_pause>("inPause"),
    inputAttr<ZqModulePlanner::inPlanner_stop>("inStop"),
    {"outAntidive", Kind::Whole, 0, 255, [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setOutAntidive(v.whole()); },
     [](const ZqModulePlanner &p) -> Text {
         return QString::number(p.getOutput(ZqModulePlanner::outPlanner_antidive)->getIndex());
     }},
    {"iSpindle", Kind::Whole, 0, 255, [](ZqModulePlanner &p, const ZqXmlTaken &v) { p.setISpindle(quint8(v.whole())); },
     nullptr, true},
};

} // namespace

QString ZqModulePlanner::writeXMLData(QXmlStreamWriter &writer)
{
    QString first = ZqModule::writeXMLData(writer);
    ZqXmlTable::note(first, ZqXmlTable::write(writer, plannerAttrs, *this));
    return first;
}

// Older files keep the settings of the planner's spindle on this element:
// the spindle attributes and "spindleData" rows inside it. All of it is
// checked before any of it is taken.
void ZqModulePlanner::readXMLData(QXmlStreamReader &reader)
{
    // Copied first, because reading the rows moves the reader on from this start element and its
    // attributes are then no longer available.
    const QXmlStreamAttributes attributes = reader.attributes();
    QList<ZqSpindleData> rows;
    // The attribute checks stand before readXMLRows() for the same reason: they need the reader
    // still at the start element. If one check fails, the planner keeps its present settings.
    if (!checkXMLActions(reader) || !ZqXmlTable::check(reader, plannerAttrs) || !ZqSpindle::checkXMLSettings(reader, true)
        || !ZqSpindle::readXMLRows(reader, QStringLiteral("spindleData"), "index", &rows))
        return;
    takeXMLActions(attributes);
    ZqXmlTable::take(attributes, plannerAttrs, *this);
    ZqDevice *device = getDevice();
    // The spindle settings need a module to hold them, so it is created if the device has none
    // yet.
    if (device && !device->getModule(typeMSpindle))
        device->createModule(typeMSpindle);
    // Looked up only after the planner's attributes are taken, because "iSpindle" among them
    // decides which spindle gets the settings.
    ZqSpindle *spindle = getSpindle();
    if (!spindle)
        return;
    spindle->takeXMLSettings(attributes, true);
    for (const ZqSpindleData &row : qAsConst(rows))
        spindle->addDataSpindle(row);
}
