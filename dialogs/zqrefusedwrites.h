#pragma once

#include <QStringList>

class QWidget;

// Tells the operator, in one warning, which settings the controller element
// refused; what was accepted stays written.
namespace ZqRefusedWrites {
void warn(QWidget *parent, const QString &what, const QStringList &refused);
// A warning of what was refused, shown as written (an operator's entry in
// it is never taken for markup).
void tell(QWidget *parent, const QString &title, const QString &text);
// The refusal of a page whose controller module has gone (the controller
// said it has none) while the page was open.
QString moduleGone();
}
