// Shots of the 3D view: a small pocket program in each view type, seen
// turned so the depth shows.

#include "zqgallery.h"

#include "zqcalc.h"
#include "zqfilewriter.h"
#include "programbuilds.h"
#include "zqgmachine.h"
#include "zqvisualwidget.h"

#include <QTest>

namespace {

// A pocket of 40 × 30 with a roughing pass, an arc and the retracts, cut
// with tool 3, whose offsets move it in XYZtool.
const char pocket[] = "G90 G17\n"
                      "T3\n"
                      "G0 X0 Y0 Z5\n"
                      "G1 Z-2 F300\n"
                      "G1 X40 F1200\n"
                      "G1 Y30\n"
                      "G1 X0\n"
                      "G1 Y0\n"
                      "G0 Z5\n"
                      "G0 X10 Y10\n"
                      "G1 Z-4 F300\n"
                      "G2 X30 Y10 I10 J0 F900\n"
                      "G2 X10 Y10 I-10 J0\n"
                      "G0 Z20\n"
                      "M30\n";

// Each call writes and loads the same program again and differs from the others only in
// `typeView`. It never returns null: a failed step ends the process through qFatal. The caller
// owns the returned widget.
QWidget *visual(ZqGalleryFixture &f, int typeView)
{
    MachineFixture &m = f.machine();
    ZqGCode *gcode = m.machine->getGCode();
    // The number matches the program's T3. The machine is shared between shots, so the offsets are
    // set again on each call rather than assumed.
    gcode->setDataTool(3, QStringLiteral("Xo"), 8.0);
    gcode->setDataTool(3, QStringLiteral("Zo"), 20.0);
    gcode->setOffsetTool(3);
    const QString path = f.programDir.filePath(QStringLiteral("pocket.nc"));
    QString error;
    if (!ZqFileWriter::save(path, QByteArray(pocket), &error))
        qFatal("veskar-gallery: cannot write %s: %s", qPrintable(path), qPrintable(error));

    auto *view = new ZqVisualWidget(m.program.get(), m.machine.get());
    view->resize(480, 360);
    view->setTypeView(typeView);
    m.program->loadFile(path, true);
    // Loading alone does not finish the preview; without this wait the picture could show an
    // incomplete path.
    if (!waitForBuilds(m.program.get()))
        qFatal("veskar-gallery: the preview was not built");
    view->show();
    // The framebuffer is tried only once the window is exposed; a null image means nothing could
    // be drawn, and stopping here avoids saving an empty picture.
    if (!QTest::qWaitForWindowExposed(view) || view->grabFramebuffer().isNull())
        qFatal("veskar-gallery: the 3D view has no OpenGL (run it on a display: xvfb-run)");
    // The order of the factors matters: rotations about different axes do not commute, so swapping
    // them shows the pocket from another side.
    view->setView((getRotMatrix(-55, 0, 0) * getRotMatrix(0, 0, -30)).toQMatrix4x4(), QVector4D(), 1);
    view->setViewCenter();
    return view;
}

} // namespace

// Building the list starts nothing: the machine and the view come into being only when a shot's
// function is called.
QList<ZqGalleryShot> view3dShots()
{
    return {
        {QStringLiteral("zqvisualwidget-xyz"),
         [](ZqGalleryFixture &f) { return visual(f, ZqVisualWidget::viewXYZ); }},
        {QStringLiteral("zqvisualwidget-xyztool"),
         [](ZqGalleryFixture &f) { return visual(f, ZqVisualWidget::viewXYZtool); }},
        {QStringLiteral("zqvisualwidget-gmodel"),
         [](ZqGalleryFixture &f) { return visual(f, ZqVisualWidget::viewGModel); }},
    };
}
