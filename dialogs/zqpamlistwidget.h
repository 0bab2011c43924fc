#pragma once

#include "ui_zqpamlistwidget.h"
#include "zqpad.h"

#include <QDialog>

class ZqDrive;
class ZqPamWidget;

// The motion profiles of one drive in a table, added, edited and removed
// through the profile editor on a working copy; accept() (the page's own
// Save, or the drive dialog's) hands the copy to the drive after the checks
// every save of the drive applies. A profile named main (in any letter case)
// keeps its name and is never removed; no two profiles share a name.
class ZqPamListWidget : public QDialog
{
    Q_OBJECT

public:
    ZqPamListWidget(ZqDrive *drive, QWidget *parent = nullptr);

    void setFminutes(bool minutes);
    QList<dataPad> getDataList() const { return list; }
    // The most the drive's axes are asked to go, per second: the maximum
    // speed of the profile "main" as edited here; unbounded without one.
    double topSpeed() const;
    // Why the profiles as edited here cannot be stored with the drive's
    // search feeds `find1`, `find2` and `back` (per second): jogging (the
    // profile "manual", its cell red) or a search above topSpeed(), or a
    // profile the configuration file could not keep. Empty when they can.
    QString refusal(double find1, double find2, double back) const;

    Ui::ZqPamListWidget ui;

public slots:
    // Hands the profiles to the drive, unless refusal() with the drive's
    // search feeds says why not; then it is told and nothing is written.
    void accept() override;
    void setUnit(const QString &unit);

private slots:
    void updateTable();
    void remove();
    void add();
    void edit(int row, int count);
    void edit();

private:
    bool runEditor(ZqPamWidget &editor, int row, dataPad &edited);
    static bool isMain(const dataPad &pad) { return pad.name.toLower() == QLatin1String("main"); }
    static constexpr int vmaColumn = 3;

    ZqDrive *drive;
    QList<dataPad> list;
    bool editStartSpeed = false;
    bool fminutes = false;
    QString unit = QStringLiteral("1");
};
