/*
 * Computes the tool's frame from a machine position by passing a matrix through each axis named in
 * a comma-separated list, between the inverse of the offset frame and the offset frame itself. One
 * attribute table carries the same data to and from XML. The data sits behind one mutex that is
 * not recursive, so a method holding it must not call another that locks.
 */
#include "zqgmodel.h"
#include "zqxmltable.h"

#include <QCoreApplication>

#include <QMutexLocker>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace {
const char axisLetters[] = "XYZABC";

// Into -180 .. 180; exactly half a turn goes away from 0.
double reduceAngle(double v)
{
    // 270 gives 270 - 360 * round(0.75) = -90; 180 and 540 both give -180.
    return v - 360.0 * std::round(v / 360.0);
}

double calcRotaryInfEndPosition(double current, double target)
{
    // The result keeps the current whole turns and takes only the fraction from the target,
    // shifted by one turn when the fractions differ by more than half. From 350 to 10 they are
    // 0.972 and 0.028, so the result is 1.028 turns, 370; from 750 to 350 it is 710.
    double currentTurns = 0;
    double targetTurns = 0;
    const double fc = std::modf(current / 360.0, &currentTurns);
    double ft = std::modf(target / 360.0, &targetTurns);
    if (std::abs(ft - fc) > 0.5)
        ft += ft > fc ? -1.0 : 1.0;
    return (ft + currentTurns) * 360.0;
}

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

// The frame whose toM(FRAME_ZYX) is m.
ZqFrame frameOf(const ZqMatrix4d &m)
{
    ZqFrame f(m(0, 3), m(1, 3), m(2, 3));
    // The size of the cosine of b; not being negative, it keeps b within -90 .. 90.
    const double h = std::hypot(m(0, 0), m(1, 0));
    f.b = degrees(std::atan2(-m(2, 0), h));
    if (h != 0) {
        f.a = degrees(std::atan2(m(1, 0), m(0, 0)));
        f.c = degrees(std::atan2(m(2, 1), m(2, 2)));
    } else {
        // b is a quarter turn: only a - c or a + c is defined
        const double sign = f.b < 0 ? -1.0 : 1.0;
        // The whole remaining turn goes into c; a is not assigned here.
        f.c = degrees(sign * std::atan2(m(0, 1), m(1, 1)));
    }
    return f;
}
}

ZqGModel::ZqGModel(QObject *parent) : QObject(parent)
{
    // Lets a queued connection carry the data to setData() in another thread.
    qRegisterMetaType<ZqGModelData>();
}

ZqFrame ZqGModel::getFrame(const ZqGPoint &point)
{
    QMutexLocker lock(&mutex);
    if (d.identity)
        return ZqFrame(point.x, point.y, point.z, point.a, point.b, point.c);
    double a = point.a;
    double b = point.b;
    double c = point.c;
    if (d.axis[ZqGModelData::axisA].rotary) {
        a = reduceAngle(a);
        b = reduceAngle(b);
        c = reduceAngle(c);
    }
    const double positions[] = {point.x, point.y, point.z, a, b, c};
    for (int i = 0; i < ZqGModelData::axisCount; ++i)
        d.axis[i].pos = positions[i];

    const ZqMatrix4d f0 = d.offsetFrame.toM(FRAME_ZYX);
    // With no axis listed, the product at the end is f0 times its own inverse, the zero frame.
    ZqMatrix4d chain = f0.inverted();
    // The list is walked in place: a frame is taken for every point of a
    // path, and splitting the text would allocate each time.
    const QString &list = d.strAxis;
    // Runs one step past the end because the last entry has no comma after it.
    for (int from = 0, to = 0; to <= list.size(); ++to) {
        if (to < list.size() && list.at(to) != QLatin1Char(','))
            continue;
        // Only entries of exactly one character count: in "X, Y" the second is a space and a Y, so
        // it is skipped. Skipped entries become the null character, which must not reach strchr(),
        // as that would find the terminating zero.
        const QChar c = to - from == 1 ? list.at(from) : QChar();
        const char *letter = c.unicode() > 0 && c.unicode() < 0x80 ? std::strchr(axisLetters, c.toLatin1()) : nullptr;
        if (letter)
            chain = d.axis[letter - axisLetters].getPosM(chain);
        from = to + 1;
    }
    return frameOf(f0 * chain);
}

