#include "zqdoublespinbox.h"

#include "zqnumpadwidget.h"
#include "zqspinboxmouse.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

bool ZqDoubleSpinBox::m_usenumpad = true;

ZqDoubleSpinBox::ZqDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(-{0,1}\d{1,}(?:[,.]{0,1})\d*)")), this))
{
    lineEdit()->installEventFilter(this);
    connect(this, &ZqDoubleSpinBox::doubleclicked, this, &ZqDoubleSpinBox::showNumPad);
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

QValidator::State ZqDoubleSpinBox::validate(QString &text, int &pos) const
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    QString number;
    // A half-deleted prefix or suffix is an edit in progress, never a different number.
    if (!numberPart(text, &number))
        return QValidator::Intermediate;
    return validator->validate(number, pos);
}

double ZqDoubleSpinBox::valueFromText(const QString &text) const
{
    QString number;
    if (!numberPart(text, &number))
        return value();
    return number.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QString ZqDoubleSpinBox::textFromValue(double v) const
{
    return QString::number(v, 'f', decimals());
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
