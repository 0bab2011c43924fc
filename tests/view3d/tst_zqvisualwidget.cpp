#include "viewfixture.h"

#include "zqcalc.h"
#include "zqdrive.h"
#include "zqgmachine.h"
#include "zqheightmap.h"

#include <QAction>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

bool near(const QMatrix4x4 &a, const QMatrix4x4 &b, float eps = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        if (qAbs(a.constData()[i] - b.constData()[i]) > eps)
            return false;
    return true;
}

QAction *menuAction(ZqVisualWidget *view, const char *tip, const QString &text)
{
    for (QToolButton *b : view->findChildren<QToolButton *>())
        if (b->toolTip() == QLatin1String(tip))
            for (QAction *a : b->menu()->actions())
                if (a->text() == text)
                    return a;
    qFatal("no menu entry %s", qPrintable(text));
}

} // namespace

// The view's settings, view types, mouse map, what happens before it was
// ever drawn, and when it paints.
class tst_ZqVisualWidget : public QObject
{
    Q_OBJECT

    ViewFixture f;

    ZqVisualWidget *view() { return f.view.get(); }

    void wheel(int delta)
    {
        QWheelEvent e(QPointF(200, 200), QPointF(view()->mapToGlobal(QPoint(200, 200))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &e);
    }

private slots:
    void initTestCase()
    {
        f.m.drives = {{"X", "0"}, {"Y", "1"}, {"Z", "2"}};
        QVERIFY(f.start());
    }

    void settingsAreClamped_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("storedRadius");
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("storedBorder");
        QTest::newRow("inside") << 7 << 7 << 30 << 30;
        QTest::newRow("too large") << 150 << 100 << 5000 << 1000;
        QTest::newRow("negative") << -1 << 0 << -5 << 0;
    }
    void settingsAreClamped()
    {
        QFETCH(int, radius);
        QFETCH(int, storedRadius);
        QFETCH(int, border);
        QFETCH(int, storedBorder);
        view()->setSelectRadius(radius);
        view()->setBorderView(border);
        QCOMPARE(view()->getSelectRadius(), storedRadius);
        QCOMPARE(view()->getBorderView(), storedBorder);
        view()->setSelectRadius(5);
        view()->setBorderView(50);
    }

    // The checked state of the menu entries is the setting.
    void checkSettingsAreTheMenuEntries()
    {
        view()->setHideTraj(true);
        QVERIFY(menuAction(view(), "type show", "Hide Traj")->isChecked());
        menuAction(view(), "type show", "Hide Traj")->trigger();
        QVERIFY(!view()->isHideTraj());
        view()->setSelectTraj(false);
        QVERIFY(!menuAction(view(), "list show", "Select Traj")->isChecked());
        view()->setSelectTraj(true);
    }

