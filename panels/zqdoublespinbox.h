#pragma once

#include <QDoubleSpinBox>

class QRegularExpressionValidator;

// A spin box for reals that takes "," as well as "." as decimal point and
// shows "." whatever the locale; a double-click on its text opens the
// on-screen keypad.
class ZqDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit ZqDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    static void setUsenumpad(bool use) { m_usenumpad = use; }
    static bool isUsenumpad() { return m_usenumpad; }

signals:
    void released();
    void pressed();
    void doubleclicked();

private slots:
    void showNumPad();

private:
    // The number between prefix and suffix; false when either is not whole.
    bool numberPart(const QString &text, QString *number) const;

    QRegularExpressionValidator *validator;
    static bool m_usenumpad;
};
