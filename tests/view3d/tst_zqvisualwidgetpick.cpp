#include "viewfixture.h"

#include "zqgmachine.h"

namespace {

// Line 1 along X, line 2 up Y, line 3 back along X above them (Z 10),
// line 4 down across line 1 below it (Z -3 where they cross, at X 33.3).
const char *const lines = "G0 X0 Y0 Z0\nG1 X100 F100\nG1 Y100\nG1 X0 Z10\nG1 X50 Y-50 Z-10\n";

} // namespace

// Picking a program line in the view: the nearest line drawn within the
// radius, nothing far from every line or outside the window, the line in
// front where two cross; what a pick does to the edited line.
class tst_ZqVisualWidgetPick : public QObject
{
    Q_OBJECT

    ViewFixture f;

    ZqVisualWidget *view() { return f.view.get(); }

    int pickAt(const QVector3D &model)
    {
        const QPoint at = f.at(model).toPoint();
        return view()->selectElement(at.x(), at.y());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        QVERIFY(f.show());
        QVERIFY(f.load(lines));
    }

    void init()
    {
        f.topView(1, QVector4D(-50, -25, 0, 0));
        view()->setSelectRadius(5);
        QVERIFY(!f.frame().isNull());
    }

    void picksTheNearestLine_data()
    {
        QTest::addColumn<QVector3D>("at");
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("line");
        QTest::newRow("on line 2") << QVector3D(100, 50, 0) << 5 << 2;
        QTest::newRow("three pixels beside it") << QVector3D(97, 50, 0) << 5 << 2;
        QTest::newRow("far from every line") << QVector3D(60, 50, 0) << 5 << 0;
        QTest::newRow("radius 0 on the line") << QVector3D(100, 50, 0) << 0 << 2;
        QTest::newRow("radius 0 beside it") << QVector3D(96, 50, 0) << 0 << 0;
        QTest::newRow("radius 100: the nearest") << QVector3D(50, 20, 0) << 100 << 1;
        QTest::newRow("line 1 in front of line 4") << QVector3D(33.33f, 0, 0) << 0 << 1;
        QTest::newRow("line 4 alone") << QVector3D(16.67f, 50, 0) << 0 << 4;
    }
    void picksTheNearestLine()
    {
        QFETCH(QVector3D, at);
        QFETCH(int, radius);
        QFETCH(int, line);
        view()->setSelectRadius(radius);
        QCOMPARE(pickAt(at), line);
    }

    // The disc about a click at or beyond the window's edge reads only the
    // pixels inside it: nothing but the lines there can be hit.
    void clicksAtTheBorderHitNothingOutside_data()
    {
        QTest::addColumn<QPoint>("click");
        QTest::newRow("corner") << QPoint(399, 399);
        QTest::newRow("beyond the corner") << QPoint(420, 430);
        QTest::newRow("left edge") << QPoint(0, 100);
        QTest::newRow("above the window") << QPoint(100, -30);
    }
    void clicksAtTheBorderHitNothingOutside()
    {
        QFETCH(QPoint, click);
        view()->setSelectRadius(100);
        QCOMPARE(view()->selectElement(click.x(), click.y()), 0);
        // At the right edge, X 90 of line 1: line 2, 10 pixels beyond the
        // edge, is not there to be hit; line 1, 40 pixels below, is.
        view()->setSelectRadius(45);
        f.topView(1, QVector4D(109, 0, 0, 0));
        QVERIFY(!f.frame().isNull());
        const QPoint edge = f.at({90, 40, 0}).toPoint();
        QCOMPARE(edge.x(), 399);
        QCOMPARE(view()->selectElement(edge.x(), edge.y()), 1);
    }

    // A left click on a line makes it the edited line of the view and of
    // the program view, unless "Select Traj" is off; either way the view
    // turns about it from now on. Empty space picks nothing.
    void clickSelectsTheLine_data()
    {
        QTest::addColumn<bool>("selectTraj");
        QTest::newRow("Select Traj") << true;
        QTest::newRow("without Select Traj") << false;
    }
    void clickSelectsTheLine()
    {
        QFETCH(bool, selectTraj);
        view()->setSelectTraj(selectTraj);
        view()->setEditElement(4);
        QSignalSpy edited(view(), &ZqVisualWidget::changedEditElement);
        const QPoint at = f.at({100, 50, 0}).toPoint();
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(view()->getSelectedElement(), 2);
        QCOMPARE(view()->getEditElement(), selectTraj ? 2 : 4);
        QCOMPARE(edited.count(), selectTraj ? 1 : 0);
        QCOMPARE(f.program()->getActivElement(), selectTraj ? 2u : 4u);
        // The rotation point is the vertex after line 2: (100, 100).
        const QVector4D p = view()->getViewMatrix() * QVector4D(100, 100, 0, 1);
        QVERIFY(p.toVector3D().length() < 1e-3f);

        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, f.at({60, 50, 0}).toPoint());
        QCOMPARE(view()->getSelectedElement(), 0);
        QCOMPARE(view()->getEditElement(), selectTraj ? 2 : 4);
        QCOMPARE(edited.count(), selectTraj ? 1 : 0);
        view()->setSelectTraj(true);
    }

    // A line chosen elsewhere: outside the program, or the one already
    // edited, nothing changes and the program is not told.
    void setEditElementKeepsToTheProgram_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("edited");
        QTest::newRow("inside") << 3 << 3;
        QTest::newRow("the edited one") << 1 << 1;
        QTest::newRow("-1") << -1 << 1;
        QTest::newRow("the line count") << 6 << 1;
    }
    void setEditElementKeepsToTheProgram()
    {
        QFETCH(int, line);
        QFETCH(int, edited);
        view()->setEditElement(1);
        QSignalSpy active(f.program(), &ZqGProgram::changedActivElement);
        view()->setEditElement(line);
        QCOMPARE(view()->getEditElement(), edited);
        QCOMPARE(active.count(), edited != 1 ? 1 : 0);
    }
};

QTEST_MAIN(tst_ZqVisualWidgetPick)
#include "tst_zqvisualwidgetpick.moc"
