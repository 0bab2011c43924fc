/*
 * Reports mouse presses, releases and double-clicks on an integer spin box as signals and opens
 * the keypad on a double-click; the inner line edit gets the mouse events over the text, so a
 * filter on it reports those.
 */
#include "zqspinbox.h"

#include "zqnumpadwidget.h"
#include "zqspinboxmouse.h"

#include <QLineEdit>

ZqSpinBox::ZqSpinBox(QWidget *parent) : QSpinBox(parent)
{
    lineEdit()->installEventFilter(this);
    connect(this, &ZqSpinBox::doubleclicked, this, &ZqSpinBox::showNumPad);
}

bool ZqSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    zqEmitMouseSignal(this, event->type());
    return QSpinBox::eventFilter(watched, event);
}

void ZqSpinBox::mousePressEvent(QMouseEvent *event)
{
    emit pressed();
    QAbstractSpinBox::mousePressEvent(event);
}

void ZqSpinBox::mouseReleaseEvent(QMouseEvent *event)
{
    emit released();
    QAbstractSpinBox::mouseReleaseEvent(event);
}

void ZqSpinBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleclicked();
    // QWidget's handler passes a double-click on to mousePressEvent(), so pressed() follows
    // doubleclicked() here.
    QWidget::mouseDoubleClickEvent(event);
}

void ZqSpinBox::showNumPad()
{
    ZqNumPadWidget::run(this);
}
