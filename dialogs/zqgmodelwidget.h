#pragma once

#include "ui_zqgmodelwidget.h"

#include <QDialog>

class ZqFrame;
class ZqGModel;

// The kinematic model: the axes taking part and, per G axis X to C, its
// offset and direction frames as text. A frame is shown with every digit
// it holds; one whose text the operator did not change is kept as it is.
// A changed frame holding a part that is no finite number refuses OK,
// naming the frame: nothing is written.
class ZqGModelWidget : public QDialog
{
    Q_OBJECT

public:
    ZqGModelWidget(ZqGModel *model, QWidget *parent = nullptr);

    void createTable();
    void saveData();
    // The first changed frame with a part that is no finite number, named
    // ("GX Offset: ..."); empty when there is none.
    QString frameError() const;
    // "X 1,Y 0,Z 0,A 0,B 0,C 0", each number in its shortest exact form.
    static QString frameText(const ZqFrame &frame);

    Ui::ZqGModelWidget ui;

public slots:
    void accept() override;

private:
    ZqGModel *model;
};
