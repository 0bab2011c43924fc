#pragma once

#include <QDialog>

class QSlider;
class QToolButton;

// The pop-up of a value label: reset to 100, exact entry, a slider in
// 1/scale steps and a close button. Every choice is reported at once.
class ZqCorSFDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZqCorSFDialog(QWidget *parent = nullptr);

    void setScale(double scale);
    double value() const { return m_value; }
    QSlider *slider() const { return m_slider; }

signals:
    void changedValue(double value);

public slots:
    // Hides QWidget::update: puts the value on the slider.
    void update();
    void setRange(double min, double max);
    void setValue(double value);

private:
    void enterValue();
    double bounded(double value) const;
    int sliderUnits(double value) const { return int(value * scale); }

    QToolButton *resetButton;
    QToolButton *entryButton;
    QSlider *m_slider;
    QToolButton *closeButton;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double scale = 100;
};
