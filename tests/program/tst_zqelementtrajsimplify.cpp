/*
 * Checks how ZqElementTraj::simpliTrajectory joins chains of straight moves into longer ones. The
 * tests build an input list with chain(), often close it with an arc or a delay, and compare the
 * output list and the returned number with expected values. With the fourth argument true, they
 * expect the first run and the index of the last input it covers. With false, the whole list is
 * worked through in one call.
 */
#include <QtTest>

#include "zqelementtraj.h"

namespace {
// The fourth coordinate is a, the one the rotary cases vary; it stays 0 in the plain XY paths.
ZqGPoint P(double x, double y, double a = 0)
{
    return ZqGPoint(x, y, 0, a, 0, 0, 0, 0, 0);
}

// A chain of lines through the given points, feed 100, speed 1000, G64 Q q.
QVector<ZqElementTraj> chain(const QList<ZqGPoint> &points, double q)
{
    QVector<ZqElementTraj> list;
    // n points give n - 1 lines, so fewer than two points give an empty list.
    for (int i = 1; i < points.size(); ++i) {
        ZqElementTraj e;
        e.setLine(points[i - 1], points[i]);
        e.F = 100;
        e.S = 1000;
        e.smoothQ = q;
        // Numbered from 1, so the line at list position 0 carries index 1 and a test can tell the
        // carried index from the position.
        e.index = quint32(i);
        list << e;
    }
    return list;
}

// Points at x = 0 to n, the odd ones shifted by offset in y, so the peaks lie offset away from the
// straight line between the two ends.
QList<ZqGPoint> zigzag(double offset, int n)
{
    QList<ZqGPoint> points;
    for (int i = 0; i <= n; ++i)
        points << P(i, (i % 2) ? offset : 0);
    // Brings the end back to the axis when n is odd; otherwise the line between the ends would
    // tilt and the peaks would lie at other distances from it.
    points.last().y = 0;
    return points;
}
} // namespace

