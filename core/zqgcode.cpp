#include "zqgcode.h"

#include <QMutexLocker>

#include <utility>

ZqGCode::ZqGCode(QObject *parent)
    : QObject(parent)
{
    resetGCode(-1);
    for (int code : {94, 98, 90, 80, 17, 1, 61})
        setGCode(code);
    setValue('F', 200);
}

// The record replaces the whole start-up state, so it is taken as it is.
ZqGCode::ZqGCode(const ZqGCodeData &data, QObject *parent)
    : QObject(parent)
    , m_state(*data)
{
}

ZqGCodeData ZqGCode::runStart(const ZqGCodeData &data)
{
    ZqGCode g(data);
    ZqGCodeState &s = g.m_state;
    g.setGCode(40);
    g.setGCode(80);
    g.resetValValid();
    s.compFinished = true;
    s.compGPoint = s.curGPoint;
    s.compLastGPoint = s.curGPoint;
    s.compCornerBack = -1;
    s.firstDrill = false;
    const int t = valueIndex('T');
    s.values[t] = s.curTool >= 0 ? s.curTool : s.values[t];
    s.offsetTurnTool = s.offsetTool;
    return ZqGCodeData(s);
}

void ZqGCode::keepSetUp()
{
    const ZqGCodeData now = getData();
    QMutexLocker lock(&mutexPush);
    setUp = now;
}

void ZqGCode::returnToSetUp(bool exact)
{
    std::optional<ZqGCodeData> kept;
    {
        QMutexLocker lock(&mutexPush);
        kept = std::exchange(setUp, std::nullopt);
    }
    if (!kept)
        return;
    const ZqGCodeData now = getData();
    if (exact) {
        // Nothing moved: the set-up as it was; tables edited meanwhile stay.
        ZqGCodeState s = **kept;
        s.dataTools = now->dataTools;
        s.dataSC = now->dataSC;
        setData(ZqGCodeData(s), true);
        return;
    }
    const ZqGPoint machine = getCurPoint();
    setData(runStart(ZqGCodeData(withSetUp(*now, **kept))), true);
    // Where the machine stands, read in the set-up's frame.
    m_state.curGPoint = getPointActivSC(machine, true);
    m_state.lastGPoint = m_state.curGPoint;
    placeToolAtCurPoint();
}

ZqGCodeData ZqGCode::runStartData() const
{
    const ZqGCodeData now = getData();
    std::optional<ZqGCodeData> kept;
    {
        QMutexLocker lock(&mutexPush);
        kept = setUp;
    }
    return runStart(kept ? ZqGCodeData(withSetUp(*now, **kept)) : now);
}

void ZqGCode::enterRun(const ZqGCodeData &run)
{
    ZqGCodeState s = withModes(*getData(), *run);
    s.curGPoint = run->curGPoint;
    s.lastGPoint = run->lastGPoint;
    s.heightMapZ = run->heightMapZ;
    s.offsetTool = m_state.offsetTool;
    s.offsetTurnTool = m_state.offsetTurnTool;
    setData(ZqGCodeData(s), false);
    // The approach placed the tool at the line's start with the offsets in force.
    m_state.toolAtPoint = m_state.curGPoint;
    m_state.toolAtOffset = getGToolOfst(-1);
    m_state.toolPlaced = true;
}

// `now` with the modes, words and offsets of `setUp`; the tool in place and
// its offset row stay as now.
ZqGCodeState ZqGCode::withSetUp(const ZqGCodeState &now, const ZqGCodeState &setUp)
{
    ZqGCodeState s = withModes(now, setUp);
    s.offsetTool = now.offsetTool;
    s.offsetTurnTool = now.offsetTurnTool;
    return s;
}

// `was` with every mode, word and set value of `modes`; where it stands stays.
ZqGCodeState ZqGCode::withModes(const ZqGCodeState &was, const ZqGCodeState &modes)
{
    ZqGCodeState s = was;
    static_cast<ZqGCodeMoveState &>(s) = modes;
    s.curGPoint = was.curGPoint;
    static_cast<ZqGCodeValueState &>(s) = modes;
    static_cast<ZqGCodeSetState &>(s) = modes;
    s.compLastGPoint = modes.compLastGPoint;
    return s;
}

ZqGCodeData ZqGCode::getData() const
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    return ZqGCodeData(m_state);
}

void ZqGCode::setData(const ZqGCodeData &data, bool emitSignals)
{
    {
        QMutexLocker sc(&mutexSC);
        QMutexLocker tools(&mutexTools);
        QMutexLocker lock(&mutexData);
        m_state = *data;
        tableWrites.fetch_add(1, std::memory_order_acq_rel);
    }
    if (emitSignals) {
        tellTool(-1);
        tellSC(-1);
    }
}

void ZqGCode::push()
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    QMutexLocker stack(&mutexPush);
    pushList.append(ZqGCodeData(m_state));
}

void ZqGCode::pop(bool pop_curGPoint)
{
    QMutexLocker sc(&mutexSC);
    QMutexLocker tools(&mutexTools);
    QMutexLocker data(&mutexData);
    QMutexLocker stack(&mutexPush);
    if (pushList.isEmpty())
        return;
    ZqGCodeState restored = *qAsConst(pushList).last();
    pushList.removeLast();
    // Tables edited since the push survive; so does the position unless asked.
    restored.dataTools = m_state.dataTools;
    restored.dataSC = m_state.dataSC;
    if (!pop_curGPoint) {
        restored.curGPoint = m_state.curGPoint;
        restored.lastGPoint = m_state.lastGPoint;
    }
    m_state = std::move(restored);
    tableWrites.fetch_add(1, std::memory_order_acq_rel);
}

void ZqGCode::clearPush()
{
    QMutexLocker stack(&mutexPush);
    pushList.clear();
}
