/*
 * Checks a height map that corrects tool paths for an uneven surface: interpolated heights, the
 * cutting and lifting of lines and arcs, the signals sent to views, XML files and access from
 * scripts. In the path tests a map is created, given two corners and measured point by point, then
 * enabled before moves are passed through it. One analytic surface serves both to fill the grid
 * and to work out the expected heights, so the checks need no stored tables. An unmeasured point
 * is a NaN, and a single one makes the whole map unusable.
 */
#include <QtTest>

#include <QScriptEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include "scopedlocale.h"
#include "zqheightmap.h"

namespace {

using Surface = std::function<double(double, double)>;

// Only X, Y, Z and A can be chosen; the other five arguments stay 0, so comparing whole points
// also checks that the map leaves those coordinates alone.
ZqGPoint P(double x, double y, double z = 0, double a = 0)
{
    return ZqGPoint(x, y, z, a, 0, 0, 0, 0, 0);
}

// A probed map: nx x ny points over (x0, y0) .. (x1, y1) measured on a surface.
void probe(ZqHeightMap &m, int nx, int ny, double x0, double y0, double x1, double y1, const Surface &f)
{
    m.create(nx, ny);
    m.setP0(x0, y0);
    m.setP1(x1, y1);
    // The corners are grid points themselves, so nx points make nx - 1 intervals: 3 points over 0
    // to 10 lie at 0, 5 and 10.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            m.setValue(i, j, f(x0 + i * (x1 - x0) / (nx - 1), y0 + j * (y1 - y0) / (ny - 1)));
}

// activSC decides whether the end of the move is put on the surface; the batch test passes false
// for the moves that leave it.
ZqElementTraj line(const ZqGPoint &a, const ZqGPoint &b, bool activSC = true)
{
    ZqElementTraj e;
    e.setLine(a, b);
    e.activSC = activSC;
    return e;
}

// Has no x * y term and no curvature, so bilinear interpolation reproduces it up to rounding. The
// slopes differ in size and sign, which exposes swapped axes, and the constant 2 exposes a missing
// lift even at the origin.
double plane(double x, double y)
{
    return 0.1 * x - 0.05 * y + 2;
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table for the slot of the
// same name, so rename the two together. The tests build their own maps and share no state.
class tst_ZqHeightMap : public QObject
{
    Q_OBJECT
private slots:
    void spikeOnThreeByThree_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("height");
        // X 2.5 is halfway between the point at 0 with height 0 and the spike at 5 with height 1,
        // hence 0.5. Far outside the grid the nearest corner counts, here (0, 0) with height 0.
        QTest::newRow("bilinear between") << int(ZqHeightMap::bilinear) << 2.5 << 5.0 << 0.5;
        QTest::newRow("bicubic on point") << int(ZqHeightMap::bicubic) << 5.0 << 5.0 << 1.0;
        QTest::newRow("bilinear outside takes corner") << int(ZqHeightMap::bilinear) << -100.0 << -100.0 << 0.0;
    }
    void spikeOnThreeByThree()
    {
        QFETCH(int, type);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, height);
        ZqHeightMap m;
        // The three points of an axis lie at 0, 5 and 10, which doubles hold exactly, so the
        // comparison with 5 hits the middle point and no other.
        probe(m, 3, 3, 0, 0, 10, 10, [](double x, double y) { return x == 5 && y == 5 ? 1 : 0; });
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::typeInterpoliation(type));
        QCOMPARE(m.getValue(x, y), height);
        // The offset is subtracted from the interpolated height: 0.5 becomes 0.3. It takes effect
        // at once, without enabling the map again.
        m.setZOffset(0.2);
        QCOMPARE(m.getValue(x, y), height - 0.2);
    }

    void planeIsExactBilinearInsideTheGrid()
    {
        ZqHeightMap m;
        // The grid points are 10 apart in X and 5 in Y, so the steps of 1.7 and 0.9 below sample
        // mostly inside the cells, where the interpolation has work to do.
        probe(m, 5, 4, -10, 0, 30, 15, plane);
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::bilinear);
        for (double x = -10; x <= 30; x += 1.7)
            for (double y = 0; y <= 15; y += 0.9)
                QVERIFY2(std::fabs(m.getValue(x, y) - plane(x, y)) < 1e-12, qPrintable(QString("%1 %2").arg(x).arg(y)));
    }

    void paraboloidFollowsTheSurface_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("tolerance");
        // Catmull-Rom reproduces quadratics exactly away from the border.
        QTest::newRow("bicubic") << int(ZqHeightMap::bicubic) << 1e-9;
        // With grid points 2 apart and a second derivative of 0.02, linear interpolation is off by
        // at most 2 * 2 * 0.02 / 8 = 0.01 along one axis, so by 0.02 for both in the centre of a
        // cell.
        QTest::newRow("bilinear") << int(ZqHeightMap::bilinear) << 0.02;
    }
    void paraboloidFollowsTheSurface()
    {
        QFETCH(int, type);
        QFETCH(double, tolerance);
        const auto bowl = [](double x, double y) { return 0.01 * (x * x + y * y); };
        ZqHeightMap m;
        probe(m, 21, 21, -20, -20, 20, 20, bowl);
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::typeInterpoliation(type));
        // The samples stay within -18 to 18, so a full cell lies between them and the border at
        // 20. Bicubic interpolation needs a neighbour beyond the cell on either side, and the
        // tight tolerance would not hold in the border cells.
        for (double x = -17.3; x < 18; x += 1.3)
            for (double y = -17.9; y < 18; y += 1.1)
                QVERIFY2(std::fabs(m.getValue(x, y) - bowl(x, y)) < tolerance,
                         qPrintable(QString("%1 %2: %3").arg(x).arg(y).arg(m.getValue(x, y) - bowl(x, y))));
    }

    void unusableMapGivesDefaultAndNoCorrection_data()
    {
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("ny");
        QTest::addColumn<double>("x1");
        QTest::addColumn<bool>("oneUnmeasured");
        QTest::addColumn<QString>("reason");
        QTest::newRow("point not measured") << 3 << 3 << 10.0 << true << "not measured";
        QTest::newRow("one column") << 1 << 3 << 10.0 << false << "at least 2 points";
        QTest::newRow("one row") << 3 << 1 << 10.0 << false << "at least 2 points";
        QTest::newRow("no rows") << 3 << 0 << 10.0 << false << "at least 2 points";
        // Only X is equal here, 0 and 0, while Y still runs from 0 to 10: one axis without extent
        // is enough to make the map unusable.
        QTest::newRow("equal corners") << 3 << 3 << 0.0 << false << "corners are equal";
    }
    void unusableMapGivesDefaultAndNoCorrection()
    {
        QFETCH(int, nx);
        QFETCH(int, ny);
        QFETCH(double, x1);
        QFETCH(bool, oneUnmeasured);
        QFETCH(QString, reason);
        ZqHeightMap m;
        // Filled by hand because probe() would divide by zero for a single row or column and store
        // NaN, which would blur the reason under test.
        m.create(nx, ny);
        m.setP0(0, 0);
        m.setP1(x1, 10);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                m.setValue(i, j, 1);
        // Point (1, 1) exists in the one row that sets this flag, a grid of 3 x 3.
        if (oneUnmeasured)
            m.setValue(1, 1, std::nan(""));
        m.setDefaultValue(-3);
        // Connected before setEnable(), which is the call that reports the reason; the text is the
        // second argument of the signal.
        QSignalSpy messages(&m, &ZqHeightMap::sendMessage);
        m.setEnable(true);
        QVERIFY(!m.isValid());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0][1].toString().contains(reason), qPrintable(messages[0][1].toString()));
        // The default replaces the height everywhere, even at (0, 0), which was measured as 1 in
        // the row with one unmeasured point. No height is worked out from the points that remain.
        QCOMPARE(m.getValue(5, 5), -3.0);
        QCOMPARE(m.getValue(0, 0), -3.0);

        // A usable map would cut this line of 20 into 4 pieces and lift it. Here it must come back
        // as one element with its end untouched, and the state must not advance.
        QVector<ZqElementTraj> list{line(P(0, 0), P(20, 0))};
        m.addHeighMapPoints(list);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].endPoint, P(20, 0));
        QCOMPARE(m.getState(), ZqHeightMap::disable);
    }

    void usableMapEnabledQuietly()
    {
        ZqHeightMap m;
        probe(m, 2, 2, 0, 0, 10, 10, plane);
        // Both spies start after probe(), so they count what enabling does. The second
        // setEnable(true) changes nothing and must not signal again.
        QSignalSpy messages(&m, &ZqHeightMap::sendMessage);
        QSignalSpy enabled(&m, &ZqHeightMap::changedEnable);
        m.setEnable(true);
        m.setEnable(true);
        QCOMPARE(messages.size(), 0);
        QCOMPARE(enabled.size(), 1);
        // Measuring a point again keeps the map usable; un-measuring it does not.
        m.setValue(0, 0, 7);
        QVERIFY(m.isValid());
        // Validity follows the values as they are set: NaN takes it away and a number gives it
        // back, with no call to create() or setEnable() between.
        m.setValue(0, 0, std::nan(""));
        QVERIFY(!m.isValid());
        m.setValue(0, 0, 7);
        QVERIFY(m.isValid());
    }

    void gridAccessOutsideIsIgnored()
    {
        ZqHeightMap m;
        m.create(2, 3);
        QSignalSpy element(&m, &ZqHeightMap::changedElement);
        // The grid has columns 0 to 1 and rows 0 to 2, so one call is just past the end and the
        // other just before the start. Neither may signal, since a view would then look up a point
        // that does not exist.
        m.setValue(2, 0, 1);
        m.setValue(0, -1, 1);
        QCOMPARE(element.size(), 0);
        // Reading outside the grid yields 0, which cannot be told from a measured 0; callers have
        // to check the indices against countX() and countY().
        QCOMPARE(m.getValueGrid(5, 5), 0.0);
        m.setValue(1, 2, 4.5);
        QCOMPARE(element.size(), 1);
        // The signal carries the column and then the row, in the order setValue() takes them.
        QCOMPARE(element[0], QVariantList({1, 2}));
        QCOMPARE(m.getValueGrid(1, 2), 4.5);
        QCOMPARE(m.countX(), 2);
        QCOMPARE(m.countY(), 3);
    }

    // A view is told of every change it shows, once, and a record change
    // marks the map for its surface to be built again; a show flag set to
    // what it is, a point outside the grid or the same interpolation tells
    // nothing.
    void viewsAreToldOfWhatTheyShow()
    {
        using Change = void (*)(ZqHeightMap &);
        // The expected results rely on the initial settings of a map: bicubic interpolation, and
        // both the map and its grid hidden. A change to those would turn the rows that set a value
        // to what it is into real changes. The two show flags are told but do not mark the map,
        // because the surface itself stays the same.
        const struct
        {
            const char *name;
            Change change;
            int told;
            bool marks;
        } cases[] = {
            {"a height", [](ZqHeightMap &m) { m.setValue(1, 1, 0.5); }, 1, true},
            {"a point outside", [](ZqHeightMap &m) { m.setValue(3, 1, 0.5); }, 0, false},
            {"the first corner", [](ZqHeightMap &m) { m.setP0(-5, -5); }, 1, true},
            {"the second corner", [](ZqHeightMap &m) { m.setP1(5, 5); }, 1, true},
            {"the shown height", [](ZqHeightMap &m) { m.setZShow(2); }, 1, true},
            {"the offset", [](ZqHeightMap &m) { m.setZOffset(0.1); }, 1, true},
            {"the step along X", [](ZqHeightMap &m) { m.setInterpX(0.5); }, 1, true},
            {"the step along Y", [](ZqHeightMap &m) { m.setInterpY(0.5); }, 1, true},
            {"the interpolation", [](ZqHeightMap &m) { m.setTypeInterpoliation(ZqHeightMap::bilinear); }, 1, true},
            {"the same interpolation", [](ZqHeightMap &m) { m.setTypeInterpoliation(ZqHeightMap::bicubic); }, 0, false},
            {"enable", [](ZqHeightMap &m) { m.setEnable(true); }, 1, true},
            {"show", [](ZqHeightMap &m) { m.setShow(true); }, 1, false},
            {"show off as it is", [](ZqHeightMap &m) { m.setShow(false); }, 0, false},
            {"the grid", [](ZqHeightMap &m) { m.setShowGrid(true); }, 1, false},
            {"cleared", [](ZqHeightMap &m) { m.clear(); }, 1, true},
        };
        for (const auto &c : cases) {
            ZqHeightMap m;
            m.create(3, 3);
            // Clears the mark and starts counting only after create(), so that the result belongs
            // to the one change of the row.
            m.setModified(false);
            QSignalSpy told(&m, &ZqHeightMap::changedShown);
            c.change(m);
            QVERIFY2(told.size() == c.told, c.name);
            QVERIFY2(m.isModified() == c.marks, c.name);
        }
    }

    // The map keeps its initial steps, at which 20 along X gives 4 pieces, so 5 to a piece. A move
    // of 4 is shorter than a step and stays whole, as do moves without travel in X and Y, however
    // long they are in Z or A.
    void cutLine_data()
    {
        QTest::addColumn<ZqGPoint>("from");
        QTest::addColumn<ZqGPoint>("to");
        QTest::addColumn<int>("pieces");
        QTest::newRow("20 along X") << P(0, 0) << P(20, 0) << 4;
        QTest::newRow("4 along X") << P(0, 0) << P(4, 0) << 1;
        QTest::newRow("diagonal with Z") << P(0, 0, 0) << P(30, 10, -3) << 6;
        QTest::newRow("Z only") << P(5, 5, 0) << P(5, 5, -8) << 1;
        QTest::newRow("A only") << P(5, 5, 0, 0) << P(5, 5, 0, 90) << 1;
        QTest::newRow("X with A") << P(0, 0, 1, 0) << P(20, 0, -1, 90) << 4;
    }
    void cutLine()
    {
        QFETCH(ZqGPoint, from);
        QFETCH(ZqGPoint, to);
        QFETCH(int, pieces);
        ZqHeightMap m;
        probe(m, 5, 5, 0, 0, 40, 40, plane);
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::bilinear);
        const QVector<ZqElementTraj> out = m.addHeighMapMidPoints(line(from, to));
        QCOMPARE(out.size(), pieces);
        // Carries the lifted end of one piece to the next, so the comparison with startPoint
        // proves that the pieces join without a gap.
        ZqGPoint at = from;
        at.z += plane(at.x, at.y);
        for (const ZqElementTraj &e : out) {
            QCOMPARE(e.startPoint, at);
            // Every piece lies on the programmed line, lifted by the surface under it.
            const ZqGPoint d = to - from;
            // The share of the line covered so far, from projecting the end of the piece onto it
            // in XY: on the line of 20 along X, an end at 10 gives 10 * 20 / 400 = 0.5. The 1e-300
            // keeps a move in Z only from dividing 0 by 0, and a move in A only takes 1.
            const double f = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) > 0
                ? ((e.endPoint.x - from.x) * d.x + (e.endPoint.y - from.y) * d.y)
                    / (d.x * d.x + d.y * d.y + 1e-300)
                : 1;
            // The last piece is held against the programmed end itself, since the projection says
            // nothing for a move without XY travel. For "X with A" at half way, Z is 1 - 2 * 0.5 =
            // 0 plus plane(10, 0) = 3, and A is 45.
            ZqGPoint expected = &e == &out.last() ? to : from + d * f;
            expected.z += plane(expected.x, expected.y);
            QVERIFY(std::fabs(e.endPoint.a - expected.a) < 1e-9);
            QVERIFY(std::fabs(e.endPoint.z - expected.z) < 1e-9);
            at = e.endPoint;
        }
        ZqGPoint last = to;
        last.z += plane(to.x, to.y);
        QCOMPARE(out.last().endPoint, last);
    }

    void cutHelixKeepsItsPitch()
    {
        ZqHeightMap m;
        probe(m, 3, 3, -20, -20, 20, 20, plane);
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::bilinear);
        ZqElementTraj arc;
        // An empty string from setArc() means that the arc was accepted. This is a quarter turn
        // from angle 0 to 90 degrees that also sinks by 4 and turns A by 30.
        QCOMPARE(arc.setArc(P(10, 0, 0, 0), P(0, 0), P(0, 10, -4, 30), true, 17), QString());
        const QVector<ZqElementTraj> out = m.addHeighMapMidPoints(arc);
        QCOMPARE(out.size(), 4);
        for (int k = 0; k < out.size(); ++k) {
            const ZqGPoint e = out[k].endPoint;
            // Angle, depth and A must advance by equal shares. The second piece ends at f = 0.5:
            // 45 degrees, A 15, and Z -2 plus the surface height there. The radius must hold as
            // well, since the pieces are still arcs and not chords.
            const double f = (k + 1) / 4.0;
            QVERIFY(std::fabs(std::hypot(e.x, e.y) - 10) < 1e-9);
            QVERIFY(std::fabs(std::atan2(e.y, e.x) - f * M_PI / 2) < 1e-9);
            QVERIFY(std::fabs(e.z - (-4 * f + plane(e.x, e.y))) < 1e-9);
            QVERIFY(std::fabs(e.a - 30 * f) < 1e-9);
            QCOMPARE(out[k].R, 10.0);
            if (k > 0)
                QCOMPARE(out[k].startPoint, out[k - 1].endPoint);
        }
        QCOMPARE(out[0].startPoint.z, plane(10, 0));
    }

    void arcOutOfXYOrSmallIsOnlyLifted_data()
    {
        QTest::addColumn<int>("plane");
        QTest::addColumn<double>("radius");
        // The radius of 10 is large enough to be cut, as the helix test shows, so the plane alone
        // keeps this arc whole. In the other row 9 is below twice the step of 5, and the radius
        // alone does.
        QTest::newRow("XZ arc") << 18 << 10.0;
        QTest::newRow("radius below twice the step") << 17 << 9.0;
    }
    void arcOutOfXYOrSmallIsOnlyLifted()
    {
        QFETCH(int, plane);
        QFETCH(double, radius);
        ZqHeightMap m;
        // The fetched column hides the function of the same name, hence the :: here and below.
        probe(m, 3, 3, -20, -20, 20, 20, ::plane);
        m.setEnable(true);
        m.setTypeInterpoliation(ZqHeightMap::bilinear);
        ZqElementTraj arc;
        QCOMPARE(arc.setArc(P(radius, 0), P(0, 0), P(-radius, 0), true, plane), QString());
        const QVector<ZqElementTraj> out = m.addHeighMapMidPoints(arc);
        // One element remains and only its ends are lifted, at radius 9 to plane(9, 0) = 2.9 and
        // plane(-9, 0) = 1.1; between them the surface is not followed.
        QCOMPARE(out.size(), 1);
        QVERIFY(std::fabs(out[0].startPoint.z - ::plane(radius, 0)) < 1e-9);
        QVERIFY(std::fabs(out[0].endPoint.z - ::plane(-radius, 0)) < 1e-9);
    }

    void stateFollowsTheStreamAcrossBatches()
    {
        // A probing script builds the map point by point, then switches it on.
        ZqHeightMap m;
        QSignalSpy changed(&m, &ZqHeightMap::changed);
        m.create(3, 3);
        // create() signals twice, while loading a file signals once; listeners must cope with
        // both.
        QCOMPARE(changed.size(), 2);
        m.setP0(0, 0);
        m.setP1(20, 20);
        // Moves sent while the map is still being probed pass without touching the state,
        // otherwise the first real batch would start as if already on the surface.
        QVector<ZqElementTraj> early{line(P(0, 0), P(10, 0))};
        m.addHeighMapPoints(early);
        QCOMPARE(m.getState(), ZqHeightMap::disable);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Checked before each value is set, so the map must stay unusable until the ninth
                // and last point is in.
                QCOMPARE(m.isValid(), false);
                m.setValue(i, j, 1);
            }
        QVERIFY(m.isValid());
        m.setEnable(true);

        ZqElementTraj delay;
        delay.setDelay(P(0, 0), 100);
        // The delay passes through whole, the move down has no XY travel and stays one piece, and
        // the line of 20 becomes 4.
        QVector<ZqElementTraj> batch1{delay, line(P(0, 0, 5), P(0, 0, 0)), line(P(0, 0), P(20, 0))};
        m.addHeighMapPoints(batch1);
        QCOMPARE(batch1.size(), 1 + 1 + 4);
        QCOMPARE(batch1[0].type, ZqElementTraj::typeDelay);
        QCOMPARE(batch1[1].startPoint.z, 5.0);   // onto the surface: end only
        QCOMPARE(batch1[1].endPoint.z, 1.0);
        // The state outlives the call: the next batch has to know that the tool was left on the
        // surface.
        QCOMPARE(m.getState(), ZqHeightMap::middle);

        // The first move starts where the previous batch ended, at Z 0 lifted to 1, so its start
        // must be lifted although its activSC is false. Without the remembered state the path
        // would jump by 1 between the batches. The second move is already clear of the surface and
        // keeps its Z at both ends.
        QVector<ZqElementTraj> batch2{line(P(20, 0, 0), P(20, 0, 5), false), line(P(20, 0, 5), P(0, 0, 5), false)};
        m.addHeighMapPoints(batch2);
        QCOMPARE(batch2.size(), 2);
        QCOMPARE(batch2[0].startPoint.z, 1.0);   // off the surface: start only
        QCOMPARE(batch2[0].endPoint.z, 5.0);
        QCOMPARE(batch2[1].startPoint.z, 5.0);
        QCOMPARE(batch2[1].endPoint.z, 5.0);
        QCOMPARE(m.getState(), ZqHeightMap::disable);
    }

    // What the map writes reads back as it was set, every digit, a point not
    // measured still not measured; under a decimal comma too.
    void fileRoundTripKeepsUnmeasuredPoints_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("de_DE") << "de_DE";
    }

    void fileRoundTripKeepsUnmeasuredPoints()
    {
        QFETCH(QString, locale);
        // Named, so that it lives until the end of the test and covers both saving and loading.
        const ScopedLocale scoped{QLocale(locale)};
        // Proves that the locale is really in force; otherwise the de_DE row could pass without
        // ever meeting a decimal comma.
        QCOMPARE(QLocale().decimalPoint(), locale == "C" ? QLatin1Char('.') : QLatin1Char(','));
        QTemporaryDir dir;
        const QString name = dir.filePath("map.xml");
        ZqHeightMap m;
        QSignalSpy told(&m, &ZqHeightMap::sendMessage);
        // Thirds and long fractions lose digits if written too short, and the small negative shown
        // height below needs an exponent or many decimals. The two steps differ so that a swap
        // would show.
        probe(m, 3, 2, -1.5, 2.123456789, 10.000001, 12.25, [](double x, double y) { return plane(x, y) / 3; });
        m.setValue(1, 0, std::nan(""));
        m.setValue(2, 1, -1234.56789012345);
        m.setZOffset(0.25);
        m.setZShow(-1e-7);
        m.setInterpX(3);
        m.setInterpY(4.7);
        QVERIFY(m.saveToFileXML(name));

        ZqHeightMap back;
        QSignalSpy changed(&back, &ZqHeightMap::changed);
        QVERIFY(back.loadFromFileXML(name));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(told.size(), 0);
        // Compares the stored heights directly, because getValue() gives only the default value
        // while a point is unmeasured.
        const SHMapData a = m.snapshot(), b = back.snapshot();
        QCOMPARE(b.countX(), 3);
        QCOMPARE(b.countY(), 2);
        // NaN is unequal even to itself, so this point is tested on its own and left out of the
        // comparison loop.
        QVERIFY(std::isnan(b.data[1][0]));
        QCOMPARE(b.countUnmeasured(), 1);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                if (!std::isnan(a.data[i][j]))
                    QCOMPARE(b.data[i][j], a.data[i][j]);
        QCOMPARE(QVector<double>({b.X0, b.Y0, b.X1, b.Y1, b.Zshow, b.Zoffset, b.interpX, b.interpY}),
                 QVector<double>({a.X0, a.Y0, a.X1, a.Y1, a.Zshow, a.Zoffset, a.interpX, a.interpY}));
        QVERIFY(!back.isValid());
        back.setValue(1, 0, 0);
        QVERIFY(back.isValid());

        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
        QVERIFY(text.contains("size=\"3;2\""));
        // Heights are written column by column: point (1, 0) in a grid of 3 x 2 is the third of
        // six values, so it has a separator on both sides.
        QVERIFY(text.contains(";nan;"));
        QVERIFY(!text.contains(','));
    }

    // A file the map did not write so: told with its file, line and the
    // value (the point of a height), nothing of it taken, the map in force
    // kept, the file as it was.
    void damagedFileIsToldAndTakesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("told");
        const QByteArray head = "<?xml version=\"1.0\"?>\n";
        // The size stays 2;2, so the heights stand for (0, 0), (0, 1), (1, 0) and (1, 1) in turn;
        // the third value, "abc" in the first row, is therefore reported as point (1, 0).
        const auto map = [](const char *data, const char *attributes = "interpXY=\"5;5\" XY0=\"0;0\" XY1=\"10;10\"") {
            return QByteArray("<ZqHeightMap ") + attributes + " size=\"2;2\" data=\"" + data + "\"/>\n";
        };
        QTest::newRow("height abc") << head + map("1;2;abc;4")
                                    << "at line 2: the point (1, 0) of data: \"abc\" is not a number.";
        QTest::newRow("height with a decimal comma")
            << head + map("1;2;3;1,5") << "at line 2: the point (1, 1) of data: \"1,5\" is not a number.";
        QTest::newRow("height inf") << head + map("1;inf;3;4")
                                    << "the point (0, 1) of data: \"inf\" is not a finite number";
        QTest::newRow("two maps") << head + "<Maps>\n" + map("1;2;3;4") + map("5;6;7;8") + "</Maps>\n"
                                  << "at line 4: a second height map (the first at line 3).";
        // Without an enclosing element the second map breaks the XML itself, so only the line is
        // checked here and not the wording.
        QTest::newRow("second map after the first") << head + map("1;2;3;4") + map("5;6;7;8") << "at line 3: ";
        QTest::newRow("one value too few")
            << head + map("1;2;3") << "at line 2: the attribute data holds 3 heights where size \"2;2\" needs 4.";
        QTest::newRow("corner abc") << head + map("1;2;3;4", "interpXY=\"5;5\" XY0=\"0;abc\" XY1=\"10;10\"")
                                    << "at line 2: the attribute XY0: \"abc\" is not a number.";
        QTest::newRow("corner of one number") << head + map("1;2;3;4", "interpXY=\"5;5\" XY0=\"0\" XY1=\"10;10\"")
                                              << "the attribute XY0 \"0\" is not two numbers separated by \";\"";
        QTest::newRow("equal corners") << head + map("1;2;3;4", "interpXY=\"5;5\" XY0=\"0;0\" XY1=\"0;10\"")
                                       << "the corners XY0 \"0;0\" and XY1 \"0;10\" span no area";
        QTest::newRow("zero step") << head + map("1;2;3;4", "interpXY=\"0;5\" XY0=\"0;0\" XY1=\"10;10\"")
                                   << "the attribute interpXY: \"0\" is not above 0";
        // NaN is accepted among the heights, where it means not measured, but an offset has no
        // such meaning and must be finite.
        QTest::newRow("offset nan") << head + map("1;2;3;4", "XY0=\"0;0\" XY1=\"10;10\" Zoffset=\"nan\"")
                                    << "the attribute Zoffset: \"nan\" is not a finite number";
        QTest::newRow("size x") << head + "<ZqHeightMap XY0=\"0;0\" XY1=\"10;10\" size=\"2;x\" data=\"1;2;3;4\"/>\n"
                                << "the attribute size \"2;x\" is not two whole numbers from 1";
        QTest::newRow("no element") << head + "<Other size=\"2;2\" data=\"1;2;3;4\"/>\n"
                                    << "damaged: no ZqHeightMap element.";
        QTest::newRow("not XML") << QByteArray("ZqHeightMap 1;2;3;4\n") << "at line 1: ";
    }

    void damagedFileIsToldAndTakesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QTemporaryDir dir;
        QFile f(dir.filePath("bad.xml"));
        // Opened without text mode, so line ends are written as they are and the bytes can be
        // compared again at the end.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ZqHeightMap m;
        // The grid of 2 x 3 differs from the 2 x 2 in the damaged files, so a load that had
        // already taken the size would show in countY().
        probe(m, 2, 3, 0, 0, 5, 5, plane);
        m.setEnable(true);
        QSignalSpy changed(&m, &ZqHeightMap::changed);
        QSignalSpy messages(&m, &ZqHeightMap::sendMessage);
        QVERIFY(!m.loadFromFileXML(f.fileName()));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(messages.size(), 1);
        const QString text = messages.at(0).at(1).toString();
        QVERIFY2(text.startsWith("The file " + QDir::toNativeSeparators(f.fileName()) + " is damaged")
                     && text.contains(told) && text.endsWith("The height map in force is kept."),
                 qPrintable(text));
        QCOMPARE(m.countX(), 2);
        QCOMPARE(m.countY(), 3);
        QVERIFY(m.isEnable());
        // Point (1, 2) is the corner at (5, 5). Its stored height and the interpolated one are
        // both checked, so the old map must still be in use and not merely still in memory.
        QCOMPARE(m.getValueGrid(1, 2), plane(5, 5));
        QCOMPARE(m.getValue(5, 5), plane(5, 5));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);

        // A file that cannot be opened is also reported once by name and leaves the map as it was.
        QVERIFY(!m.loadFromFileXML(dir.filePath("missing.xml")));
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.at(1).at(1).toString().contains("missing.xml"), qPrintable(messages.at(1).at(1).toString()));
        QCOMPARE(m.getValueGrid(1, 2), plane(5, 5));
    }

    void failedSaveLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("map.xml");
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        ZqHeightMap empty;
        // A map without a grid must be refused before the target is opened for writing, or the old
        // content would already be gone.
        QVERIFY(!empty.saveToFileXML(name));
        ZqHeightMap m;
        probe(m, 2, 2, 0, 0, 5, 5, plane);
        // This map is complete, so the missing folder is the only cause of failure; saving does
        // not create folders.
        QVERIFY(!m.saveToFileXML(dir.filePath("no/such/folder/map.xml")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }

    void scriptsReachTheMap()
    {
        ZqHeightMap m;
        QScriptEngine engine;
        // The engine does not take ownership by default, so the map stays on the stack; declared
        // before the engine, it is also destroyed after it.
        engine.globalObject().setProperty("HMAP", engine.newQObject(&m));
        // Scripts find these names at run time through the meta-object, so renaming a method or
        // the enable property compiles and fails only here. The heights are 0, 1, 1 and 2, which
        // gives 1 in the middle.
        engine.evaluate("HMAP.create(2, 2); HMAP.setP0(0, 0); HMAP.setP1(10, 10);"
                        "for (var i = 0; i < 2; ++i) for (var j = 0; j < 2; ++j) HMAP.setValue(i, j, i + j);"
                        "HMAP.enable = true;");
        QVERIFY(!engine.hasUncaughtException());
        QVERIFY(m.isEnable());
        QCOMPARE(engine.evaluate("HMAP.isValid()").toBool(), true);
        QCOMPARE(engine.evaluate("HMAP.getValue(5, 5)").toNumber(), 1.0);
        QCOMPARE(engine.evaluate("HMAP.countX() * 10 + HMAP.countY()").toInt32(), 22);
    }
};

QTEST_GUILESS_MAIN(tst_ZqHeightMap)
#include "tst_zqheightmap.moc"
