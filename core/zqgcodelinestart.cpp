// The state at the start of a line, kept so that a refused line is taken back.
#include "zqgcode.h"
#include "zqgcode_p.h"

#include <QMutexLocker>

using namespace zqgcode;

void ZqGCode::saveLineStart(const LineWords &seen)
{
    LineStart &k = lineStart;
    k.move = m_state;
    k.saved = true;
    // Values are kept as the line writes them.
    k.valuesKept = 0;
    k.setSaved = false;
    // Most lines hold no word, and run in no mode, that writes more.
    if ((seen.g & (actionCodes | systemCodes)) || (seen.letters & letterBit('T')) || m_state.GCode[16]
        || m_state.GCode[81] || m_state.GCode[83] || k.sc || k.tools || k.g59)
        saveLineRest(seen);
}

// The rest only for the words and modes that write it (ZqGCodeSetState): a
// line action, a system, a T; a hole of a cycle, a move under G16. A T names
// a tool row, a system code makes its row, G68 and G69 turn a system, G59 V
// stores F: those rows are kept under their locks.
void ZqGCode::saveLineRest(const LineWords &seen)
{
    LineStart &k = lineStart;
    const ZqGCodeState &s = m_state;
    const bool tools = seen.letters & letterBit('T');
    k.setSaved = (seen.g & (actionCodes | systemCodes)) || tools || s.GCode[16] || s.GCode[81] || s.GCode[83];
    if (k.setSaved)
        k.set = s;
    const bool sc = seen.g & (systemCodes | gBit<68> | gBit<69>);
    keepForUndo(mutexSC, sc, k.sc, k.dataSC, m_state.dataSC);
    keepForUndo(mutexTools, tools, k.tools, k.dataTools, m_state.dataTools);
    keepForUndo(mutexData, seen.g & gBit<59>, k.g59, k.G59Values, m_state.G59Values);
}

void ZqGCode::undoLine()
{
    if (!lineStart.saved)
        return;
    LineStart &k = lineStart;
    k.saved = false;
    // The rows and the stored value the line may have written, by its words.
    const int toolRow = getT();
    const int scRow = m_state.activSC;
    const int g59Key = truncInt(getValue('V'));
    const auto differs = [&](char letter) {
        const int i = valueIndex(letter);
        return m_state.values[i] != startValue(i);
    };
    const bool toolsTold = differs('T') || differs('D') || differs('H')
                           || (k.setSaved && (m_state.offsetTool != k.set.offsetTool
                                              || m_state.offsetTurnTool != k.set.offsetTurnTool));
    const bool scTold = k.setSaved && m_state.activSC != k.set.activSC;
    static_cast<ZqGCodeMoveState &>(m_state) = k.move;
    for (quint32 kept = k.valuesKept; kept; kept &= kept - 1) {
        const int i = qCountTrailingZeroBits(kept);
        m_state.values[i] = k.values[i];
    }
    if (k.setSaved)
        static_cast<ZqGCodeSetState &>(m_state) = k.set;
    m_state.lastGPoint = m_state.curGPoint;
    if (k.g59) {
        QMutexLocker lock(&mutexData);
        if (k.G59Values.contains(g59Key))
            m_state.G59Values.insert(g59Key, k.G59Values.value(g59Key));
        else
            m_state.G59Values.remove(g59Key);
    }
    if (k.tools)
        undoRow(Table::Tools, k.dataTools, toolRow);
    if (k.sc)
        undoRow(Table::SC, k.dataSC, scRow);
    clearLineG();
    MList.clear();
    lineWords = LineWords();
    startSC = getActivSC();
    if (toolsTold)
        tellTool(-1);
    if (scTold)
        tellSC(-1);
}

// The one row the line wrote, as the line found it; rows that another
// thread wrote meanwhile stay as they are.
void ZqGCode::undoRow(Table t, const ZqData &found, int key)
{
    const bool existed = found.contains(key);
    const QVariantMap was = found.getData(key);
    {
        QMutexLocker lock(&tableMutex(t));
        const ZqData &live = qAsConst(*this).table(t);
        if (existed ? live.getData(key) == was : !live.contains(key))
            return;
        if (existed)
            table(t).setData(key, was);
        else
            table(t).takeData(key);
    }
    emitChanged(t, key);
}
