#include <QtTest>

#include <cmath>
#include <limits>

#include "zqpaththinner.h"

using Points = QVector<ZqShowPointProgram2>;
Q_DECLARE_METATYPE(ZqShowPointProgram2)

namespace {

// A feed point of line `index`.
ZqShowPointProgram2 at(float x, float y, float index, float type = 1)
{
    return {x, y, 0, type, index};
}

// The lines of the points that stay, in order.
QVector<int> thinned(const Points &in, float tolerance)
{
    ZqPathThinner thin;
    thin.start();
    thin.setTolerance(tolerance);
    Points out;
    for (const ZqShowPointProgram2 &p : in)
        thin.add(p, out);
    thin.flush(out);
    QVector<int> lines;
    for (const ZqShowPointProgram2 &p : out)
        lines << int(p.index);
    return lines;
}

} // namespace

// Thinning of a large preview: what stays of a path at a tolerance.
class tst_ZqPathThinner : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatShows_data()
    {
        QTest::addColumn<Points>("in");
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<QVector<int>>("kept");
        Points straight;
        for (int i = 0; i <= 10; ++i)
            straight << at(i, 0, i);
        QTest::newRow("a straight run keeps its ends") << straight << 0.1f << QVector<int>{0, 10};
        QTest::newRow("a bump within the tolerance goes")
            << Points{at(0, 0, 0), at(1, 0.05f, 1), at(2, 0, 2)} << 0.1f << QVector<int>{0, 2};
        QTest::newRow("a corner stays")
            << Points{at(0, 0, 0), at(1, 0, 1), at(1, 1, 2), at(0, 1, 3)} << 0.1f << QVector<int>{0, 1, 2, 3};
        QTest::newRow("going back stays")
            << Points{at(0, 0, 0), at(10, 0, 1), at(5, 0, 2)} << 0.1f << QVector<int>{0, 1, 2};
        QTest::newRow("a new move type keeps the point before it")
            << Points{at(0, 0, 0, 0), at(1, 0, 1, 0), at(2, 0, 2, 0), at(2, 0, 3, 1), at(3, 0, 3, 1), at(4, 0, 4, 1)}
            << 0.1f << QVector<int>{0, 2, 3, 4};
        // The joint that opens a line repeats the end of the line before.
        QTest::newRow("a repeated point keeps the earlier line")
            << Points{at(0, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 1, 1), at(2, 0, 1)} << 0.1f << QVector<int>{0, 0, 1};
        QTest::newRow("a point that is nowhere stays")
            << Points{at(0, 0, 0), at(std::numeric_limits<float>::quiet_NaN(), 0, 1), at(2, 0, 2)} << 0.1f
            << QVector<int>{0, 1, 2};
        // Each point skipped bounds the next segment: the bump at 5 stops the
        // run that would pass 0.13 from it.
        QTest::newRow("every point skipped since counts")
            << Points{at(0, 0, 0), at(5, 0.08f, 1), at(10, 0, 2), at(20, -0.2f, 3)} << 0.1f
            << QVector<int>{0, 2, 3};
    }
    void keepsWhatShows()
    {
        QFETCH(Points, in);
        QFETCH(float, tolerance);
        QFETCH(QVector<int>, kept);
        QCOMPARE(thinned(in, tolerance), kept);
    }

    // A long straight run keeps a point at least every maxSkipped + 1.
    void longRunsAreCut()
    {
        Points run;
        for (int i = 0; i < 1000; ++i)
            run << at(i, 0, i);
        const QVector<int> kept = thinned(run, 0.1f);
        QVERIFY(kept.size() > 1000 / (ZqPathThinner::maxSkipped + 1));
        for (int i = 1; i < kept.size(); ++i)
            QVERIFY(kept[i] - kept[i - 1] <= ZqPathThinner::maxSkipped + 1);
        QCOMPARE(kept.last(), 999);
    }

    // Off, or before it holds anything, every point goes straight through.
    void offPassesEverything()
    {
        ZqPathThinner thin;
        Points out;
        for (int i = 0; i < 5; ++i)
            thin.add(at(i, 0, i), out);
        QCOMPARE(out.size(), 5);
        QVERIFY(!thin.holds());
        thin.start();
        thin.add(at(5, 0, 5), out);
        QVERIFY(thin.holds());
        QCOMPARE(out.size(), 5);
        thin.flush(out);
        QCOMPARE(out.size(), 6);
        QVERIFY(!thin.holds());
    }
};

QTEST_GUILESS_MAIN(tst_ZqPathThinner)
#include "tst_zqpaththinner.moc"
