#pragma once

#include "ui_zqerrorpidwidget.h"
#include "zqerrorpiddata.h"
#include "zqkeptvalue.h"

#include <QDialog>

// Edits the error-PID record of one controller axis in drive units: the
// record holds counts, the fields counts × step size, the feeds per second
// or, with "minute", per minute. Like the PID editor it writes nothing: OK
// is read through getErrorPidData(), apply emits the fields' record.
class ZqErrorPidWidget : public QDialog
{
    Q_OBJECT

public:
    // A step size of 0 or less shows the record in counts (step size 1).
    ZqErrorPidWidget(const QString &title, const ZqErrorPidData &data, double stepSize, QWidget *parent = nullptr);

    // A field the operator did not touch comes back exactly as given.
    ZqErrorPidData getErrorPidData() const;
    double getStepSize() const { return stepSize; }

    Ui::ZqErrorPidWidget ui;

signals:
    void changedErrorPidData(ZqErrorPidData data);

private slots:
    void updateFminutes();

public slots:
    void setUnit(const QString &unit);
    void setFminutes(bool enable);

private:
    void apply();
    double feedScale() const;

    QString title;
    double stepSize = 1.0;
    ZqErrorPidData data;
    QString unit = QStringLiteral("1");
    ZqKeptValue<QDoubleSpinBox> kFmin, kEmin, kFmax, kEmax;
};
