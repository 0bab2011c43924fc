/*
 * Shows five controller gains in spin boxes and returns them as one record, either through
 * getPidData() after OK or through a signal on Apply. Both buttons first ask ZqRefusedField
 * whether a field stops the write. Apply is enabled by a changed value and disabled again once its
 * record goes out.
 */
#include "zqpidwidget.h"

#include "zqrefusedfield.h"

#include <QPushButton>

ZqPidWidget::ZqPidWidget(const QString &titleText, const ZqPidData &pid, QWidget *parent)
    : QDialog(parent)
    , title(titleText)
{
    ui.setupUi(this);
    kFFP.show(ui.sbFFP, double(pid.FFP));
    kFFD.show(ui.sbFFD, double(pid.FFD));
    kP.show(ui.sbP, double(pid.P));
    kI.show(ui.sbI, double(pid.I));
    kD.show(ui.sbD, double(pid.D));
    setWindowTitle(QStringLiteral("Pid: ") + title);
    ui.pbApply->setEnabled(false);
    // Connected after the gains are shown, so that filling the fields does not enable Apply. OK
    // emits no signal of its own.
    for (QDoubleSpinBox *box : {ui.sbP, ui.sbI, ui.sbD, ui.sbFFP, ui.sbFFD})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), ui.pbApply, [this] {
            ui.pbApply->setEnabled(true);
        });
    connect(ui.pbApply, &QPushButton::clicked, this, &ZqPidWidget::apply);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, [this] {
        if (!ZqRefusedField::stopsWrite(this))
            accept();
    });
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ZqPidData ZqPidWidget::getPidData() const
{
    ZqPidData pid;
    pid.P = float(kP.value());
    pid.I = float(kI.value());
    pid.D = float(kD.value());
    pid.FFP = float(kFFP.value());
    pid.FFD = float(kFFD.value());
    return pid;
}

void ZqPidWidget::apply()
{
    if (ZqRefusedField::stopsWrite(this))
        return;
    ui.pbApply->setEnabled(false);
    emit changedPidData(getPidData());
}
