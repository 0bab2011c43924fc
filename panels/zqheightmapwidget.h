#pragma once

#include <QWidget>

class ZqHeightMap;
class ZqHeightMapTableModel;
namespace Ui {
class ZqHeightMapWidget;
}

// The operator's panel of the height map: correction on/off, drawing,
// interpolation step and kind, files, and the table of heights.
class ZqHeightMapWidget : public QWidget
{
    Q_OBJECT

public:
    ZqHeightMapWidget(ZqHeightMap *map, QWidget *parent = nullptr);
    ~ZqHeightMapWidget() override;

private slots:
    void on_pbLoad_clicked();
    void on_cbEnable_stateChanged(int state);
    void on_cbShow_stateChanged(int state);
    void on_cbShowGrid_stateChanged(int state);
    void on_sbStepInter_valueChanged(double step);
    void on_pbSave_clicked();

private:
    void updateEnableBox();

    ZqHeightMap *map;
    Ui::ZqHeightMapWidget *ui;
    ZqHeightMapTableModel *model;
};
