/*
 * Chooses the cell backgrounds of the tool table. data sends the background role of real cells to
 * background, which compares the row's number with values asked from the G-code state at each
 * call.
 */
#include "zqgtoolstablemodel.h"

#include "zqgcode.h"

namespace {
const QStringList offsetKeys = {"Xo", "Yo", "Zo", "Xw", "Yw", "Zw"};
const QStringList lengthKeys = {"H", "Hw"};
const QStringList diameterKeys = {"D", "Dw"};
} // namespace

ZqGToolsTableModel::ZqGToolsTableModel(ZqGCode *gcode, QObject *parent)
    : ZqGDataTableModel({gcode, ZqGTable::Tools}, QStringLiteral("GCode,Diam,D,H,Xo,Yo,Zo,all"), parent)
{
}

QVariant ZqGToolsTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::BackgroundRole || !isCell(index))
        return ZqGDataTableModel::data(index, role);
    return background(index);
}

// Read from the model's own copy: a repaint of a thousand tools copies
// nothing.
QVariant ZqGToolsTableModel::background(const QModelIndex &index) const
{
    const QString key = headerKey(index.column());
    const int n = numberAt(index.row());
    if (key == indexKey || key == gcodeKey) {
        // The current tool is tested first: if tool 5 is both current and programmed, its row gets
        // activeColor.
        if (n == gcode()->getCurTool())
            return activeColor;
        if (n == int(gcode()->getValue('T')))
            return programmedColor;
        return QVariant();
    }
    // With the H word at 3, row 3 colours its H and Hw cells, but D and Dw only if the D word is 3
    // too. H and D are compared as doubles, so 3.5 matches no row, whereas T above is cut to an
    // integer.
    const bool active = (offsetKeys.contains(key) && n == gcode()->getOffsetTool())
                        || (lengthKeys.contains(key) && double(n) == gcode()->getValue('H'))
                        || (diameterKeys.contains(key) && double(n) == gcode()->getValue('D'));
    return active ? QVariant(activeColor) : ZqGDataTableModel::data(index, Qt::BackgroundRole);
}
