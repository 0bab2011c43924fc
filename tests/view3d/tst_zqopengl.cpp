/*
 * Checks the view arithmetic of ZqOpenGL by comparing where model points and axes land on a 400 ×
 * 300 view before and after a change. Camera maps model points to pixels and back through
 * viewTransform(), and can turn the view directly as an operator would. Each test builds a new
 * Camera, so matrix, offset, zoom and rotation point do not carry over. Animated changes are
 * advanced by calling step(), not by waiting, which lets a test look at the state between two
 * steps.
 */
#include <QtTest>

#include "zqcalc.h"
#include "zqopengl.h"

#include <climits>

namespace {

// The camera of a 400 × 300 view, never shown: nothing is drawn.
class Camera : public ZqOpenGL
{
public:
    // A widget that is not shown gets no resizeGL() from Qt, so the size is set by hand. The
    // centre (200, 150) expected below follows from it.
    Camera() { resizeGL(400, 300); }

    // A direct call by slot name: the step is finished on return. Timers need the event loop,
    // which these tests do not enter, so a test decides how many steps are made.
    void step() { QMetaObject::invokeMethod(this, "updateView", Qt::DirectConnection); }

    // Widget pixels, origin top left, of a model point.
    QPointF at(const QVector3D &p)
    {
        // Maps -1..1 to pixels and turns y over: (0, 0) gives (200, 150) and (1, 1) gives (400,
        // 0). There is no division by w, which holds as long as the transform has no perspective.
        const QVector4D c = viewTransform() * QVector4D(p, 1);
        return QPointF((c.x() + 1) / 2 * viewWidth, (1 - c.y()) / 2 * viewHeight);
    }

    // The model point that lands on a widget pixel, in the view's z = 0 plane.
    QVector3D under(const QPointF &pixel)
    {
        // The reverse of at(): pixel (300, 80) becomes x = 300 / 400 * 2 - 1 = 0.5 and y = 1 - 80
        // / 300 * 2 = 0.467.
        const QVector4D ndc(float(pixel.x() / viewWidth * 2 - 1), float(1 - pixel.y() / viewHeight * 2), 0, 1);
        return (viewTransform().inverted() * ndc).toVector3D();
    }

    // Multiplied from the left, so the turn is about the axes of the screen, whatever way the
    // model already faces. Offset and zoom stay as they are.
    void turn(float aboutX, float aboutY) { viewMatrix = getRotMatrix(aboutX, aboutY, 0).toQMatrix4x4() * viewMatrix; }
};

bool near(const QPointF &a, const QPointF &b, double eps = 1e-3)
{
    return qAbs(a.x() - b.x()) < eps && qAbs(a.y() - b.y()) < eps;
}

bool near(const QVector3D &a, const QVector3D &b, float eps = 1e-4f)
{
    return (a - b).length() < eps;
}

// Where the model axes point on the screen: +x right, +y up, +z towards the viewer.
QVector3D screenAxis(Camera &c, const QVector3D &axis)
{
    // A w of 0 makes this a direction, which no translation can shift.
    return (ZqOpenGL::rotationPart(c.getViewMatrix()) * QVector4D(axis, 0)).toVector3D();
}

} // namespace

