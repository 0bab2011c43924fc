/*
 * Short calls that fill in the current tool or the active coordinate system for the table methods,
 * along with guarded access to a few state values. The coordinate system calls use activSC
 * directly, so they reach the chosen system even while G53 makes getActivSC() return 0.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"

using namespace zqgcode;

// The tool that was current is told too: its row is coloured no more.
void ZqGCode::setCurTool(int index)
{
    // Read before the change, because a negative index hands the choice back to the T word. With
    // curTool at -1 and T5, choosing 7 tells tool 5 and then tool 7.
    const int was = curToolNumber();
    m_state.curTool = index;
    if (was != curToolNumber())
        tellTool(was);
    tellTool(index);
}

int ZqGCode::getCurTool() const
{
    return curToolNumber();
}

void ZqGCode::setXDiam(bool en)
{
    // Under G7 getPointGCode() halves the X word; G8 takes it as a radius.
    setGCode(en ? 7 : 8);
}

bool ZqGCode::setDataCurTool(const QString &key, const QVariant &value)
{
    return setDataTool(getT(), key, value);
}

bool ZqGCode::setDataCurSC(const QString &key, const QVariant &value)
{
    return setDataSC(m_state.activSC, key, value);
}

bool ZqGCode::isContainsDataCurTool(const QString &key) const
{
    return isContainsDataTool(curToolNumber(), key);
}

bool ZqGCode::isContainsDataCurSC(const QString &key) const
{
    return isContainsDataSC(m_state.activSC, key);
}

QString ZqGCode::getDataToolStr(int iTool, const QString &key, const QString &defvalue) const
{
    return getDataTool(iTool, key, defvalue).toString();
}

QString ZqGCode::getDataCurToolStr(const QString &key, const QString &defvalue) const
{
    return getDataToolStr(curToolNumber(), key, defvalue);
}

double ZqGCode::getDataSCNum(int iSC, const QString &key, double defvalue) const
{
    // A stored text that is no number converts to 0, not to defvalue.
    return getDataSC(iSC, key, defvalue).toDouble();
}

QString ZqGCode::getDataSCStr(int iSC, const QString &key, const QString &defvalue) const
{
    return getDataSC(iSC, key, defvalue).toString();
}

double ZqGCode::getDataCurSCNum(const QString &key, double defvalue) const
{
    return getDataSCNum(m_state.activSC, key, defvalue);
}

QString ZqGCode::getDataCurSCStr(const QString &key, const QString &defvalue) const
{
    return getDataSCStr(m_state.activSC, key, defvalue);
}

void ZqGCode::setRotCurSC(double rot)
{
    setRotSC(m_state.activSC, rot);
}

double ZqGCode::calcRotCurSC(double x, double y) const
{
    return calcRotSC(m_state.activSC, x, y);
}

double ZqGCode::getRotCurSC() const
{
    return getRotSC(m_state.activSC);
}

int ZqGCode::getT() const
{
    return truncInt(getValue('T'));
}

void ZqGCode::setT(double T)
{
    setValue('T', T);
}

bool ZqGCode::isGCode(int i) const
{
    // The range is tested before the array is read, so a number outside the flags is simply not
    // active.
    return i >= 0 && i < ZqGCodeState::flagCount && m_state.GCode[i];
}

void ZqGCode::setOffsetBackLongDrill(double offset)
{
    // A negative offset, or NaN, leaves the previous one in place; 0 is accepted.
    if (offset >= 0)
        m_state.ofstBackLongDrill = offset;
}
