/*
 * Shows a record kept in counts as scaled numbers in four spin boxes and turns them back into
 * counts on request. The minute box changes the factor and the suffix of the two feeds, while the
 * E fields keep the plain step size. Apply and OK both ask ZqRefusedField::stopsWrite first; Apply
 * then emits the record, and OK closes the dialog for the caller to read it.
 */
#include "zqerrorpidwidget.h"

#include "zqlogdialogs.h"
#include "zqrefusedfield.h"

#include <QPushButton>

#include <cmath>

namespace {

// Enough decimals that one count (one step size) stays visible: three at
// least, one more than the step size's first significant digit needs.
int decimalsFor(double stepSize)
{
    // A step of 0.0025 has the logarithm -2.6, so ceil(2.6) + 1 gives 4 decimals. A step of 1
    // gives 1, which the lower bound raises to 3.
    const int needed = int(std::ceil(-std::log10(stepSize))) + 1;
    return qBound(3, needed, 9);
}

} // namespace

ZqErrorPidWidget::ZqErrorPidWidget(const QString &titleText, const ZqErrorPidData &record, double step,
                                   QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    data = record;
    // Tested before decimalsFor, whose logarithm needs a positive step; otherwise stepSize keeps
    // its initial 1.
    if (step > 0)
        stepSize = step;
    else
        qCWarning(lcDialogs) << "ZqErrorPidWidget: step size" << step << "shown in counts";
    const int decimals = decimalsFor(stepSize);
    // Set before the values are shown, because QDoubleSpinBox rounds a value to the decimals it
    // has.
    for (QDoubleSpinBox *box : {ui.sbFmin, ui.sbEmin, ui.sbFmax, ui.sbEmax})
        box->setDecimals(decimals);
    kEmin.show(ui.sbEmin, double(data.Emin), stepSize);
    kEmax.show(ui.sbEmax, double(data.Emax), stepSize);
    title = titleText;
    setWindowTitle(QStringLiteral("Error Pid: ") + title);
    ui.pbApply->setEnabled(false);
    for (QDoubleSpinBox *box : {ui.sbFmax, ui.sbFmin, ui.sbEmax, ui.sbEmin})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), ui.pbApply, [this] {
            ui.pbApply->setEnabled(true);
        });
    connect(ui.cbFMinutes, &QCheckBox::toggled, this, &ZqErrorPidWidget::updateFminutes);
    connect(ui.pbApply, &QPushButton::clicked, this, &ZqErrorPidWidget::apply);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, [this] {
        if (!ZqRefusedField::stopsWrite(this))
            accept();
    });
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFminutes(false);
    setUnit(QStringLiteral("1"));
    // Called directly because setChecked emits toggled only on a real change: with the box already
    // unchecked, the feeds would otherwise stay unfilled.
    updateFminutes();
}

double ZqErrorPidWidget::feedScale() const
{
    // With a step of 0.01, a feed of 50 counts per second shows as 0.5 per second or 30 per
    // minute.
    return ui.cbFMinutes->isChecked() ? stepSize * 60 : stepSize;
}

void ZqErrorPidWidget::setUnit(const QString &text)
{
    unit = text;
    const QString suffix = QLatin1Char(' ') + unit + QLatin1Char('/')
                           + (ui.cbFMinutes->isChecked() ? tr("min") : tr("sec"));
    ui.sbFmax->setSuffix(suffix);
    ui.sbFmin->setSuffix(suffix);
}

void ZqErrorPidWidget::setFminutes(bool enable)
{
    ui.cbFMinutes->setChecked(enable);
}

// The feeds are shown again from the record: an edit not read yet is dropped.
void ZqErrorPidWidget::updateFminutes()
{
    kFmax.show(ui.sbFmax, double(data.Fmax), feedScale());
    kFmin.show(ui.sbFmin, double(data.Fmin), feedScale());
    setUnit(unit);
}

ZqErrorPidData ZqErrorPidWidget::getErrorPidData() const
{
    ZqErrorPidData read;
    read.Fmin = float(kFmin.value());
    read.Emin = float(kEmin.value());
    read.Fmax = float(kFmax.value());
    read.Emax = float(kEmax.value());
    return read;
}

void ZqErrorPidWidget::apply()
{
    if (ZqRefusedField::stopsWrite(this))
        return;
    // Disabled before the signal goes out, so a field changed by a receiver can enable it again.
    ui.pbApply->setEnabled(false);
    emit changedErrorPidData(getErrorPidData());
}
