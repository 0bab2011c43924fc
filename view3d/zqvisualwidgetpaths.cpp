// The program path with its hidden part and the edited line, the path sent
// to the controller and the tracked positions of the tool.

#include "zqvisualwidget.h"

#include "taviro.h"
#include "zqgcode.h"
#include "zqgmachine.h"
#include "zqgprogram.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

constexpr int vertexBytes = int(sizeof(ZqShowPointProgram2));
constexpr int pointBytes = 3 * int(sizeof(float));

} // namespace

QVector3D ZqVisualWidget::toVector(const QColor &c)
{
    return QVector3D(float(c.redF()), float(c.greenF()), float(c.blueF()));
}

// The edited line over the path, the sent path over the program: drawn
// without the depth test, as a wide line and the thin one beneath it are
// not rasterised to the same depths (a software rasteriser's wide line
// strays from them along its length).
void ZqVisualWidget::drawOverlay(GLenum mode, int first, int count)
{
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(mode, first, count);
    glEnable(GL_DEPTH_TEST);
}

int ZqVisualWidget::getProgramPoints()
{
    QMutexLocker lock(&viewMutex);
    return nProgramPoints;
}

// Takes at most `limit` of the points the program built since the last
// call into the view's copy, under viewMutex. The program keeps its list;
// the view reads on from where it stopped. False when the program's lock
// was busy: the points come later.
bool ZqVisualWidget::takeNewPoints(int limit)
{
    if (!program->mutexShowPoints.tryLock(uploadLockMs))
        return false;
    const QVector<ZqShowPointProgram2> &points = program->showPoints;
    // A new build cleared the list before resetProgramBuffer came.
    if (points.size() < takenPoints)
        clearPreview();
    reserveCapacity();
    const int fresh = points.size() - takenPoints;
    const int kept = qMin(fresh, limit);
    const int room = qBound(0, capacity - nProgramPoints, kept);
    if (room > 0) {
        const ZqShowPointProgram2 *first = points.constData() + takenPoints;
        listShowPoints.insert(listShowPoints.end(), first, first + room);
        nProgramPoints += room;
    }
    // Beyond the capacity every point counts as taken: the view says so.
    if (room < kept && droppedAfterLine < 0 && nProgramPoints > 0) {
        droppedAfterLine = int(listShowPoints[size_t(nProgramPoints - 1)].index);
        QMetaObject::invokeMethod(this, &ZqVisualWidget::showCut, Qt::QueuedConnection);
    }
    takenPoints = room < kept ? points.size() : takenPoints + kept;
    pointsPending = takenPoints < points.size();
    program->mutexShowPoints.unlock();
    return true;
}

// The program's limit when the view first needs it: the view's copy and its
// buffer are made that large once, so the preview grows into them without
// moving.
void ZqVisualWidget::reserveCapacity()
{
    if (capacity > 0)
        return;
    capacity = int(program->maxShowPoints);
    // Touched once here, so no frame pays for fresh memory.
    listShowPoints.resize(size_t(capacity));
    listShowPoints.clear();
}

// Appends what the buffer lacks of the copy.
void ZqVisualWidget::uploadPoints()
{
    if (uploadedPoints >= nProgramPoints)
        return;
    vboProgram.bind();
    vboProgram.write(uploadedPoints * vertexBytes, listShowPoints.data() + uploadedPoints,
                     (nProgramPoints - uploadedPoints) * vertexBytes);
    uploadedPoints = nProgramPoints;
    vboProgram.release();
}

// Under viewMutex: the number of vertices of the view's copy up to and
// including the line's, 0 when the line has none there. The vertices carry
// their line, in line order.
int ZqVisualWidget::lineMark(int line) const
{
    const int end = pointsThrough(line);
    return end > 0 && listShowPoints[size_t(end - 1)].index == float(line) ? end : 0;
}

// Under viewMutex: the vertices of the lines up to and including this one,
// also when this one has none of its own (a comment, or a line the preview
// of a large program thinned out).
int ZqVisualWidget::pointsThrough(int line) const
{
    const float key = float(line);
    const auto end = std::upper_bound(listShowPoints.cbegin(), listShowPoints.cend(), key,
                                      [](float k, const ZqShowPointProgram2 &p) { return k < p.index; });
    return int(end - listShowPoints.cbegin());
}

