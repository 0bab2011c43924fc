#pragma once

#include "ui_zqgdrivewidget.h"
#include "zqkeptvalue.h"

#include <QDialog>

class ZqGDrive;

// A G-drive's own settings, a page of the drive dialog with its own Save
// button: the backlash, shown as the full play and stored as its half, and
// the G-code letter the drive answers to. Saving leaves the page open; the
// letter is written only when the operator changed it.
class ZqGDriveWidget : public QDialog
{
    Q_OBJECT

public:
    ZqGDriveWidget(ZqGDrive *drive, QWidget *parent = nullptr);

    Ui::VeskarDriveWidget ui;

public slots:
    void accept() override;
    void setUnit(const QString &unit);

private:
    void fillGName();

    ZqGDrive *drive;
    QString unit;
    ZqKeptValue<QDoubleSpinBox> backlash;
    bool nameChecked = false;
    QString nameShown;
};
