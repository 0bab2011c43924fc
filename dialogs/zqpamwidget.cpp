/*
 * Lets the operator edit a copy of one motion profile and draws it as a trapezoid of speed over
 * time. The fields are filled from the opened profile through kept values, which also turn them
 * back into per-second speeds and rates. Switching the minute or time mode refills the affected
 * fields from that profile. A timer keeps the start speed at or below the maximum and redraws the
 * dialog. OK closes it only once no field or profile check objects, after which the caller
 * collects the result with getPad().
 */
#include "zqpamwidget.h"

#include "zqlogdialogs.h"
#include "zqrefusedfield.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>

namespace {

constexpr int drawIntervalMs = 100;
// The ramps' times need finer steps than the rates.
constexpr int rateDecimals = 2;
constexpr int timeDecimals = 4;

// The share of the field width each ramp takes: the steeper ramp is the
// shorter; in time mode the longer time is the longer ramp.
void rampFractions(double a, double d, bool time, float &kA, float &kD)
{
    // A ramp with value 0 gets no width, and this case also keeps the divisions below from
    // dividing by 0. As rates, a = 200 and d = 100 give kA = 0.5 and kD = 1; as times, the swap
    // turns the same numbers into kA = 1 and kD = 0.5.
    if (a == 0) {
        kA = 0;
        kD = d != 0 ? 1 : 0;
    } else if (d == 0) {
        kA = 1;
        kD = 0;
    } else if (a > d) {
        kA = float(d / a);
        kD = 1;
    } else {
        kA = 1;
        kD = float(a / d);
    }
    if (time && a != 0 && d != 0)
        std::swap(kA, kD);
}

bool holdsFocus(const QWidget *w)
{
    // Focus on a child widget inside the field counts as focus on the field; with no focused
    // widget in the application the answer is false.
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == w || w->isAncestorOf(focus));
}

} // namespace

ZqPamWidget::ZqPamWidget(const dataPad &profile, float Vmax, QWidget *parent) : QDialog(parent), pad(profile)
{
    ui.setupUi(this);
    qCDebug(lcDialogs) << pad.toString() << "Vmax" << Vmax;
    // A spin box clamps what it is given to its range, so the range must be wide enough before
    // updateAtime() shows the stored rates.
    ui.sbAac->setRange(0, 9999999999.0);
    ui.sbAde->setRange(0, 9999999999.0);
    ui.cbEditName->addItems(QStringLiteral("main,mainMinus,manual").split(QLatin1Char(',')));
    // Filling an empty combo box selects its first item, so the profile's own name has to be set
    // after the items.
    ui.cbEditName->setEditText(pad.name);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &ZqPamWidget::onAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &ZqPamWidget::onReject);
    connect(ui.cbATime, &QCheckBox::toggled, this, &ZqPamWidget::updateAtime);
    connect(ui.cbFMinutes, &QCheckBox::toggled, this, &ZqPamWidget::updateFminutes);
    // One timer serves all fields: a changed value or a moved focus shows in the drawing at the
    // next tick, without a connection for each field.
    connect(&drawTimer, &QTimer::timeout, this, [this] {
        limitStartSpeed();
        repaint();
    });
    drawTimer.start(drawIntervalMs);
    ui.cbFMinutes->setChecked(false);
    setUnit(QStringLiteral("1"));
    // setChecked() emits toggled only on a change, so both updates are called directly to fill the
    // fields the first time.
    updateFminutes();
    updateAtime();
    setModal(true);
}

void ZqPamWidget::setUnit(const QString &text)
{
    unit = text;
    // The translated endings carry the closing bracket. With unit mm and minutes on, the
    // untranslated label reads Vst(mm/min).
    const QString speed = QLatin1Char('/') + (ui.cbFMinutes->isChecked() ? tr("min)") : tr("sec)"));
    ui.labelVst->setText(QStringLiteral("Vst(") + unit + speed);
    ui.labelVma->setText(QStringLiteral("Vma(") + unit + speed);
    if (ui.cbATime->isChecked()) {
        ui.labelAac->setText(QStringLiteral("Aac(sec)"));
        ui.labelAde->setText(QStringLiteral("Ade(sec)"));
    } else {
        ui.labelAac->setText(QStringLiteral("Aac(") + unit + QLatin1Char('/') + tr("sec^2)"));
        ui.labelAde->setText(QStringLiteral("Ade(") + unit + QLatin1Char('/') + tr("sec^2)"));
    }
}

