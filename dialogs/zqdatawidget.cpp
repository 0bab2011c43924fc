#include "zqdatawidget.h"

#include "zqdatatablemodel.h"
#include "zqeditheaderdialog.h"
#include "zqplainbox.h"
#include "zqrefusedwrites.h"
#include "zqtbardata.h"

#include <QHeaderView>
#include <QMessageBox>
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
    // The model refuses a value it cannot keep while the editor commits;
    // the editor then closes on the cell's old value, which is not copied.
    connect(model, &ZqDataTableModel::refusedEntry, this, [this](const QString &why) { refusal = why; });
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        const QString why = refusal;
        refusal.clear();
        // After the editor has gone: the question and the box are modal.
        if (!why.isEmpty())
            QMetaObject::invokeMethod(this, [this, why] { tellRefused(why); }, Qt::QueuedConnection);
        else if (committed.isValid())
            QMetaObject::invokeMethod(
                this, [this, source = committed, cells = targets] { fillSelection(source, cells); },
                Qt::QueuedConnection);
        committed = QPersistentModelIndex();
        targets.clear();
    });
    view->horizontalHeader()->setToolTip(tr("double click for edit column"));
    connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, &ZqDataWidget::openChooser);
}

// The committed cell's value as the model now holds it, into the selected
// cells of the same column that can be edited, once the operator agreed to
// the rows it changes.
void ZqDataWidget::fillSelection(const QPersistentModelIndex &source, const QList<QPersistentModelIndex> &cells)
{
    QList<QPersistentModelIndex> others;
    for (const QPersistentModelIndex &cell : cells)
        if (cell.isValid() && cell.column() == source.column() && cell.row() != source.row()
            && (cell.flags() & Qt::ItemIsEditable))
            others << cell;
    if (!source.isValid() || others.isEmpty() || !askFill(source, others))
        return;
    const QVariant value = model->data(source, Qt::EditRole);
    for (const QPersistentModelIndex &cell : qAsConst(others))
        if (cell.isValid())
            model->setData(cell, value, Qt::EditRole);
    if (!refusal.isEmpty())
        tellRefused(refusal);
    refusal.clear();
}

// Names every row the fill changes: one edit writes them all, with no undo.
bool ZqDataWidget::askFill(const QModelIndex &source, const QList<QPersistentModelIndex> &others)
{
    QStringList rows;
    for (const QPersistentModelIndex &cell : others)
        rows << model->headerData(cell.row(), Qt::Vertical).toString();
    const QString text = tr("Write %1 into the column %2 of these other selected rows as well: %3?")
                             .arg(model->data(source, Qt::DisplayRole).toString(), model->headerKey(source.column()),
                                  rows.join(QStringLiteral(", ")));
    return ZqPlainBox::ask(this, QMessageBox::Question, tr("Fill the selected cells"), text,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void ZqDataWidget::tellRefused(const QString &why)
{
    ZqRefusedWrites::tell(this, tr("Entry refused"), why + QLatin1Char('\n') + tr("The cell keeps its value."));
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