ZqGPoint ZqGModel::getGPoint(const ZqFrame &)
{
    QMutexLocker lock(&mutex);
    return ZqGPoint();
}

ZqGModelData ZqGModel::getData() const
{
    QMutexLocker lock(&mutex);
    return d;
}

void ZqGModel::setData(ZqGModelData data)
{
    QMutexLocker lock(&mutex);
    d = data;
}

void ZqGModel::setStrAxis(const QString &list)
{
    QMutexLocker lock(&mutex);
    d.strAxis = list;
}

QString ZqGModel::getStrAxis() const
{
    QMutexLocker lock(&mutex);
    return d.strAxis;
}

void ZqGModel::setOffsetFrame(const ZqFrame &frame)
{
    QMutexLocker lock(&mutex);
    d.offsetFrame = frame;
}

void ZqGModel::addRotaryPosition(const ZqGPoint &current, ZqGPoint &target) const
{
    QMutexLocker lock(&mutex);
    const double from[] = {current.a, current.b, current.c};
    double *to[] = {&target.a, &target.b, &target.c};
    for (int i = 0; i < 3; ++i) {
        const SAxisGModel &axis = d.axis[ZqGModelData::axisA + i];
        if (axis.rotary && axis.endless)
            *to[i] = calcRotaryInfEndPosition(from[i], *to[i]);
    }
}

namespace {

using ModelAttr = ZqXmlAttr<ZqGModelData>;
using Text = std::optional<QString>;

// "<offset frame>;<direction frame>"
QString axisProblem(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 2)
        return QCoreApplication::translate("ZqGModel", "not two frames joined by \";\"");
    const QString offset = ZqFrame::textProblem(parts.at(0));
    return offset.isEmpty() ? ZqFrame::textProblem(parts.at(1)) : offset;
}

template<int axis>
constexpr ModelAttr axisAttr(const char *name)
{
    // axis is a template argument, so the lambdas can use it without a capture.
    return {name, ZqXmlValue::Kind::Form, 0, 0,
            [](ZqGModelData &d, const ZqXmlTaken &v) { d.axis[axis].fromString(v.text); },
            [](const ZqGModelData &d) -> Text { return d.axis[axis].toString(); }, false, axisProblem};
}

// Writing, checking and reading share this table, so an attribute added here takes part in all
// three.
const ModelAttr modelAttrs[] = {
    {"list", ZqXmlValue::Kind::Text, 0, 0, [](ZqGModelData &d, const ZqXmlTaken &v) { d.strAxis = v.text; },
     [](const ZqGModelData &d) -> Text { return d.strAxis; }},
    axisAttr<ZqGModelData::axisX>("axisX"),
    axisAttr<ZqGModelData::axisY>("axisY"),
    axisAttr<ZqGModelData::axisZ>("axisZ"),
    axisAttr<ZqGModelData::axisA>("axisA"),
    axisAttr<ZqGModelData::axisB>("axisB"),
    axisAttr<ZqGModelData::axisC>("axisC"),
};

} // namespace

void ZqGModel::writeXMLData(QXmlStreamWriter &xml) const
{
    QMutexLocker lock(&mutex);
    ZqXmlTable::write(xml, modelAttrs, d);
}

bool ZqGModel::checkXMLData(QXmlStreamReader &xml)
{
    return ZqXmlTable::check(xml, modelAttrs);
}

void ZqGModel::readXMLData(QXmlStreamReader &xml)
{
    QMutexLocker lock(&mutex);
    ZqXmlTable::read(xml, modelAttrs, d);
}
