#include "zqframe.h"
#include "zqtextform.h"

#include <QRegularExpression>

QString ZqFrame::toString() const
{
    return ZqTextForm::axes("XYZABC", {x, y, z, a, b, c});
}

bool ZqFrame::fromString(const QString &text)
{
    static const QRegularExpression upper(QStringLiteral("[XYZABC]"));
    static const QRegularExpression lower(QStringLiteral("[xyzabc]"));
    static const QRegularExpression expDigit(QStringLiteral("[E][\\d]"));
    QString rest = text;
    rest.remove(upper).remove(lower).remove(expDigit);
    const QVector<double> v = ZqTextForm::numbers(rest);
    if (v.size() != 6 && v.size() != 3)
        return false;
    x = v[0];
    y = v[1];
    z = v[2];
    if (v.size() == 6) {
        a = v[3];
        b = v[4];
        c = v[5];
    }
    return true;
}

QMatrix4x4 ZqFrame::toM(FRAME_TYPE_ABC order) const
{
    QMatrix4x4 m;
    if (order == FRAME_ZYX) {
        m.rotate(float(a), 0, 0, 1);
        m.rotate(float(b), 0, 1, 0);
        m.rotate(float(c), 1, 0, 0);
    } else if (order == FRAME_XYZ) {
        m.rotate(float(c), 1, 0, 0);
        m.rotate(float(b), 0, 1, 0);
        m.rotate(float(a), 0, 0, 1);
    }
    m.setColumn(3, QVector4D(float(x), float(y), float(z), 1.0f));
    return m;
}
