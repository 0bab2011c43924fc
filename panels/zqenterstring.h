#pragma once

#include "ui_zqenterstring.h"

#include <QDialog>

// Asks the operator for one line of text; read `ui.lineEdit` after an
// accepted exec().
class ZqEnterString : public QDialog
{
    Q_OBJECT

public:
    explicit ZqEnterString(QWidget *parent = nullptr);

    Ui::ZqEnterString ui;
};
