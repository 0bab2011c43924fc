#include "zqopengl.h"
#include "zqlogview3d.h"

#include "zqcalc.h"

#include <QOpenGLContext>
#include <QVector2D>

ZqOpenGL::ZqOpenGL(QWidget *parent) : QOpenGLWidget(parent)
{
    animTimer.setInterval(animStepMs);
    connect(&animTimer, &QTimer::timeout, this, &ZqOpenGL::updateView);
}

// The context outlives this part of the object: it must not call back into it.
ZqOpenGL::~ZqOpenGL()
{
    if (QOpenGLContext *c = context())
        disconnect(c, nullptr, this, nullptr);
}

QMatrix4x4 ZqOpenGL::getShowMatrix()
{
    return viewMatrix;
}

void ZqOpenGL::setBasicMatrix(const QMatrix4x4 &matrix)
{
    viewMatrix = viewMatrix * basicMatrix.inverted() * matrix;
    basicMatrix = matrix;
    update();
}

QMatrix4x4 ZqOpenGL::rotationPart(const QMatrix4x4 &m)
{
    QMatrix4x4 r = m;
    r.setColumn(3, QVector4D(0, 0, 0, 1));
    return r;
}

QMatrix4x4 ZqOpenGL::pixelTransform()
{
    QMatrix4x4 v;
    v.translate(offset.x(), offset.y(), 0);
    v.scale(zoom);
    return v * getShowMatrix();
}

void ZqOpenGL::initializeGL()
{
    initializeOpenGLFunctions();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ZqOpenGL::contextGone, Qt::UniqueConnection);
    glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()), 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    initShaders();
    initGLBuffers();
    glReady = true;
}

void ZqOpenGL::contextGone()
{
    makeCurrent();
    releaseGL();
    doneCurrent();
    glReady = false;
}

void ZqOpenGL::resizeGL(int w, int h)
{
    viewWidth = w;
    viewHeight = h;
    projectionMatrix.setToIdentity();
    const float hw = float(w) * 0.5f;
    const float hh = float(h) * 0.5f;
    projectionMatrix.ortho(-hw, hw, -hh, hh, -50000, 50000);
}

void ZqOpenGL::setClearColor(QColor _color)
{
    clearColor = _color;
    update();
}

void ZqOpenGL::movView(float dx, float dy, float dz)
{
    Q_UNUSED(dz)
    offset += QVector4D(dx, dy, 0, 0);
    update();
}

// Each notch scales by 1 - delta/1000 (a notch of 120 by 0.88, a button step
// of -50 by 1.05); a larger delta scales notch by notch, so the factor stays
// positive, and the result keeps to the zoom range.
float ZqOpenGL::scaledZoom(float zoom, int delta)
{
    qint64 rest = delta;
    while (rest != 0) {
        const qint64 step = qBound<qint64>(-wheelNotch, rest, wheelNotch);
        zoom *= 1.0f - float(step) / 1000.0f;
        rest -= step;
        if (zoom <= minZoom || zoom >= maxZoom)
            break;
    }
    return qBound(minZoom, zoom, maxZoom);
}

// The model point under pos stays under it; outside the widget, or on its
// left or top edge, the zoom centre is the window centre.
void ZqOpenGL::zoomView(QPoint pos, int delta)
{
    QVector2D s(0, 0);
    if (pos.x() > 0 && pos.x() < viewWidth && pos.y() > 0 && pos.y() < viewHeight)
        s = QVector2D(pos.x() - viewWidth / 2, viewHeight / 2 - pos.y());
    const QVector2D p = s - QVector2D(offset.x(), offset.y());
    QMatrix4x4 a = rotationPart(viewMatrix);
    a.scale(zoom);
    const QVector4D q = a.inverted() * QVector4D(p.x(), p.y(), 0, 1);
    zoom = scaledZoom(zoom, delta);
    QMatrix4x4 b = rotationPart(viewMatrix);
    b.scale(zoom);
    const QVector4D moved = b * q;
    movView(p.x() - moved.x(), p.y() - moved.y(), 0);
}

