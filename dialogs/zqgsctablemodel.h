#pragma once

#include "zqgdatatablemodel.h"

// The coordinate-system table of the G-code state; the row of the active
// system is coloured.
class ZqGSCTableModel : public ZqGDataTableModel
{
    Q_OBJECT

public:
    ZqGSCTableModel(ZqGCode *gcode, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
