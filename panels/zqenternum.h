#pragma once

#include "ui_zqenternum.h"

#include <QDialog>

// Asks the operator for one number. Callers configure `ui` (label text,
// spin box range, value, decimals), run exec() and read the spin box only
// when it returned Accepted. A number the spin box refuses (outside its
// range) greys OK: the dialog is accepted only with a number it takes.
class ZqEnterNum : public QDialog
{
    Q_OBJECT

public:
    explicit ZqEnterNum(QWidget *parent = nullptr);
    ~ZqEnterNum() override;

    Ui::ZqEnterNum ui;

public slots:
    void accept() override;

signals:
    void currentValueChanged(double value);
};
