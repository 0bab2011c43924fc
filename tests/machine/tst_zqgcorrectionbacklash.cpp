/*
 * Checks addBacklash, which shifts moves by half the backlash towards their direction of travel
 * and inserts a short exact-stop line where that offset changes. It rewrites the batch in place,
 * keeps the offset from call to call, and looks at the end of the queue for a G111 line that can
 * absorb the change. Most tests preset the offset with setBacklashOffset and compare the batch
 * with a hand-made result. The last one feeds random batches through and pairs every corrected
 * move with its original.
 */
#include "correctionfixture.h"

using Moves = QList<ZqElementTraj>;

namespace {

// The expected shape of an inserted line. Its default feed of 100 equals the initial backlash feed
// of the correction.
ZqElementTraj takeUp(const ZqGPoint &from, const ZqGPoint &to, double F = 100)
{
    ZqElementTraj t = line(from, to, F);
    t.exactStop = true;
    return t;
}

// Returns a copy with the flag that lets a line absorb the reversal after it.
ZqElementTraj g111(ZqElementTraj e)
{
    e.backlash = true;
    return e;
}

} // namespace

class tst_ZqGCorrectionBacklash : public QObject
{
    Q_OBJECT
private slots:
    void compensation_data();
    void compensation();
    void g111Absorption_data();
    void g111Absorption();
    void previousElementFromQueue();
    void inverseTime();
    void feedSetting();
    void generatedPathsShiftedByOffset();
};

// The offset column is the state before the call, offsetAfter the state it must leave behind. The
// batch holds programmed points, expected the shifted ones.
void tst_ZqGCorrectionBacklash::compensation_data()
{
    QTest::addColumn<QString>("drives");
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<double>("feedVBacklash");
    QTest::addColumn<Moves>("batch");
    QTest::addColumn<Moves>("expected");
    QTest::addColumn<ZqGPoint>("offsetAfter");

    // Half of the backlash 0.125. Being 1/16, it is exact in binary, so adding it to these small
    // coordinates brings no rounding.
    const ZqGPoint x = P(0.0625, 0);
    const ZqGPoint y = P(0, 0.0625);
    const QString xy = "name=\"X\" Backlash=\"0.125\"|name=\"Y\" Backlash=\"0.125\"";
    QTest::newRow("+X from no offset") << xy << P(0, 0) << 100.0 << Moves{line(P(0, 0), P(10, 0))}
                                       << Moves{takeUp(P(0, 0), x), line(x, P(10, 0) + x)} << x;
    // A reversal crosses the whole backlash: the inserted line runs from 10.0625 to 9.9375, twice
    // the way of the first row, which starts from no offset.
    QTest::newRow("-X after +X") << xy << x << 100.0 << Moves{line(P(10, 0), P(0, 0))}
                                 << Moves{takeUp(P(10, 0) + x, P(10, 0) - x), line(P(10, 0) - x, P(0, 0) - x)}
                                 << P(-0.0625, 0);
    // X does not move, so its offset stays and the inserted line runs along Y alone.
    QTest::newRow("Y after +X keeps X") << xy << x - y << 100.0 << Moves{line(P(10, 0), P(10, 10))}
                                        << Moves{takeUp(P(10, 0) + x - y, P(10, 0) + x + y),
                                                 line(P(10, 0) + x + y, P(10, 10) + x + y)}
                                        << x + y;
    // No line is inserted: the rapid starts at 10.0625 under the old offset and ends at -0.0625
    // under the new one.
    QTest::newRow("rapid takes the reversal up itself")
        << xy << x << 100.0 << Moves{rapid(P(10, 0), P(0, 0))} << Moves{rapid(P(10, 0) + x, P(0, 0) - x)}
        << P(-0.0625, 0);
    QTest::newRow("feedVBacklash 0 keeps the element's feed")
        << xy << P(0, 0) << 0.0 << Moves{line(P(0, 0), P(10, 0), 750)}
        << Moves{takeUp(P(0, 0), x, 750), line(x, P(10, 0) + x, 750)} << x;
    // The delay keeps its programmed point while the lines around it are shifted.
    QTest::newRow("delay between moves leaves the offset")
        << xy << x << 100.0 << Moves{line(P(0, 0), P(5, 0)), delay(P(5, 0)), line(P(5, 0), P(9, 0))}
        << Moves{line(x, P(5, 0) + x), delay(P(5, 0)), line(P(5, 0) + x, P(9, 0) + x)} << x;
    // Both axes change over in one inserted line. The centre is shifted like the end points, so
    // the radius stays the same.
    QTest::newRow("arc 0 to 90 counter-clockwise moves -X +Y")
        << xy << x - y << 100.0 << Moves{arc(P(10, 0), P(0, 0), P(0, 10), true)}
        << Moves{takeUp(P(10, 0) + x - y, P(10, 0) - x + y),
                 arc(P(10, 0) - x + y, P(0, 0) - x + y, P(0, 10) - x + y, true)}
        << y - x;
    // Z moves by 5, but without a drive there is no backlash to look up and its offset stays 0.
    QTest::newRow("no drive named Z") << xy << x << 100.0 << Moves{line(P(0, 0, 0), P(10, 0, 5))}
                                      << Moves{line(x, P(10, 0, 5) + x)} << x;
    // By its sign alone 1e-15 would be a move towards +Y and flip the offset of Y; next to 10 in X
    // it has to count as standing still.
    QTest::newRow("rounding in a rotated system is no reversal")
        << xy << x - y << 100.0 << Moves{line(P(0, 0), P(10, 1e-15))} << Moves{line(x - y, P(10, 1e-15) + x - y)}
        << x - y;
}

