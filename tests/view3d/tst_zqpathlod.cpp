/*
 * Feeds lists of path vertices to ZqPathLod and checks the indices it keeps for a given mapping to
 * pixels. Small shapes with a known answer come first. A long random path is then measured against
 * the tolerance, and handed over again in pieces to show that the result does not depend on where
 * it is cut.
 */
#include <QtTest>

#include "zqpathlod.h"

#include <QRandomGenerator>

namespace {

using Points = QVector<ZqShowPointProgram2>;

// One default type for the whole shape, since a change of type keeps vertices by itself.
ZqShowPointProgram2 point(float x, float y, float type = 1)
{
    return {x, y, 0, type, 0};
}

QMatrix4x4 scaled(float pixelsPerUnit)
{
    QMatrix4x4 m;
    m.scale(pixelsPerUnit);
    return m;
}

QVector<quint32> simplify(const Points &points, float pixelsPerUnit = 1)
{
    ZqPathLod lod;
    lod.reset(scaled(pixelsPerUnit));
    lod.extend(points.constData(), points.size());
    return lod.indices();
}

float distanceToSegment(const QVector2D &p, const QVector2D &a, const QVector2D &b)
{
    // Clamping t measures to the segment and not to the endless line: with a (0, 0), b (10, 0) and
    // p (12, 0), t is 1.2, becomes 1, and the distance is 2 instead of 0. When a and b coincide, t
    // stays 0 and nothing is divided by zero.
    const QVector2D ab = b - a;
    const float t = ab.lengthSquared() > 0 ? qBound(0.0f, QVector2D::dotProduct(p - a, ab) / ab.lengthSquared(), 1.0f) : 0;
    return (a + t * ab - p).length();
}

} // namespace

// Lets a QVector of these points be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(ZqShowPointProgram2)

// The path as drawn: which vertices stay at a mapping to pixels.
class tst_ZqPathLod : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatShows_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QVector<quint32>>("kept");
        Points line;
        for (int i = 0; i < 1000; ++i)
            line << point(i * 0.7f, i * 0.3f);
        QTest::newRow("a straight run") << line << QVector<quint32>{0, 999};
        Points corner;
        for (int i = 0; i <= 10; ++i)
            corner << point(i, 0);
        for (int i = 1; i <= 10; ++i)
            corner << point(10, i);
        QTest::newRow("a corner") << corner << QVector<quint32>{0, 10, 20};
        Points back;
        for (int i = 0; i <= 10; ++i)
            back << point(i, 0);
        for (int i = 9; i >= 0; --i)
            back << point(i, 0);
        // All vertices lie on one line, and the path ends where it began. The tip at index 10 must
        // still stay, as it is 10 pixels from that end point.
        QTest::newRow("there and back on one line") << back << QVector<quint32>{0, 10, 20};
        Points types;
        for (int i = 0; i <= 10; ++i)
            types << point(i, 0, i < 5 ? 0 : 1);
        // Both sides of the change stay: 4 is the last vertex of the old type and 5 the first of
        // the new one.
        QTest::newRow("the move type changes") << types << QVector<quint32>{0, 4, 5, 10};
        Points cluster;
        for (int i = 0; i < 100; ++i)
            cluster << point(0.3f * std::sin(i * 1.0f), 0.3f * std::cos(i * 1.0f));
        QTest::newRow("inside a pixel") << cluster << QVector<quint32>{0, 99};
        Points bend;
        for (int i = 0; i <= 20; ++i)
            bend << point(i, i > 10 ? 0.4f * (i - 10) / 10 : 0);
        // The path ends at (20, 0.4), so the straight line passes x = 10 at 0.2, a fifth of a
        // pixel from the vertex left out there.
        QTest::newRow("a bend within the tolerance") << bend << QVector<quint32>{0, 20};
        QTest::newRow("one vertex") << Points{point(3, 4)} << QVector<quint32>{0};
        QTest::newRow("none") << Points() << QVector<quint32>();
    }
    void keepsWhatShows()
    {
        QFETCH(Points, points);
        QFETCH(QVector<quint32>, kept);
        QCOMPARE(simplify(points), kept);
    }

    // However the path wanders, no vertex left out lies farther than the
    // tolerance from the segment drawn in its place; taken piece by piece
    // as a build hands them over, the same vertices stay.
    void leftOutVerticesStayWithinTheTolerance_data()
    {
        QTest::addColumn<float>("pixelsPerUnit");
        QTest::newRow("zoomed in") << 20.0f;
        QTest::newRow("one pixel a unit") << 1.0f;
        QTest::newRow("zoomed out") << 0.05f;
    }
    void leftOutVerticesStayWithinTheTolerance()
    {
        QFETCH(float, pixelsPerUnit);
        // A fixed seed gives the same path in every run, so a failing index can be found again.
        QRandomGenerator random(7);
        Points points;
        QVector2D at;
        float heading = 0;
        for (int i = 0; i < 20000; ++i) {
            heading += float(random.bounded(0.6) - 0.3);
            at += QVector2D(std::cos(heading), std::sin(heading)) * float(random.bounded(1.0));
            points << point(at.x(), at.y(), i / 5000 % 2);
        }
        const QVector<quint32> kept = simplify(points, pixelsPerUnit);
        QVERIFY(kept.size() < points.size());
        QCOMPARE(kept.first(), 0u);
        QCOMPARE(kept.last(), quint32(points.size() - 1));
        for (int k = 1; k < kept.size(); ++k) {
            // Scaled to pixels before measuring, because the tolerance is in pixels and not in
            // model units.
            const QVector2D a = QVector2D(points[kept[k - 1]].x, points[kept[k - 1]].y) * pixelsPerUnit;
            const QVector2D b = QVector2D(points[kept[k]].x, points[kept[k]].y) * pixelsPerUnit;
            for (quint32 i = kept[k - 1] + 1; i < kept[k]; ++i) {
                const QVector2D p = QVector2D(points[i].x, points[i].y) * pixelsPerUnit;
                // One percent is allowed for float rounding.
                QVERIFY2(distanceToSegment(p, a, b) <= ZqPathLod::tolerance * 1.01f, qPrintable(QString::number(i)));
                // A left-out vertex has the type of the vertex that ends its segment, so no change
                // of type is hidden.
                QCOMPARE(points[i].type, points[kept[k]].type);
            }
        }
        ZqPathLod pieces;
        pieces.reset(scaled(pixelsPerUnit));
        for (int size = 0; size < points.size();) {
            // extend() gets the same array with the total length so far, not the length of the
            // piece: 300, then 500 for 200 more. The 1 makes each round grow even when the random
            // number is 0.
            size = qMin(points.size(), size + 1 + int(random.bounded(700)));
            pieces.extend(points.constData(), size);
        }
        QCOMPARE(pieces.indices(), kept);
    }
};

QTEST_MAIN(tst_ZqPathLod)
#include "tst_zqpathlod.moc"
