#pragma once

#include "ui_zqeditmillwidget.h"
#include "zqkeptvalue.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

class ZqGMachine;
class ZqModuleAxis;
class ZqModuleConnect;
class ZqModulePlanner;

// The machine-wide settings: the inputs of the stop, probe and run roles,
// the pause, the planner, the connection timing, the homing order, the
// drives, the jog percents, the start-at approach, the machine type and
// flags. OK writes straight into the machine and its controller modules,
// then saves every page the opener added; settings the machine or a module
// refused are listed in one warning. A jog-percent list that is not all
// finite numbers, or a page that refuses its write, keeps the dialog open
// on that tab with nothing written. Return, Enter and Escape do nothing.
class ZqEditMillWidget : public QDialog
{
    Q_OBJECT

public:
    ZqEditMillWidget(ZqGMachine *machine, QWidget *parent = nullptr);

    void setLoadLastProgram(bool load) { ui.cbLoadLastProgram->setChecked(load); }
    bool isLoadLastProgram() const { return ui.cbLoadLastProgram->isChecked(); }
    // After OK: the drive set, the X/Y swap or the machine type changed.
    bool isNeedClose() const { return needClose; }
    // Writes every control; true when the program must restart.
    bool saveDataMill();
    // One line per problem, each ending in "\n"; empty without one.
    QString verifyError() const;
    // Why OK would write nothing, the tab to show it on; empty when it would.
    QString refusal(QWidget **tab = nullptr) const;
    // What the last saving could not set, one line each.
    QStringList refusedSettings() const { return refused; }

    Ui::ZqEditMillWidget ui;
    // Pages the opener added to the tab widget; OK saves them after this.
    QList<QDialog *> tabDialogs;

private slots:
    void onVerifyError();

public slots:
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillInputs();
    void fillMachine();
    void saveInputs();
    void saveMachine();
    bool saveDrives();
    bool saveTypeAndDirection();
    int inputOf(const ZqEditIOWidget *row) const;
    // A setter that returned false: listed in the warning after OK.
    void check(bool set, const QString &setting);

    ZqGMachine *machine;
    // The controller may drop a module while the dialog is open.
    QPointer<ZqModuleAxis> axes;
    QPointer<ZqModulePlanner> planner;
    QPointer<ZqModuleConnect> connection;
    QString drivesText;
    QString percentText;
    bool needClose = false;
    QStringList refused;
    ZqKeptValue<QDoubleSpinBox> pauseHeight;
    ZqKeptValue<QSpinBox> pauseFeed;
    ZqKeptValue<QDoubleSpinBox> smoothAngle;
    ZqKeptValue<QDoubleSpinBox> backlashFeed;
    ZqKeptValue<QDoubleSpinBox> startDist;
    ZqKeptValue<QDoubleSpinBox> startFeed;
};
