/*
 * Fills one list with the table's keys and the other with its present headers, then lets the
 * buttons edit the second list only. The model is not changed until accept() hands it the rows,
 * joined by commas in their displayed order.
 */
#include "zqeditheaderdialog.h"

#include "zqdatatablemodel.h"

#include <QInputDialog>
#include <QMessageBox>

ZqEditHeaderDialog::ZqEditHeaderDialog(ZqDataTableModel *model, QWidget *parent)
    : QDialog(parent), model(model)
{
    ui.setupUi(this);
    ui.listWidgetSrc->addItem(ZqDataTableModel::allKey);
    ui.listWidgetSrc->addItems(model->allKeys());
    ui.listWidgetShow->addItems(model->getHeaders());
}

// Above the current entry of "Show", which stays current; at the top
// without one.
void ZqEditHeaderDialog::insertShown(const QString &key)
{
    QListWidget *show = ui.listWidgetShow;
    const int row = show->currentRow();
    // The current entry moves down by one, so keys inserted one after another above it keep the
    // order in which they were inserted.
    show->insertItem(row < 0 ? 0 : row, key);
}

void ZqEditHeaderDialog::on_pbInsert_clicked()
{
    if (const QListWidgetItem *item = ui.listWidgetSrc->currentItem())
        insertShown(item->text());
}

void ZqEditHeaderDialog::on_pbInsertNew_clicked()
{
    bool ok = false;
    const QString key = QInputDialog::getText(this, tr("Enter"), tr("Enter name:"), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    if (model->allKeys().contains(key))
        QMessageBox::warning(this, tr("Message"), tr("%1 is not unique").arg(key), QMessageBox::Ok);
    insertShown(key);
}

void ZqEditHeaderDialog::moveShown(int step)
{
    QListWidget *show = ui.listWidgetShow;
    const int row = show->currentRow();
    const int to = row + step;
    // The test on row is needed besides the one on to: without a current entry row is -1, and a
    // step down would give a valid target of 0.
    if (row < 0 || to < 0 || to >= show->count())
        return;
    // takeItem() hands the item over and insertItem() gives it back to the list. With A, B, C and
    // B moving down, A, C remain and B goes in at 2.
    show->insertItem(to, show->takeItem(row));
    // Taking the item out moved the selection to another one; restoring it lets repeated clicks
    // move the same entry.
    show->setCurrentRow(to);
}

void ZqEditHeaderDialog::on_pbUp_clicked()
{
    moveShown(-1);
}

void ZqEditHeaderDialog::on_pbDown_clicked()
{
    moveShown(1);
}

void ZqEditHeaderDialog::on_pbRemove_clicked()
{
    // Deleting an item also removes it from its list, and without a current entry this deletes
    // null, which does nothing.
    delete ui.listWidgetShow->currentItem();
}

void ZqEditHeaderDialog::on_pbClear_clicked()
{
    ui.listWidgetShow->clear();
}

void ZqEditHeaderDialog::accept()
{
    QStringList keys;
    for (int i = 0; i < ui.listWidgetShow->count(); ++i)
        keys << ui.listWidgetShow->item(i)->text();
    model->setHeaders(keys.join(QLatin1Char(',')));
    QDialog::accept();
}
