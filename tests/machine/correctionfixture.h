/*
 * Builds G-code elements and whole programs for correction tests and checks the lists that come
 * back. The free builders make single elements from points. CorrectionFixture holds a machine, a
 * model and the correction over them, with drives added one by one from XML text. PathGenerator
 * chains the same builders into a seeded random path. Results are then compared through
 * chainBreak, sameMove and toSegment, with describe giving the readable text for COMPARE_MOVES.
 */
#pragma once

// The corrections over a machine whose G-drives are read from their
// configuration text, with element builders and the path checks the
// correction tests share.

#include "zqelementtraj.h"
#include "zqgcode.h"
#include "zqgcorrection.h"
#include "zqgdrive.h"
#include "zqgmodel.h"
#include "zqmachine.h"

#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <cmath>


inline ZqGPoint P(double x, double y, double z = 0, double a = 0, double b = 0, double c = 0)
{
    return ZqGPoint(x, y, z, a, b, c, 0, 0, 0);
}

inline ZqElementTraj line(const ZqGPoint &s, const ZqGPoint &e, double F = 600, double smoothP = 0)
{
    ZqElementTraj t;
    t.setLine(s, e);
    t.F = F;
    t.smoothP = smoothP;
    return t;
}

// A rapid is marked by the speed -1, not by a type of its own, so it still counts as a line in
// isMove.
inline ZqElementTraj rapid(const ZqGPoint &s, const ZqGPoint &e)
{
    return line(s, e, -1);
}

// The centre c is an absolute point, not an offset from the start. An arc that setArc refuses ends
// the whole test program through qFatal, so a bad fixture is not mistaken for a bad correction.
inline ZqElementTraj arc(const ZqGPoint &s, const ZqGPoint &c, const ZqGPoint &e, bool ccw, int plane = 17,
                         double F = 600)
{
    ZqElementTraj t;
    const QString error = t.setArc(s, c, e, ccw, plane);
    if (!error.isEmpty())
        qFatal("fixture arc refused: %s", qPrintable(error));
    t.F = F;
    return t;
}

inline ZqElementTraj delay(const ZqGPoint &p)
{
    ZqElementTraj t;
    t.setDelay(p, 100);
    return t;
}

// Works on its own copy. The centre moves with the ends, or an arc would lose its radius;
// resetMovDistance follows because the points were written directly.
inline ZqElementTraj shifted(ZqElementTraj e, const ZqGPoint &offset)
{
    e.startPoint = e.startPoint + offset;
    e.endPoint = e.endPoint + offset;
    e.centerPoint = e.centerPoint + offset;
    e.resetMovDistance();
    return e;
}

inline double distance(const ZqGPoint &p, const ZqGPoint &q)
{
    return (p - q).getR();
}

inline bool isMove(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc
        || e.type == ZqElementTraj::typeULine;
}

// The first break in the path (end of one move, start of the next), or empty.
inline QString chainBreak(const QList<ZqElementTraj> &list, double tolerance = 1e-9)
{
    // Elements that are not moves are skipped, so a gap on either side of a delay is still found
    // between the two moves around it.
    const ZqElementTraj *before = nullptr;
    for (int i = 0; i < list.size(); ++i) {
        if (!isMove(list[i]))
            continue;
        if (before && distance(before->getEndPoint(), list[i].getStartPoint()) > tolerance)
            return QStringLiteral("break before element %1: %2 / %3")
                .arg(i)
                .arg(before->getEndPoint().toString(true), list[i].getStartPoint().toString(true));
        before = &list[i];
    }
    return QString();
}

// The speed tolerance is relative above 1: 6e-10 at F 600, but 1e-12 for a rapid's -1. The centre
// counts for arcs only, and smoothP takes no part.
inline bool sameMove(const ZqElementTraj &got, const ZqElementTraj &want, double tolerance = 1e-12)
{
    return got.type == want.type && distance(got.getStartPoint(), want.getStartPoint()) <= tolerance
        && distance(got.getEndPoint(), want.getEndPoint()) <= tolerance
        && std::fabs(got.F - want.F) <= 1e-12 * std::max(1.0, std::fabs(want.F))
        && got.exactStop == want.exactStop
        && (got.type != ZqElementTraj::typeArc || distance(got.centerPoint, want.centerPoint) <= tolerance);
}

// Distance from p to the segment a-b in space.
inline double toSegment(const ZqGPoint &p, const ZqGPoint &a, const ZqGPoint &b)
{
    const Zq3DPoint d(b.x - a.x, b.y - a.y, b.z - a.z);
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // A segment of no length gives t = 0, so the result is the distance to a and nothing is
    // divided by zero.
    double t = dd > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / dd : 0;
    // Keeps the foot of the perpendicular on the segment: for a = (0,0,0), b = (10,0,0) and p =
    // (13,4,0), t falls from 1.3 to 1 and the distance is 5, not 4.
    t = std::max(0.0, std::min(1.0, t));
    return std::sqrt(std::pow(p.x - a.x - t * d.x, 2) + std::pow(p.y - a.y - t * d.y, 2)
                     + std::pow(p.z - a.z - t * d.z, 2));
}

