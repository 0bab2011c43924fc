#include "zqdatawidget.h"

#include "zqdatatablemodel.h"
#include "zqeditheaderdialog.h"
#include "zqtbardata.h"

#include <QHeaderView>
#include <QToolBar>

ZqDataWidget::ZqDataWidget(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}

// The view goes after this widget's members and closes an editor still
// open as it goes: that close must not reach them.
ZqDataWidget::~ZqDataWidget()
{
    disconnect(ui.tableViewData->itemDelegate(), nullptr, this, nullptr);
}

void ZqDataWidget::setModel(ZqDataTableModel *m)
{
    model = m;
    QTableView *view = ui.tableViewData;
    view->setModel(model);
    QAbstractItemDelegate *delegate = view->itemDelegate();
    // Escape closes an editor without committing: nothing is copied then.
    connect(delegate, &QAbstractItemDelegate::commitData, this, [this, view](QWidget *editor) {
        const QModelIndex at = view->indexAt(editor->geometry().center());
        committed = at.isValid() ? at : view->currentIndex();
        targets.clear();
        for (const QModelIndex &cell : view->selectionModel()->selection().indexes())
            targets << cell;
    });
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (committed.isValid())
            fillSelection();
        committed = QPersistentModelIndex();
        targets.clear();
    });
    view->horizontalHeader()->setToolTip(tr("double click for edit column"));
    connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, &ZqDataWidget::openChooser);
}

// The committed cell's value as the model now holds it, into the selected
// cells of the same column that can be edited.
void ZqDataWidget::fillSelection()
{
    const QModelIndex source = committed;
    const QVariant value = model->data(source, Qt::EditRole);
    for (const QPersistentModelIndex &cell : qAsConst(targets))
        if (cell.column() == source.column() && cell != source && (cell.flags() & Qt::ItemIsEditable))
            model->setData(cell, value, Qt::EditRole);
}

void ZqDataWidget::openChooser()
{
    ZqEditHeaderDialog chooser(model, this);
    chooser.setInfo(supportStr);
    chooser.exec();
}

void ZqDataWidget::setHeadersTable(const QString &text)
{
    if (model)
        model->setHeaders(text);
}

QStringList ZqDataWidget::getHeaderTable() const
{
    return model ? model->getHeaders() : QStringList();
}

void ZqDataWidget::addToolBar(QToolBar *bar)
{
    if (auto *data = qobject_cast<ZqTBarData *>(bar))
        data->setDataWidget(this);
    ui.vLayout->addWidget(bar, 1);
}

int ZqDataWidget::curIndex() const
{
    const QModelIndex current = ui.tableViewData->currentIndex();
    return model && current.isValid() ? model->keyAt(current.row()) : -1;
}

QString ZqDataWidget::curData() const
{
    if (!model)
        return QStringLiteral("no model");
    const QModelIndex current = ui.tableViewData->currentIndex();
    return current.isValid() ? model->headerKey(current.column()) : QString();
}
