#pragma once

// What the interpreter tests share: points, flags, spied signals, lines run
// without motion.

#include "zqgcode.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace gcodefixture {

const double qnan = std::numeric_limits<double>::quiet_NaN();
const double r10 = 8.660254037844386; // sqrt(10^2 - 5^2)

inline ZqGPoint pt(double x, double y, double z, double a = 0, double b = 0, double c = 0,
                   double u = 0, double v = 0, double w = 0)
{
    return ZqGPoint(x, y, z, a, b, c, u, v, w);
}

const ZqGPoint allAxes = pt(1, 1, 1, 1, 1, 1);

inline QList<int> setFlags(const ZqGCode &g)
{
    QList<int> on;
    for (int i = 0; i < ZqGCodeState::flagCount; ++i) {
        if (g.state().GCode[i])
            on << i;
    }
    return on;
}

inline void applyCodes(ZqGCode &g, const QString &codes)
{
    for (const QString &code : codes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        g.setGCode(code);
}

// Stands in for the line parser: address words such as "X10 Z-2".
inline void setWords(ZqGCode &g, const QString &words)
{
    g.resetValValid();
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        g.setValue(word.at(0).toLatin1(), word.mid(1).toDouble());
}

inline QList<int> spied(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

inline bool near(const ZqGPoint &p, const ZqGPoint &q, double eps = 1e-9)
{
    const double a[] = {p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w};
    const double b[] = {q.x, q.y, q.z, q.a, q.b, q.c, q.u, q.v, q.w};
    for (int i = 0; i < 9; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= eps))
            return false;
    }
    return true;
}

inline QByteArray text(const ZqGPoint &p)
{
    return QString::asprintf("%.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g",
                             p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w).toLatin1();
}

#define COMPARE_NEAR(actual, expected) \
    QVERIFY2(near(actual, expected), (text(actual) + " != " + text(expected)).constData())

// Coordinate system 1 (G54) active with offset, rotation and base point.
inline void setupSC1(ZqGCode &g, const ZqGPoint &ofs, double rot = 0, const ZqGPoint &base = ZqGPoint())
{
    g.setGCode(54);
    g.setOffsetSC(1, ofs);
    g.setRotSC(1, rot);
    g.setRotPointSC(1, 0, base);
}

inline void setToolOffset(ZqGCode &g, int tool, const ZqGPoint &v)
{
    g.setDataTool(tool, "Xo", v.x);
    g.setDataTool(tool, "Yo", v.y);
    g.setDataTool(tool, "Zo", v.z);
    g.setOffsetTool(tool);
}

// A line without motion, as the program runs it: the target stays the start.
inline QString run(ZqGCode &g, const QString &line)
{
    const QString result = g.loadStr(line);
    g.state().curGPoint = g.state().lastGPoint;
    return result;
}

// The valid address values as words, "X10 Y-2.5", in the letters' order.
inline QString validWords(const ZqGCode &g)
{
    QStringList words;
    for (const char *p = ZqGCodeState::valueLetters; *p; ++p) {
        if (g.isValidValue(*p))
            words << QLatin1Char(*p) + QString::number(g.getValue(*p), 'g', QLocale::FloatingPointShortest);
    }
    return words.join(' ');
}

} // namespace gcodefixture