void tst_ZqGCorrectionBacklash::compensation()
{
    QFETCH(QString, drives);
    QFETCH(ZqGPoint, offset);
    QFETCH(double, feedVBacklash);
    QFETCH(Moves, batch);
    QFETCH(Moves, expected);
    QFETCH(ZqGPoint, offsetAfter);
    CorrectionFixture f;
    for (const QString &d : drives.split('|'))
        f.addDrive(d);
    f.correction.setBacklashOffset(offset);
    QVERIFY(f.correction.setFeedVBacklash(feedVBacklash));
    ZqElementTraj::calcPoints(batch, &f.model);
    Moves queue;
    f.correction.addBacklash(batch, queue);
    COMPARE_MOVES(batch, expected);
    QVERIFY(distance(f.correction.getBacklashOffset(), offsetAfter) < 1e-15);
    // The queue is there to be looked back at; addBacklash does not append the batch to it.
    QVERIFY(queue.isEmpty());
}

// A G111 line before a reversal ends further on the axes it does not move
// and keeps its time; rapids and lines without length absorb nothing.
void tst_ZqGCorrectionBacklash::g111Absorption_data()
{
    QTest::addColumn<ZqElementTraj>("previous");
    QTest::addColumn<ZqElementTraj>("next");
    QTest::addColumn<Moves>("expected");

    const ZqGPoint x = P(0.0625, 0);
    const ZqGPoint y = P(0, 0.0625);
    // Corrected already, moving +Y under the offset -X +Y; the next line moves +X.
    const ZqElementTraj alongY = g111(line(P(0, 0) - x + y, P(0, 10) - x + y, 300));
    // The absorbed 0.125 in X lengthens the line from 10 to about 10.00078, so the feed rises from
    // 300 to about 300.023 and the time stays the same.
    const double longer = 300 * std::sqrt(100 + 0.125 * 0.125) / 10;
    QTest::newRow("absorbs X, feed grows with its length")
        << alongY << line(P(0, 10), P(10, 10))
        << Moves{line(P(0, 0) - x + y, P(0, 10) + x + y, longer), line(P(0, 10) + x + y, P(10, 10) + x + y)};
    // The earlier line moves along Y itself, so it can take over X but not the reversal of Y,
    // which still needs its own inserted line of 0.125.
    QTest::newRow("absorbs X, Y is still taken up")
        << alongY << line(P(0, 10), P(10, 0))
        << Moves{line(P(0, 0) - x + y, P(0, 10) + x + y, longer), takeUp(P(0, 10) + x + y, P(0, 10) + x - y),
                 line(P(0, 10) + x - y, P(10, 0) + x - y)};
    QTest::newRow("rapid absorbs nothing")
        << g111(rapid(P(0, 0) - x + y, P(0, 10) - x + y)) << line(P(0, 10), P(10, 10))
        << Moves{rapid(P(0, 0) - x + y, P(0, 10) - x + y), takeUp(P(0, 10) - x + y, P(0, 10) + x + y),
                 line(P(0, 10) + x + y, P(10, 10) + x + y)};
    QTest::newRow("without G111 nothing is absorbed")
        << line(P(0, 0) - x + y, P(0, 10) - x + y, 300) << line(P(0, 10), P(10, 10))
        << Moves{line(P(0, 0) - x + y, P(0, 10) - x + y, 300), takeUp(P(0, 10) - x + y, P(0, 10) + x + y),
                 line(P(0, 10) + x + y, P(10, 10) + x + y)};
}

