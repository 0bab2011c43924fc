#include "viewfixture.h"

#include "zqgdrive.h"
#include "zqgmachine.h"

namespace {

const QColor backlashRed(191, 0, 0);

// The view's warnings while it was first shown: a shader that does not
// compile or link says so there.
QStringList viewWarnings;

void keepViewWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "veskar.view3d") == 0)
        viewWarnings << text;
}

} // namespace

// What the view draws, found by its pixels: the markers where the machine
// puts them, the program path in the colours of its moves, and the fit.
// The top view at zoom 1 puts one model unit on one pixel.
class tst_ZqVisualWidgetGL : public QObject
{
    Q_OBJECT

    ViewFixture f;

    ZqVisualWidget *view() { return f.view.get(); }

private slots:
    void initTestCase()
    {
        f.m.drives = {{"X", "0", 0, -150, 150}, {"Y", "1", 0, -120, 120}, {"Z", "2", 0, -40, 40}};
        QVERIFY(f.start());
        const QtMessageHandler previous = qInstallMessageHandler(keepViewWarnings);
        const bool shown = f.show();
        qInstallMessageHandler(previous);
        QVERIFY(shown);
    }

    void init() { f.topView(1); }

    // On llvmpipe every shader program builds: a failing one would close
    // the view and say so.
    void shadersLink()
    {
        QVERIFY2(viewWarnings.isEmpty(), qPrintable(viewWarnings.join(QLatin1Char('\n'))));
        QVERIFY(view()->isVisible());
    }

    // The machine as it was: no offsets, no backlash, at the origin.
    void cleanup()
    {
        ZqGMachine *machine = f.machine();
        ZqGCode *gcode = machine->getGCode();
        for (const char *axis : {"X", "Y"}) {
            gcode->setDataSC(1, QLatin1String(axis), 0.0);
            gcode->setPositionG28(QLatin1String(axis), 0);
            machine->getDrive(QLatin1String(axis), false)->setBacklash(0);
        }
        gcode->setOffsetTool(0);
        QVERIFY(f.moveDrive(0, 0));
        QVERIFY(f.moveDrive(1, 0));
        if (view()->getTypeView() != ZqVisualWidget::viewXYZ)
            view()->setTypeView(ZqVisualWidget::viewXYZ);
    }

    void markersStandWhereTheMachineIs()
    {
        ZqGMachine *machine = f.machine();
        ZqGCode *gcode = machine->getGCode();
        gcode->setDataSC(1, QStringLiteral("X"), -100.0);
        gcode->setDataSC(1, QStringLiteral("Y"), -100.0);
        gcode->setPositionG28(QStringLiteral("X"), 100);
        gcode->setPositionG28(QStringLiteral("Y"), 100);
        machine->getDrive(QStringLiteral("X"), false)->setBacklash(60);
        machine->getDrive(QStringLiteral("Y"), false)->setBacklash(60);
        QVERIFY(f.moveDrive(0, -60));
        QVERIFY(f.moveDrive(1, 80));
        // Where the machine reports the tool and its axes (the backlash taken up).
        const auto tool = [machine](float dx, float dy) {
            const ZqGPoint p = machine->getCurrentPosition(false);
            return QVector3D(float(p.x) + dx, float(p.y) + dy, 0);
        };
        const auto axes = [machine](float dx, float dy) {
            const ZqGPoint p = machine->getAxisPosition();
            return QVector3D(float(p.x) + dx, float(p.y) + dy, 0);
        };
        QTRY_VERIFY(machine->getAxisPosition().x < -59 && machine->getAxisPosition().y > 79);
        const QPointF o = f.at({0, 0, 0});
        QImage picture = f.frame();
        // The G53 tripod at the origin, 75 pixels long; G54 at its offset, 50.
        QVERIFY(f.has(picture, o + QPointF(60, 0), red));
        QVERIFY(f.has(picture, o + QPointF(0, -60), green));
        QVERIFY(!f.has(picture, o + QPointF(90, 0), red));
        QVERIFY(f.has(picture, f.at({-100 + 40, -100, 0}), red));
        QVERIFY(!f.has(picture, f.at({-100 + 60, -100, 0}), red));
        // The home square of 10 by 10 at G28.
        QVERIFY(f.has(picture, f.at({105, 100, 0}), yellow));
        QVERIFY(f.has(picture, f.at({100, 105, 0}), yellow));
        // The tool cone's rim of radius 10 about the position, not beyond.
        QVERIFY(f.has(picture, f.at(tool(8.66f, 5)), green, 1));
        QVERIFY(!f.has(picture, f.at(tool(14, 0)), green, 1));
        // The limits box on the drives' limits.
        QVERIFY(f.has(picture, f.at({150, -60, 0}), white));
        QVERIFY(f.has(picture, f.at({60, 120, 0}), white));
        QVERIFY(f.has(picture, f.at({-150, 60, 0}), white));
        // The backlash box about the axes' position, as large as the backlash.
        QVERIFY(f.has(picture, f.at(axes(30, 20)), backlashRed, 1, 20));
        QVERIFY(f.has(picture, f.at(axes(-20, -30)), backlashRed, 1, 20));
        QVERIFY(!f.has(picture, f.at(axes(36, 20)), backlashRed, 1, 20));

        // Tripods keep their length on the screen at any zoom.
        f.topView(7);
        picture = f.frame();
        QVERIFY(f.has(picture, o + QPointF(60, 0), red));
        QVERIFY(!f.has(picture, o + QPointF(90, 0), red));

        // Without "Limits" only the backlash box is drawn.
        f.topView(1);
        view()->setViewLimits();
        picture = f.frame();
        view()->setViewLimits();
        QVERIFY(!f.has(picture, f.at({150, -60, 0}), white));
        QVERIFY(f.has(picture, f.at(axes(30, 20)), backlashRed, 1, 20));
    }

