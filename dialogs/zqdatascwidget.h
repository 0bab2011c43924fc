#pragma once

#include "zqgdatawidget.h"

// The "SC" tab: the machine's coordinate systems with their row menu.
// Records are stored only under the systems the interpreter knows, 1 (G54)
// to 105.
class ZqDataSCWidget : public ZqGDataWidget
{
    Q_OBJECT

public:
    ZqDataSCWidget(ZqGMachine *machine, QWidget *parent = nullptr);

protected:
    // The active coordinate system.
    void makeCurrent(int key) override;
    QString currentText() const override { return tr("set current SC"); }
    QString swapQuestion() const override { return tr("Enter index sc:"); }
    int minKey() const override { return 1; }
    int maxKey() const override { return 105; }
};
