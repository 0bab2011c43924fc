#pragma once

#include "zqgdatawidget.h"

// The "Tools" tab: the machine's tool table with its row menu.
class ZqDataToolsWidget : public ZqGDataWidget
{
    Q_OBJECT

public:
    ZqDataToolsWidget(ZqGMachine *machine, QWidget *parent = nullptr);

protected:
    // The current tool and the tool-offset row.
    void makeCurrent(int key) override;
    QString currentText() const override { return tr("set current"); }
    QString swapQuestion() const override { return tr("Enter index tool:"); }
};
