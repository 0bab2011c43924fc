#include "zqenternum.h"

#include "zqlogpanels.h"

ZqEnterNum::ZqEnterNum(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    ui.doubleSpinBox->selectAll();
    ui.doubleSpinBox->setFocus(Qt::OtherFocusReason);
    connect(ui.doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ZqEnterNum::currentValueChanged);
}

ZqEnterNum::~ZqEnterNum()
{
    qCDebug(lcPanels) << "ZqEnterNum::~ZqEnterNum()";
}
