#include "zqgdatawidget.h"

#include "zqenternum.h"
#include "zqgmachine.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>

ZqGDataWidget::ZqGDataWidget(ZqGMachine *machine, ZqGTable::Kind kind, QWidget *parent)
    : ZqDataWidget(parent), machine(machine), table(machine->getGCode(), kind)
{
    QHeaderView *rows = ui.tableViewData->verticalHeader();
    // A right click opens nothing; a left click the row menu.
    rows->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rows, &QHeaderView::sectionClicked, this, &ZqGDataWidget::customMenuRequested);
}

bool ZqGDataWidget::refused() const
{
    return machine->isActiv();
}

void ZqGDataWidget::customMenuRequested(int row)
{
    QMenu *menu = createRowMenu(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

// The machine is asked again before each entry, and once more when the
// entry runs: the menu stays open while a program may start.
QMenu *ZqGDataWidget::createRowMenu(int row)
{
    auto *menu = new QMenu(this);
    const auto add = [this, menu, row](const QString &text, void (ZqGDataWidget::*action)(int)) {
        if (refused())
            return static_cast<QAction *>(nullptr);
        return menu->addAction(text, this, [this, action, row] {
            if (!refused())
                (this->*action)(row);
        });
    };
    add(currentText(), &ZqGDataWidget::setCurrent);
    add(tr("copy to..."), &ZqGDataWidget::copyTo);
    add(tr("copy"), &ZqGDataWidget::copy);
    if (QAction *paste = add(tr("paste"), &ZqGDataWidget::paste))
        paste->setEnabled(hasCopy);
    add(tr("swap"), &ZqGDataWidget::swap);
    menu->addAction(tr("close"));
    return menu;
}

bool ZqGDataWidget::askKey(const QString &label, int key, int *answer)
{
    ZqEnterNum question(this);
    question.ui.label->setText(label);
    question.ui.doubleSpinBox->setDecimals(0);
    question.ui.doubleSpinBox->setRange(minKey(), maxKey());
    question.ui.doubleSpinBox->setValue(key);
    if (question.exec() != QDialog::Accepted)
        return false;
    *answer = int(question.ui.doubleSpinBox->value());
    return true;
}

void ZqGDataWidget::setCurrent(int row)
{
    makeCurrent(keyAt(row));
}

void ZqGDataWidget::copyTo(int row)
{
    const int key = keyAt(row);
    int target = 0;
    if (askKey(tr("Enter index:"), key, &target))
        table.setRecord(target, table.record(key));
}

void ZqGDataWidget::copy(int row)
{
    hasCopy = true;
    copyBuffer = table.record(keyAt(row));
}

void ZqGDataWidget::paste(int row)
{
    table.setRecord(keyAt(row), copyBuffer);
}

// Both keys must be ones a record can be stored under, or one of the two
// records would be lost.
void ZqGDataWidget::swap(int row)
{
    const int key = keyAt(row);
    int target = 0;
    if (key < minKey() || key > maxKey() || !askKey(swapQuestion(), key, &target))
        return;
    const QVariantMap a = table.record(key);
    const QVariantMap b = table.record(target);
    table.setRecord(key, b);
    table.setRecord(target, a);
}
