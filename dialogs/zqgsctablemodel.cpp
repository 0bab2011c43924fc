/*
 * Decides the background of the two key columns in the coordinate-system table and leaves the rest
 * to ZqGDataTableModel.
 */
#include "zqgsctablemodel.h"

#include "zqgcode.h"

ZqGSCTableModel::ZqGSCTableModel(ZqGCode *gcode, QObject *parent)
    : ZqGDataTableModel({gcode, ZqGTable::SC}, QStringLiteral("MAC,GCode,X,Y,Z,all"), parent)
{
}

QVariant ZqGSCTableModel::data(const QModelIndex &index, int role) const
{
    const QString key = headerKey(index.column());
    if (role != Qt::BackgroundRole || !isCell(index) || (key != indexKey && key != gcodeKey))
        return ZqGDataTableModel::data(index, role);
    // An invalid QVariant leaves an inactive row with the view's default background.
    return numberAt(index.row()) == gcode()->getSC() ? QVariant(activeColor) : QVariant();
}
