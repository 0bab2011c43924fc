#pragma once

#include "zqgdatatablemodel.h"

// The tool table of the G-code state. The rows of the current tool, of the
// programmed tool (T word) and of the tools whose offsets are in use (the
// tool-offset row, the H and the D word) are coloured.
class ZqGToolsTableModel : public ZqGDataTableModel
{
    Q_OBJECT

public:
    ZqGToolsTableModel(ZqGCode *gcode, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVariant background(const QModelIndex &index) const;
};