// The kept vertices follow the mapping to pixels: a new mapping starts
// over, new vertices extend.
void ZqVisualWidget::updatePathLod()
{
    if (!pathLodUsable)
        return;
    const QMatrix4x4 toPixels = pixelTransform();
    if (!pathLodValid || pathLod.mapping() != toPixels) {
        pathLod.reset(toPixels);
        pathLodValid = true;
    } else if (pathLod.taken() == nProgramPoints) {
        return;
    }
    pathLod.extend(listShowPoints.data(), nProgramPoints);
    pathIndices = pathLod.indices();
    iboProgram.bind();
    iboProgram.allocate(pathIndices.constData(), pathIndices.size() * int(sizeof(quint32)));
    iboProgram.release();
}

// The vertices [from, to) as one strip: through the kept vertices, and
// through every vertex of the runs cut at either end.
void ZqVisualWidget::drawPath(int from, int to)
{
    if (to - from < 2)
        return;
    const auto first = std::lower_bound(pathIndices.cbegin(), pathIndices.cend(), quint32(from));
    const auto last = std::lower_bound(first, pathIndices.cend(), quint32(to));
    if (!pathLodUsable || last - first < 2) {
        glDrawArrays(GL_LINE_STRIP, from, to - from);
        return;
    }
    if (int(*first) > from)
        glDrawArrays(GL_LINE_STRIP, from, int(*first) - from + 1);
    iboProgram.bind();
    const auto at = reinterpret_cast<const void *>((first - pathIndices.cbegin()) * sizeof(quint32));
    glDrawElements(GL_LINE_STRIP, int(last - first), GL_UNSIGNED_INT, at);
    iboProgram.release();
    const int tail = int(last[-1]);
    if (to - 1 > tail)
        glDrawArrays(GL_LINE_STRIP, tail, to - tail);
}

// The line up to which the path is hidden: with "Hide Traj" the edited
// one (the last line past the end), else the line of the last element the
// machine executed.
int ZqVisualWidget::hiddenUpTo(int lines) const
{
    if (!isHideTraj())
        return int(program->getLastMovElement());
    return qMin(editElement, lines - 1);
}

// The machine stands and waits: nothing queued or in the controller, no
// automatic operation, no pause.
bool ZqVisualWidget::isMachineIdle() const
{
    const Taviro *device = machine->getDevice();
    return device && device->getModule(ZqModule::typeMPlanner) && !machine->isActiv();
}

void ZqVisualWidget::showProgramTraj()
{
    QMutexLocker lock(&viewMutex);
    if (!program->isReadyIndexData())
        return;
    // In pieces, for a while at most: a frame of a large build never holds
    // the window up for long.
    QElapsedTimer taking;
    taking.start();
    do
        uploadMissed = !takeNewPoints(framePoints);
    while (!uploadMissed && pointsPending && taking.elapsed() < takeBudgetMs);
    uploadPoints();
    const int n = nProgramPoints;
    if (n == 0)
        return;
    updatePathLod();
    const int lines = program->getElementCount();
    vboProgram.bind();
    progTraj2.bind();
    progTraj2.setUniformValue("mpv_matrix", frameView);
    progTraj2.setUniformValue("u_color", QVector3D(0, 0, 0));
    progTraj2.setUniformValue("u_opacity", 1.0f);
    progTraj2.setUniformValue("u_color0", toVector(rapidColor));
    progTraj2.setUniformValue("u_color1", toVector(feedColor));
    progTraj2.setUniformValue("u_color2", toVector(arcColor));
    progTraj2.setAttributeBuffer("a_position", GL_FLOAT, 0, 3, vertexBytes);
    progTraj2.setAttributeBuffer("a_type", GL_FLOAT, 3 * sizeof(float), 1, vertexBytes);
    progTraj2.enableAttributeArray("a_position");
    progTraj2.enableAttributeArray("a_type");
    glLineWidth(1);
    const int k = hiddenUpTo(lines);
    if ((machine->isRunGProgram() || isHideTraj()) && k >= 0 && k < lines) {
        const int e = qMin(pointsThrough(k), n);
        drawPath(e, n);
        progTraj2.setUniformValue("u_color", toVector(hideColor));
        if (isOpacityHideTraj())
            progTraj2.setUniformValue("u_opacity", opacityHideValue);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawPath(0, e);
        glDisable(GL_BLEND);
    } else {
        drawPath(0, n);
    }
    progTraj2.disableAttributeArray("a_position");
    progTraj2.disableAttributeArray("a_type");
    progTraj2.release();
    if (lines > 0 && isMachineIdle())
        showEditLine(lines, n);
    vboProgram.release();
}