// The camera without drawing: zoom about the cursor, the rotation point, the
// standard views and the animated change between views.
class tst_ZqOpenGL : public QObject
{
    Q_OBJECT

private slots:
    void zoomKeepsThePointUnderTheCursor_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<QPoint>("fixed");   // the pixel whose model point stays
        QTest::newRow("wheel out at a point") << QPoint(300, 80) << 120 << false << QPoint(300, 80);
        QTest::newRow("button in at a point") << QPoint(40, 250) << -50 << false << QPoint(40, 250);
        QTest::newRow("turned view") << QPoint(120, 200) << 240 << true << QPoint(120, 200);
        // A cursor on pixel 0 or at the full height of 300 counts as outside, just like a negative
        // one, and the zoom then keeps the centre.
        QTest::newRow("outside: centre") << QPoint(-5, 80) << 120 << false << QPoint(200, 150);
        QTest::newRow("left edge: centre") << QPoint(0, 80) << 120 << false << QPoint(200, 150);
        QTest::newRow("top edge: centre") << QPoint(300, 0) << -50 << false << QPoint(200, 150);
        QTest::newRow("beyond the bottom: centre") << QPoint(300, 300) << -50 << false << QPoint(200, 150);
    }
    void zoomKeepsThePointUnderTheCursor()
    {
        QFETCH(QPoint, cursor);
        QFETCH(int, delta);
        QFETCH(bool, turned);
        QFETCH(QPoint, fixed);
        Camera c;
        // Panned first, so that a zoom that merely scaled about the origin would move the point
        // and fail.
        c.movView(30, -20, 0);
        if (turned)
            c.turn(30, 20);
        // Has to be taken before the zoom: this model point must be back on the same pixel
        // afterwards.
        const QVector3D model = c.under(fixed);
        c.zoomView(cursor, delta);
        QVERIFY2(near(c.at(model), fixed), qPrintable(QString("%1,%2").arg(c.at(model).x()).arg(c.at(model).y())));
    }

    // Every notch scales by the same factor; however large the delta, the
    // picture is neither mirrored nor collapsed.
    void zoomIsMultiplicativeAndBounded_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<float>("zoom");
        // The factor is 1 - delta / 1000: 120 gives 0.88 and -50 gives 1.05.
        QTest::newRow("one notch out") << QList<int>{120} << 0.88f;
        QTest::newRow("button in") << QList<int>{-50} << 1.05f;
        QTest::newRow("two notches at once") << QList<int>{240} << 0.88f * 0.88f;
        QTest::newRow("out and in") << QList<int>{120, -120} << 0.88f * 1.12f;
        // A large delta is applied in pieces of at most 120: 1000 is eight times 120 and a rest of
        // 40, so 0.88 to the eighth times 0.96. Taken in one go the factor would be 1 - 1000 /
        // 1000 = 0.
        QTest::newRow("a delta of 1000") << QList<int>{1000} << 0.88f * 0.88f * 0.88f * 0.88f * 0.88f * 0.88f * 0.88f
                                                                   * 0.88f * (1 - 40 / 1000.0f);
        QTest::newRow("largest delta") << QList<int>{INT_MAX} << ZqOpenGL::minZoom;
        QTest::newRow("smallest delta") << QList<int>{INT_MIN} << ZqOpenGL::maxZoom;
        // Zoom beyond the bound is not remembered: one notch back acts at once, from minZoom
        // itself.
        QTest::newRow("out to the bound and back") << QList<int>{INT_MAX, -120} << ZqOpenGL::minZoom * 1.12f;
    }
    void zoomIsMultiplicativeAndBounded()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(float, zoom);
        Camera c;
        for (int d : deltas) {
            c.zoomView(QPoint(100, 100), d);
            QVERIFY(c.getZoom() >= ZqOpenGL::minZoom && c.getZoom() <= ZqOpenGL::maxZoom);
        }
        // Compared as a ratio, because a fixed difference would mean little at one end of the zoom
        // range and too much at the other.
        QVERIFY2(qAbs(c.getZoom() / zoom - 1) < 1e-4f, qPrintable(QString::number(double(c.getZoom()), 'g', 9)));
        // Still a picture: a model unit along x lands to the right.
        QVERIFY(c.at({1, 0, 0}).x() > c.at({0, 0, 0}).x());
    }

    void newRotationPointKeepsThePicture()
    {
        Camera c;
        c.movView(25, 40, 0);
        c.turn(20, 35);
        c.zoomView(QPoint(150, 100), -150);
        const QList<QVector3D> points = {{0, 0, 0}, {40, -10, 5}, {-30, 60, -20}};
        QList<QPointF> before;
        for (const QVector3D &p : points)
            before << c.at(p);
        const QVector3D rot(40, -10, 5);
        // Moving the rotation point alone would shift a turned view, so the offset has to make up
        // for it. The point chosen is also one of the three compared.
        c.setPointRot(QVector4D(rot, 0));
        for (int i = 0; i < points.size(); ++i)
            QVERIFY(near(c.at(points.at(i)), before.at(i), 1e-2));
        // From now on the view turns about it.
        const QPointF pivot = c.at(rot);
        c.turn(15, -40);
        QVERIFY(near(c.at(rot), pivot, 1e-2));
        // Shows that the turn did something: a point away from the pivot has moved by at least a
        // pixel in x or y.
        QVERIFY(!near(c.at(points.at(2)), before.at(2), 1));
    }

    void standardViews_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QVector3D>("x");
        QTest::addColumn<QVector3D>("y");
        QTest::addColumn<QVector3D>("z");
        const QVector3D right(1, 0, 0), up(0, 1, 0), viewer(0, 0, 1);
        // Each row says where the model's x, y and z axes point on the screen. In every row x × y
        // = z, so no view is a mirror image.
        QTest::newRow("Top") << "setViewUp" << right << up << viewer;
        QTest::newRow("Bottom") << "setViewDown" << right << -up << -viewer;
        QTest::newRow("Left") << "setViewLeft" << -right << viewer << up;
        QTest::newRow("Right") << "setViewRight" << right << -viewer << up;
        QTest::newRow("Front") << "setViewFront" << viewer << right << up;
        QTest::newRow("Rear") << "setViewRear" << -viewer << -right << up;
    }
    void standardViews()
    {
        QFETCH(QString, view);
        QFETCH(QVector3D, x);
        QFETCH(QVector3D, y);
        QFETCH(QVector3D, z);
        Camera c;
        // Starts turned, panned and zoomed: a standard view has to replace the turn completely and
        // leave offset and zoom alone.
        c.turn(33, 12);
        c.movView(10, 20, 0);
        c.zoomView(QPoint(200, 150), -50);
        const QVector4D offset = c.getOffset();
        const float zoom = c.getZoom();
        // Called by name, since the row holds text; a name that is no slot returns false and fails
        // here.
        QVERIFY(QMetaObject::invokeMethod(&c, view.toLatin1().constData()));
        QVERIFY(near(screenAxis(c, {1, 0, 0}), x));
        QVERIFY(near(screenAxis(c, {0, 1, 0}), y));
        QVERIFY(near(screenAxis(c, {0, 0, 1}), z));
        QCOMPARE(c.getOffset(), offset);
        QCOMPARE(c.getZoom(), zoom);
    }

    // Animated: ten steps of 30 ms, about the rotation point it had, with the
    // zoom it had; the tenth ends exactly in the standard view.
    void transitionTakesTenSteps()
    {
        Camera c;
        const QVector3D rot(20, 10, 0);
        c.setPointRot(QVector4D(rot, 0));
        c.zoomView(QPoint(200, 150), -100);
        const QPointF pivot = c.at(rot);
        const float zoom = c.getZoom();
        c.setAnimated(true);
        c.setViewFront();
        QVERIFY(c.isMovieRunning());
        QVERIFY(near(screenAxis(c, {0, 0, 1}), {0, 0, 1}));   // nothing moved yet
        // Nine steps, one short of the end. The pivot has to hold at each of them and not just in
        // the final view.
        for (int i = 1; i < ZqOpenGL::animSteps; ++i) {
            c.step();
            QVERIFY(c.isMovieRunning());
            QVERIFY(near(c.at(rot), pivot, 1e-2));
        }
        // After nine steps the model's z axis is still visibly short of pointing up, so the tenth
        // step does part of the turn.
        QVERIFY(!near(screenAxis(c, {0, 0, 1}), {0, 1, 0}, 1e-2f));
        c.step();
        QVERIFY(!c.isMovieRunning());
        QVERIFY(near(screenAxis(c, {1, 0, 0}), {0, 0, 1}));
        QVERIFY(near(screenAxis(c, {0, 1, 0}), {1, 0, 0}));
        QVERIFY(near(screenAxis(c, {0, 0, 1}), {0, 1, 0}));
        QVERIFY(near(c.at(rot), pivot, 1e-2));
        QCOMPARE(c.getZoom(), zoom);
    }

    // A second view half-way starts again from there; stopping ends at once
    // in the final state.
    void secondViewStartsFromTheHalfWayState()
    {
        Camera c;
        c.setAnimated(true);
        c.setViewRight();
        for (int i = 0; i < 5; ++i)
            c.step();
        const QMatrix4x4 half = c.getViewMatrix();
        c.setViewUp();
        // One step of the new transition: the view has left the half-way state but is not yet at
        // the top view, so the count of steps began again.
        c.step();
        QVERIFY(!qFuzzyCompare(c.getViewMatrix(), half));
        QVERIFY(!near(screenAxis(c, {0, 0, 1}), {0, 0, 1}, 1e-2f));
        c.stoptMovie();
        QVERIFY(!c.isMovieRunning());
        QVERIFY(near(screenAxis(c, {0, 0, 1}), {0, 0, 1}));
    }

    void setViewMovesOffsetAndZoomUnlessKept_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("expected");
        QTest::newRow("at once, zoom 3") << false << 3.0f << 3.0f;
        QTest::newRow("at once, zoom 0 keeps") << false << 0.0f << 2.0f;
        QTest::newRow("animated, zoom -1 keeps") << true << -1.0f << 2.0f;
        QTest::newRow("animated, zoom 4") << true << 4.0f << 4.0f;
    }
    void setViewMovesOffsetAndZoomUnlessKept()
    {
        QFETCH(bool, animated);
        QFETCH(float, zoom);
        QFETCH(float, expected);
        Camera c;
        // Sets the zoom of 2 that the rows with 0 and -1 must keep. It comes before setAnimated()
        // so that it takes effect at once.
        c.setView(QMatrix4x4(), QVector4D(), 2.0f);
        c.setAnimated(animated);
        c.setView(getRotMatrix(0, 0, 90).toQMatrix4x4(), QVector4D(50, -40, 0, 0), zoom);
        // Does not run at all in the rows without animation, where setView() has already finished.
        while (c.isMovieRunning())
            c.step();
        QVERIFY(qFuzzyCompare(c.getZoom(), expected));
        QCOMPARE(c.getOffset(), QVector4D(50, -40, 0, 0));
        // A quarter turn about z brings the model's x axis to point up.
        QVERIFY(near(screenAxis(c, {1, 0, 0}), {0, 1, 0}));
    }

    // Only what the transition changes is interpolated: a pan made on the way stays.
    void panDuringATurnStays()
    {
        Camera c;
        c.setAnimated(true);
        c.setViewDown();
        c.step();
        c.movView(30, 0, 0);
        while (c.isMovieRunning())
            c.step();
        // A transition that also carried the offset to a target fixed at its start would end at 0
        // here and lose the pan of 30.
        QCOMPARE(c.getOffset(), QVector4D(30, 0, 0, 0));
    }

    void viewFrameCentresTheOriginAtOnce()
    {
        Camera c;
        c.setAnimated(true);
        c.movView(70, 20, 0);
        c.setViewFrame();
        QVERIFY(!c.isMovieRunning());
        QVERIFY(near(c.at({0, 0, 0}), QPointF(200, 150)));
    }

    // A new base orientation keeps what the operator turned.
    void basicMatrixKeepsTheOperatorsTurn()
    {
        Camera c;
        c.turn(0, 30);
        const QMatrix4x4 turned = c.getViewMatrix();
        const QMatrix4x4 lathe = getRotMatrix(90, 0, 90).toQMatrix4x4();
        c.setBasicMatrix(lathe);
        // The base stands on the right, so it is applied to the model first and the operator's
        // turn afterwards. The standard view below then removes the turn and leaves the base.
        QVERIFY(qFuzzyCompare(c.getViewMatrix(), turned * lathe));
        c.setViewUp();
        QVERIFY(qFuzzyCompare(c.getViewMatrix(), lathe));
    }
};

// Camera is a widget, and widgets need the QApplication that this macro creates.
QTEST_MAIN(tst_ZqOpenGL)
#include "tst_zqopengl.moc"