    // Seen from above, a mill's tool cone is its rim about the tool; a
    // lathe's lies along X, its rim 50 beyond the tip.
    void toolMarkerByMachineType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPointF>("drawn");
        QTest::addColumn<QPointF>("empty");
        QTest::newRow("mill") << int(ZqGMachine::typeMill) << QPointF(-8.66, -5) << QPointF(50, 8);
        QTest::newRow("lathe") << int(ZqGMachine::typeTurn) << QPointF(50, 8) << QPointF(-8.66, -5);
    }
    void toolMarkerByMachineType()
    {
        QFETCH(int, type);
        QFETCH(QPointF, drawn);
        QFETCH(QPointF, empty);
        ZqGMachine *machine = f.machine();
        ZqGCodeData data = machine->getGCode()->getData();
        const int before = data->typeCode;
        data->typeCode = type;
        machine->getGCode()->setData(data, false);
        const ZqGPoint p = machine->getCurrentPosition(false);
        const auto at = [&](const QPointF &d) { return f.at({float(p.x + d.x()), float(p.y + d.y()), float(p.z)}); };
        const QImage picture = f.frame();
        data->typeCode = before;
        machine->getGCode()->setData(data, false);
        QVERIFY(f.has(picture, at(drawn), green, 1));
        QVERIFY(!f.has(picture, at(empty), green, 1));
    }

    // A machine homed at the corner of its travel: the tripods drawn first
    // keep their pixels where the limits box runs along them.
    void tripodsShowOverTheLimitsAtTheirCorner()
    {
        ZqGMachine *machine = f.machine();
        const double limits[3][2] = {{-150, 150}, {-120, 120}, {-40, 40}};
        const double corner[3][2] = {{0, 150}, {0, 120}, {-40, 0}};
        const char *axes[3] = {"X", "Y", "Z"};
        for (int k = 0; k < 3; ++k)
            QVERIFY(machine->getDrive(QLatin1String(axes[k]), false)->setMinMaxPosition(corner[k][0], corner[k][1]));
        const QPointF o = f.at({0, 0, 0});
        const QImage picture = f.frame();
        for (int k = 0; k < 3; ++k)
            QVERIFY(machine->getDrive(QLatin1String(axes[k]), false)->setMinMaxPosition(limits[k][0], limits[k][1]));
        QVERIFY(f.has(picture, o + QPointF(40, 0), red, 0, 12));
        QVERIFY(f.has(picture, o + QPointF(0, -40), green, 0, 12));
        QVERIFY(!f.has(picture, o + QPointF(40, 0), white, 1, 12));
        QVERIFY(!f.has(picture, o + QPointF(0, -40), white, 1, 12));
        QVERIFY(f.has(picture, o + QPointF(120, 0), white, 1, 12));
    }

    // XYZtool draws the machine around the tool: the machine origin moves by
    // the tool's offsets.
    void toolViewShiftsTheMachineByTheToolOffset()
    {
        ZqGCode *gcode = f.machine()->getGCode();
        gcode->setDataTool(3, QStringLiteral("Xo"), 40.0);
        gcode->setDataTool(3, QStringLiteral("Yo"), -30.0);
        gcode->setOffsetTool(3);
        view()->setTypeView(ZqVisualWidget::viewXYZtool);
        const QPointF moved = f.at({-40, 30, 0});
        QTRY_VERIFY(f.has(f.frame(), moved + QPointF(60, 0), red));
        QVERIFY(!f.has(f.frame(), f.at({0, 0, 0}) + QPointF(0, -60), green));
    }

    void programPathInTheColoursOfItsMoves()
    {
        QVERIFY(f.load("G0 X20 Y-60\nG1 X120 F100\nG3 X140 Y-40 I0 J20\nG1 Y-20\n"));
        // The empty last line as the edited one: none drawn white.
        view()->setEditElement(4);
        QImage picture = f.frame();
        QVERIFY(f.has(picture, f.at({10, -30, 0}), red, 1, 20));
        QVERIFY(f.has(picture, f.at({70, -60, 0}), blue, 1, 20));
        QVERIFY(f.has(picture, f.at({120 + 14.14f, -40 - 14.14f, 0}), arcBlue, 1, 20));
        QVERIFY(f.has(picture, f.at({140, -30, 0}), blue, 1, 20));
        view()->setViewProgram();
        picture = f.frame();
        QVERIFY(!f.has(picture, f.at({70, -60, 0}), blue, 1, 20));
        view()->setViewProgram();
    }

    // A preview flat on a screen axis fits to zoom 1 at the origin; any
    // other fits its extent less the border, centred.
    void fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QVector2D>("offset");
        QTest::newRow("flat") << "G0 X0 Y0\nG1 X100 F100\n" << 1.0f << QVector2D(0, 0);
        QTest::newRow("100 by 50") << "G1 X100 Y50 F100\n" << 3.5f << QVector2D(-175, -87.5f);
        QTest::newRow("below the origin") << "G1 X-350 Y-35 F100\n" << 1.0f << QVector2D(175, 17.5f);
    }
    void fitting()
    {
        QFETCH(QString, text);
        QFETCH(float, zoom);
        QFETCH(QVector2D, offset);
        QVERIFY(f.load(text));
        view()->setView(QMatrix4x4(), QVector4D(13, 17, 0, 0), 2.5f);
        view()->setViewCenter();
        QVERIFY(qFuzzyCompare(view()->getZoom(), zoom));
        QVERIFY((view()->getOffset().toVector2D() - offset).length() < 1e-3f);
        // A double click turns to the top view and fits with the origin centred.
        QTest::mouseDClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 390));
        QVERIFY(qFuzzyCompare(view()->getZoom(), zoom));
        QCOMPARE(view()->getOffset().toVector2D(), QVector2D());
    }

    // A standard view that would leave the whole path outside the window
    // fits it; one that shows some of it keeps the zoom, animated or not.
    void standardViewShowsThePath_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("at once") << false;
        QTest::newRow("animated") << true;
    }
    void standardViewShowsThePath()
    {
        QFETCH(bool, animated);
        // Seen from the top, zoomed in on the far end of the path: from the
        // front, at that offset and zoom, all of it lies outside.
        QVERIFY(f.load("G0 X100 Y-300\nG1 X200 F100\nG1 Y-320 Z-20\n"));
        const QVector3D onLastMove(200, -310, -10);
        view()->setView(QMatrix4x4(), QVector4D(-800, 1240, 0, 0), 4);
        QVERIFY(f.has(f.frame(), f.at(onLastMove), blue, 1, 12));
        view()->setAnimated(animated);
        view()->setViewFront();
        QTRY_VERIFY(!view()->isMovieRunning());
        QVERIFY(view()->getZoom() < 4);
        QVERIFY(f.has(f.frame(), f.at(onLastMove), blue, 1, 12));
        // Back to the top: some of the path shows, nothing is fitted.
        view()->setView(QMatrix4x4(), QVector4D(-800, 1240, 0, 0), 4);
        QTRY_VERIFY(!view()->isMovieRunning());
        view()->setViewUp();
        QTRY_VERIFY(!view()->isMovieRunning());
        QCOMPARE(view()->getZoom(), 4.0f);
        QCOMPARE(view()->getOffset(), QVector4D(-800, 1240, 0, 0));
        view()->setAnimated(false);
    }
};

QTEST_MAIN(tst_ZqVisualWidgetGL)
#include "tst_zqvisualwidgetgl.moc"