void tst_ZqGCorrectionBacklash::g111Absorption()
{
    QFETCH(ZqElementTraj, previous);
    QFETCH(ZqElementTraj, next);
    QFETCH(Moves, expected);
    CorrectionFixture f;
    f.addDrive("name=\"X\" Backlash=\"0.125\"");
    f.addDrive("name=\"Y\" Backlash=\"0.125\"");
    // Has to match the shift already contained in the previous element, or the two parts would not
    // meet.
    f.correction.setBacklashOffset(P(-0.0625, 0.0625));
    Moves queue{previous};
    Moves batch{next};
    ZqElementTraj::calcPoints(batch, &f.model);
    f.correction.addBacklash(batch, queue);
    // Absorption changes the last element of the queue, so queue and batch are compared together.
    COMPARE_MOVES(queue + batch, expected);
    QCOMPARE(chainBreak(queue + batch), QString());
}

// The last corrected element is the one before the batch: a zero-length G111
// line there absorbs nothing and keeps its feed.
void tst_ZqGCorrectionBacklash::previousElementFromQueue()
{
    CorrectionFixture f;
    f.addDrive("name=\"X\" Backlash=\"0.125\"");
    f.correction.setBacklashOffset(P(-0.0625, 0));
    ZqElementTraj still = g111(line(P(-0.0625, 0), P(-0.0625, 1), 300));
    // Removes the length while the G111 flag stays set, so the missing length is what keeps the
    // line from absorbing.
    still.endPoint = still.startPoint;
    Moves queue{line(P(-5.05, 0), P(-0.0625, 0), 300), still};
    Moves batch{line(P(0, 0), P(10, 0))};
    ZqElementTraj::calcPoints(batch, &f.model);
    f.correction.addBacklash(batch, queue);
    QCOMPARE(queue.size(), 2);
    QCOMPARE(queue[1].endPoint, P(-0.0625, 0));
    QCOMPARE(queue[1].F, 300.0);
    // The reversal is therefore taken up in full by an inserted line, from -0.0625 to 0.0625.
    COMPARE_MOVES(batch, (Moves{takeUp(P(-0.0625, 0), P(0.0625, 0)), line(P(0.0625, 0), P(10.0625, 0))}));
}

// Inverse time fixes the time of a move: an absorbing G111 line keeps its F,
// and a take-up at the backlash feed is no inverse-time move.
void tst_ZqGCorrectionBacklash::inverseTime()
{
    CorrectionFixture f;
    f.addDrive("name=\"X\" Backlash=\"0.125\"");
    f.addDrive("name=\"Y\" Backlash=\"0.125\"");
    f.correction.setBacklashOffset(P(-0.0625, 0.0625));
    ZqElementTraj alongY = g111(line(P(-0.0625, 0.0625), P(-0.0625, 10.0625), 2));
    alongY.inverseTime = true;
    ZqElementTraj next = line(P(0, 10), P(10, 0), 3);
    next.inverseTime = true;
    Moves queue{alongY};
    Moves batch{next};
    f.correction.addBacklash(batch, queue);
    // X is absorbed by the line in the queue. Its F stays 2 although it grew, because inverse time
    // F states the duration and not the speed.
    QCOMPARE(queue[0].endPoint, P(0.0625, 10.0625));
    QCOMPARE(queue[0].F, 2.0);
    QCOMPARE(batch.size(), 2);
    QVERIFY(batch[0].exactStop);
    // The inserted line for Y runs at the backlash feed of 100 instead of the 3 of its move. It
    // must lose the inverse-time flag, or 100 would be read as a duration; the move itself keeps
    // both.
    QCOMPARE(batch[0].F, 100.0);
    QVERIFY(!batch[0].inverseTime);
    QVERIFY(batch[1].inverseTime);
    QCOMPARE(batch[1].F, 3.0);
}

