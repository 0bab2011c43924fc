#pragma once

#include "ui_zqdrivewidget.h"
#include "zqdrive.h"
#include "zqkeptvalue.h"

#include <QDialog>

class ZqAxisWidget;
class ZqPamListWidget;

// The settings of one machine drive: the step size, the homing search and
// its feeds, the limits, the type, the controller axes with one settings
// page each, and the motion profiles. Only "apply" binds the axes at once;
// the rest reaches the drive when Save All passes the verification. While
// the drive runs a homing sequence nothing is written. "apply" refuses a
// list naming an axis the controller lacks or another drive moves; Cancel
// binds the drive again to the axes it had when the dialog opened.
class ZqDriveWidget : public QDialog
{
    Q_OBJECT

public:
    ZqDriveWidget(ZqDrive *drive, QWidget *parent = nullptr);

    void setFminutes(bool minutes);
    // Writes the main tab to the drive; the settings it refused, by name.
    QStringList saveDataDrive();
    QString getUnit() const { return unit; }
    // Pages added here are accepted with the dialog.
    QTabWidget *getTabWidget() const { return ui.tabWidget; }
    QList<ZqAxisWidget *> getAxisPages() const { return axisPages; }
    ZqPamListWidget *getPamListWidget() const { return pamList; }

    Ui::ZqDriveWidget ui;

signals:
    void changedUnit(QString unit);

public slots:
    void accept() override;
    void reject() override;

private slots:
    void updateUnit();
    void updateTabAxis();
    void updateCBDimm(int index);
    void onCorrectStepSize();
    void updateF2();
    void updateFindLogic();
    void updateItemsFindLogic();
    void onVerifyError();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDrive();
    void showFeeds();
    void boundSpeeds();
    void refreshDim();
    void renewStepSize();
    double stepSizeFromFields() const;
    void buildAxisPages();
    void selectDriveLogic();
    void updateBackFind(bool ticked);
    int currentLogic() const;
    QString verifyError() const;
    QString verifySensors(int logic) const;
    void showVerification(const QString &text);
    bool refuseWhileHoming(const QString &what);

    ZqDrive *drive;
    ZqPamListWidget *pamList = nullptr;
    QList<ZqAxisWidget *> axisPages;
    ZqDriveDim dim;
    QString openedAxes;
    QString unit;
    bool fminutes = false;
    // Each number goes back as the drive holds it unless the operator changed it.
    ZqKeptValue<QDoubleSpinBox> kDimA, kDimB, kOrgPosition, kFreeDist, kBackFindPosition, kVback, kSafeTimeout,
        kPLIM, kMLIM, kOrgSize, kVfind1, kVfind2, kBackDist;
};
