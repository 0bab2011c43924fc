// Fitting the program into the window and the rotation point.

#include "zqvisualwidget.h"
#include "zqlogview3d.h"

#include "zqgprogram.h"

#include <cmath>

namespace {

bool isFinite(const ZqShowPointProgram2 &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

// The screen extent of points under a show matrix.
struct ZqVisualWidget::Extent
{
    explicit Extent(const QMatrix4x4 &s) : s(s) {}

    void add(const ZqShowPointProgram2 &p)
    {
        if (!isFinite(p))
            return;
        const QVector4D v(p.x, p.y, p.z, 1);
        const float sx = QVector4D::dotProduct(s.row(0), v);
        const float sy = QVector4D::dotProduct(s.row(1), v);
        if (empty) {
            minX = maxX = sx;
            minY = maxY = sy;
            empty = false;
            return;
        }
        minX = qMin(minX, sx);
        maxX = qMax(maxX, sx);
        minY = qMin(minY, sy);
        maxY = qMax(maxY, sy);
    }

    QMatrix4x4 s;
    bool empty = true;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Under viewMutex: the screen extent of the whole preview under a show matrix.
ZqVisualWidget::Extent ZqVisualWidget::previewExtent(const QMatrix4x4 &show)
{
    Extent e(show);
    uploadMissed = !takeNewPoints();
    for (const ZqShowPointProgram2 &p : listShowPoints)
        e.add(p);
    return e;
}

// No preview, or one flat on a screen axis: zoom 1 at the origin. Before
// the first frame the window has no size yet: the view stays as it is.
QVector4D ZqVisualWidget::getViewOffset(const ZqFrame &fr)
{
    if (!isGLReady())
        return QVector4D(offset.x(), offset.y(), 0, zoom);
    QMutexLocker lock(&viewMutex);
    qCDebug(lcView3d) << "ZqVisualWidget::getViewOffset<<";
    const Extent e = previewExtent(getShowMatrix(toMatrix(fr)));
    QVector4D result(0, 0, 0, 1);
    if (!e.empty && e.minX != e.maxX && e.minY != e.maxY) {
        const int bx = qMax(0, qMin(viewWidth / 4, borderView));
        const int by = qMax(0, qMin(viewHeight / 4, borderView));
        const float zy = std::fabs((viewHeight - by) / (e.maxY - e.minY));
        const float zx = std::fabs((viewWidth - bx) / (e.maxX - e.minX));
        const float fit = qMin(zx, zy);
        result = typeOffset == offsetTool ? QVector4D(0, 0, 0, zoom)
                                          : QVector4D(-(e.minX + e.maxX) / 2 * fit, -(e.minY + e.maxY) / 2 * fit, 0, fit);
    }
    qCDebug(lcView3d) << "ZqVisualWidget::getViewOffset>>";
    return result;
}

// The rotation stays; offset and zoom move to the fit. Asked before the
// first frame, the fit is done after it.
void ZqVisualWidget::setViewCenter()
{
    if (!isGLReady()) {
        fitPending = true;
        return;
    }
    const QVector4D v = getViewOffset(toFrame(getShowMatrix()));
    setView(viewMatrix * basicMatrix.inverted(), QVector4D(v.x(), v.y(), 0, 0), v.w());
}

// A standard view that would leave the whole path outside the window
// fits it as well.
void ZqVisualWidget::setStandardView(const QMatrix4x4 &rotation)
{
    const QMatrix4x4 end = endViewMatrix(rotation);
    if (isGLReady() && typeOffset != offsetTool && !pathShows(end)) {
        const QVector4D v = getViewOffset(toFrame(end));
        setView(rotation, QVector4D(v.x(), v.y(), 0, 0), v.w());
        return;
    }
    ZqOpenGL::setStandardView(rotation);
}

// Some of the preview lies in the window, seen through the view matrix m
// with the present offset and zoom; true without a preview.
bool ZqVisualWidget::pathShows(const QMatrix4x4 &m)
{
    QMutexLocker lock(&viewMutex);
    const Extent e = previewExtent(getShowMatrix(m));
    if (e.empty)
        return true;
    const float w = viewWidth / 2.0f;
    const float h = viewHeight / 2.0f;
    return offset.x() + zoom * e.maxX >= -w && offset.x() + zoom * e.minX <= w && offset.y() + zoom * e.maxY >= -h
           && offset.y() + zoom * e.minY <= h;
}

void ZqVisualWidget::setViewCenterFrame(QMatrix4x4 m)
{
    if (!isGLReady())
        return;
    const QVector4D v = getViewOffset(toFrame(m));
    setView(m, QVector4D(0, 0, 0, 0), v.w());
}

// The middle of the program's preview extent; false while the build holds
// its lock or the extent is not finite.
bool ZqVisualWidget::previewMiddle(QVector3D &middle)
{
    if (!program->mutexShowPoints.tryLock(boundsLockMs))
        return false;
    const Zq3DPointf hi = program->getMaxShowPoint();
    const Zq3DPointf lo = program->getMinShowPoint();
    program->mutexShowPoints.unlock();
    for (float v : {hi.x, hi.y, hi.z, lo.x, lo.y, lo.z})
        if (!std::isfinite(v))
            return false;
    middle = QVector3D(hi.x + lo.x, hi.y + lo.y, hi.z + lo.z) / 2;
    return true;
}

// The view turns about the picked line from now on: the vertex at its mark,
// the middle of the preview when no line was picked, the tool when the view
// follows it.
void ZqVisualWidget::updatePointRot(int iElement)
{
    qCDebug(lcView3d) << "ZqVisualWidget::updatePointRot" << iElement;
    QVector3D p;
    if (typeOffset != offsetTool) {
        bool picked = false;
        if (iElement > 0 && iElement < program->getElementCount()) {
            QMutexLocker lock(&viewMutex);
            const int vertex = lineMark(iElement);
            if (vertex < nProgramPoints) {
                const ZqShowPointProgram2 &v = listShowPoints[size_t(vertex)];
                p = QVector3D(v.x, v.y, v.z);
                picked = true;
            }
        }
        if (!picked && !previewMiddle(p))
            p = QVector3D();
    }
    setPointRot(QVector4D(p, 0));
}
