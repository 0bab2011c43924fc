#pragma once

#include "ui_zqpamlistwidget.h"
#include "zqpad.h"

#include <QDialog>

class ZqDrive;
class ZqPamWidget;

// The motion profiles of one drive in a table, added, edited and removed
// through the profile editor on a working copy; accept() hands the copy to
// the drive. A profile named main (in any letter case) keeps its name and is
// never removed; no two profiles share a name.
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
    // Jogging (the profile "manual") above topSpeed(): its cell red, and why;
    // empty when it is within.
    QString jogRefusal() const;

    Ui::ZqPamListWidget ui;

public slots:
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
