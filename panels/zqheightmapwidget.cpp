/*
 * Connects the height map with its controls in both directions. User actions arrive in the on_
 * slots and are passed to the map, and the map's signals bring the check box, the load button and
 * the table up to date. The table model is a child of the panel and is refreshed here for single
 * heights.
 */
#include "zqheightmapwidget.h"

#include "ui_zqheightmapwidget.h"
#include "zqheightmap.h"
#include "zqheightmaptablemodel.h"

#include <QFileDialog>

ZqHeightMapWidget::ZqHeightMapWidget(ZqHeightMap *m, QWidget *parent)
    : QWidget(parent), map(m), ui(new Ui::ZqHeightMapWidget), model(new ZqHeightMapTableModel(m, this))
{
    // Also connects the on_<object>_<signal> slots by name, so renaming a control or a slot breaks
    // the link without a compile error.
    ui->setupUi(this);
    ui->tableView->setModel(model);
    ui->sbStepInter->setValue(map->getInterpX());

    ui->cbType->addItem(tr("Bicubic (U)"));
    ui->cbType->addItem(tr("Bilenear(V)"));
    // Selected before the connection below, so showing the map's current kind does not write it
    // back.
    ui->cbType->setCurrentIndex(map->getTypeInterpoliation() == ZqHeightMap::bilinear ? 1 : 0);
    connect(ui->cbType, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        map->setTypeInterpoliation(i == 1 ? ZqHeightMap::bilinear : ZqHeightMap::bicubic);
    });

    connect(map, &ZqHeightMap::changed, this, &ZqHeightMapWidget::updateEnableBox);
    // Scripts switch the map from their own thread: the state is read again
    // where the report lands, since the box writes what it shows back.
    connect(map, &ZqHeightMap::changedEnable, this, [this] {
        const bool on = map->isEnable();
        ui->cbEnable->setChecked(on);
        ui->pbLoad->setEnabled(!on);
    });
    // One height changed: repaint that cell alone, and check validity again as the change may
    // affect it.
    connect(map, &ZqHeightMap::changedElement, this, [this](int x, int y) {
        const QModelIndex i = model->indexOf(x, y);
        emit model->dataChanged(i, i);
        updateEnableBox();
    });
}

ZqHeightMapWidget::~ZqHeightMapWidget()
{
    delete ui;
}

void ZqHeightMapWidget::updateEnableBox()
{
    ui->cbEnable->setEnabled(map->isValid());
}

void ZqHeightMapWidget::on_pbLoad_clicked()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Load Height Map"), QString(), tr("hmap (*.xml)"));
    // The name is empty when the dialog was cancelled.
    if (!name.isEmpty())
        map->loadFromFileXML(name);
}

void ZqHeightMapWidget::on_pbSave_clicked()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Save Height Map"), QString(), tr("hmap (*.xml)"));
    if (!name.isEmpty())
        map->saveToFileXML(name);
}

void ZqHeightMapWidget::on_cbEnable_stateChanged(int state)
{
    map->setEnable(state != 0);
}

void ZqHeightMapWidget::on_cbShow_stateChanged(int state)
{
    map->setShow(state != 0);
}

void ZqHeightMapWidget::on_cbShowGrid_stateChanged(int state)
{
    map->setShowGrid(state != 0);
}

void ZqHeightMapWidget::on_sbStepInter_valueChanged(double step)
{
    // One step serves both axes.
    map->setInterpX(step);
    map->setInterpY(step);
}
