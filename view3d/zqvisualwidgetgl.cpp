// Shaders, the fixed buffers and the frame.

#include "zqvisualwidget.h"
#include "zqlogview3d.h"

#include "zqgcode.h"
#include "zqgdrive.h"
#include "zqgmachine.h"
#include "zqgprogram.h"

#include <QOpenGLContext>
#include <QTimer>

#include <cmath>

namespace {

const QVector3D toolColour(0, 1, 0);
const QVector3D limitsColour(1, 1, 1);
const QVector3D backlashColour(0.75f, 0, 0);

// A buffer made and filled (with no data: sized); it stays bound.
void fill(QOpenGLBuffer &buffer, const void *data, int bytes)
{
    buffer.create();
    buffer.bind();
    buffer.allocate(data, bytes);
}

// Lets the vertex shader set the point size (the track's points) on a
// desktop context; OpenGL ES always does.
constexpr GLenum programPointSize = 0x8642;

} // namespace

// A shader that does not build closes the view; its draws are skipped.
void ZqVisualWidget::buildShader(QOpenGLShaderProgram &shader, const char *name)
{
    const QString base = QStringLiteral(":/shader/") + QLatin1String(name);
    const bool added = shader.addShaderFromSourceFile(QOpenGLShader::Vertex, base + QStringLiteral(".vsh"))
                       && shader.addShaderFromSourceFile(QOpenGLShader::Fragment, base + QStringLiteral(".fsh"));
    if (!added) {
        qCWarning(lcView3d) << "shader" << name << "does not compile";
        close();
    }
    if (!shader.link() || !shader.bind()) {
        qCWarning(lcView3d) << "shader" << name << "does not link";
        close();
    }
    shader.release();
}

void ZqVisualWidget::initShaders()
{
    buildShader(progOneColor, "onecolor");
    buildShader(progTraj, "traj");
    buildShader(progTraj2, "traj2");
    buildShader(progSelect, "select");
    if (!context()->isOpenGLES())
        glEnable(programPointSize);
}

