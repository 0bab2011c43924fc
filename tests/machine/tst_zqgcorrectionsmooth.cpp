/*
 * Checks how addSmooth() rounds the corner between two consecutive lines, either with one U-line
 * or with short lines along the same parabola. A call takes a batch of new moves and the queue of
 * moves already corrected. The queue's last line and the batch's first form a corner too, so a
 * call may change both lists. Single corners are checked against exact geometry, longer generated
 * paths against the tolerance.
 */
#include "correctionfixture.h"

using Moves = QList<ZqElementTraj>;

namespace {

ZqElementTraj exact(ZqElementTraj e)
{
    e.exactStop = true;
    return e;
}

// The point at t of the parabola a U-line stands for: through its start,
// its middle point (t = 0.5) and its end.
ZqGPoint uLineAt(const ZqElementTraj &u, double t)
{
    const ZqGPoint &A = u.startPoint, &Q = u.midPoint, &B = u.endPoint;
    // At t = 0.5 the terms add up to A(1 - 1.5 + 0.5) + Q(2 - 1) + B(-0.5 + 0.5) = Q, and at t = 1
    // to B.
    return A + (Q * 4 - A * 3 - B) * t + (A * 2 - Q * 4 + B * 2) * (t * t);
}

// Measures to the nearer of the two original lines, not to the corner point: the ends of a blend
// lie on those lines and so deviate by 0.
double toCorner(const ZqGPoint &p, const ZqElementTraj &first, const ZqElementTraj &second)
{
    return std::min(toSegment(p, first.startPoint, first.endPoint), toSegment(p, second.startPoint, second.endPoint));
}

} // namespace

class tst_ZqGCorrectionSmooth : public QObject
{
    Q_OBJECT
private slots:
    void corner_data();
    void corner();
    void cornerAcrossBatches();
    void parabola();
    void generatedCornersStayInTolerance();
};

void tst_ZqGCorrectionSmooth::corner_data()
{
    QTest::addColumn<ZqElementTraj>("first");
    QTest::addColumn<ZqElementTraj>("second");
    // L is the length cut from each line at the corner, h the distance from the corner to the
    // U-line's middle point. An L below 0 means the pair must come back unchanged.
    QTest::addColumn<double>("L");
    QTest::addColumn<double>("h");

    const double s45 = std::sqrt(0.5);
    const ZqElementTraj alongX = line(P(0, 0), P(10, 0), 500, 0.05);
    const ZqElementTraj upY = line(P(10, 0), P(10, 10), 600, 0.05);
    QTest::newRow("collinear") << alongX << line(P(10, 0), P(20, 0), 600, 0.05) << -1.0 << 0.0;
    // The curve's middle lies halfway between the corner and the chord's middle, so h = L * s45 /
    // 2. With L = 0.1 / s45 = 0.1414 that is 0.05, the whole tolerance.
    QTest::newRow("90 degrees, P 0.05") << alongX << upY << 0.1 / s45 << 0.05;
    // The second line is 0.2 long and gives up at most half, so h drops to 0.0354, below the
    // tolerance.
    QTest::newRow("second line short") << alongX << line(P(10, 0), P(10, 0.2), 600, 0.05) << 0.1 << s45 * 0.05;
    // A short first line gives up a little less than half of its 0.2.
    QTest::newRow("first line short") << line(P(9.8, 0), P(10, 0), 500, 0.05) << upY << 0.095 << s45 * 0.0475;
    // Both cuts end at X 9.9, so the chord has no length: the U-line runs to 9.95 and back.
    QTest::newRow("reversal turns short of the corner") << alongX << line(P(10, 0), P(0, 0), 600, 0.05) << 0.1 << 0.05;
    QTest::newRow("first rapid") << line(P(0, 0), P(10, 0), -1) << upY << -1.0 << 0.0;
    QTest::newRow("second rapid") << alongX << line(P(10, 0), P(10, 10), -1, 0.05) << -1.0 << 0.0;
    QTest::newRow("exact stop") << alongX << exact(upY) << -1.0 << 0.0;
    // alongX still has 0.05: a 0 on the second line alone is enough to prevent the blend.
    QTest::newRow("tolerance 0") << alongX << line(P(10, 0), P(10, 10), 600, 0) << -1.0 << 0.0;
    QTest::newRow("second moves A") << alongX << line(P(10, 0), P(10, 10, 0, 30), 600, 0.05) << -1.0 << 0.0;
    QTest::newRow("first moves A only") << line(P(10, 0, 0, 0), P(10, 0, 0, 90), 500, 0.05)
                                        << line(P(10, 0, 0, 90), P(20, 10, 0, 90), 600, 0.05) << -1.0 << 0.0;
}

void tst_ZqGCorrectionSmooth::corner()
{
    QFETCH(ZqElementTraj, first);
    QFETCH(ZqElementTraj, second);
    QFETCH(double, L);
    QFETCH(double, h);
    first.index = 3;
    second.index = 4;
    CorrectionFixture f;
    Moves batch{first, second};
    Moves queue;
    f.correction.addSmooth(batch, queue, true);
    if (L < 0) {
        COMPARE_MOVES(batch, (Moves{first, second}));
        return;
    }
    QCOMPARE(batch.size(), 3);
    const ZqGPoint C = first.endPoint;
    const ZqGPoint u1 = (first.endPoint - first.startPoint).normalize();
    const ZqGPoint u2 = (second.endPoint - second.startPoint).normalize();
    QVERIFY(distance(batch[0].endPoint, C - u1 * L) < 1e-12);
    QVERIFY(distance(batch[2].startPoint, C + u2 * L) < 1e-12);
    const ZqElementTraj &u = batch[1];
    QCOMPARE(u.type, ZqElementTraj::typeULine);
    QCOMPARE(u.startPoint, batch[0].endPoint);
    QCOMPARE(u.endPoint, batch[2].startPoint);
    QVERIFY2(std::fabs(distance(u.midPoint, C) - h) < 1e-12, qPrintable(QString::number(distance(u.midPoint, C))));
    // Towards the inside: nearer the chord's middle than the corner is.
    QVERIFY(distance(u.midPoint, (u.startPoint + u.endPoint) / 2) < distance(C, (u.startPoint + u.endPoint) / 2));
    QCOMPARE(u.F, first.F);
    QCOMPARE(u.index, first.index);
    QVERIFY(u.movDistance > 0);
    QCOMPARE(batch[2].F, second.F);
}

