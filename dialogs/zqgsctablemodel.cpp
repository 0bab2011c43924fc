#include "zqgsctablemodel.h"

#include "zqgcode.h"

ZqGSCTableModel::ZqGSCTableModel(ZqGCode *gcode, QObject *parent) : ZqGDataTableModel(gcode, parent)
{
    connect(gcode, &ZqGCode::changedSC, this, &ZqGSCTableModel::update);
    update(-1);
}

ZqData ZqGSCTableModel::stateTable() const
{
    return gcode->getDataSC();
}

void ZqGSCTableModel::storeField(int key, const QString &column, const QVariant &value)
{
    gcode->setDataSC(key, column, value);
}

void ZqGSCTableModel::storeShowHeaders(const QStringList &list)
{
    gcode->setShowHeadersSC(list);
}

QString ZqGSCTableModel::defaultHeaders() const
{
    return QStringLiteral("MAC,GCode,X,Y,Z,all");
}

QVariant ZqGSCTableModel::data(const QModelIndex &index, int role) const
{
    const QString key = headerKey(index.column());
    if (role != Qt::BackgroundRole || !isCell(index) || (key != indexKey && key != gcodeKey))
        return ZqGDataTableModel::data(index, role);
    return numberAt(index.row()) == gcode->getSC() ? QVariant(activeColor) : QVariant();
}