// The edited line's own vertices, white and wider; nothing while they are
// not uploaded yet.
void ZqVisualWidget::showEditLine(int lines, int n)
{
    const int e = qMin(editElement, lines - 1);
    const int i = qMax(e, 0);
    const int end = lineMark(i);
    if (end > n)
        return;
    const int start = e <= 0 ? 0 : lineMark(i - 1);
    if (end - start <= 0)
        return;
    progOneColor.bind();
    progOneColor.setUniformValue("mpv_matrix", frameView);
    progOneColor.setUniformValue("u_scale", 1.0f);
    progOneColor.setUniformValue("u_color", toVector(editColor));
    progOneColor.setAttributeBuffer("a_position", GL_FLOAT, 0, 3, vertexBytes);
    progOneColor.enableAttributeArray("a_position");
    glLineWidth(3);
    drawOverlay(GL_LINE_STRIP, start, end - start);
    progOneColor.disableAttributeArray("a_position");
    progOneColor.release();
}

// The elements in the controller, each from the point reached on, less the
// tool offsets in XYZtool. The machine's list is copied under its lock and
// sampled outside it.
void ZqVisualWidget::showSentTraj()
{
    if (!machine->isReady())
        return;
    const QList<ZqElementTraj> sent = machine->getSentElements();
    if (sent.isEmpty())
        return;
    QVector<float> path;
    for (ZqElementTraj e : sent) {
        const ZqGPoint t = typeView == viewXYZtool ? toolOffsetOf(e.gcodeData) : ZqGPoint();
        bool ok = true;
        const QVector<Zq6DPoint> points = typeView == viewGModel ? e.calcPoints(&ok, &viewModel, 5.0, e.progress)
                                                                 : e.calcPoints(&ok, &plainModel, 0, e.progress);
        for (const Zq6DPoint &p : qAsConst(points))
            path << float(p.x - t.x) << float(p.y - t.y) << float(p.z - t.z);
    }
    if (path.isEmpty() || !progOneColor.isLinked())
        return;
    vboSent.bind();
    vboSent.allocate(path.constData(), path.size() * int(sizeof(float)));
    bindOneColor(QMatrix4x4(), 1, toVector(sentColor));
    glLineWidth(4);
    drawOverlay(GL_LINE_STRIP, 0, path.size() / 3);
    releaseOneColor();
}

Zq3DPointf ZqVisualWidget::trackPoint()
{
    return trackPoint(frameToolOffset());
}

Zq3DPointf ZqVisualWidget::trackPoint(const ZqGPoint &toolOffset)
{
    ZqGPoint p = toolPosition();
    if (typeView == viewGModel) {
        const ZqFrame f = viewModel.getFrame(p);
        return Zq3DPointf(float(f.x), float(f.y), float(f.z));
    }
    p = p - toolOffset;
    return Zq3DPointf(float(p.x), float(p.y), float(p.z));
}

// One position a frame, the last trackSize of them, as points, where the
// tool marker stands.
void ZqVisualWidget::showTrackTraj(const ZqGPoint &toolOffset)
{
    if (!isEnableTrack()) {
        trackPoints.clear();
        return;
    }
    if (trackPoints.size() >= trackSize)
        trackPoints.removeFirst();
    trackPoints.append(trackPoint(toolOffset));
    if (!progOneColor.isLinked())
        return;
    vboTrack.bind();
    vboTrack.write(0, trackPoints.constData(), trackPoints.size() * pointBytes);
    bindOneColor(QMatrix4x4(), 1, toVector(trackColor));
    glLineWidth(3);
    glDrawArrays(GL_POINTS, 0, trackPoints.size());
    releaseOneColor();
}
