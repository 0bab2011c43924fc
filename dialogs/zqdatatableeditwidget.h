#pragma once

#include "ui_zqdatatableeditwidget.h"
#include "zqdatalist.h"

#include <QDialog>

class ZqDataTableModel;

// Edits its own copy of a record list: rows added above the first selected
// cell (or at the top) and removed at it, columns chosen from fixed lists.
// The caller reads dataList() after an accepted exec(); a cancelled dialog
// leaves the caller's list as it was. An entry the model refuses (no finite
// number in a number column) keeps the cell as it was and is named in a
// warning.
class ZqDataTableEditWidget : public QDialog
{
    Q_OBJECT

public:
    ZqDataTableEditWidget(const ZqDataList &list, QWidget *parent = nullptr);

    // The cells of `column` are chosen from the comma-separated choices.
    void setCBDelegateColumns(int column, const QString &choices);
    ZqDataList dataList() const { return list; }

    Ui::ZqDataTableEditWidget ui;
    // Callers set its columns, decimals and number keys before exec().
    ZqDataTableModel *model;

private:
    int firstSelectedRow() const;
    void addRow();
    void removeRow();

    ZqDataList list;
};