void ZqVisualWidget::initGLBuffers()
{
    const float home[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
    const quint8 homeIndex[] = {0, 1, 2, 3, 0, 2, 1, 3};
    fill(vboHome, home, sizeof(home));
    fill(iboHome, homeIndex, sizeof(homeIndex));

    // The apex and twelve points of a unit circle five units above it.
    float tool[3 * 13] = {0, 0, 0};
    quint8 toolIndex[24];
    float angle = 0;
    for (int i = 1; i <= 12; ++i) {
        angle += 30;
        const float rad = 2 * angle * float(M_PI) / 360;
        tool[3 * i] = std::cos(rad);
        tool[3 * i + 1] = std::sin(rad);
        tool[3 * i + 2] = 5;
        toolIndex[2 * i - 2] = 0;
        toolIndex[2 * i - 1] = quint8(i);
    }
    fill(vboTool, tool, sizeof(tool));
    fill(iboTool, toolIndex, sizeof(toolIndex));

    // Sized once: a large buffer takes long to make, so it is made before
    // any build rather than while one runs.
    reserveCapacity();
    fill(vboProgram, nullptr, capacity * int(sizeof(ZqShowPointProgram2)));
    iboProgram.create();
    pathLodUsable = !context()->isOpenGLES() || context()->hasExtension(QByteArrayLiteral("GL_OES_element_index_uint"));

    const float tripod[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    fill(vboSC, tripod, sizeof(tripod));

    const quint8 boxIndex[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 4, 1, 5, 2, 6, 3, 7, 0, 3, 1, 2, 4, 7, 5, 6};
    fill(iboBox, boxIndex, sizeof(boxIndex));

    // Filled as they are drawn.
    for (QOpenGLBuffer *b : {&vboBox, &vboHMap, &iboHMap, &vboHMapGrid, &iboHMapGrid, &vboSent})
        b->create();
    fill(vboTrack, nullptr, trackSize * 3 * int(sizeof(float)));
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    QOpenGLBuffer::release(QOpenGLBuffer::IndexBuffer);
}

// The context goes away: its objects with it. The preview stays in the
// view's copy and is uploaded again into the next context.
void ZqVisualWidget::releaseGL()
{
    for (QOpenGLBuffer *b : {&vboProgram, &vboSent, &vboTrack, &vboHome, &iboHome, &vboTool, &iboTool, &vboSC,
                             &vboBox, &iboBox, &vboHMap, &iboHMap, &vboHMapGrid, &iboHMapGrid, &iboProgram})
        b->destroy();
    for (QOpenGLShaderProgram *p : {&progOneColor, &progTraj, &progTraj2, &progSelect})
        p->removeAllShaders();
    if (QOpenGLContext::currentContext()) {
        glDeleteFramebuffers(1, &pickFrame);
        glDeleteRenderbuffers(1, &pickColour);
        glDeleteRenderbuffers(1, &pickDepth);
    }
    pickFrame = pickColour = pickDepth = 0;
    hmapNX = hmapNY = 0;
    machine->getHeightMap()->setModified(true);
    QMutexLocker lock(&viewMutex);
    uploadedPoints = 0;
    pathLodValid = false;
}

// Under viewMutex.
void ZqVisualWidget::clearPreview()
{
    nProgramPoints = 0;
    takenPoints = 0;
    uploadedPoints = 0;
    listShowPoints.clear();
    pathLodValid = false;
    pointsPending = false;
    droppedAfterLine = -1;
}

// Program thread, at the start of a build.
void ZqVisualWidget::resetProgramBuffer()
{
    QMutexLocker lock(&viewMutex);
    clearPreview();
}

void ZqVisualWidget::paintGL()
{
    const ZqGCode state(machine->getCurGCodeData());
    const ZqGPoint toolOffset = typeView == viewXYZtool ? toolOffsetOf(state) : ZqGPoint();
    frameView = viewTransform();
    glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawCoordinateSystems(state, toolOffset);
    if (showProgram)
        showProgramTraj();
    if (showMill)
        showSentTraj();
    ZqHeightMap *map = machine->getHeightMap();
    showHMapGrid(map);
    showHMap(map);
    showTrackTraj(toolOffset);
    if (typeView == viewGModel)
        drawModelMarkers(state);
    else
        drawMachineMarkers(state, toolOffset);
    if (isLive())
        timerRotTool->start(frameMs);
    if (fitPending) {
        fitPending = false;
        QTimer::singleShot(0, this, &ZqVisualWidget::setViewCenter);
    }
}

// Where the tool marker and the track stand: less the drives' position
// error while "Error Pos" is on.
ZqGPoint ZqVisualWidget::toolPosition() const
{
    const ZqGPoint p = machine->getCurrentPosition(false);
    return showErrPosition ? p - machine->getAxisErrorPosition() : p;
}

ZqGPoint ZqVisualWidget::frameToolOffset() const
{
    return typeView == viewXYZtool ? toolOffsetOf(machine->getCurGCodeData()) : ZqGPoint();
}

// What XYZtool takes off every point: the tool's offsets, its length on Z.
ZqGPoint ZqVisualWidget::toolOffsetOf(const ZqGCodeData &data)
{
    return toolOffsetOf(ZqGCode(data));
}

ZqGPoint ZqVisualWidget::toolOffsetOf(const ZqGCode &state)
{
    ZqGPoint t = state.getGToolOfst(-1);
    t.z += state.getHToolOfst();
    return t;
}

void ZqVisualWidget::drawCoordinateSystems(const ZqGCode &state, const ZqGPoint &toolOffset)
{
    const int sc = state.getActivSC();
    Zq6DPoint p = state.getOffsetSC(sc).to6D();
    p.a = state.getDataSC(sc, QStringLiteral("Rot"), 0.0).toDouble();
    showSC(QStringLiteral("G%1").arg(sc + 53), toFrame(p.toM(3, 2, 1).toQMatrix4x4()), 1.0f);
    const QMatrix4x4 g53 = toolOffset.to6D().toM(3, 2, 1).toQMatrix4x4().inverted();
    showSC(QStringLiteral("G53"), toFrame(g53), 1.5f);
}

// The home square, the tool, the rotation points and the boxes, all but the
// home square less the tool offset in XYZtool.
void ZqVisualWidget::drawMachineMarkers(const ZqGCode &state, const ZqGPoint &t)
{
    const ZqGPoint home = state.state().positionG28;
    showHome(ZqFrame(home.x, home.y, home.z));
    const ZqGPoint p = toolPosition() - t;
    // A lathe's tool stands on the cross slide, across the spindle axis (Z):
    // its cone opens along X and does not turn with the spindle.
    const bool lathe = state.state().typeCode == ZqGMachine::typeTurn;
    showTool(Zq6DPoint(p.x, p.y, p.z, 0, lathe ? 90 : 0, 0), !lathe, toolSize, toolColour);
    if (showRotPoint)
        showRotPoints(state);
    double lo[3] = {};
    double hi[3] = {};
    double backlash[3] = {};
    const char *names[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        if (const ZqGDrive *d = machine->getDrive(QLatin1String(names[k]), false)) {
            lo[k] = d->minPosition();
            hi[k] = d->maxPosition();
            backlash[k] = 2 * d->getHalfBacklash();
        }
    }
    if (showLimits)
        showBox(Zq3DPointf(float(lo[0] - t.x), float(lo[1] - t.y), float(lo[2] - t.z)),
                Zq3DPointf(float(hi[0] - t.x), float(hi[1] - t.y), float(hi[2] - t.z)), limitsColour);
    const ZqGPoint c = machine->getAxisPosition() - t;
    showBox(Zq6DPoint(c.x, c.y, c.z, 0, 0, 0), float(backlash[0]), float(backlash[1]), float(backlash[2]),
            backlashColour);
}

void ZqVisualWidget::drawModelMarkers(const ZqGCode &state)
{
    const ZqGPoint home = state.state().positionG28;
    showHome(viewModel.getFrame(home));
    const ZqFrame f = viewModel.getFrame(machine->getCurrentPosition(false));
    showTool(Zq6DPoint(f.x, f.y, f.z, f.a, f.b, f.c), true, toolSize, toolColour);
}
