#pragma once

#include "ui_zqeditgcode.h"
#include "zqkeptvalue.h"

#include <QDialog>

class ZqGMachine;

// The settings of the machine's G-code interpreter: its start-up line, the
// line every program run starts with, the drilling back-off and the arc
// tolerance. A page of the machine settings with its own Save button;
// saving leaves it open. A new start-up line is applied at once, only
// while the machine is idle, and only when the interpreter accepts it.
class ZqEditGCode : public QDialog
{
    Q_OBJECT

public:
    ZqEditGCode(ZqGMachine *machine, QWidget *parent = nullptr);

    void saveDataGCode();

    Ui::ZqEditGCode ui;

public slots:
    void accept() override;

private:
    void saveInit();

    ZqGMachine *machine;
    QString initShown;
    ZqKeptValue<QDoubleSpinBox> offsetDrill;
    ZqKeptValue<QDoubleSpinBox> maxErrorIJK;
};