// The picture stays where it is; later rotations turn about p.
void ZqOpenGL::setPointRot(QVector4D p)
{
    const QVector4D v = viewMatrix * QVector4D(p.toVector3D(), 1);
    offset += QVector4D(zoom * v.x(), zoom * v.y(), 0, 0);
    const QVector3D t = -rotationPart(viewMatrix).map(p.toVector3D());
    viewMatrix.setColumn(3, QVector4D(t, 1));
    qCDebug(lcView3d) << "setPointRot" << p;
    update();
}

void ZqOpenGL::resetView()
{
    viewMatrix.setToIdentity();
    zoom = 1;
    update();
}

void ZqOpenGL::resetRotView()
{
    const QVector4D t = viewMatrix.column(3);
    viewMatrix.setToIdentity();
    viewMatrix.setColumn(3, t);
    update();
}

void ZqOpenGL::setViewUp()
{
    setStandardView(QMatrix4x4());
}

void ZqOpenGL::setViewDown()
{
    setStandardView(getRotMatrix(180, 0, 0).toQMatrix4x4());
}

void ZqOpenGL::setViewLeft()
{
    setStandardView((getRotMatrix(0, 0, 180) * getRotMatrix(90, 0, 0)).toQMatrix4x4());
}

void ZqOpenGL::setViewRight()
{
    setStandardView(getRotMatrix(-90, 0, 0).toQMatrix4x4());
}

void ZqOpenGL::setViewFront()
{
    setStandardView((getRotMatrix(0, 0, -90) * getRotMatrix(0, -90, 0)).toQMatrix4x4());
}

void ZqOpenGL::setViewRear()
{
    setStandardView((getRotMatrix(0, 0, 90) * getRotMatrix(0, 90, 0)).toQMatrix4x4());
}

void ZqOpenGL::setStandardView(const QMatrix4x4 &rotation)
{
    setView(rotation, offset, -1);
}

QMatrix4x4 ZqOpenGL::endViewMatrix(const QMatrix4x4 &Fr) const
{
    if (!animated)
        return Fr * basicMatrix;
    QMatrix4x4 r;
    r.rotate(rotationOf(Fr * basicMatrix).normalized());
    return r * rotationPart(viewMatrix).inverted() * viewMatrix;
}

void ZqOpenGL::setView(QMatrix4x4 Fr, QVector4D offset)
{
    setView(Fr, offset, -1);
}

// The quaternion that turns like the matrix.
QQuaternion ZqOpenGL::rotationOf(const QMatrix4x4 &m)
{
    const QQuaternion q = MatrixToQuaternion(m);
    return QQuaternion(-q.scalar(), q.vector());
}

// A zoom of 0 or less keeps the current one. Animated, the transition keeps
// the current rotation point and ignores Fr's translation.
void ZqOpenGL::setView(QMatrix4x4 Fr, QVector4D _offset, float _zoom)
{
    Fr = Fr * basicMatrix;
    if (!animated) {
        viewMatrix = Fr;
        offset = _offset;
        if (_zoom > 0)
            zoom = qBound(minZoom, _zoom, maxZoom);
        update();
        return;
    }
    startRotation = rotationOf(viewMatrix);
    startMatrix = viewMatrix;
    startZoom = zoom;
    endZoom = _zoom > 0 ? qBound(minZoom, _zoom, maxZoom) : zoom;
    startOffset = offset;
    endOffset = _offset;
    endRotation = rotationOf(Fr);
    startMovie();
}

void ZqOpenGL::setViewFrame()
{
    offset.setX(0);
    offset.setY(0);
    update();
}

void ZqOpenGL::startMovie()
{
    animStep = 0;
    animTimer.start();
}

void ZqOpenGL::stoptMovie()
{
    animStep = animSteps - 1;
    updateView();
}

// One of ten steps: the last one, 300 ms after the start, ends exactly in
// the final state. Offset and zoom are left alone when they do not change,
// so a pan made during a turn stays.
void ZqOpenGL::updateView()
{
    if (++animStep >= animSteps) {
        animStep = animSteps;
        animTimer.stop();
    }
    const float phase = float(animStep) / animSteps;
    if (startOffset != endOffset)
        offset = startOffset + (endOffset - startOffset) * phase;
    if (startZoom != endZoom)
        zoom = startZoom + (endZoom - startZoom) * phase;
    QMatrix4x4 r;
    r.rotate(QQuaternion::nlerp(startRotation, endRotation, phase));
    viewMatrix = r * rotationPart(startMatrix).inverted() * startMatrix;
    update();
}
