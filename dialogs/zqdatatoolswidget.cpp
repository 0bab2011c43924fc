#include "zqdatatoolswidget.h"

#include "zqgmachine.h"

ZqDataToolsWidget::ZqDataToolsWidget(ZqGMachine *machine, QWidget *parent) : ZqGDataWidget(machine, parent)
{
}

int ZqDataToolsWidget::keyAt(int row) const
{
    return machine->getGCode()->getDataTools().getKeyAt(row);
}

QVariantMap ZqDataToolsWidget::getRecord(int key) const
{
    return machine->getGCode()->getTool(key);
}

void ZqDataToolsWidget::setRecord(int key, const QVariantMap &record)
{
    machine->getGCode()->setTool(key, record);
}

void ZqDataToolsWidget::makeCurrent(int key)
{
    ZqGCode *gcode = machine->getGCode();
    gcode->setCurTool(key);
    gcode->setOffsetTool(key);
}
