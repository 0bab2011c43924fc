#pragma once

#include <QSpinBox>

// A spin box for integers that reports presses on its text and its arrows;
// a double-click on its text opens the on-screen keypad.
class ZqSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ZqSpinBox(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void released();
    void pressed();
    void doubleclicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void showNumPad();
};
