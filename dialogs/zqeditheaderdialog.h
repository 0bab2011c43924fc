#pragma once

#include "ui_zqeditheaderdialog.h"

#include <QDialog>

class ZqDataTableModel;

// The column chooser: every key of the table on the left, the shown columns
// on the right, which the operator fills and orders; OK sets them on the
// model.
class ZqEditHeaderDialog : public QDialog
{
    Q_OBJECT

public:
    ZqEditHeaderDialog(ZqDataTableModel *model, QWidget *parent = nullptr);

    void setInfo(const QString &text) { ui.labelInfo->setText(text); }

    Ui::ZqEditHeaderDialog ui;

public slots:
    void accept() override;

private slots:
    void on_pbInsert_clicked();
    void on_pbUp_clicked();
    void on_pbDown_clicked();
    void on_pbRemove_clicked();
    void on_pbClear_clicked();
    void on_pbInsertNew_clicked();

private:
    void insertShown(const QString &key);
    void moveShown(int step);

    ZqDataTableModel *model;
};
