#include "zqdoublespinbox.h"

#include "zqnumpadwidget.h"
#include "zqspinboxmouse.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

bool ZqDoubleSpinBox::m_usenumpad = true;

ZqDoubleSpinBox::ZqDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(-{0,1}\d{1,}(?:[,.]{0,1})\d*)")), this))
{
    lineEdit()->installEventFilter(this);
    connect(this, &ZqDoubleSpinBox::doubleclicked, this, &ZqDoubleSpinBox::showNumPad);
    connect(lineEdit(), &QLineEdit::textChanged, this, &ZqDoubleSpinBox::updateRefused);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typing = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        typing = false;
        committed = value();
    });
    // The box rewrites its text with the line edit's signals blocked.
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!typing)
            committed = v;
        updateRefused();
    });
}

bool ZqDoubleSpinBox::numberPart(const QString &text, QString *number) const
{
    const QString head = prefix();
    const QString tail = suffix();
    if (text.size() < head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
        return false;
    *number = text.mid(head.size(), text.size() - head.size() - tail.size());
    return true;
}

double ZqDoubleSpinBox::shown(double value) const
{
    return QString::number(value, 'f', decimals()).toDouble();
}

// Out of the range is Intermediate, not Invalid: the operator sees what he
// typed, marked, instead of a digit that silently did not appear.
QValidator::State ZqDoubleSpinBox::validate(QString &text, int &pos) const
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    QString number;
    // A half-deleted prefix or suffix is an edit in progress, never a different number.
    if (!numberPart(text, &number))
        return QValidator::Intermediate;
    const QValidator::State state = validator->validate(number, pos);
    if (state != QValidator::Acceptable)
        return state;
    const double value = shown(number.toDouble());
    return value >= minimum() && value <= maximum() && value <= ceiling ? QValidator::Acceptable
                                                                          : QValidator::Intermediate;
}

double ZqDoubleSpinBox::valueFromText(const QString &text) const
{
    QString number;
    if (!numberPart(text, &number))
        return value();
    return shown(number.replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
}

QString ZqDoubleSpinBox::textFromValue(double v) const
{
    return QString::number(v, 'f', decimals());
}

// While typing, the box takes every number the text makes on its way, as
// "2000" on the way to 20000: once the text is refused the value goes back
// to the one before the typing, the text staying as typed.
void ZqDoubleSpinBox::updateRefused()
{
    if (reverting)
        return;
    const bool now = isRefused();
    if (now && value() != committed) {
        QLineEdit *edit = lineEdit();
        const QString typed = edit->text();
        const int cursor = edit->cursorPosition();
        const QSignalBlocker block(edit);
        reverting = true;
        QDoubleSpinBox::setValue(committed);
        reverting = false;
        edit->setText(typed);
        edit->setCursorPosition(cursor);
    }
    if (now == refused)
        return;
    refused = now;
    QPalette palette = lineEdit()->palette();
    palette.setColor(QPalette::Text, now ? QColor(Qt::red) : QWidget::palette().color(QPalette::Text));
    lineEdit()->setPalette(palette);
    emit refusedChanged(now);
}

void ZqDoubleSpinBox::stepBy(int steps)
{
    typing = false;
    QDoubleSpinBox::stepBy(steps);
}

void ZqDoubleSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && isRefused()) {
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
    updateRefused();
}

// The box would show its value again: a refused entry would be gone unseen.
void ZqDoubleSpinBox::focusOutEvent(QFocusEvent *event)
{
    const bool keep = isRefused();
    const QString typed = lineEdit()->text();
    QDoubleSpinBox::focusOutEvent(event);
    if (keep && lineEdit()->text() != typed) {
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(typed);
    }
    updateRefused();
}

QString ZqDoubleSpinBox::refusal() const
{
    if (!isRefused())
        return QString();
    QString number;
    QString text = lineEdit()->text();
    int pos = 0;
    if (!numberPart(text, &number) || validator->validate(number, pos) != QValidator::Acceptable)
        return tr("\"%1\" is not a number").arg(text);
    const double value = shown(number.toDouble());
    if (value >= minimum() && value <= maximum() && value > ceiling)
        return tr("%1 is above %2%3, %4").arg(number, textFromValue(ceiling), suffix(), ceilingWhat);
    return tr("%1 is outside the range %2 to %3").arg(number, textFromValue(minimum()), textFromValue(maximum()));
}

void ZqDoubleSpinBox::setCeiling(double bound, const QString &what)
{
    ceiling = bound;
    ceilingWhat = what;
    updateRefused();
}

bool ZqDoubleSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    zqEmitMouseSignal(this, event->type());
    return QDoubleSpinBox::eventFilter(watched, event);
}

void ZqDoubleSpinBox::showNumPad()
{
    if (m_usenumpad)
        ZqNumPadWidget::run(this);
}
