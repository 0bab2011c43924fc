#pragma once

#include <QDialog>
#include <QHash>

class QPushButton;

// The on-screen keypad of the spin boxes: a frameless pop-up whose buttons
// become key presses delivered to its receiver, so that the receiver's own
// validation handles them as typed keys.
class ZqNumPadWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ZqNumPadWidget(QWidget *parent);

    // Places the keypad under the receiver and gives the receiver focus-in.
    void setRecive(QWidget *receiver);
    QWidget *getRecive() const { return receiver; }
    void keyPress(Qt::Key key);

    // Opens a keypad over `receiver` and returns when it closes.
    static void run(QWidget *receiver);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void clearReceiver();
    void focusReceiver();

    QWidget *receiver = nullptr;
    // Hardware key -> the button it clicks.
    QHash<int, QPushButton *> keyButtons;
};
