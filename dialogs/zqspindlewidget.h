#pragma once

#include "ui_zqspindlewidget.h"
#include "zqkeptvalue.h"
#include "zqsettingspage.h"
#include "zqspindledata.h"

#include <QDialog>
#include <QPointer>

class ZqSpindle;

// The settings page of one controller spindle: the element that carries its
// output value, the ramp rates, the enable, run and direction outputs, the
// ready input and the table of spindle speeds and output values. It has no
// buttons of its own and writes to the spindle only in accept(). A table
// cell that is no finite number refuses the whole page; a table value the
// operator did not touch goes back exactly as the spindle holds it.
class ZqSpindleWidget : public QDialog, public ZqSettingsPage
{
    Q_OBJECT

public:
    explicit ZqSpindleWidget(ZqSpindle *spindle, QWidget *parent = nullptr);

    // The table's complete rows in order, then the spindle's rows beyond
    // the ten shown, which the page keeps.
    QList<ZqSpindleData> getSpindleDataList() const;
    // The first table cell that is no finite number, named by its row;
    // empty when every filled cell is one.
    QString tableError() const;
    // The table's error, or the spindle gone with its module.
    QString refusal() const override;
    void initTableCalcSout();

private slots:
    void updateTypeOutS(int index);

public slots:
    void accept() override;

public:
    Ui::ZqSpindleWidget ui;

private:
    static constexpr int tableRows = 10;
    static QString cellTextOf(float value);
    void bindOutputKinds();
    void bindSwitches();
    // The checked output-kind row in the order PWM, Analog, Discrete, Axis.
    ZqEditIOWidget *outputRow() const;

    // The controller may drop its spindle module while the page is open.
    QPointer<ZqSpindle> spindle;
    // The rows shown as the spindle held them: an untouched cell reads back
    // its own value, not the six digits it shows.
    QList<ZqSpindleData> shownRows;
    QList<ZqSpindleData> hiddenRows;
    ZqKeptValue<QDoubleSpinBox> acc, dec;
};
