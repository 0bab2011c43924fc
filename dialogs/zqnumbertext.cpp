/*
 * Checks typed numbers and words the complaint for the operator, quoting at most 40 characters of
 * the text.
 */
#include "zqnumbertext.h"

#include <QCoreApplication>
#include <QtMath>

QString ZqNumberText::problem(const QString &text)
{
    bool number = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&number);
    const QString shown = text.trimmed().left(40);
    if (!number)
        return QCoreApplication::translate("ZqNumberText", "\"%1\" is not a number.").arg(shown);
    if (!qIsFinite(value))
        return QCoreApplication::translate("ZqNumberText", "\"%1\" is not a finite number.").arg(shown);
    return QString();
}
