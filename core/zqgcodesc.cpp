/*
 * Keeps the coordinate systems: a table of rows holding offsets and a rotation, and the number of
 * the active one. Row access goes through the table helpers shared with the tools, which take the
 * table's lock and send their signals after releasing it. Point transforms take their numbers from
 * scNumbers(), which keeps the last row it parsed. Row 0 stands for G53, so the setters of single
 * rows and cells refuse it. Of the two setSC() forms, one stores a row and the other makes a
 * system active.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"

#include <QFile>
#include <QMutexLocker>

#include <cmath>

using namespace zqgcode;

namespace {

// Must keep the order of axes: offsetOf() and setOffsetSC() use one index for both arrays.
const QString offsetColumns[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                                 QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// Offset of a coordinate-system row: X..C from its columns, U, V, W zero.
ZqGPoint offsetOf(const QVariantMap &row)
{
    ZqGPoint ofs;
    for (int i = 0; i < 6; ++i)
        ofs.*axes[i] = num(row, offsetColumns[i]);
    return ofs;
}

} // namespace

ZqGCode::SCNumbers ZqGCode::scNumbers(int iSC) const
{
    // The lock covers the cache as well as the table, since this const method refills scCache.
    QMutexLocker lock(&mutexSC);
    // The const overload of table() is taken here; the other one counts a write and would make
    // activeOffsets() read its rows again.
    const ZqData &systems = table(Table::SC);
    // Only one row is cached, so asking for two systems in turn parses a row at each call.
    if (scCache.stamp != systems.stamp() || scCache.key != iSC) {
        const QVariantMap row = systems.getData(iSC);
        scCache = {systems.stamp(), iSC,
                   {offsetOf(row), num(row, QStringLiteral("Rot")), num(row, QStringLiteral("Xrot0")),
                    num(row, QStringLiteral("Yrot0"))}};
    }
    return scCache.value;
}

QVariantMap ZqGCode::getSC(int iSC) const
{
    return rowOf(Table::SC, iSC);
}

QVariant ZqGCode::getDataSC(int iSC, const QString &key, const QVariant &defValue) const
{
    return valueOf(Table::SC, iSC, key, defValue);
}

ZqData ZqGCode::getDataSC() const
{
    return tableCopy(Table::SC);
}

void ZqGCode::setDataSC(const ZqData &data)
{
    replaceTable(Table::SC, data);
}

void ZqGCode::setShowHeadersSC(const QStringList &headers)
{
    setShowHeaders(Table::SC, headers);
}

bool ZqGCode::setSC(int iSC, const QVariantMap &row)
{
    return iSC > 0 && storeRow(Table::SC, iSC, row);
}

bool ZqGCode::setDataSC(int ikey, const QString &key, const QVariant &value)
{
    return ikey > 0 && editRow(Table::SC, ikey, [&](QVariantMap &row) { row.insert(key, value); });
}

void ZqGCode::removeSC(int ikey)
{
    removeRow(Table::SC, ikey);
}

bool ZqGCode::isContainsDataSC(int iSC, const QString &key) const
{
    return hasColumn(Table::SC, iSC, key);
}

ZqGPoint ZqGCode::getOffsetSC(int iSC, bool *ok) const
{
    // Tells only that the index is not negative; a row need not exist for it.
    if (ok)
        *ok = iSC >= 0;
    return iSC < 0 ? ZqGPoint() : scNumbers(iSC).offset;
}

void ZqGCode::setOffsetSC(int iSC, const ZqGPoint &offset)
{
    if (iSC <= 0)
        return;
    // The six cells go in under one lock and stand or fall together: if one is refused, editRow()
    // stores none. U, V and W have no column.
    editRow(Table::SC, iSC, [&](QVariantMap &row) {
        for (int i = 0; i < 6; ++i)
            row.insert(offsetColumns[i], offset.*axes[i]);
    });
}

ZqGPoint ZqGCode::getRotPointSC(int iSC, int n, bool *ok) const
{
    if (ok)
        *ok = iSC >= 0;
    ZqGPoint p;
    if (iSC < 0)
        return p;
    const QVariantMap row = getSC(iSC);
    p.x = num(row, QStringLiteral("Xrot%1").arg(n));
    p.y = num(row, QStringLiteral("Yrot%1").arg(n));
    return p;
}

bool ZqGCode::setRotPointSC(int iSC, int n, const ZqGPoint &point)
{
    if (iSC < 1 || !std::isfinite(point.x) || !std::isfinite(point.y))
        return false;
    QVariantMap row = getSC(iSC);
    row.insert(QStringLiteral("Xrot%1").arg(n), point.x);
    row.insert(QStringLiteral("Yrot%1").arg(n), point.y);
    setSC(iSC, row);
    return true;
}

double ZqGCode::getRotSC(int iSC) const
{
    return getDataSC(iSC, QStringLiteral("Rot"), 0.0).toDouble();
}

void ZqGCode::setRotSC(int iSC, double rot)
{
    setDataSC(iSC, QStringLiteral("Rot"), rot);
}

// The turn about base point 0 that brings the direction of check point 1 onto that of (x, y). With
// the base at (0, 0), the check point at (10, 0) and (10, 10) measured, it is 45 - 0 = 45 degrees.
// The difference is not normalised: directions of -170 and 170 give -340, not 20.
double ZqGCode::calcRotSC(int iSC, double x, double y) const
{
    const ZqGPoint p0 = getRotPointSC(iSC, 0);
    const ZqGPoint p1 = getRotPointSC(iSC, 1);
    return (std::atan2(y - p0.y, x - p0.x) - std::atan2(p1.y - p0.y, p1.x - p0.x)) * 180.0 / M_PI;
}

bool ZqGCode::readSCFile(const QString &fileName)
{
    return readTable(fileName, Table::SC);
}

bool ZqGCode::writeSCFile(const QString &fileName) const
{
    return writeTable(fileName, Table::SC);
}

bool ZqGCode::loadSCFile(const QString &fileName, const QString &oldFileName)
{
    if (QFile::exists(oldFileName) && readSCFile(oldFileName)) {
        // The older file goes only once its table is safely in the new one.
        if (writeSCFile(fileName))
            QFile::remove(oldFileName);
        return true;
    }
    return readSCFile(fileName);
}

void ZqGCode::setSC(int isc)
{
    if (isc == m_state.activSC || isc < 1 || isc > 105)
        return;
    // A system without a row gets one before it becomes active; editRow() adds the label and also
    // signals -1, as for a change of the whole table.
    bool exists;
    rowOf(Table::SC, isc, &exists);
    if (!exists)
        setDataSC(isc, QStringLiteral("index"), isc);
    // The system that was active is told too: its row is coloured no more.
    const int was = m_state.activSC;
    // Set before both signals, so that a receiver asking for the active system gets the new one.
    m_state.activSC = isc;
    if (was >= 1)
        tellSC(was);
    tellSC(isc);
}

int ZqGCode::getActivSC(ZqGPoint *offset) const
{
    // G53 hides the chosen system without forgetting it: activSC stays and counts again once the
    // flag is off.
    const int isc = m_state.GCode[53] ? 0 : m_state.activSC;
    if (offset)
        *offset = m_state.GCode[53] ? ZqGPoint() : getOffsetSC(isc);
    return isc;
}

QString ZqGCode::getSCGStr(int iSC) const
{
    if (iSC == -1)
        iSC = m_state.activSC;
    // Rows 1 to 6 are G54 to G59 and row 7 is G154 P1, so the highest selectable row, 105, is G154
    // P99. Row 0 gives G53. checkedRows() compares the labels in a table file with this text.
    if (iSC >= 7)
        return QStringLiteral("G154 P%1").arg(iSC - 6);
    return QStringLiteral("G%1").arg(iSC + 53);
}
