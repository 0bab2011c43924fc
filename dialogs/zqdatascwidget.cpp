#include "zqdatascwidget.h"

#include "zqgmachine.h"

ZqDataSCWidget::ZqDataSCWidget(ZqGMachine *machine, QWidget *parent) : ZqGDataWidget(machine, parent)
{
}

int ZqDataSCWidget::keyAt(int row) const
{
    return machine->getGCode()->getDataSC().getKeyAt(row);
}

QVariantMap ZqDataSCWidget::getRecord(int key) const
{
    return machine->getGCode()->getSC(key);
}

void ZqDataSCWidget::setRecord(int key, const QVariantMap &record)
{
    machine->getGCode()->setSC(key, record);
}

void ZqDataSCWidget::makeCurrent(int key)
{
    machine->getGCode()->setSC(key);
}