class tst_ZqElementTrajSimplify : public QObject
{
    Q_OBJECT
private slots:
    void collinearRunEndsAtAnArc()
    {
        QVector<ZqElementTraj> in = chain({P(0, 0), P(1, 0), P(2, 0), P(3, 0)}, 0.05);
        ZqElementTraj a;
        a.setArc(P(3, 0), P(3, 5), P(8, 5), true, 17);
        in << a;
        QVector<ZqElementTraj> out;
        // The lines at positions 0 to 2 join and the arc at 3 stays out, so the result is 2 with a
        // single output element.
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 0), 2);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].startPoint, P(0, 0));
        QCOMPARE(out[0].endPoint, P(3, 0));
        QCOMPARE(out[0].index, 1u); // carries the first block's identity
    }

    void runJoinsOnlyWithinTolerance_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("q");
        QTest::addColumn<bool>("joined");
        QTest::newRow("0.03 off with Q 0.05") << 0.03 << 0.05 << true;
        QTest::newRow("0.03 off with Q 0.02") << 0.03 << 0.02 << false;
        // This path is perfectly straight, so it is Q alone that forbids the join.
        QTest::newRow("Q 0 never joins") << 0.0 << 0.0 << false;
    }
    void runJoinsOnlyWithinTolerance()
    {
        QFETCH(double, offset);
        QFETCH(double, q);
        QFETCH(bool, joined);
        QVector<ZqElementTraj> in = chain(zigzag(offset, 6), q);
        ZqElementTraj stop;
        stop.setDelay(P(6, 0), 0);
        in << stop;
        QVector<ZqElementTraj> out;
        const int last = ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 0);
        QCOMPARE(out.size(), 1);
        if (joined) {
            QCOMPARE(last, 5);
            QCOMPARE(out[0].endPoint, P(6, 0));
        } else {
            // Nothing joins: the first line comes back with its own end point, and the result is
            // its position.
            QCOMPARE(last, 0);
            QCOMPARE(out[0].endPoint, in[0].endPoint);
        }
    }

    // A dwell, script or output task closes a run where its own last line
    // ends, whatever point it carries: a joined move never runs on to it.
    void runClosedByAnotherElementEndsAtItsLastLine_data()
    {
        QTest::addColumn<QList<ZqGPoint>>("points");
        QTest::addColumn<int>("last");
        QTest::newRow("one line") << QList<ZqGPoint>{P(0, 0), P(3, 0)} << 0;
        QTest::newRow("joined lines") << QList<ZqGPoint>{P(0, 0), P(1, 0), P(2, 0), P(3, 0)} << 2;
    }
    void runClosedByAnotherElementEndsAtItsLastLine()
    {
        QFETCH(QList<ZqGPoint>, points);
        QFETCH(int, last);
        QVector<ZqElementTraj> in = chain(points, 0.05);
        ZqElementTraj dwell;
        // The dwell carries (3, -3) while the path ends at (3, 0), so an end point taken from the
        // dwell would show.
        dwell.setDelay(P(3, -3), 100);
        in << dwell;
        QVector<ZqElementTraj> out;
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 0), last);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].startPoint, P(0, 0));
        QCOMPARE(out[0].endPoint, P(3, 0));
    }

    void runEndsAt_data()
    {
        QTest::addColumn<QVector<ZqElementTraj>>("in");
        QTest::addColumn<int>("result");
        // The second line lies on the first but runs backwards; one joined move from (0, 0) to (1,
        // 0) would lose the travel out to x = 5.
        QVector<ZqElementTraj> reverse = chain({P(0, 0), P(5, 0), P(1, 0)}, 0.05);
        QTest::newRow("turn back") << reverse << 0;
        QVector<ZqElementTraj> feed = chain({P(0, 0), P(1, 0), P(2, 0), P(3, 0)}, 0.05);
        feed[2].F = 200;
        QTest::newRow("feed change") << feed << 0;
        QVector<ZqElementTraj> speed = chain({P(0, 0), P(1, 0), P(2, 0), P(3, 0)}, 0.05);
        speed[2].S = 2000;
        QTest::newRow("speed change") << speed << 0;
        QVector<ZqElementTraj> rotary = chain({P(0, 0), P(1, 0), P(2, 0), P(3, 0, 5)}, 0.05);
        QTest::newRow("rotary move") << rotary << 0;
    }
    void runEndsAt()
    {
        // Each case: lines 0 and 1 join, line 2 breaks the run.
        QFETCH(QVector<ZqElementTraj>, in);
        QFETCH(int, result);
        QVector<ZqElementTraj> out;
        const int last = ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 0);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].startPoint, in[0].startPoint);
        if (in.size() == 2) {
            QCOMPARE(last, result);
            QCOMPARE(out[0].endPoint, in[0].endPoint);
        } else {
            QCOMPARE(last, 0);
            QCOMPARE(out[0].endPoint, in[1].startPoint);
        }
    }

    void rotarySwitchDropsTheAxisDemand()
    {
        QVector<ZqElementTraj> in = chain({P(0, 0), P(1, 0, 1), P(2, 0, 2), P(3, 0, 3)}, 0.05);
        ZqElementTraj stop;
        stop.setDelay(P(3, 0, 3), 0);
        in << stop;
        QVector<ZqElementTraj> out;
        // The last argument is 1 here and 0 in the rotary case of runEndsAt; with 1, lines that
        // each turn the fourth coordinate by 1 still join.
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 1), 2);
        QCOMPARE(out[0].endPoint, P(3, 0, 3));
    }

    void smallInputs()
    {
        QVector<ZqElementTraj> out;
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, {}, 0.016f, true, 0), 0);
        QVERIFY(out.isEmpty());
        const QVector<ZqElementTraj> one = chain({P(0, 0), P(1, 0)}, 0.05);
        // A lone line gives 1 and is put out, whereas the empty list gives 0 and no output.
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, one, 0.016f, true, 0), 1);
        QCOMPARE(out.size(), 1);
        // All accepted to the end: the caller waits for more.
        const QVector<ZqElementTraj> open = chain({P(0, 0), P(1, 0), P(2, 0), P(3, 0)}, 0.05);
        QCOMPARE(ZqElementTraj::simpliTrajectory(out, open, 0.016f, true, 0), 2);
    }

    void fullModeKeepsEveryBreak()
    {
        QVector<ZqElementTraj> in = chain({P(0, 0), P(1, 0), P(2, 0), P(2, 1), P(2, 2), P(2, 3)}, 0.05);
        ZqElementTraj stop;
        stop.setDelay(P(2, 3), 0);
        in << stop;
        QVector<ZqElementTraj> out;
        ZqElementTraj::simpliTrajectory(out, in, 0.016f, false, 0);
        // x run, y run, then the delay, with a continuous path.
        QVERIFY(out.size() < in.size());
        // An element must start where the one before it ended. The walk begins at the path's
        // origin, and the delay is held to the same rule.
        ZqGPoint prev = P(0, 0);
        for (const ZqElementTraj &e : out) {
            QCOMPARE(e.getStartPoint(), prev);
            prev = e.getEndPoint();
        }
        QCOMPARE(out.last().type, ZqElementTraj::typeDelay);
    }

    void longRunsAreClosedAtABoundedLength()
    {
        QList<ZqGPoint> points;
        // 2000 straight lines of 0.01 make a path 20 long with no closing element, so nothing but
        // the run's length can end it early.
        for (int i = 0; i <= 2000; ++i)
            points << P(i * 0.01, 0);
        QVector<ZqElementTraj> in = chain(points, 0.05);
        QVector<ZqElementTraj> out;
        const int last = ZqElementTraj::simpliTrajectory(out, in, 0.016f, true, 0);
        QVERIFY(last > 10 && last < 1000);
        // The upper bound checked above also keeps last + 1 inside the list.
        QCOMPARE(out[0].endPoint, in[last + 1].startPoint);
    }
};

QTEST_GUILESS_MAIN(tst_ZqElementTrajSimplify)
#include "tst_zqelementtrajsimplify.moc"
