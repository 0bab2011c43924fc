#pragma once

#include "ui_zqpamwidget.h"
#include "zqkeptvalue.h"
#include "zqpad.h"

#include <QDialog>
#include <QTimer>

// Edits one motion profile: its name, the start and maximum speeds (per
// second or, with "minute", per minute) and the acceleration and
// deceleration (as rates or, with "time", as the ramps' times), drawn as a
// speed-over-time line above the fields. It writes nothing: the caller reads
// getPad() after exec() returned Accepted.
class ZqPamWidget : public QDialog
{
    Q_OBJECT

public:
    ZqPamWidget(const dataPad &pad, float Vmax, QWidget *parent = nullptr);

    // A field the operator did not touch comes back as opened, in every mode.
    dataPad getPad() const;

    Ui::ZqPamWidget ui;

public slots:
    void setEnabledEditName(bool enable) { ui.cbEditName->setEnabled(enable); }
    void setEnabledEditVst(bool enable) { ui.sbVst->setEnabled(enable); }
    void setUnit(const QString &unit);
    void setFminutes(bool enable) { ui.cbFMinutes->setChecked(enable); }
    void setAtime(bool enable) { ui.cbATime->setChecked(enable); }

private slots:
    void updateFminutes();
    void updateAtime();
    void onAccept();
    void onReject() { done(QDialog::Rejected); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void limitStartSpeed();
    QStringList refusals() const;
    QString rampRefusal(const ZqKeptValue<QDoubleSpinBox> &field, const QString &ramp) const;
    double rateOf(const ZqKeptValue<QDoubleSpinBox> &field, double stored) const;
    double rise() const { return kVma.value() - kVst.value(); }
    void drawProfile();

    dataPad pad;
    QString unit;
    QTimer drawTimer;
    // In time mode kAac and kAde hold the ramps' times, else the rates (the
    // deceleration as a positive number).
    ZqKeptValue<QDoubleSpinBox> kVst, kVma, kAac, kAde;
};
