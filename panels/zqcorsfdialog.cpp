/*
 * Keeps one value between a minimum and a maximum and mirrors it on a slider that counts whole
 * units of 1/scale. Reset, exact entry and callers go through setValue, which bounds and reports
 * the value. A slider move comes back through valueChanged and is divided by the scale again.
 */
#include "zqcorsfdialog.h"

#include "zqdialogplacement.h"
#include "zqenternum.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

#include <cmath>

ZqCorSFDialog::ZqCorSFDialog(QWidget *parent)
    : QDialog(parent),
      resetButton(new QToolButton(this)),
      entryButton(new QToolButton(this)),
      m_slider(new QSlider(Qt::Horizontal, this)),
      closeButton(new QToolButton(this))
{
    Q_INIT_RESOURCE(panels);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setIcon(QIcon(QStringLiteral(":/data/icons/100.png")));
    resetButton->setIconSize(QSize(32, 16));
    entryButton->setObjectName(QStringLiteral("entryButton"));
    entryButton->setText(QStringLiteral("..."));
    m_slider->setMinimumWidth(300);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setText(QStringLiteral("X"));

    auto *row = new QHBoxLayout(this);
    row->addWidget(resetButton);
    row->addWidget(entryButton);
    row->addWidget(m_slider);
    row->addWidget(closeButton);

    connect(resetButton, &QToolButton::clicked, this, [this] { setValue(100); });
    connect(entryButton, &QToolButton::clicked, this, &ZqCorSFDialog::enterValue);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    setScale(scale);
    // Last, so that building the dialog reports nothing.
    connect(m_slider, &QSlider::valueChanged, this, [this](int units) {
        m_value = units / scale;
        emit changedValue(m_value);
    });
}

double ZqCorSFDialog::bounded(double v) const
{
    if (v > m_maximum)
        v = m_maximum;
    if (v < m_minimum)
        v = m_minimum;
    return v;
}

void ZqCorSFDialog::update()
{
    m_slider->setValue(sliderUnits(m_value));
}

void ZqCorSFDialog::setRange(double min, double max)
{
    // Written as a negation so that a NaN limit is refused too, along with an empty or reversed
    // range.
    if (!(max > min))
        return;
    m_minimum = min;
    m_maximum = max;
    setScale(scale);
}

void ZqCorSFDialog::setScale(double s)
{
    if (!(s > 0))
        return;
    scale = s;
    // New limits can move the slider, and its report then changes m_value: at scale 100, value 80
    // and a new range of 0 to 50, the slider drops from 8000 to 5000 and reports 50.
    m_slider->setRange(sliderUnits(m_minimum), sliderUnits(m_maximum));
    m_slider->setSingleStep(int(scale));
    update();
}

// Reported, then shown on the slider, whose own report repeats the same value.
void ZqCorSFDialog::setValue(double v)
{
    // A NaN would pass both comparisons in bounded() and reach the conversion to int, which is
    // undefined for it.
    if (!std::isfinite(v))
        return;
    m_value = bounded(v);
    emit changedValue(m_value);
    update();
}

void ZqCorSFDialog::enterValue()
{
    ZqEnterNum entry(this);
    entry.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    QDoubleSpinBox *spin = entry.ui.doubleSpinBox;
    spin->setDecimals(int(scale / 10));
    entry.show();
    // Placed after show(), because the placement uses the dialog's actual size.
    movDialogToDesktop(entryButton, &entry);
    spin->setRange(m_minimum, m_maximum);
    spin->setValue(m_value);
    spin->selectAll();
    spin->setFocus(Qt::OtherFocusReason);
    entry.ui.label->setText(tr("cor="));
    if (entry.exec() == QDialog::Accepted)
        setValue(spin->value());
}