// The last corrected line is the first of the pair: it goes back to the
// queue shortened.
void tst_ZqGCorrectionSmooth::cornerAcrossBatches()
{
    CorrectionFixture f;
    Moves queue{line(P(0, 0), P(10, 0), 600, 0.05)};
    Moves batch{line(P(10, 0), P(10, 10), 600, 0.05)};
    f.correction.addSmooth(batch, queue, true);
    const double L = 0.1 / std::sqrt(0.5);
    QCOMPARE(queue.size(), 1);
    QVERIFY(distance(queue[0].endPoint, P(10 - L, 0)) < 1e-12);
    QVERIFY(std::fabs(queue[0].movDistance - float(10 - L)) < 1e-5);
    // The U-line goes to the front of the batch, so the queue followed by the batch is the path in
    // order.
    QCOMPARE(batch.size(), 2);
    QCOMPARE(batch[0].type, ZqElementTraj::typeULine);
    QCOMPARE(chainBreak(queue + batch), QString());
}

// The parabola choice: 19 lines from the first line's new end to the second
// line's new start, every point on the same curve as the U-line.
void tst_ZqGCorrectionSmooth::parabola()
{
    CorrectionFixture f;
    const Moves input{line(P(0, 0, 1), P(10, 0, 1), 500, 0.05), line(P(10, 0, 1), P(10, 10, 3), 600, 0.05)};
    Moves curve = input;
    Moves segments = input;
    Moves queue;
    f.correction.addSmooth(curve, queue, true);
    f.correction.addSmooth(segments, queue, false);
    QCOMPARE(segments.size(), 2 + ZqGCorrection::parabolaSegments);
    QCOMPARE(chainBreak(segments), QString());
    QCOMPARE(segments.first().endPoint, curve.first().endPoint);
    QCOMPARE(segments.last().startPoint, curve.last().startPoint);
    // segments[0] is the shortened first line, so segment n ends at t = n / parabolaSegments, and
    // the last one, at t = 1, where the second line now starts.
    for (int n = 1; n <= ZqGCorrection::parabolaSegments; ++n) {
        const ZqElementTraj &s = segments[n];
        QCOMPARE(s.type, ZqElementTraj::typeLine);
        QCOMPARE(s.F, 500.0);
        const ZqGPoint want = uLineAt(curve[1], double(n) / ZqGCorrection::parabolaSegments);
        QVERIFY(distance(s.endPoint, want) < 1e-12);
    }
}

// Random polylines: the blended path stays chained, keeps its ends, every
// line lies on its original and every blend within its tolerance of the
// corner it replaces.
void tst_ZqGCorrectionSmooth::generatedCornersStayInTolerance()
{
    PathGenerator gen(111);
    CorrectionFixture f;
    Moves original = gen.path(600, false);
    Moves queue;
    for (int i = 0; i < original.size();) {
        // Uneven batches put corners on batch borders as well, where the first line of the pair is
        // already in the queue.
        const int n = std::min(int(original.size()) - i, 1 + int(gen.uniform(0, 6)));
        Moves batch = original.mid(i, n);
        ZqElementTraj::calcPoints(batch, &f.model);
        f.correction.addSmooth(batch, queue, true);
        queue += batch;
        i += n;
    }
    QCOMPARE(chainBreak(queue), QString());
    QCOMPARE(queue.first().startPoint, original.first().startPoint);
    QCOMPARE(queue.last().endPoint, original.last().endPoint);
    // k is the index of the next original line expected. A U-line does not advance it, so a blend
    // joins lines k - 1 and k and is held to the tolerance of line k.
    int k = 0;
    int blends = 0;
    for (const ZqElementTraj &e : qAsConst(queue)) {
        if (e.type == ZqElementTraj::typeULine) {
            QVERIFY(k > 0 && k < original.size());
            const double tolerance = original[k].smoothP;
            for (double t = 0; t <= 1; t += 0.01)
                QVERIFY(toCorner(uLineAt(e, t), original[k - 1], original[k]) <= tolerance + 1e-9);
            ++blends;
            continue;
        }
        QVERIFY(k < original.size());
        const ZqElementTraj &o = original[k++];
        QVERIFY(toSegment(e.startPoint, o.startPoint, o.endPoint) < 1e-9);
        QVERIFY(toSegment(e.endPoint, o.startPoint, o.endPoint) < 1e-9);
        QCOMPARE(e.F, o.F);
    }
    QCOMPARE(k, original.size());
    // Without a minimum count the test would also pass if no corner was blended.
    QVERIFY(blends > 100);
}

QTEST_GUILESS_MAIN(tst_ZqGCorrectionSmooth)
#include "tst_zqgcorrectionsmooth.moc"