void tst_ZqGCorrectionBacklash::feedSetting()
{
    CorrectionFixture f;
    QCOMPARE(f.correction.getFeedVBacklash(), 100.0);
    // A negative feed is refused and the old value stays. Zero is accepted and means that the feed
    // of the element is used.
    QVERIFY(!f.correction.setFeedVBacklash(-1));
    QCOMPARE(f.correction.getFeedVBacklash(), 100.0);
    QVERIFY(f.correction.setFeedVBacklash(0));
    QCOMPARE(f.correction.getFeedVBacklash(), 0.0);
}

// Random lines and arcs: every element that is not a take-up is the original
// shifted by one offset, whose sign on each compensated axis follows the
// element's direction; the path stays chained.
void tst_ZqGCorrectionBacklash::generatedPathsShiftedByOffset()
{
    PathGenerator gen(112);
    CorrectionFixture f;
    // Kept in the order X, Y, Z, which the loop over the axes below relies on.
    const double half[] = {f.addDrive("name=\"X\" Backlash=\"0.1\"")->getHalfBacklash(),
                           f.addDrive("name=\"Y\" Backlash=\"0.04\"")->getHalfBacklash(),
                           f.addDrive("name=\"Z\" Backlash=\"0.2\"")->getHalfBacklash()};
    Moves queue;
    Moves original;
    for (int n = 0; n < 40; ++n) {
        Moves batch = gen.path(1 + int(gen.uniform(0, 8)), true);
        if (!original.isEmpty()) {
            // The batch joins the programmed end, not the end of the queue, which is already
            // shifted by the offset.
            const ZqGPoint gap = original.last().getEndPoint() - batch.first().getStartPoint();
            for (ZqElementTraj &e : batch)
                e = shifted(e, gap);
        }
        Moves cut;
        for (const ZqElementTraj &e : batch)
            cut += e.type == ZqElementTraj::typeArc ? f.correction.addCirclePoints(e) : Moves{e};
        ZqElementTraj::calcPoints(cut, &f.model);
        // Has to come before addBacklash, which changes cut in place; original must keep the
        // unshifted moves.
        original += cut;
        f.correction.addBacklash(cut, queue);
        queue += cut;
    }
    QCOMPARE(chainBreak(queue), QString());
    int k = 0;
    for (const ZqElementTraj &e : qAsConst(queue)) {
        // Inserted lines have no original. Skipping them keeps k in step with the remaining moves.
        if (e.exactStop)
            continue;
        QVERIFY(k < original.size());
        const ZqElementTraj &o = original[k++];
        const ZqGPoint offset = e.getEndPoint() - o.getEndPoint();
        // Moves with F of -1 are let off, as a rapid starts under the old offset and ends under
        // the new one.
        QVERIFY(distance(e.getStartPoint() - o.getStartPoint(), offset) < 1e-12 || o.F == -1);
        if (e.type == ZqElementTraj::typeArc)
            QVERIFY(distance(e.centerPoint - o.centerPoint, offset) < 1e-12);
        // For an arc the sum of both end directions gives the sign on each axis: from 0 to 90
        // counter-clockwise, (0, 1) and (-1, 0) add up to (-1, 1).
        const ZqGPoint dir = o.type == ZqElementTraj::typeLine ? o.endPoint - o.startPoint
                                                               : o.startDirection + o.endDirection;
        const double ZqGPoint::*axes[] = {&ZqGPoint::x, &ZqGPoint::y, &ZqGPoint::z};
        for (int a = 0; a < 3; ++a) {
            // The offset of an axis is half its backlash either way, or 0 as long as the axis has
            // not moved.
            QVERIFY(std::fabs(std::fabs(offset.*axes[a]) - half[a]) < 1e-12 || offset.*axes[a] == 0);
            // Components that are mere rounding next to the whole direction do not decide a sign.
            if (std::fabs(dir.*axes[a]) > 1e-9 * dir.getR())
                QCOMPARE(offset.*axes[a] > 0, dir.*axes[a] > 0);
        }
    }
    // No original may be left over, so none was dropped on the way.
    QCOMPARE(k, original.size());
}

QTEST_GUILESS_MAIN(tst_ZqGCorrectionBacklash)
#include "tst_zqgcorrectionbacklash.moc"
