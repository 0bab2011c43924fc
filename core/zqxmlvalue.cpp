/*
 * Checks the text of configuration attributes and converts it once it has passed. The problem
 * functions do the checking and return a reason or an empty string; the readers fetch an
 * attribute, ask for its problem, and then either store the value or hand the reason to refuse.
 * The shared state is the error of the QXmlStreamReader: once it is set, attributes read as empty,
 * so later reads return false and leave their targets alone.
 */
#include "zqxmlvalue.h"
#include "zqlogcore.h"
#include "zqtextform.h"

#include <QColor>
#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqXmlValue", text);
}

// The attribute's text, or an empty one once the reader has stopped.
QString text(const QXmlStreamReader &reader, const char *name)
{
    return reader.hasError() ? QString() : reader.attributes().value(QLatin1String(name)).toString();
}

// Ten digits show 32-bit limits in full; longer qint64 limits are rounded in the message, not in
// the check.
QString rangeText(double min, double max)
{
    return tr("out of range (%1 to %2)").arg(min, 0, 'g', 10).arg(max, 0, 'g', 10);
}

} // namespace

// Text such as "1.5" or "1e3", and numbers too large for qint64, fail in toLongLong and are
// reported as not whole rather than out of range.
QString ZqXmlValue::wholeProblem(const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return tr("not a whole number");
    if (v < min || v > max)
        return rangeText(double(min), double(max));
    return QString();
}

QString ZqXmlValue::realProblem(const QString &text, double min, double max)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok && !std::isinf(v))
        return tr("not a number");
    // A NaN must stop here, since it compares false with both bounds and would pass the range
    // test.
    if (!std::isfinite(v))
        return tr("not a finite number");
    if (v < min || v > max)
        return rangeText(min, max);
    return QString();
}

QString zqValueProblem(ZqValueKind kind, const QString &text, double lo, double hi, QString (*form)(const QString &))
{
    using Kind = ZqValueKind;
    switch (kind) {
    case Kind::Whole:
        // The bounds come as doubles and are cut to whole numbers, so they must lie within the
        // range of qint64.
        return ZqXmlValue::wholeProblem(text, qint64(lo), qint64(hi));
    case Kind::Real:
        return ZqXmlValue::realProblem(text, lo, hi);
    case Kind::Above: {
        // The lower bound is exclusive, so it is left out of the range check and tested
        // separately. With lo 0, "0" gets "not above 0" and "0.1" passes, returning the empty why.
        const QString why = ZqXmlValue::realProblem(text, -DBL_MAX, hi);
        if (!why.isEmpty() || text.trimmed().toDouble() > lo)
            return why;
        return tr("not above %1").arg(lo, 0, 'g', 10);
    }
    case Kind::Flag:
        // Compared untrimmed, unlike the numbers: " 1" is refused. ZqXmlTaken::flag compares the
        // same way.
        return text == QLatin1String("0") || text == QLatin1String("1") ? QString() : tr("neither 0 nor 1");
    case Kind::Bool:
        return text == QLatin1String("true") || text == QLatin1String("false") ? QString()
                                                                               : tr("neither true nor false");
    case Kind::Colour:
        return QColor::isValidColor(text) ? QString() : tr("not a colour such as #1e90ff");
    case Kind::Text: {
        const QString why = ZqTextForm::heldProblem(text, true);
        return why.isEmpty() ? why : tr("a text holding %1").arg(why);
    }
    case Kind::Bytes:
    case Kind::Form:
        break;
    }
    // Kinds that returned above do not consult form. Without a form the text passes unchecked.
    return form ? form(text) : QString();
}

QString ZqXmlValue::realsProblem(const QString &text, int minCount, int maxCount, double min, double max)
{
    QStringList parts = text.split(QLatin1Char(','));
    // A trailing comma ends the list.
    if (parts.size() > 1 && parts.last().trimmed().isEmpty())
        parts.removeLast();
    // Counted after the trailing comma is dropped: "1,2," has two parts. An empty part elsewhere
    // still counts and then fails as a number.
    if (parts.size() < minCount || parts.size() > maxCount) {
        return minCount == maxCount ? tr("not %1 numbers").arg(minCount)
                                    : tr("not %1 to %2 numbers").arg(minCount).arg(maxCount);
    }
    for (const QString &part : parts) {
        const QString why = realProblem(part, min, max);
        if (!why.isEmpty())
            return tr("\"%1\" is %2").arg(part.left(40), why);
    }
    return QString();
}

QString ZqXmlValue::problemText(const QString &name, const QString &value, const QString &why)
{
    // One arg call fills all three places, so a "%2" inside the quoted value stays as it is.
    return tr("the value \"%1\" of %2 is %3").arg(value.left(40), name, why);
}

void ZqXmlValue::refuse(QXmlStreamReader &reader, const QString &name, const QString &value, const QString &why)
{
    // The first problem stays the reader's error, and a later one is not logged either.
    if (reader.hasError())
        return;
    const QString problem = problemText(name, value, why);
    qCWarning(lcCore) << "configuration value refused at line" << reader.lineNumber() << problem;
    reader.raiseError(problem);
}

// False means either absent or refused; reader.hasError() tells the two apart. A value of spaces
// alone is not empty and is refused. *value is written only after the check has passed.
bool ZqXmlValue::whole(QXmlStreamReader &reader, const char *name, qint64 min, qint64 max, qint64 *value)
{
    const QString t = text(reader, name);
    if (t.isEmpty())
        return false;
    const QString why = wholeProblem(t, min, max);
    if (!why.isEmpty()) {
        refuse(reader, QLatin1String(name), t, why);
        return false;
    }
    *value = t.trimmed().toLongLong();
    return true;
}

bool ZqXmlValue::real(QXmlStreamReader &reader, const char *name, double min, double max, double *value)
{
    const QString t = text(reader, name);
    if (t.isEmpty())
        return false;
    const QString why = realProblem(t, min, max);
    if (!why.isEmpty()) {
        refuse(reader, QLatin1String(name), t, why);
        return false;
    }
    *value = t.trimmed().toDouble();
    return true;
}

// The range is checked in double before narrowing, so with the default bounds "1e39" is refused
// instead of overflowing the float.
bool ZqXmlValue::real(QXmlStreamReader &reader, const char *name, float *value, float min, float max)
{
    double v = 0;
    if (!real(reader, name, double(min), double(max), &v))
        return false;
    *value = float(v);
    return true;
}

bool ZqXmlValue::flag(QXmlStreamReader &reader, const char *name, bool *value)
{
    const QString t = text(reader, name);
    if (t.isEmpty())
        return false;
    const QString why = zqValueProblem(Kind::Flag, t, 0, 1);
    if (!why.isEmpty()) {
        refuse(reader, QLatin1String(name), t, why);
        return false;
    }
    *value = t == QLatin1String("1");
    return true;
}

bool ZqXmlValue::reals(QXmlStreamReader &reader, const char *name, int minCount, int maxCount,
                       QVector<double> *values, double min, double max)
{
    const QString t = text(reader, name);
    if (t.isEmpty())
        return false;
    const QString why = realsProblem(t, minCount, maxCount, min, max);
    if (!why.isEmpty()) {
        refuse(reader, QLatin1String(name), t, why);
        return false;
    }
    // Cleared only after the whole list has passed, so a refused or absent attribute leaves the
    // caller's old values in place.
    values->clear();
    for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values->append(part.trimmed().toDouble());
    return true;
}
