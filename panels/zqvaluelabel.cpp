/*
 * Shows a number as text and lets a press change it in a pop-up; values from the pop-up and new
 * ranges both go through setValue(), which clamps, and redraws and signals only on a change.
 */
#include "zqvaluelabel.h"

#include "zqcorsfdialog.h"
#include "zqdialogplacement.h"

#include <cmath>

ZqValueLabel::ZqValueLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

QString ZqValueLabel::valueText() const
{
    return m_prefix + QString::number(m_value, 'f', m_decimals) + m_suffix;
}

void ZqValueLabel::update()
{
    setText(valueText());
}

void ZqValueLabel::setValue(double v)
{
    if (!std::isfinite(v))
        return;
    if (v > m_maximum)
        v = m_maximum;
    if (v < m_minimum)
        v = m_minimum;
    if (v == m_value)
        return;
    m_value = v;
    update();
    emit valueChanged(v);
}

void ZqValueLabel::setRange(double min, double max)
{
    m_minimum = min;
    m_maximum = max;
    // Applies the new limits to the held value: 100 under a new range of 0 to 50 becomes 50 and is
    // signalled.
    setValue(m_value);
}

void ZqValueLabel::setPrefix(const QString &text)
{
    m_prefix = text;
    update();
}

void ZqValueLabel::setSuffix(const QString &text)
{
    m_suffix = text;
    update();
}

void ZqValueLabel::mousePressEvent(QMouseEvent *)
{
    ZqCorSFDialog dialog(this);
    dialog.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    dialog.setRange(m_minimum, m_maximum);
    dialog.setScale(10);
    dialog.setValue(m_value);
    dialog.show();
    movDialogToDesktop(this, &dialog);
    // Connected after the dialog's own setValue(), so presetting it changes nothing here; exec()
    // then keeps the local dialog alive until it closes.
    connect(&dialog, &ZqCorSFDialog::changedValue, this, &ZqValueLabel::setValue);
    dialog.exec();
}

void ZqValueLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}
