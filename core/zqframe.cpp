/*
 * Turns a frame into text and back, and into a matrix. Text work rests on ZqTextForm, with x, y,
 * z, a, b, c in that order throughout; textProblem() lets a caller learn the reason for a refusal,
 * since fromString() returns only a bool.
 */
#include "zqframe.h"
#include "zqtextform.h"

#include <QCoreApplication>
#include <QRegularExpression>

QString ZqFrame::toString() const
{
    return ZqTextForm::axes("XYZABC", {x, y, z, a, b, c});
}

QString ZqFrame::textProblem(const QString &text)
{
    // The reader drops an upper-case E before a digit with the letters.
    static const QRegularExpression expDigit(QStringLiteral("E\\d"));
    if (text.contains(expDigit))
        return QCoreApplication::translate("ZqFrame", "not a frame: an exponent E is not read");
    return ZqTextForm::axesProblem(text, "XYZABC", {3, 6});
}

bool ZqFrame::fromString(const QString &text)
{
    static const QRegularExpression upper(QStringLiteral("[XYZABC]"));
    static const QRegularExpression lower(QStringLiteral("[xyzabc]"));
    static const QRegularExpression expDigit(QStringLiteral("[E][\\d]"));
    QString rest = text;
    // The letters are dropped, not matched, so numbers count by place, the first being x.
    rest.remove(upper).remove(lower).remove(expDigit);
    const QVector<double> v = ZqTextForm::numbers(rest);
    if (v.size() != 6 && v.size() != 3)
        return false;
    x = v[0];
    y = v[1];
    z = v[2];
    // Three numbers leave the angles as they were: a frame with a = 90 keeps it after "X1 Y2 Z3".
    if (v.size() == 6) {
        a = v[3];
        b = v[4];
        c = v[5];
    }
    return true;
}

ZqMatrix4d ZqFrame::toM(FRAME_TYPE_ABC order) const
{
    ZqMatrix4d m;
    if (order == FRAME_ZYX) {
        m.rotate(a, ZqMatrix4d::AxisZ);
        m.rotate(b, ZqMatrix4d::AxisY);
        m.rotate(c, ZqMatrix4d::AxisX);
    } else if (order == FRAME_XYZ) {
        // Each angle keeps its axis in both orders; only the sequence of turns differs.
        m.rotate(c, ZqMatrix4d::AxisX);
        m.rotate(b, ZqMatrix4d::AxisY);
        m.rotate(a, ZqMatrix4d::AxisZ);
    }
    m.setTranslation(x, y, z);
    return m;
}
