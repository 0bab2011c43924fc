#include "stallprobe.h"
#include "viewfixture.h"

#include "zqaxis.h"
#include "zqdrive.h"
#include "zqgmachine.h"
#include "zqmoduleaxis.h"

#include <QLabel>

#include <thread>

namespace {

const QColor magenta(255, 0, 255);
// White at opacity 0.33 over the grey background.
const QColor faded(185, 185, 185);

// Lines 0 to 4: a rapid move, a comment, a feed move, an arc, a feed move.
const char *const moves = "G0 X20 Y-60\n(comment)\nG1 X120 F100\nG3 X140 Y-40 I0 J20\nG1 Y-20\n";
// A point inside each move of `moves` that no other line passes.
const QVector3D inRapid(10, -30, 0), inFeed(70, -60, 0), inArc(134.14f, -54.14f, 0), inLast(140, -30, 0);

// Rows of short feed moves that zigzag by half a unit, far more than a
// large preview is thinned by: every line keeps its vertex.
QByteArray raster(int lines)
{
    QByteArray out;
    out.reserve(lines * 24);
    for (int i = 0; i < lines; ++i)
        out += "G1 X" + QByteArray::number(i % 500 * 0.2, 'f', 1) + " Y"
               + QByteArray::number(i / 500 * 0.1 + i % 2 * 0.5, 'f', 1) + " F1000\n";
    return out;
}

// Boustrophedon rows of short feed moves: `across` moves of `step` along
// X a row, `count` rows `pitch` apart along Y.
QByteArray rows(int count, int across, double step, double pitch)
{
    QByteArray out = "G1 X0 Y0 F1000\n";
    out.reserve(count * across * 20);
    for (int r = 0; r < count; ++r) {
        for (int i = 1; i <= across; ++i) {
            const int column = r % 2 ? across - i : i;
            out += "G1 X" + QByteArray::number(column * step, 'f', 1) + " Y"
                   + QByteArray::number(r * pitch, 'f', 1) + "\n";
        }
    }
    return out;
}

// How far the point lies from the path through the points.
double offPath(const QVector<ZqShowPointProgram2> &path, const Zq3DPointf &p)
{
    const QVector3D q(p.x, p.y, p.z);
    double best = std::numeric_limits<double>::max();
    for (int i = 1; i < path.size(); ++i) {
        const QVector3D a(path[i - 1].x, path[i - 1].y, path[i - 1].z);
        const QVector3D b(path[i].x, path[i].y, path[i].z);
        const QVector3D ab = b - a;
        const float t = ab.lengthSquared() > 0 ? qBound(0.0f, QVector3D::dotProduct(q - a, ab) / ab.lengthSquared(), 1.0f)
                                                : 0.0f;
        best = qMin(best, double((a + t * ab - q).length()));
    }
    return best;
}

} // namespace

// The program path (move types, the hidden part, the edited line, the
// preview taken from the program as it builds), the path sent to the
// controller and the tracked positions, by their pixels. Top view, zoom 1:
// one model unit is one pixel.
class tst_ZqVisualWidgetPaths : public QObject
{
    Q_OBJECT

    ViewFixture f;

    ZqVisualWidget *view() { return f.view.get(); }

    // Turned off the top view: the depth changes along every line, so a
    // line drawn over another is not at quite the same depths. The tripods'
    // Z axes point up the screen, away from the paths below the origin.
    void tiltedView()
    {
        QMatrix4x4 tilted;
        tilted.rotate(-35, 1, 0.3f, 0);
        view()->setView(tilted, QVector4D(-140, 40, 0, 0), 2);
    }