// Both modes show the profile as opened: what was typed before is dropped.
void ZqPamWidget::updateFminutes()
{
    // The profile holds speeds per second, so 10 per second shows as 600 per minute.
    const double scale = ui.cbFMinutes->isChecked() ? 60 : 1;
    kVst.show(ui.sbVst, pad.Vst, scale);
    kVma.show(ui.sbVma, pad.Vma, scale);
    setUnit(unit);
}

void ZqPamWidget::updateAtime()
{
    const bool time = ui.cbATime->isChecked();
    // The decimals are set before the values are shown, since a spin box rounds to them: at two
    // decimals a time of 0.0125 s would lose its last digits.
    for (QDoubleSpinBox *box : {ui.sbAac, ui.sbAde})
        box->setDecimals(time ? timeDecimals : rateDecimals);
    if (time) {
        // Time is speed change over rate: from 0 to 100 at a rate of 50 takes 2 s. Ade is stored
        // negative, hence the minus sign, and a rate of 0 shows as time 0.
        const double speedRise = pad.Vma - pad.Vst;
        kAac.show(ui.sbAac, pad.Aac != 0 ? speedRise / pad.Aac : 0);
        kAde.show(ui.sbAde, pad.Ade != 0 ? -speedRise / pad.Ade : 0);
    } else {
        kAac.show(ui.sbAac, pad.Aac);
        kAde.show(ui.sbAde, -pad.Ade);
    }
    setUnit(unit);
}

void ZqPamWidget::limitStartSpeed()
{
    if (ui.sbVst->value() > ui.sbVma->value())
        ui.sbVst->setValue(ui.sbVma->value());
}

// In time mode the field holds the ramp's time and the rate is the speed
// change over it; a ramp whose time was not touched keeps its time, and a
// time or speed change of 0 keeps the stored rate (OK refuses a typed one).
double ZqPamWidget::rateOf(const ZqKeptValue<QDoubleSpinBox> &field, double stored) const
{
    if (!ui.cbATime->isChecked())
        return field.value();
    const double speedRise = rise();
    // The exact comparison works because untouched speeds come back as opened; the stored rate is
    // then returned without a rounding trip through the time field.
    if (!field.changed() && speedRise == pad.Vma - pad.Vst)
        return stored;
    const double time = field.value();
    // With a time of 2 s, raising the speed change from 100 to 200 turns a rate of 50 into 100.
    return time > 0 && speedRise > 0 ? speedRise / time : stored;
}

dataPad ZqPamWidget::getPad() const
{
    dataPad edited;
    edited.Vma = kVma.value();
    // Repeats the limit of limitStartSpeed(), so the result keeps Vst at or below Vma whenever it
    // is read.
    edited.Vst = qMin(kVst.value(), edited.Vma);
    edited.Aac = rateOf(kAac, pad.Aac);
    // rateOf() works with positive rates, so the stored deceleration is negated on the way in and
    // the result on the way out.
    edited.Ade = -rateOf(kAde, -pad.Ade);
    edited.name = ui.cbEditName->currentText();
    return edited;
}

QString ZqPamWidget::rampRefusal(const ZqKeptValue<QDoubleSpinBox> &field, const QString &ramp) const
{
    // An untouched time passes even when it is 0, which is how a stored rate of 0 is shown;
    // rateOf() then keeps the stored rate.
    if (!ui.cbATime->isChecked() || !field.changed())
        return QString();
    if (field.value() <= 0)
        return tr("%1: a ramp time of 0 gives no rate; enter a time above 0.").arg(ramp);
    if (rise() <= 0)
        return tr("%1: with Vma equal to Vst a ramp time gives no rate; enter the rate with \"time\" off.")
            .arg(ramp);
    return QString();
}

