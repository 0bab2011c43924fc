#pragma once

#include "ui_zqspindlewidget.h"
#include "zqkeptvalue.h"
#include "zqspindledata.h"

#include <QDialog>

class ZqSpindle;

// The settings page of one controller spindle: the element that carries its
// output value, the ramp rates, the enable, run and direction outputs, the
// ready input and the table of spindle speeds and output values. It has no
// buttons of its own and writes to the spindle only in accept().
class ZqSpindleWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ZqSpindleWidget(ZqSpindle *spindle, QWidget *parent = nullptr);

    // The table's complete rows in order, then the spindle's rows beyond
    // the ten shown, which the page keeps.
    QList<ZqSpindleData> getSpindleDataList() const;
    // The first table cell that is no number, named by its row; empty when
    // every filled cell is one.
    QString tableError() const;
    void initTableCalcSout();

private slots:
    void updateTypeOutS(int index);

public slots:
    void accept() override;

public:
    Ui::ZqSpindleWidget ui;

private:
    static constexpr int shownRows = 10;
    void bindOutputKinds();
    void bindSwitches();
    // The checked output-kind row in the order PWM, Analog, Discrete, Axis.
    ZqEditIOWidget *outputRow() const;

    ZqSpindle *spindle;
    QList<ZqSpindleData> hiddenRows;
    ZqKeptValue<QDoubleSpinBox> acc, dec;
};
