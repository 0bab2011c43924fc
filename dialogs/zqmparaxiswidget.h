#pragma once

#include "ui_zqmparaxiswidget.h"
#include "zqkeptvalue.h"
#include "zqmparaxis.h"

#include <QWidget>

// One line that edits a step-motor parameter set: acceleration, maximum
// speed and deceleration, shown per 16 controller counts.
class ZqMParAxisWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZqMParAxisWidget(QWidget *parent = nullptr);

    void setMPar(const ZqMParAxis &par);
    void setName(const QString &text) { ui.name->setText(text); }
    // A field the operator did not touch comes back exactly as set.
    ZqMParAxis getMPar() const;

    Ui::ZqMParAxisWidget ui;

private:
    ZqMParAxis mpar;
    ZqKeptValue<QDoubleSpinBox> kAacc, kFmax, kAdec;
};