inline QString describe(const ZqElementTraj &e)
{
    return QStringLiteral("type %1 %2 > %3 F%4%5")
        .arg(int(e.type))
        .arg(e.getStartPoint().toString(true), e.getEndPoint().toString(true))
        .arg(e.F)
        .arg(e.exactStop ? " exact" : "");
}

inline QString describe(const QList<ZqElementTraj> &list)
{
    QStringList lines;
    for (const ZqElementTraj &e : list)
        lines << describe(e);
    return lines.join('\n');
}

// A macro, so that a failed QVERIFY2 returns from the test itself. Sizes are checked first, which
// keeps the index valid in both lists. The arguments are evaluated many times, so pass variables,
// not calls.
#define COMPARE_MOVES(got, want)                                                                       \
    do {                                                                                               \
        QVERIFY2((got).size() == (want).size(),                                                        \
                 qPrintable(describe(got) + "\nexpected\n" + describe(want)));                         \
        for (int i_ = 0; i_ < (got).size(); ++i_)                                                      \
            QVERIFY2(sameMove((got)[i_], (want)[i_]),                                                  \
                     qPrintable(QString("element %1: %2, expected %3")                                 \
                                    .arg(i_)                                                           \
                                    .arg(describe((got)[i_]), describe((want)[i_]))));                 \
    } while (0)

class CorrectionFixture
{
public:
    // One G-drive from the attributes of its configuration element, such as
    // name="X" Backlash="0.1" (the dialog's backlash, twice the stored one);
    // an endless drive has no limits.
    ZqGDrive *addDrive(const QString &attributes, bool endless = false)
    {
        const QString limits = endless ? QString() : QStringLiteral("MinPosition=\"-1000\" MaxPosition=\"1000\"");
        QXmlStreamReader r(QStringLiteral("<ZqGDrive %1 %2/>").arg(limits, attributes));
        // Moves the reader onto the element, where readXMLData can find the attributes.
        r.readNextStartElement();
        auto *d = new ZqGDrive(QString(), nullptr);
        d->setParent(&owner);
        d->readXMLData(r);
        machine.addDrive(d);
        return d;
    }

    // Declared first and so destroyed last: the drives outlive the machine, model and correction.
    // The correction takes pointers to the two members before it, so it must stay below them.
    QObject owner;
    ZqMachine machine;
    ZqGModel model;
    ZqGCorrection correction{&machine, &model};
};

// Random programs: a chained path of lines (some rapid, some blended) and
// arcs in the three planes, the same for every run of one seed.
class PathGenerator
{
public:
    explicit PathGenerator(quint32 seed) : random(seed) {}

    double uniform(double from, double to) { return from + (to - from) * random.generateDouble(); }
    bool chance(double p) { return random.generateDouble() < p; }

    QList<ZqElementTraj> path(int count, bool arcs, bool rotary = false)
    {
        QList<ZqElementTraj> out;
        ZqGPoint at = P(uniform(-50, 50), uniform(-50, 50), uniform(-10, 10));
        while (out.size() < count) {
            // Without arcs no chance is drawn here, so one seed gives unrelated paths with and
            // without them. An empty element is drawn again from the same point, so the list ends
            // with exactly count elements.
            ZqElementTraj e = arcs && chance(0.3) ? nextArc(at) : nextLine(at, rotary);
            if (e.type == ZqElementTraj::typeEmpty)
                continue;
            at = e.getEndPoint();
            out << e;
        }
        return out;
    }

    ZqElementTraj nextLine(const ZqGPoint &from, bool rotary)
    {
        ZqGPoint to = from + P(step(), step(), chance(0.3) ? step() : 0);
        if (rotary && chance(0.5))
            to.a = uniform(-720, 720);
        if (chance(0.15))
            return rapid(from, to);
        return line(from, to, uniform(100, 3000), chance(0.7) ? uniform(0.001, 0.2) : 0);
    }

    // Works in the plane's own x and y, with z across it, then converts back. The centre is placed
    // so that the start lies at angle a0: with s = (10,0), r = 5 and a0 = 0 it is (5,0), and a
    // quarter turn ccw ends at (5,5).
    ZqElementTraj nextArc(const ZqGPoint &from)
    {
        const int plane = 17 + int(random.bounded(3));
        const ZqGPoint s = ZqGCode::convertPlane(from, plane, true);
        const double r = uniform(0.5, 30);
        const double a0 = uniform(-M_PI, M_PI);
        const double sweep = uniform(0.05, 2 * M_PI);
        const bool ccw = chance(0.5);
        const double a1 = ccw ? a0 + sweep : a0 - sweep;
        ZqGPoint c = s;
        c.x = s.x - r * std::cos(a0);
        c.y = s.y - r * std::sin(a0);
        ZqGPoint e = s;
        e.x = c.x + r * std::cos(a1);
        e.y = c.y + r * std::sin(a1);
        e.z = s.z + (chance(0.4) ? uniform(-5, 5) : 0);
        return arc(from, ZqGCode::convertPlane(c, plane, false), ZqGCode::convertPlane(e, plane, false), ccw,
                   plane, uniform(100, 3000));
    }

private:
    // Mixes short and long steps evenly in both directions. The size is at least 0.01, so a line
    // from nextLine has some length in x and y.
    double step()
    {
        const double s = chance(0.5) ? uniform(0.01, 1) : uniform(1, 40);
        return chance(0.5) ? s : -s;
    }

    QRandomGenerator random;
};
