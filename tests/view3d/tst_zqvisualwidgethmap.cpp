#include "viewfixture.h"

#include "zqgmachine.h"
#include "zqheightmap.h"

namespace {

const QColor grey(192, 192, 192);
const QColor gridYellow(255, 255, 128);

QColor hue(double h)
{
    return QColor::fromHsvF(h, 1, 1);
}

} // namespace

// The height map in the view: the surface coloured by height from red at
// the top to violet-blue at the bottom, grey when flat; the stored grid;
// steps and sizes that would divide by zero; a change made while the
// surface is built again. A 3 × 3 map over (20, 20) .. (120, 120), seen
// from the top at zoom 1, clear of the tripods at the origin.
class tst_ZqVisualWidgetHMap : public QObject
{
    Q_OBJECT

    ViewFixture f;

    ZqVisualWidget *view() { return f.view.get(); }
    ZqHeightMap *map() { return f.machine()->getHeightMap(); }

    // Heights by row: `rows` from y 20 up to y 120.
    void makeMap(int columns, int rowCount, const QList<double> &rows, double step = 10)
    {
        map()->setShow(false);
        map()->setShowGrid(false);
        map()->create(columns, rowCount);
        map()->setP0(20, 20);
        map()->setP1(120, 120);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rowCount; ++j)
                map()->setValue(i, j, rows.value(j));
        map()->setInterpX(step);
        map()->setInterpY(step);
        map()->setTypeInterpoliation(ZqHeightMap::bilinear);
        map()->setEnable(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        QVERIFY(f.show());
        f.topView(1, QVector4D(-70, -70, 0, 0));
    }

    void surfaceColoursByHeight_data()
    {
        QTest::addColumn<QList<double>>("rows");
        QTest::addColumn<QList<QColor>>("colours");   // at y 20, 70, 120
        QTest::newRow("rising") << QList<double>{0, 5, 10} << QList<QColor>{hue(0.69), hue(0.345), red};
        QTest::newRow("flat") << QList<double>{3, 3, 3} << QList<QColor>{grey, grey, grey};
    }
    void surfaceColoursByHeight()
    {
        QFETCH(QList<double>, rows);
        QFETCH(QList<QColor>, colours);
        makeMap(3, 3, rows);
        map()->setShow(true);
        const QImage picture = f.frame();
        QVERIFY(!map()->isModified());
        for (int k = 0; k < 3; ++k)
            QVERIFY2(f.has(picture, f.at({50, 20 + 50.0f * k, float(rows[k])}), colours[k], 1, 16),
                     qPrintable(QString::number(k)));
        map()->setShow(false);
    }

    // The stored grid in light yellow; the surface, off, is not drawn.
    void gridJoinsTheStoredPoints()
    {
        makeMap(3, 3, {0, 5, 10});
        map()->setShowGrid(true);
        const QImage picture = f.frame();
        QVERIFY(f.has(picture, f.at({70, 45, 2.5f}), gridYellow, 1, 16));
        QVERIFY(f.has(picture, f.at({95, 120, 10}), gridYellow, 1, 16));
        QVERIFY(!f.has(picture, f.at({50, 120, 10}), red, 1, 16));
        map()->setShowGrid(false);
    }

    // One column, one row or an endless step: nothing is divided by zero,
    // the points stand at the first corner.
    void singleColumnsAndEndlessSteps()
    {
        makeMap(1, 3, {0, 5, 10});
        map()->setShowGrid(true);
        QImage picture = f.frame();
        QVERIFY(f.has(picture, f.at({20, 45, 2.5f}), gridYellow, 1, 16));
        QVERIFY(!f.has(picture, f.at({70, 45, 2.5f}), gridYellow, 2, 16));
        map()->setShowGrid(false);

        makeMap(3, 3, {0, 5, 10});
        map()->setInterpX(qInf());
        map()->setShow(true);
        picture = f.frame();
        QVERIFY(f.has(picture, f.at({20, 120, 10}), red, 1, 16));
        QVERIFY(!f.has(picture, f.at({70, 120, 10}), red, 2, 16));
        map()->setShow(false);
    }

    // The surface is drawn with the counts it was built with: corners moved
    // without the map telling it keep the mesh inside its vertices.
    void meshKeepsTheCountsOfItsBuild()
    {
        makeMap(3, 3, {0, 5, 10});
        map()->setShow(true);
        QVERIFY(!f.frame().isNull());
        map()->setP1(120, 220);
        map()->setInterpY(1);
        map()->setModified(false);
        const QImage picture = f.frame();
        QVERIFY(f.has(picture, f.at({50, 120, 10}), red, 1, 16));
        map()->setShow(false);
    }

    // A value set while the surface is built again is drawn: the view
    // takes the change flag before it reads the map, so a change made once
    // the map is read sets the flag again for the next frame.
    void aChangeDuringARebuildIsDrawn()
    {
        makeMap(3, 3, {0, 5, 10});
        map()->setShow(true);
        int reads = 0;
        const QMetaObject::Connection hook = connect(view(), &ZqVisualWidget::readHMap, this, [this, &reads] {
            if (reads++ == 0)
                map()->setValue(0, 1, 10);
        });
        const auto unhook = qScopeGuard([hook] { disconnect(hook); });
        QVERIFY(!f.frame().isNull());
        QCOMPARE(reads, 1);
        QVERIFY(f.has(f.frame(), f.at({20, 70, 10}), red, 1, 16));
        QCOMPARE(reads, 2);
        QVERIFY(!map()->isModified());
        map()->setShow(false);
    }
};

QTEST_MAIN(tst_ZqVisualWidgetHMap)
#include "tst_zqvisualwidgethmap.moc"