    // A view type rebuilds the preview for it, also when it is the one shown;
    // a number no entry carries changes nothing.
    void viewTypesRebuildThePreview_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("toolOffsets");
        QTest::newRow("XYZ") << 0 << false << true;
        QTest::newRow("XYZtool") << 1 << false << false;
        QTest::newRow("GModel") << 2 << true << false;
    }
    void viewTypesRebuildThePreview()
    {
        QFETCH(int, type);
        QFETCH(bool, model);
        QFETCH(bool, toolOffsets);
        ZqGProgram *p = f.program();
        // Tool offsets off, which the model view leaves as they are.
        view()->setTypeView(ZqVisualWidget::viewXYZtool);
        // The build thread's signal counted in this thread: a spy's wait can
        // miss an emission that comes between its count and its wait.
        for (int round = 0; round < 2; ++round) {
            QObject context;
            int started = 0;
            connect(p, &ZqGProgram::startedBuildShow, &context, [&started] { ++started; }, Qt::QueuedConnection);
            view()->setTypeView(type);
            QVERIFY(waitFor([&started] { return started > 0; }, 10000));
        }
        QCOMPARE(view()->getTypeView(), type);
        QCOMPARE(p->isEnableGModel(), model);
        QCOMPARE(p->isEnableToolOffset(), toolOffsets);
        QVERIFY(f.builds());
        QSignalSpy started(p, &ZqGProgram::startedBuildShow);
        view()->setTypeView(7);
        QCOMPARE(view()->getTypeView(), type);
        QVERIFY(f.builds());
        QCOMPARE(started.count(), 0);
        view()->setTypeView(0);
        QVERIFY(f.builds());
    }

    // The view draws the tool through its own copy of the kinematic model:
    // the model the machine corrects its moves with keeps its offset.
    void gModelViewLeavesTheMachinesModelAlone()
    {
        ZqGCode *gcode = f.machine()->getGCode();
        gcode->setDataSC(1, QStringLiteral("X"), 25.0);
        const ZqFrame before = f.machine()->getGModel()->getData().offsetFrame;
        view()->setTypeView(ZqVisualWidget::viewGModel);
        const ZqFrame after = f.machine()->getGModel()->getData().offsetFrame;
        QCOMPARE(after.toString(), before.toString());
        view()->setTypeView(ZqVisualWidget::viewXYZ);
        gcode->setDataSC(1, QStringLiteral("X"), 0.0);
        QVERIFY(f.builds());
    }

    // Nothing was ever drawn: fitting, centring and the rotation point are
    // no GL calls; the fit asked for is made after the first frame.
    void callsBeforeTheFirstFrameDoNothing()
    {
        QVERIFY(f.load("G0 X0 Y0\nG1 X300 Y100 F100\n"));
        QVERIFY(!view()->isVisible());
        const QMatrix4x4 matrix = view()->getViewMatrix();
        const float zoom = view()->getZoom();
        view()->setViewCenter();
        view()->setViewCenterFrame(QMatrix4x4());
        QCOMPARE(view()->getViewOffset(ZqFrame()), QVector4D(0, 0, 0, zoom));
        view()->updatePointRot(1);
        QCOMPARE(view()->selectElement(10, 10), 0);
        QCOMPARE(view()->getZoom(), zoom);
        QVERIFY(near(ZqOpenGL::rotationPart(view()->getViewMatrix()), ZqOpenGL::rotationPart(matrix)));
        QCOMPARE(view()->getProgramPoints(), 0);

        QVERIFY(f.show());
        // 300 by 100 in 400 by 400 less the border of 50.
        QTRY_VERIFY2_WITH_TIMEOUT(qFuzzyCompare(view()->getZoom(), 350.0f / 300), qPrintable(QString::number(double(view()->getZoom()))), 10000);
        QVERIFY(view()->getProgramPoints() > 0);
    }

    // A view never shown has no GL objects to release, even while another
    // context is current (as at exit, with the Visual tab never opened).
    void destroyedNeverShown()
    {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext other;
        QVERIFY(other.create());
        QVERIFY(other.makeCurrent(&surface));
        delete new ZqVisualWidget(f.program(), f.machine());
        QCOMPARE(QOpenGLContext::currentContext(), &other);
        other.doneCurrent();
    }

    void mouseMap_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("rotateMode");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QMatrix4x4>("turn");   // of the view, from the left
        QTest::addColumn<QPointF>("pan");
        const QMatrix4x4 none;
        QTest::newRow("middle: turn 10 degrees about the vertical")
            << int(Qt::MiddleButton) << false << false << QPoint(30, 0) << getRotMatrix(0, 10, 0).toQMatrix4x4()
            << QPointF();
        QTest::newRow("middle down: turn about the horizontal")
            << int(Qt::MiddleButton) << false << false << QPoint(0, -15) << getRotMatrix(-5, 0, 0).toQMatrix4x4()
            << QPointF();
        QTest::newRow("middle with Ctrl: pan") << int(Qt::MiddleButton) << true << false << QPoint(30, 12) << none
                                               << QPointF(30, -12);
        QTest::newRow("left: pan") << int(Qt::LeftButton) << false << false << QPoint(-20, 7) << none
                                   << QPointF(-20, -7);
        QTest::newRow("left in turn mode: turn") << int(Qt::LeftButton) << false << true << QPoint(-9, 6)
                                                 << (getRotMatrix(0, -3, 0) * getRotMatrix(2, 0, 0)).toQMatrix4x4() << QPointF();
    }
    void mouseMap()
    {
        QFETCH(int, button);
        QFETCH(bool, ctrl);
        QFETCH(bool, rotateMode);
        QFETCH(QPoint, by);
        QFETCH(QMatrix4x4, turn);
        QFETCH(QPointF, pan);
        QVERIFY(f.show());
        QToolButton *rot = nullptr;
        for (QToolButton *b : view()->findChildren<QToolButton *>())
            if (b->toolTip() == QLatin1String("Rot or move view"))
                rot = b;
        QVERIFY(rot);
        if (rotateMode)
            rot->click();
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        const QPoint from(250, 300);
        QWindow *w = view()->windowHandle();
        QTest::mouseEvent(QTest::MousePress, w, Qt::MouseButton(button), mods, from);
        // The press chose the rotation point; the picture has not moved.
        const QMatrix4x4 before = view()->getViewMatrix();
        const QVector4D offset = view()->getOffset();
        QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, mods, from + by);
        QTest::mouseEvent(QTest::MouseRelease, w, Qt::MouseButton(button), mods, from + by);
        if (rotateMode)
            rot->click();
        QVERIFY(near(view()->getViewMatrix(), turn * before));
        QCOMPARE(view()->getOffset().toVector2D(), offset.toVector2D() + QVector2D(pan));
        // A move without a button held does nothing.
        const QMatrix4x4 after = view()->getViewMatrix();
        QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, Qt::NoModifier, from + 2 * by);
        QCOMPARE(view()->getViewMatrix(), after);
    }

    // Away from the operator zooms out, unless the direction is reversed.
    void wheelZooms()
    {
        view()->setView(view()->getViewMatrix(), view()->getOffset(), 1);
        wheel(120);
        QVERIFY(qFuzzyCompare(view()->getZoom(), 0.88f));
        view()->setZoomDir(true);
        wheel(120);
        QVERIFY(qFuzzyCompare(view()->getZoom(), 0.88f * 1.12f));
        view()->setZoomDir(false);
    }

    // A frame asks for the next one only while something moves on its
    // own; otherwise the view waits for a change of the machine.
    void paintsOnlyWhenSomethingChanges()
    {
        QVERIFY(f.show());
        auto *pacing = view()->findChild<QTimer *>(QStringLiteral("timerRotTool"));
        QVERIFY(pacing);
        ZqGMachine *machine = f.machine();
        QSignalSpy frames(view(), &QOpenGLWidget::frameSwapped);
        view()->update();
        QVERIFY(frames.wait(10000));
        QVERIFY(!pacing->isActive());

        machine->setStateSpindle(1);
        view()->update();
        QVERIFY(frames.wait(10000));
        QVERIFY(pacing->isActive());
        const int turning = frames.count();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > turning + 3, 10000);
        machine->setStateSpindle(0);
        QTRY_VERIFY_WITH_TIMEOUT(!pacing->isActive(), 10000);

        // A drive that moves brings a frame.
        frames.clear();
        ZqDrive *x = machine->getDriveList().first();
        QVERIFY(x->setPosition(x->position() + 1));
        QVERIFY(frames.wait(10000));
        QVERIFY(!pacing->isActive());

        // So does a change of the height map, shown or not.
        ZqHeightMap *map = machine->getHeightMap();
        for (bool on : {true, false}) {
            frames.clear();
            map->setShowGrid(on);
            QVERIFY(frames.wait(10000));
        }
        frames.clear();
        map->setZShow(map->getZShow() + 1);
        QVERIFY(frames.wait(10000));
    }
};

QTEST_MAIN(tst_ZqVisualWidget)
#include "tst_zqvisualwidget.moc"
