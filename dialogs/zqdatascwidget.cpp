#include "zqdatascwidget.h"

#include "zqgmachine.h"

ZqDataSCWidget::ZqDataSCWidget(ZqGMachine *machine, QWidget *parent) : ZqGDataWidget(machine, ZqGTable::SC, parent)
{
}

void ZqDataSCWidget::makeCurrent(int key)
{
    machine->getGCode()->setSC(key);
}