QStringList ZqPamWidget::refusals() const
{
    QStringList reasons;
    // The stored profile list is separated by these characters.
    const QString name = ui.cbEditName->currentText();
    if (name.isEmpty() || name.contains(QLatin1Char(',')) || name.contains(QLatin1Char(';'))
        || name.contains(QRegularExpression(QStringLiteral("\\s"))))
        reasons << tr("The name must not be empty nor hold a blank, \",\" or \";\".");
    for (const QString &reason : {rampRefusal(kAac, QStringLiteral("Aac")), rampRefusal(kAde, QStringLiteral("Ade"))})
        if (!reason.isEmpty())
            reasons << reason;
    return reasons;
}

void ZqPamWidget::onAccept()
{
    if (ZqRefusedField::stopsWrite(this))
        return;
    // Run before the checks because the timer may not have ticked since the last entry, and
    // rampRefusal() depends on the speed difference.
    limitStartSpeed();
    const QStringList reasons = refusals();
    if (!reasons.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), reasons.join(QLatin1Char('\n')));
        return;
    }
    done(QDialog::Accepted);
}

void ZqPamWidget::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    drawProfile();
}

// The speed over time, placed by the four fields: the up ramp ends over the
// acceleration field, the plateau reaches the maximum-speed field and the
// down ramp ends over the deceleration field.
void ZqPamWidget::drawProfile()
{
    const double vst = ui.sbVst->value();
    const double vma = ui.sbVma->value();
    float kA, kD;
    rampFractions(ui.sbAac->value(), ui.sbAde->value(), ui.cbATime->isChecked(), kA, kD);

    const int top = 10;
    const int yRow = ui.sbVst->y();
    const int yBase = yRow - 10;
    // With yRow = 120 the base is at 110: Vst at half of Vma gives 60, and Vst equal to Vma gives
    // 10, level with the plateau. The test of vma prevents a division by 0.
    const int yStart = vst != 0 && vma > 0 ? int(yBase - qMin(vst, vma) / vma * (yRow - 20)) : yBase;
    const int xVst = ui.sbVst->x() + ui.sbVst->width();
    const int xAac = ui.sbAac->x() + ui.sbAac->width();
    const int xVma = ui.sbVma->x() + ui.sbVma->width();
    const int w = ui.sbAac->width();
    // A smaller share moves the start of the up ramp to the right and the end of the down ramp to
    // the left: at w = 80 and a share of 0.5, by 40 pixels each.
    const int xA = int(float(xVst) + float(w) * (1 - kA));
    const int xD = int(float(ui.sbAde->x() + w) - float(w) * (1 - kD));

    const QPen normal(Qt::blue, 2);
    const QPen highlighted(Qt::green, 3);
    const bool all = holdsFocus(ui.cbEditName);
    // Focus in the name field highlights the whole curve; a null field marks the base line, which
    // is highlighted only in that case.
    const auto pen = [&](const QWidget *field) { return all || (field && holdsFocus(field)) ? highlighted : normal; };
    QPainter p(this);
    const auto line = [&p](const QPen &with, int x1, int y1, int x2, int y2) {
        p.setPen(with);
        p.drawLine(x1, y1, x2, y2);
    };
    line(pen(nullptr), 0, yBase, xA, yBase);
    if (vst != 0)
        line(pen(ui.sbVst), xA, yBase, xA, yStart);
    line(pen(ui.sbAac), xA, yStart, xAac, top);
    line(pen(ui.sbVma), xAac, top, xVma, top);
    line(pen(ui.sbAde), xVma, top, xD, yStart);
    if (vst != 0)
        line(pen(ui.sbVst), xD, yStart, xD, yBase);
    line(pen(nullptr), xD, yBase, width(), yBase);
}
