#include "zqdatatoolswidget.h"

#include "zqgmachine.h"

ZqDataToolsWidget::ZqDataToolsWidget(ZqGMachine *machine, QWidget *parent)
    : ZqGDataWidget(machine, ZqGTable::Tools, parent)
{
}

void ZqDataToolsWidget::makeCurrent(int key)
{
    ZqGCode *gcode = machine->getGCode();
    gcode->setCurTool(key);
    gcode->setOffsetTool(key);
}
