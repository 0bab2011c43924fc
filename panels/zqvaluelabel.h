#pragma once

#include <QLabel>

// A number between prefix and suffix kept within a range; a press opens the
// correction pop-up whose choices apply at once.
class ZqValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZqValueLabel(QWidget *parent = nullptr);

    void setRange(double min, double max);
    void setPrefix(const QString &text);
    void setSuffix(const QString &text);
    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    int decimals() const { return m_decimals; }
    QString prefix() const { return m_prefix; }
    QString suffix() const { return m_suffix; }

    // The text the label shows for its state.
    QString valueText() const;

signals:
    void valueChanged(double value);
    void doubleClicked();

public slots:
    // Hides QWidget::update: sets the shown text.
    void update();
    void setValue(double value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_prefix;
    QString m_suffix;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 100;
    int m_decimals = 1;
};
