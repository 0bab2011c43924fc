#include "zqdatatableeditwidget.h"

#include "zqcomboboxdelegate.h"
#include "zqdatatablemodel.h"
#include "zqrefusedwrites.h"

ZqDataTableEditWidget::ZqDataTableEditWidget(const ZqDataList &list, QWidget *parent)
    : QDialog(parent), list(list)
{
    ui.setupUi(this);
    model = new ZqDataTableModel(&this->list, this);
    ui.tableView->setModel(model);
    connect(ui.pbAdd, &QPushButton::clicked, this, &ZqDataTableEditWidget::addRow);
    connect(ui.pbRemove, &QPushButton::clicked, this, &ZqDataTableEditWidget::removeRow);
    // After the cell editor has closed, not from inside its commit.
    connect(model, &ZqDataTableModel::refusedEntry, this,
            [this](const QString &why) { ZqRefusedWrites::tell(this, windowTitle(), why); }, Qt::QueuedConnection);
}

void ZqDataTableEditWidget::setCBDelegateColumns(int column, const QString &choices)
{
    ui.tableView->setItemDelegateForColumn(column, new ZqComboBoxDelegate(choices.split(QLatin1Char(',')), this));
}

// The row of the first index the selection model lists, -1 without one.
int ZqDataTableEditWidget::firstSelectedRow() const
{
    const QModelIndexList selected = ui.tableView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ZqDataTableEditWidget::addRow()
{
    model->insertRows(qMax(0, firstSelectedRow()), 1);
}

void ZqDataTableEditWidget::removeRow()
{
    const int row = firstSelectedRow();
    if (row >= 0)
        model->removeRows(row, 1);
}
