#pragma once

#include "ui_zqpidwidget.h"
#include "zqkeptvalue.h"
#include "zqpiddata.h"

#include <QDialog>

// Edits the PID gains of one controller axis. It writes nothing itself: the
// caller reads getPidData() after OK, and apply emits the fields' record
// while the dialog stays open, for a caller that retunes the axis live.
class ZqPidWidget : public QDialog
{
    Q_OBJECT

public:
    ZqPidWidget(const QString &title, const ZqPidData &pid, QWidget *parent = nullptr);

    // A gain the operator did not touch comes back exactly as given.
    ZqPidData getPidData() const;
    QString getTitle() const { return title; }

    Ui::ZqPidWidget ui;

signals:
    void changedPidData(ZqPidData pid);

private:
    void apply();

    QString title;
    ZqKeptValue<QDoubleSpinBox> kP, kI, kD, kFFP, kFFD;
};
