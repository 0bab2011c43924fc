#include "zqgcode.h"

#include <QMutexLocker>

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

ZqGCode::~ZqGCode() = default;

ZqGCodeData ZqGCode::runStart(const ZqGCodeData &data)
{
    const ZqGCodeState &was = *data;
    // The init line reads under the machine's type and tables, as at start-up.
    ZqGCode fresh;
    ZqGCodeState &f = fresh.m_state;
    f.typeCode = was.typeCode;
    f.dataTools = was.dataTools;
    f.dataSC = was.dataSC;
    f.maskGPoint = was.maskGPoint;
    fresh.loadStr(was.strInit);

    ZqGCodeState s = withModes(was, f);
    const int t = valueIndex('T');
    s.values[t] = was.curTool >= 0 ? was.curTool : was.values[t];
    s.activSC = was.activSC;
    s.offsetTool = was.offsetTool;
    s.offsetTurnTool = was.offsetTool;
    return ZqGCodeData(s);
}

ZqGCodeData ZqGCode::resumed(const ZqGCodeData &data, const ZqGCodeData &modes)
{
    ZqGCodeState s = withModes(*data, *modes);
    s.compGPoint = data->compGPoint;
    return ZqGCodeData(s);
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
