/*
 * Formats a value or text between a prefix and a suffix, and turns mouse presses into signals
 * before the base class handles them.
 */
#include "zqlabel.h"

ZqLabel::ZqLabel(QWidget *parent) : QLabel(parent)
{
    setData(0.0, 0);
}

ZqLabel::ZqLabel(const QString &p, const QString &s, double value, int n) : prefix(p), suffix(s)
{
    setData(value, n);
}

void ZqLabel::setText(const QString &text)
{
    // Qualified, as a plain setText would call itself without end.
    QLabel::setText(prefix + text + suffix);
}

void ZqLabel::setData(double d, int n)
{
    data = d;
    decimals = n;
    // Fixed notation: 1.5 with 2 decimals gives "1.50".
    setText(QStringLiteral("%1").arg(d, 0, 'f', n));
}

void ZqLabel::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

void ZqLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit dclicked();
    // QWidget passes the double-click on to mousePressEvent: clicked() follows.
    QWidget::mouseDoubleClickEvent(event);
}
