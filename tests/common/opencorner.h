#pragma once

#include <QStringList>
#include <QVector>
#include <QtTest>

#include <cmath>

// A contour under G41 with a 6 mm tool (tool row 1, D1): X20 Y10, X30,
// then Y20, whose corner the tool reaches at X27 Y13. Each case puts a
// script, a dwell or an output task at that corner while it is open; the
// tool visits the same points in the dump, the preview and the machine,
// from the corner's move on: it never goes past X27 into the next wall.
// No corner blending (G64 P0), so every corner stays where the
// compensation puts it.
namespace OpenCorner {

inline QString program(const QString &atCorner, const QString &subPrograms = QString())
{
    return "G64 P0 Q0\nG0 X0 Y0\nG41 D1 G1 X20 Y10 F600\n" + atCorner + "G40 G0 X40 Y40\nM30\n" + subPrograms;
}

inline void addCases()
{
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<QStringList>("visits");
    const QStringList alongZ{"20,13,0", "27,13,0", "27,13,6", "27,13,4", "27,20,4", "40,40,4"};
    const QStringList straight{"20,13,0", "27,13,0", "27,20,0", "40,40,0"};
    QTest::newRow("scripts on the corner's line")
        << program("G1 X30 M7 M8\nG0 Z6\nG0 Z4\nG1 Y20\n") << alongZ;
    QTest::newRow("scripts on a line of their own")
        << program("G1 X30\nM7 M8\nG0 Z6\nG0 Z4\nG1 Y20\n") << alongZ;
    QTest::newRow("dwell between moves along Z")
        << program("G1 X30\nG0 Z6\nG4 P100\nG1 Z5\nG1 Y20\n")
        << QStringList{"20,13,0", "27,13,0", "27,13,6", "27,13,5", "27,20,5", "40,40,5"};
    QTest::newRow("dwell") << program("G1 X30\nG4 P100\nG1 Y20\n") << straight;
    QTest::newRow("output task") << program("G1 X30\nM62 P1\nG1 Y20\n") << straight;
    QTest::newRow("spindle on the closing line") << program("G1 X30\nG1 Y20 M3\n") << straight;
    QTest::newRow("dwell in a sub-program")
        << program("G1 X30\nM98 P100\nG1 Y20\n", "O100\nG4 P100\nM99\n") << straight;
    // A call runs after its line, wherever it stands on it; the closing
    // move is the sub-program's.
    const QStringList inSteps{"20,13,0", "27,13,0", "27,15,0", "27,20,0", "40,40,0"};
    QTest::newRow("call before a script") << program("G1 X30\nM98 P100 M8\n", "O100\nG1 Y20\nM99\n") << straight;
    QTest::newRow("call repeated before a script")
        << program("G1 X30\nM98 P100 L2 M8\n", "O100\nG91 G1 Y5\nG90\nM99\n") << inSteps;
    QTest::newRow("move on the return line") << program("G1 X30\nM98 P100\n", "O100\nG1 Y20 M99\n") << straight;
    QTest::newRow("move on a line that calls")
        << program("G1 X30\nM98 P100\n", "O100\nG1 Y15 M98 P200\nM99\nO200\nG1 Y20\nM99\n") << inSteps;
}

// A point as the cases name it: to 4 decimals.
inline QString name(double x, double y, double z)
{
    const auto n = [](double v) { return QString::number(std::round(v * 1e4) / 1e4 + 0.0); };
    return n(x) + ',' + n(y) + ',' + n(z);
}

// The points visited from the first at X20 Y13 on, each once in a row:
// anything with an x, a y and a z.
template <class Point>
QStringList visits(const QVector<Point> &points)
{
    QStringList out;
    for (const Point &p : points) {
        const QString at = name(p.x, p.y, p.z);
        if ((!out.isEmpty() || at == QLatin1String("20,13,0")) && (out.isEmpty() || out.last() != at))
            out << at;
    }
    return out;
}

} // namespace OpenCorner
