/*
 * Turns a trajectory element into one of its kinds and gives access to its start and end whatever
 * the kind. Each set method first zeroes the stored distances, then checks its input where it
 * needs to, and sets the type with the fields that belong to it; it returns an empty string on
 * success and an error text otherwise. Fields of an earlier kind are not wiped, so the type has to
 * be checked before they are read. endField() is the one place that maps a kind to its points, and
 * the four start and end accessors rely on it.
 */
#include "zqelementtraj.h"
#include "zqlogprogram.h"

#include <algorithm>
#include <cmath>

#include "zqgcode.h"

namespace {

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

double dist3(const ZqGPoint &a, const ZqGPoint &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

// Every field starts as clear(true) leaves it.
ZqElementTraj::ZqElementTraj() = default;

// A partial clear keeps exactStop and gcodeData for the next element. F, S and the stored line and
// arc points are not touched in either case.
void ZqElementTraj::clear(bool full)
{
    index = 0;
    resetMovDistance();
    sourceText.clear();
    type = typeEmpty;
    point = ZqGPoint();
    if (full) {
        exactStop = false;
        gcodeData = ZqGCodeData();
    }
}

// The distances belong to one geometry, so the methods that set a kind or move an end call this
// first; otherwise the length of the old move would stay with the new one.
void ZqElementTraj::resetMovDistance()
{
    movDistance = 0;
    movDistancePlane = 0;
    movDistanceNormal = 0;
}

QString ZqElementTraj::setEmpty(const ZqGPoint &p)
{
    resetMovDistance();
    type = typeEmpty;
    point = p;
    return QString();
}

QString ZqElementTraj::setLine(const ZqGPoint &start, const ZqGPoint &end)
{
    resetMovDistance();
    startPoint = start;
    endPoint = end;
    // A line without length is no error: it becomes an empty element at its end, so getEndPoint()
    // still gives the right position.
    if (start != end) {
        type = typeLine;
    } else {
        type = typeEmpty;
        point = end;
    }
    return QString();
}

QString ZqElementTraj::setArc(const ZqGPoint &start, const ZqGPoint &center, const ZqGPoint &end, bool isCcw,
                              int arcPlane)
{
    resetMovDistance();
    // The radii below use only x and y of the converted points, so a difference in z, as in a
    // helix, does not count against the arc.
    const ZqGPoint s = ZqGCode::convertPlane(start, arcPlane, true);
    const ZqGPoint c = ZqGCode::convertPlane(center, arcPlane, true);
    const ZqGPoint e = ZqGCode::convertPlane(end, arcPlane, true);
    // The two radii may differ by about 2 %: with rs = 10, an re of 10.1 passes (the limits are
    // 9.898 and 10.302), while 10.3 is refused because 10 is below 10.094.
    const double rs = std::hypot(s.x - c.x, s.y - c.y);
    const double re = std::hypot(e.x - c.x, e.y - c.y);
    // A centre on an end point (or out of reach) gives no circle to follow.
    if (!(rs > 0 && re > 0 && std::isfinite(rs) && std::isfinite(re)))
        return QStringLiteral("error arc radius %1/%2").arg(num(rs), num(re));
    // Tiny arcs are accepted whatever their ratio: CAM rounding dominates there.
    if ((rs > 0.1 || re > 0.1) && (rs > 1.02 * re || rs < 0.98 * re))
        return QStringLiteral("error start/end radius %1/%2").arg(num(rs), num(re));
    // Reached only by an accepted arc. A refused one keeps its former type and points, unlike
    // setULine() and setSubProgram(), which fall back to an empty element.
    type = typeArc;
    startPoint = start;
    centerPoint = center;
    endPoint = end;
    ccw = isCcw;
    plane = arcPlane;
    // The mean evens out the accepted difference: 10 and 10.1 give 10.05.
    R = (rs + re) / 2;
    return QString();
}

QString ZqElementTraj::setULine(const ZqGPoint &start, const ZqGPoint &mid, const ZqGPoint &end)
{
    resetMovDistance();
    const double ds = dist3(start, mid);
    const double de = dist3(end, mid);
    // The middle point must lie equally far from both ends, here within a fixed 0.1 and not a
    // ratio: 5 and 5.08 pass, 5 and 5.2 do not. On failure the element still carries the end
    // position.
    if (start == mid || end == mid || std::fabs(ds - de) > 0.1) {
        type = typeEmpty;
        point = end;
        return QStringLiteral("Erorr setULine dR = %1 / %2").arg(num(ds), num(de));
    }
    type = typeULine;
    startPoint = start;
    midPoint = mid;
    endPoint = end;
    return QString();
}

QString ZqElementTraj::setDelay(const ZqGPoint &p, unsigned int ms)
{
    resetMovDistance();
    type = typeDelay;
    delayMs = ms;
    point = p;
    qCDebug(lcProgram) << "ZqElementTraj::setDelay" << sourceText;
    return QString();
}

QString ZqElementTraj::setScript(const ZqGPoint &p, const QString &text, ZqElementScript::typeElementScript t)
{
    resetMovDistance();
    // Set before the text is checked, so that the element has a position even when it ends up
    // empty.
    point = p;
    if (text.isEmpty()) {
        type = typeEmpty;
        return QStringLiteral("M<=0");
    }
    type = typeScript;
    script.text = text;
    script.type = t;
    return QString();
}

QString ZqElementTraj::setM6XOutTask(const ZqGPoint &p, ZqElementM6X::typeIOM6X typeIO, unsigned char outIndex,
                                     float value, double taskValue, ZqElementM6X::execTypeTaskM6X execType)
{
    resetMovDistance();
    type = typeM6X;
    point = p;
    m6x.typeIO = typeIO;
    m6x.index = outIndex;
    m6x.value = value;
    m6x.taskValue = taskValue;
    m6x.execType = execType;
    qCDebug(lcProgram) << "ZqElementTraj::setM6X" << int(typeIO) << value;
    return QString();
}

QString ZqElementTraj::setSubProgram(const ZqGPoint &p, int number, int repeat)
{
    resetMovDistance();
    if (number < 0 || repeat < 1) {
        type = typeEmpty;
        point = p;
        return QStringLiteral("Error in data sub program");
    }
    // The point p is not stored on success, as endField() has no point for this kind.
    type = typeSubProgram;
    subProgram.number = number;
    subProgram.repeat = repeat;
    return QString();
}

// The field holding the start (or end) point by kind; none for a sub-program
// call, which reports the zero point since callers expand it first.
template <class Self>
auto ZqElementTraj::endField(Self &self, bool start) -> decltype(&self.point)
{
    // Self is deduced as const or not, so the getters and the setters share this switch and get a
    // pointer of matching constness.
    switch (self.type) {
    case typeLine:
    case typeArc:
    case typeULine:
        return start ? &self.startPoint : &self.endPoint;
    case typeSubProgram:
        return nullptr;
    default:
        // One point serves as both start and end here, so setStartPoint() on a delay moves its end
        // as well.
        return &self.point;
    }
}

ZqGPoint ZqElementTraj::getStartPoint() const
{
    const ZqGPoint *p = endField(*this, true);
    return p ? *p : ZqGPoint();
}

ZqGPoint ZqElementTraj::getEndPoint() const
{
    const ZqGPoint *p = endField(*this, false);
    return p ? *p : ZqGPoint();
}

void ZqElementTraj::setStartPoint(const ZqGPoint &p)
{
    // Only the point changes; the type and R stay as they were last set.
    resetMovDistance();
    if (ZqGPoint *field = endField(*this, true))
        *field = p;
}

void ZqElementTraj::setEndPoint(const ZqGPoint &p)
{
    resetMovDistance();
    if (ZqGPoint *field = endField(*this, false))
        *field = p;
}

QString ZqElementTraj::toString() const
{
    return QStringLiteral("i%1 type%2 S:%3 F:%4").arg(index).arg(int(type)).arg(num(S), num(F));
}

bool ZqElementTraj::isExistSubProgram(const QVector<ZqElementTraj> &list)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ZqElementTraj &e) { return e.type == typeSubProgram; });
}

// Unset (0) values take the last set one, starting at 1; rapids (negative) pass.
void ZqElementTraj::updateFS(QVector<ZqElementTraj> &list)
{
    // Takes a pointer to member so that F and S follow the same rule, each with its own carried
    // value. The values 0, 500, 0, -1, 0 become 1, 500, 500, -1, 500.
    auto fill = [&list](double ZqElementTraj::*field) {
        // Held as a float, so a filled-in value can differ from the double it came from in the
        // last digits.
        float carried = 1;
        for (ZqElementTraj &e : list) {
            double &v = e.*field;
            if (v == 0)
                v = carried;
            else if (v > 0)
                carried = float(v);
        }
    };
    fill(&ZqElementTraj::F);
    fill(&ZqElementTraj::S);
}
