#pragma once

#include "ui_zqeditpoint.h"

#include <QDialog>
#include <QList>

class QDoubleSpinBox;
class QLabel;

// One named coordinate of ZqEditPoint: the label with the name, the spin box
// with the value, and the number as it was given with the value shown for it,
// so that a row left alone gives back exactly what it was given.
struct ZqEditPointData
{
    QLabel *label = nullptr;
    QDoubleSpinBox *spinBox = nullptr;
    QString given;
    double shown = 0;
};

// "Enter Point": edits named coordinates of a point given and returned in
// its text form "X 0,Y 0,Z 150".
class ZqEditPoint : public QDialog
{
    Q_OBJECT

public:
    ZqEditPoint();

    void setNameData(const QString &names);
    void setValueStr(const QString &value);
    QString getValueStr() const;

    Ui::ZqEditPoint ui;

public slots:
    void onOk();

private:
    // The first row of that name, -1 for none.
    int rowIndex(const QString &name) const;

    QList<ZqEditPointData> rows;
    QString valueText;
};
