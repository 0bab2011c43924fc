/*
 * Lets the operator's number through only while the spin box takes its text: refusedChanged
 * switches the OK button, and accept() checks once more before closing.
 */
#include "zqenternum.h"

#include "zqlogpanels.h"

#include <QPushButton>

ZqEnterNum::ZqEnterNum(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    ui.doubleSpinBox->selectAll();
    ui.doubleSpinBox->setFocus(Qt::OtherFocusReason);
    connect(ui.doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ZqEnterNum::currentValueChanged);
    connect(ui.doubleSpinBox, &ZqDoubleSpinBox::refusedChanged, ui.buttonBox->button(QDialogButtonBox::Ok),
            [this](bool refused) { ui.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!refused); });
}

ZqEnterNum::~ZqEnterNum()
{
    qCDebug(lcPanels) << "ZqEnterNum::~ZqEnterNum()";
}

void ZqEnterNum::accept()
{
    // Stops an accept() that does not come through the OK button.
    if (ui.doubleSpinBox->isRefused())
        return;
    QDialog::accept();
}
