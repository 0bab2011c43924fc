#pragma once

#include <QDoubleSpinBox>

#include <limits>

class QRegularExpressionValidator;

// A spin box for reals that takes "," as well as "." as decimal point and
// shows "." whatever the locale; a double-click on its text opens the
// on-screen keypad.
//
// A typed number outside the range is refused where it is typed: the text
// stays as typed and shows in red, the value is the one the box had before
// the typing began (never a part of the typed number, never clamped to a
// bound), Return does not take it (nor press a dialog's default button),
// and leaving the field keeps it as typed and marked, for the dialog's OK to
// tell (ZqRefusedField). A typed number is read as the box shows it,
// rounded to its decimals.
class ZqDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit ZqDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The text is refused: a number outside the range, or not yet a number.
    bool isRefused() const { return !hasAcceptableInput(); }
    // Why, for the operator; empty while the text is taken.
    QString refusal() const;
    // A bound inside the range that something else sets (the axis' speed):
    // a number above it is refused as one outside the range is, also one
    // set from outside, and the refusal names the bound and `what` it is.
    void setCeiling(double bound, const QString &what);
    // A step ends the typing: the stepped value is the box's own.
    void stepBy(int steps) override;

    static void setUsenumpad(bool use) { m_usenumpad = use; }
    static bool isUsenumpad() { return m_usenumpad; }

signals:
    void released();
    void pressed();
    void doubleclicked();
    void refusedChanged(bool refused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void showNumPad();
    void updateRefused();

private:
    // The number between prefix and suffix; false when either is not whole.
    bool numberPart(const QString &text, QString *number) const;
    // What the box shows of `value`: rounded to its decimals.
    double shown(double value) const;

    QRegularExpressionValidator *validator;
    // As last shown and told (refusedChanged).
    bool refused = false;
    double ceiling = std::numeric_limits<double>::infinity();
    QString ceilingWhat;
    // The operator is typing: from his first key to the text's end (Return
    // or leaving the field).
    bool typing = false;
    // The value before the typing began.
    double committed = 0;
    bool reverting = false;
    static bool m_usenumpad;
};
