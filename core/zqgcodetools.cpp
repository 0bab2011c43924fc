/*
 * Keeps the tool table and works out from it the length, diameter and position offsets that moves
 * use. Different numbers choose the row: curToolNumber() for the tool in use, offsetTool for the
 * position offset, and the H and D words for length and diameter. Sums of a base column and its
 * wear column are cached, one row per cache, under the same lock as the table. Row access goes
 * through the helpers shared with the coordinate systems.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqlogcore.h"

#include <QMutexLocker>

using namespace zqgcode;

QVariant ZqGCode::getDataTool(int iTool, const QString &key, const QVariant &defValue) const
{
    return valueOf(Table::Tools, iTool, key, defValue);
}

QVariantMap ZqGCode::getTool(int iTool) const
{
    return rowOf(Table::Tools, iTool);
}

ZqData ZqGCode::getDataTools() const
{
    return tableCopy(Table::Tools);
}

void ZqGCode::setDataTools(const ZqData &data)
{
    replaceTable(Table::Tools, data);
}

void ZqGCode::setShowHeadersTools(const QStringList &headers)
{
    setShowHeaders(Table::Tools, headers);
}

double ZqGCode::getDataToolNum(int iTool, const QString &key, double defvalue) const
{
    return getDataTool(iTool, key, defvalue).toDouble();
}

int ZqGCode::curToolNumber() const
{
    // A tool set by setCurTool() wins over the T word, tool 0 included; a negative curTool means
    // none is set.
    return m_state.curTool >= 0 ? m_state.curTool : getT();
}

double ZqGCode::getDataCurToolNum(const QString &key, double defvalue) const
{
    return getDataToolNum(curToolNumber(), key, defvalue);
}

double ZqGCode::getHTool(int index) const
{
    // The bare column without wear; getHToolOfst() gives the length that moves use.
    return m_state.disableToolH ? 0 : getDataToolNum(index, QStringLiteral("H"), 0);
}

double ZqGCode::getDTool(int index) const
{
    return getDataToolNum(index, QStringLiteral("D"), 0);
}

bool ZqGCode::setTool(int iTool, const QVariantMap &row)
{
    // Tool 0 is a valid row, unlike row 0 of the coordinate systems.
    return iTool >= 0 && storeRow(Table::Tools, iTool, row);
}

bool ZqGCode::setDataTool(int ikey, const QString &key, const QVariant &value)
{
    return ikey >= 0 && editRow(Table::Tools, ikey, [&](QVariantMap &row) { row.insert(key, value); });
}

void ZqGCode::setHTool(int i, double h)
{
    qCDebug(lcCore) << "setHTool" << i << h;
    setDataTool(i, QStringLiteral("H"), h);
}

void ZqGCode::setDTool(int i, double d)
{
    qCDebug(lcCore) << "setDTool" << i << d;
    setDataTool(i, QStringLiteral("D"), d);
}

void ZqGCode::addValueCurTool(const QString &key, double add)
{
    addValueTool(curToolNumber(), key, add);
}

// A text that is not a number stays. The sum is taken under the table's lock.
void ZqGCode::addValueTool(int tool, const QString &key, double add)
{
    const auto number = [&key](const QVariantMap &row, bool *ok) {
        // A missing cell counts as 0, so the first addition creates it.
        const QVariant old = row.value(key);
        *ok = true;
        return old.isValid() ? old.toDouble(ok) : 0.0;
    };
    if (add == 0 || tool < 0)
        return;
    bool ok;
    // Tested ahead because editRow() stores and signals even when the edit changes nothing.
    number(getTool(tool), &ok);
    if (!ok)
        return;
    editRow(Table::Tools, tool, [&](QVariantMap &row) {
        // Read again under the lock, as another thread may have changed the cell since the test. A
        // wear of 0.2 with 0.05 added becomes 0.25.
        const double value = number(row, &ok);
        if (ok)
            row.insert(key, value + add);
    });
}

void ZqGCode::removeTool(int ikey)
{
    removeRow(Table::Tools, ikey);
}

bool ZqGCode::isContainsDataTool(int iTool, const QString &key) const
{
    return hasColumn(Table::Tools, iTool, key);
}

QString ZqGCode::getTGStr(int iTool) const
{
    return QStringLiteral("T%1").arg(iTool == -1 ? m_state.curTool : iTool);
}

void ZqGCode::setOffsetTool(int index)
{
    if (index < 0)
        return;
    const int was = m_state.offsetTool;
    // Both offset tools are set before either signal, so a receiver sees the new choice.
    m_state.offsetTool = index;
    m_state.offsetTurnTool = index;
    if (was != index)
        tellTool(was);
    tellTool(index);
}

int ZqGCode::wordTool(char letter) const
{
    // The remainder keeps the row below 65536: 65541 names tool 5.
    return truncInt(getValue(letter)) % 65536;
}

double ZqGCode::getHToolOfst() const
{
    const bool plus = m_state.GCode[43];
    // Length counts only under G43 or G44. With H 50 and Hw -0.2, G43 gives 49.8 and G44 gives
    // -49.8.
    if (m_state.disableToolH || (!plus && !m_state.GCode[44]))
        return 0;
    const double length = toolSum(lengthCache, wordTool('H'), QStringLiteral("H"), QStringLiteral("Hw"));
    return plus ? length : -length;
}

double ZqGCode::getDToolOfst() const
{
    return toolSum(diameterCache, wordTool('D'), QStringLiteral("D"), QStringLiteral("Dw"));
}

// The cache remembers the row but not the columns, so each pair of columns needs a cache of its
// own; sharing one would return a length as a diameter.
double ZqGCode::toolSum(RowCache<double> &cache, int iTool, const QString &column, const QString &wear) const
{
    QMutexLocker lock(&mutexTools);
    const ZqData &tools = table(Table::Tools);
    if (cache.stamp != tools.stamp() || cache.key != iTool) {
        const QVariantMap tool = tools.getData(iTool);
        cache = {tools.stamp(), iTool, num(tool, column) + num(tool, wear)};
    }
    return cache.value;
}

int ZqGCode::getCompSide() const
{
    const int side = m_state.GCode[41] ? 1 : (m_state.GCode[42] ? -1 : 0);
    if (side == 0)
        return 0;
    // A negative diameter swaps the sides: D 6 with Dw -6.1 sums to -0.1, and G41 then gives -1
    // like G42.
    return getDToolOfst() < 0 ? -side : side;
}

ZqGPoint ZqGCode::getGToolOfst(int iTool) const
{
    if (iTool == -1)
        iTool = m_state.offsetTool;
    // Tests the active offset tool, not iTool: with none active, the offset of whichever tool is
    // asked for is zero.
    if (m_state.offsetTool < 0 || m_state.disableToolOffset)
        return ZqGPoint();
    return toolOffsetOf(iTool);
}

// Reads the row whatever the state says; the switches that turn offsets off are getGToolOfst()'s
// concern.
ZqGPoint ZqGCode::toolOffsetOf(int iTool) const
{
    QMutexLocker lock(&mutexTools);
    const ZqData &tools = table(Table::Tools);
    if (toolCache.stamp != tools.stamp() || toolCache.key != iTool) {
        const QVariantMap tool = tools.getData(iTool);
        ZqGPoint ofs;
        ofs.x = num(tool, QStringLiteral("Xo")) + num(tool, QStringLiteral("Xw"));
        ofs.y = num(tool, QStringLiteral("Yo")) + num(tool, QStringLiteral("Yw"));
        ofs.z = num(tool, QStringLiteral("Zo")) + num(tool, QStringLiteral("Zw"));
        toolCache = {tools.stamp(), iTool, ofs};
    }
    return toolCache.value;
}

// Changes the point in place so that it stays at the same machine position under the active offset
// tool; iTool is the one it was held for. Without rotation, X 50 under an offset of 10 becomes 56
// under an offset of 4, and both are 60 on the machine.
ZqGPoint ZqGCode::movPointToActivToolOfst(int iTool, ZqGPoint &point) const
{
    if (iTool != m_state.offsetTool)
        point = point + getGToolOfst(iTool) - getGToolOfst(-1);
    return point;
}

bool ZqGCode::readToolFile(const QString &fileName)
{
    return readTable(fileName, Table::Tools);
}

bool ZqGCode::writeToolFile(const QString &fileName) const
{
    return writeTable(fileName, Table::Tools);
}