    QImage frame() { return f.frame(); }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        QVERIFY(f.show());
    }

    void init()
    {
        view()->resize(400, 400);
        f.topView(1);
        view()->setHideTraj(false);
        view()->setOpacityHideTraj(false);
    }

    void hiddenPart_data()
    {
        QTest::addColumn<int>("edited");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("opacity");
        QTest::addColumn<QList<QColor>>("colours");   // rapid, feed, arc, last feed
        QTest::newRow("shown whole") << 1 << false << false << QList<QColor>{red, blue, arcBlue, blue};
        QTest::newRow("hidden up to the edited line") << 3 << true << false << QList<QColor>{white, white, white, blue};
        QTest::newRow("a comment hides up to the line before it")
            << 1 << true << false << QList<QColor>{white, blue, arcBlue, blue};
        QTest::newRow("faded") << 2 << true << true << QList<QColor>{faded, white, arcBlue, blue};
    }
    void hiddenPart()
    {
        QFETCH(int, edited);
        QFETCH(bool, hide);
        QFETCH(bool, opacity);
        QFETCH(QList<QColor>, colours);
        QVERIFY(f.load(moves));
        QVERIFY(!f.machine()->isActiv());
        view()->setEditElement(edited);
        view()->setHideTraj(hide);
        view()->setOpacityHideTraj(opacity);
        const QImage picture = frame();
        const QVector3D at[4] = {inRapid, inFeed, inArc, inLast};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(f.has(picture, f.at(at[i]), colours.at(i), 1, 12), qPrintable(QString::number(i)));
    }

    // While the machine stands, the edited line is drawn over the path in
    // white; a line without vertices shows nothing, a line left over from
    // a longer program the last one.
    void editedLine_data()
    {
        QTest::addColumn<int>("edited");
        QTest::addColumn<QList<QColor>>("colours");   // rapid, feed, arc, last feed
        QTest::newRow("the rapid move") << 0 << QList<QColor>{white, blue, arcBlue, blue};
        QTest::newRow("a comment") << 1 << QList<QColor>{red, blue, arcBlue, blue};
        QTest::newRow("the feed move") << 2 << QList<QColor>{red, white, arcBlue, blue};
        QTest::newRow("the last line") << 4 << QList<QColor>{red, blue, arcBlue, white};
        QTest::newRow("beyond the program") << 7 << QList<QColor>{red, blue, arcBlue, white};
    }
    void editedLine()
    {
        QFETCH(int, edited);
        QFETCH(QList<QColor>, colours);
        QVERIFY(f.load(QByteArray(moves) + QByteArray("G0 X0\n").repeated(5)));
        view()->setEditElement(edited);
        QCOMPARE(view()->getEditElement(), edited);
        // Lines 0 to 4, no empty line after them.
        QVERIFY(f.load(QByteArray(moves).chopped(1)));
        tiltedView();
        const QImage picture = frame();
        const QVector3D at[4] = {inRapid, inFeed, inArc, inLast};
        const QColor moveColours[4] = {red, blue, arcBlue, blue};
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(f.has(picture, f.at(at[i]), colours.at(i), 1, 12), qPrintable(QString::number(i)));
            // The edited line covers the path beneath it wholly.
            if (colours.at(i) == white)
                QVERIFY2(!f.has(picture, f.at(at[i]), moveColours[i], 1, 12), qPrintable(QString::number(i)));
        }
        view()->setEditElement(1);
    }

    // Seen from the front, close up, the edited plunge is white all along:
    // no thin path shows through the wide line drawn over it.
    void editedLineCoversThePathFromTheFront()
    {
        QVERIFY(f.load("G0 X10 Y10 Z-5\nG1 Z-12 F600\nG1 X20\nG1 Y30\n"));
        view()->setViewFront();
        view()->setView(view()->getViewMatrix() * view()->getBasicMatrix().inverted(), QVector4D(-300, 120, 0, 0), 15);
        view()->setEditElement(1);
        const QImage picture = frame();
        for (int k = 0; k <= 6; ++k) {
            const QPointF at = f.at({10, 10, -5.5f - k});
            QVERIFY2(f.has(picture, at, white, 1, 12), qPrintable(QString::number(k)));
            QVERIFY2(!f.has(picture, at, blue, 1, 12), qPrintable(QString::number(k)));
        }
    }

    // A line the program refuses ends the preview there: the moves before
    // it are all drawn, the one just before it too.
    void movesBeforeARefusedLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector3D>("inLastMove");
        QTest::newRow("two moves") << "G0 X20 Y-20 Z5\nG0 X60 Y-20\nG38.2 Z-10 F100\n" << QVector3D(40, -20, 5);
        QTest::newRow("one move") << "G0 X60 Y-40\nG38.2 Z-10 F100\n" << QVector3D(30, -20, 0);
    }
    void movesBeforeARefusedLine()
    {
        QFETCH(QString, text);
        QFETCH(QVector3D, inLastMove);
        QSignalSpy messages(f.program(), &ZqGProgram::sendMessage);
        QVERIFY(f.load(text));
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.first().first().toString().contains("Error G code in line"),
                 qPrintable(messages.first().first().toString()));
        // The refused line, which has no vertices, is the edited one.
        view()->setEditElement(text.count('\n') - 1);
        QVERIFY(f.has(frame(), f.at(inLastMove), red, 1, 12));
        view()->setEditElement(1);
    }

    // The view takes the points the program adds while it builds, frame by
    // frame, from its own read position: the program keeps its whole list,
    // and the window keeps drawing meanwhile, never frozen. How long it is
    // held up at most is a figure of the view's benchmark.
    void takesThePreviewWhileItBuilds()
    {
        ZqGProgram *p = f.program();
        const QString path = f.m.dir.filePath("raster.nc");
        QVERIFY(ZqFileWriter::save(path, raster(1000000)));
        QList<int> seen;
        // Only frames drawn once the build has started: those before still
        // show the earlier program, which may hold more points than the
        // build's first frames.
        bool started = false;
        auto counting = std::make_unique<QObject>();
        connect(p, &ZqGProgram::startedBuildShow, counting.get(), [&] { started = true; }, Qt::QueuedConnection);
        connect(view(), &QOpenGLWidget::frameSwapped, counting.get(), [&] {
            if (started)
                seen << view()->getProgramPoints();
        });
        QVERIFY(p->loadFile(path, false));
        StallProbe probe;
        p->updateShowTraj();
        QVERIFY(f.builds());
        const int built = p->getShowPoints().size();
        QCOMPARE(built, int(p->maxShowPoints));
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && seen.last() == built, 30000);
        counting.reset();
        seen.removeAll(0);
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(probe.ticks() > 10);
        // A freeze the operator would take for a hung window, in the
        // thread's own time: a loaded machine does not lengthen it.
        QVERIFY2(probe.longestMs() < 1000, qPrintable(QString("held up %1 ms").arg(probe.longestMs())));
    }

    // A new build replaces what the view holds; its start, in the
    // program's thread, empties the view's preview while frames are drawn.
    void aNewBuildReplacesThePreview()
    {
        QVERIFY(f.load("G1 X150 Y150 F100\n"));
        QVERIFY(f.has(frame(), f.at({140, 140, 0}), blue, 1, 12));
        QVERIFY(f.load(moves));
        const int points = f.program()->getShowPoints().size();
        const QImage picture = frame();
        QCOMPARE(view()->getProgramPoints(), points);
        QVERIFY(!f.has(picture, f.at({140, 140, 0}), blue, 1, 12));
        QVERIFY(f.has(picture, f.at(inFeed), blue, 1, 12));

        std::atomic<bool> stop{false};
        std::thread resetting([&] {
            while (!stop)
                view()->resetProgramBuffer();
        });
        for (int i = 0; i < 20; ++i)
            QVERIFY(!frame().isNull());
        stop = true;
        resetting.join();
        QVERIFY(f.has(frame(), f.at(inFeed), blue, 1, 12));
        QCOMPARE(view()->getProgramPoints(), points);
    }

    // A million lines of short moves over 300 × 500 are drawn whole, to
    // the last row: the preview leaves out the points that fall within a
    // pixel of the path at the fit.
    void aMillionLinesAreDrawnWhole()
    {
        const QString path = f.m.dir.filePath("million.nc");
        QVERIFY(ZqFileWriter::save(path, rows(1000, 1000, 0.3, 0.5)));
        QVERIFY(f.program()->loadFile(path, true));
        QVERIFY(f.builds());
        QVERIFY(f.program()->isBuiltToEnd());
        QCOMPARE(f.program()->getPreviewCutLine(), -1);
        QCOMPARE(f.program()->getMaxShowPoint().y, 499.5f);
        view()->setEditElement(-1);
        view()->setViewCenter();
        const QImage picture = frame();
        for (const QVector3D &at : {QVector3D(150, 1, 0), QVector3D(150, 250, 0), QVector3D(150, 498.5f, 0)})
            QVERIFY2(f.has(picture, f.at(at), blue, 1, 12), qPrintable(QStringLiteral("Y %1").arg(at.y())));
        QVERIFY(!view()->findChild<QLabel *>(QStringLiteral("labelCut"))->isVisible());
        // Hidden up to a line of the middle row that the thinning left
        // without a vertex of its own: the rows before it are hidden.
        int middle = 1 + 500 * 1000 + 500;
        while (f.program()->getShowPointEnd(middle) != 0)
            ++middle;
        view()->setHideTraj(true);
        view()->setEditElement(middle);
        const QImage hidden = frame();
        QVERIFY(f.has(hidden, f.at({150, 100, 0}), white, 1, 12));
        QVERIFY(f.has(hidden, f.at({150, 400, 0}), blue, 1, 12));
        view()->setHideTraj(false);
        view()->setEditElement(1);
    }

    // Where the point limit still cuts a path short (one with more detail
    // than any thinning may drop), the view and the message list name the
    // last line drawn; the next program drawn whole takes the word back.
    void aCutPreviewSaysWhereItEnds()
    {
        ZqGProgram *p = f.program();
        const unsigned limit = p->maxShowPoints;
        p->maxShowPoints = 20000;
        QSignalSpy messages(p, &ZqGProgram::sendMessage);
        QVERIFY(f.load(raster(40000)));
        p->maxShowPoints = limit;
        const int line = p->getPreviewCutLine();
        QVERIFY2(line > 10000 && line < 39999, qPrintable(QString::number(line)));
        QCOMPARE(int(p->getShowPoints().last().index), line);
        QCOMPARE(messages.count(), 1);
        const QString text = messages.first().first().toString();
        QVERIFY2(text.contains(QStringLiteral("up to line %1:").arg(line)), qPrintable(text));
        QCOMPARE(messages.first().at(1).toInt(), 1);
        auto *cut = view()->findChild<QLabel *>(QStringLiteral("labelCut"));
        QTRY_VERIFY(cut->isVisible());
        QVERIFY2(cut->text().contains(QStringLiteral("line %1 ").arg(line)), qPrintable(cut->text()));
        QVERIFY(f.load(moves));
        QTRY_VERIFY(!cut->isVisible());
    }

    // The view holds as many points as the program allowed when it first
    // took some; what comes beyond counts as taken and is dropped.
    void aFullViewDropsWhatComesBeyond()
    {
        ZqGProgram *p = f.program();
        const unsigned limit = p->maxShowPoints;
        p->maxShowPoints = 100;
        f.view = std::make_unique<ZqVisualWidget>(p, f.machine());
        f.view->resize(400, 400);
        QVERIFY(f.show());
        QVERIFY(f.load(raster(400)));
        QVERIFY(!frame().isNull());
        QCOMPARE(view()->getProgramPoints(), 100);
        p->maxShowPoints = 1000;
        p->updateShowTraj();
        QVERIFY(f.builds());
        QVERIFY(p->getShowPoints().size() > 100);
        QVERIFY(!frame().isNull());
        QCOMPARE(view()->getProgramPoints(), 100);
        // The view says where its path ends.
        const int held = int(p->getShowPoints().at(99).index);
        auto *cut = view()->findChild<QLabel *>(QStringLiteral("labelCut"));
        QVERIFY(cut);
        QTRY_VERIFY2(cut->isVisible() && cut->text().contains(QStringLiteral("line %1 ").arg(held)),
                     qPrintable(cut->text()));
        p->maxShowPoints = limit;
        f.view = std::make_unique<ZqVisualWidget>(p, f.machine());
        f.view->resize(400, 400);
        QVERIFY(f.show());
    }

    // One position a frame, the last 128: the tool moving 4 units a frame
    // leaves a trail of dots 4 pixels apart (off the axes of the tripods).
    void trackKeepsTheLast128Positions()
    {
        QVERIFY(f.load(""));
        view()->resize(640, 200);
        view()->setTrackColor(magenta);
        view()->setEnableTrack(true);
        f.topView(1, QVector4D(-542, 0, 0, 0));
        QVERIFY(f.moveDrive(1, 40));
        const auto dot = [this](int i) { return f.at({4.0f * i, 40, 0}); };
        for (int i = 0; i < 199; ++i) {
            QVERIFY(f.moveDrive(0, 4 * i));
            QVERIFY(!frame().isNull());
        }
        QVERIFY(f.moveDrive(0, 4 * 199));
        QImage picture = frame();
        // The last dots lie under the tool.
        QVERIFY(f.has(picture, dot(190), magenta, 1, 12));
        QVERIFY(f.has(picture, dot(72), magenta, 1, 12));
        QVERIFY(!f.has(picture, dot(71), magenta, 1, 12));

        view()->setEnableTrack(false);
        frame();
        view()->setEnableTrack(true);
        picture = frame();
        QVERIFY(!f.has(picture, dot(150), magenta, 1, 12));
        QVERIFY(f.moveDrive(0, 0));
        QVERIFY(f.moveDrive(1, 0));
    }

    // A view type of its own starts an empty trail.
    void viewTypeEmptiesTheTrack()
    {
        view()->setTrackColor(magenta);
        QVERIFY(f.moveDrive(0, 60));
        QVERIFY(f.moveDrive(1, 40));
        frame();
        QVERIFY(f.moveDrive(0, 0));
        QVERIFY(f.has(frame(), f.at({60, 40, 0}), magenta, 1, 12));
        view()->setTypeView(ZqVisualWidget::viewXYZtool);
        view()->setTypeView(ZqVisualWidget::viewXYZ);
        QVERIFY(f.builds());
        QVERIFY(!f.has(frame(), f.at({60, 40, 0}), magenta, 1, 12));
        QVERIFY(f.moveDrive(1, 0));
    }

    // During a run the elements in the controller are drawn from the point
    // reached on, and the path up to the line being executed is hidden.
    void sentPathAndTheRunsHiddenPart()
    {
        ZqGMachine *machine = f.machine();
        QVERIFY(f.m.switchOnSettled());
        machine->setDrivesFinded();
        QVERIFY(f.load("G0 X20 Y-40\nG1 X60 F3000\nG1 Y20 F100\nM30\n"));
        tiltedView();
        QVERIFY(machine->runGProgramKPoint(0, 0, false, ZqGPoint(0, 0, 0, 0, 0, 0, 0, 0, 0), QString()));
        machine->startMov();
        // On the last move, the tool's cone below the probe at Y 10.
        QTRY_VERIFY_WITH_TIMEOUT(f.program()->getLastMovElement() == 2 && machine->getCurrentPosition(false).y > -30
                                     && machine->getCurrentPosition(false).y < -5,
                                 30000);
        const QImage picture = frame();
        machine->stopMov();
        QVERIFY(f.has(picture, f.at({60, 10, 0}), yellow, 1, 12));
        QVERIFY(!f.has(picture, f.at({60, 10, 0}), blue, 1, 12));
        QVERIFY(f.has(picture, f.at({40, -40, 0}), white, 1, 12));
        QVERIFY(!f.has(picture, f.at({40, -40, 0}), blue, 1, 12));
        QTRY_VERIFY_WITH_TIMEOUT(!machine->isBusy(), 30000);
        machine->setEnable(false);
        QVERIFY(f.moveDrive(0, 0));
        QVERIFY(f.moveDrive(1, 0));
    }

    // A lathe's track lies on its drawn path after a tool change that takes
    // other offsets: X a radius under G7, the arc in the X/Z plane. (The
    // first move starts where the machine stands, not on the path; the
    // controller reports an element as sent a move ahead.)
    void latheTrackOnThePath()
    {
        ViewFixture g;
        g.m.addressIndex = 2;
        g.m.typeCode = ZqGMachine::typeTurn;
        // The operator's answer: the tool asked for is in place.
        g.m.mscript = "function changedTurnTool(newT, newO, lastT, lastO) {\n"
                      "GCODE.setCurTool(newT)\nGCODE.setOffsetTool(newO)\n}\n";
        QVERIFY(g.start());
        QVERIFY(g.show());
        ZqGMachine *machine = g.machine();
        ZqGCode *code = machine->getGCode();
        code->setTool(1, {{"Xo", 2}, {"Zo", -1}});
        code->setTool(2, {{"Xo", -1}, {"Zo", 0.5}});
        code->setCurTool(1);
        code->setT(1);
        code->setOffsetTool(1);
        QVERIFY(g.m.switchOnSettled());
        machine->setDrivesFinded();
        QVERIFY(g.load("G7 G18\nG0 X40 Z5\nG1 X30 Z-10 F600\nT0202\nG1 Z-20\nG2 X40 Z-25 R5\nG0 X60\nM30\n"));
        const QVector<ZqShowPointProgram2> path = g.program()->getShowPoints();
        QVERIFY(!path.isEmpty());

        QList<Zq3DPointf> track;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            const int line = int(g.program()->getLastMovElement());
            if (machine->isRunGProgram() && line >= 3 && line < 8)
                track << g.view->trackPoint();
        });
        sampler.start(5);
        QVERIFY(machine->runGProgramKPoint(0, 0, false, ZqGPoint(0, 0, 0, 0, 0, 0, 0, 0, 0), QString()));
        machine->startMov();
        QTRY_VERIFY_WITH_TIMEOUT(!machine->isReadyRunList() && !machine->isBusy(), 60000);
        sampler.stop();
        track << g.view->trackPoint();
        // Past the tool change, along the last cut and round the arc.
        QVERIFY(std::any_of(track.cbegin(), track.cend(), [](const Zq3DPointf &p) { return p.z < -21; }));
        for (const Zq3DPointf &p : qAsConst(track))
            QVERIFY2(offPath(path, p) < 0.1, qPrintable(QString("%1 %2 %3").arg(p.x).arg(p.y).arg(p.z)));
    }

    // The drives' position error moves the trail as it moves the tool: once,
    // and only while "Error Pos" is on.
    void trackTakesThePositionErrorOnce_data()
    {
        QTest::addColumn<bool>("errorPos");
        QTest::addColumn<int>("errors");   // taken off the position
        QTest::newRow("Error Pos off") << false << 0;
        QTest::newRow("Error Pos on") << true << 1;
    }
    void trackTakesThePositionErrorOnce()
    {
        QFETCH(bool, errorPos);
        QFETCH(int, errors);
        // X on an encoder that reports its error; the motor slips.
        ViewFixture g;
        g.m.addressIndex = 1;
        g.m.editDevice = [](Taviro &d) {
            auto *axes = static_cast<ZqModuleAxis *>(d.getModule(ZqModule::typeMAxis));
            axes->getAxis(0)->setTypeMotor(ZqAxis::AXIS_errEncoderStepMotor);
            axes->getAxis(0)->setEncoder(0);
        };
        QVERIFY(g.start());
        QVERIFY(g.show());
        ZqGMachine *machine = g.machine();
        QCOMPARE(g.m.sim.control("slip 0 -6400").value(0), QString("ok"));
        QTRY_VERIFY(qAbs(machine->getAxisErrorPosition().x) > 5);
        const double error = machine->getAxisErrorPosition().x;
        g.topView(1);
        g.view->setTrackColor(magenta);
        if (errorPos)
            g.view->setViewErrPosition();
        // Off the axes of the tripods.
        QVERIFY(machine->getDriveList().at(1)->setPosition(40));
        const double x = machine->getCurrentPosition(false).x;
        QVERIFY(!g.frame().isNull());
        QVERIFY(machine->getDriveList().first()->setPosition(x + 100));
        const QImage picture = g.frame();
        for (int taken = 0; taken <= 2; ++taken) {
            const QPointF at = g.at({float(x - taken * error), 40, 0});
            QVERIFY2(g.has(picture, at, magenta, 1, 12) == (taken == errors), qPrintable(QString::number(taken)));
        }
    }
};

QTEST_MAIN(tst_ZqVisualWidgetPaths)
#include "tst_zqvisualwidgetpaths.moc"
