#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QQuaternion>
#include <QTimer>
#include <QVector4D>

// The camera of the 3D view: an orthographic projection in pixels, the view
// rotation about a movable rotation point, the screen offset and the zoom,
// six standard views and the animated change between views. A model point p
// lands, in pixels from the window centre with y upwards, at
// offset + zoom × (show matrix × p). It draws nothing itself.
//
// The view matrix is the only rotation state: the rotation point is the
// model point it maps to the origin. Offset and zoom act after it, in screen
// pixels, so panning and zooming never change it.
class ZqOpenGL : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    static constexpr int animStepMs = 30;
    static constexpr int animSteps = 10;
    // Pixels per model unit. Zooming keeps inside: a wheel turned however
    // far never mirrors the picture nor collapses it to a point.
    static constexpr float minZoom = 1e-5f;
    static constexpr float maxZoom = 1e6f;
    // The largest wheel delta scaled at once (one notch); a larger delta
    // scales notch by notch.
    static constexpr int wheelNotch = 120;

    explicit ZqOpenGL(QWidget *parent = nullptr);
    ~ZqOpenGL() override;

    virtual QMatrix4x4 getShowMatrix();
    QMatrix4x4 getBasicMatrix() const { return basicMatrix; }
    void setBasicMatrix(const QMatrix4x4 &matrix);
    bool isAnimated() const { return animated; }
    void setAnimated(bool on) { animated = on; }
    QColor getClearColor() const { return clearColor; }

    QMatrix4x4 getViewMatrix() const { return viewMatrix; }
    QVector4D getOffset() const { return offset; }
    float getZoom() const { return zoom; }
    bool isMovieRunning() const { return animTimer.isActive(); }

    void movView(float dx, float dy, float dz);
    void zoomView(QPoint pos, int delta);
    void setPointRot(QVector4D p);
    void resetView();
    void resetRotView();
    void startMovie();
    void stoptMovie();

    // translation(offset) × scale(zoom) × show matrix: model points to
    // pixels from the window centre.
    QMatrix4x4 pixelTransform();
    // projection × pixelTransform: what every pass hands its shaders as
    // mpv_matrix, times its model matrix.
    QMatrix4x4 viewTransform() { return projectionMatrix * pixelTransform(); }
    // Translation column replaced by (0, 0, 0, 1).
    static QMatrix4x4 rotationPart(const QMatrix4x4 &m);
    // The view matrix setView(Fr, ...) ends at, once its animation is done.
    QMatrix4x4 endViewMatrix(const QMatrix4x4 &Fr) const;

public slots:
    void setClearColor(QColor _color);
    virtual void setViewUp();
    virtual void setViewDown();
    virtual void setViewLeft();
    virtual void setViewRight();
    virtual void setViewFront();
    virtual void setViewRear();
    void setView(QMatrix4x4 Fr, QVector4D offset, float zoom);
    void setView(QMatrix4x4 Fr, QVector4D offset);
    virtual void setViewFrame();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    virtual void initShaders() {}
    virtual void initGLBuffers() {}
    // The GL objects of a context that goes away; the next context builds
    // them again through initializeGL.
    virtual void releaseGL() {}
    // initializeGL has run on the present context: GL calls are allowed.
    bool isGLReady() const { return glReady; }
    // A standard view: the rotation, offset and zoom kept.
    virtual void setStandardView(const QMatrix4x4 &rotation);

    QTimer animTimer;
    QQuaternion startRotation;
    QQuaternion endRotation;
    QVector4D startOffset;
    QVector4D endOffset;
    float startZoom = 1;
    float endZoom = 1;
    int animStep = animSteps;
    QColor clearColor{150, 150, 150};
    bool animated = false;
    QMatrix4x4 viewMatrix;
    QMatrix4x4 projectionMatrix;
    QVector4D offset;
    QMatrix4x4 basicMatrix;
    float zoom = 1;
    int viewWidth = 0;
    int viewHeight = 0;
    QMatrix4x4 startMatrix;

private slots:
    void updateView();

private:
    static float scaledZoom(float zoom, int delta);
    static QQuaternion rotationOf(const QMatrix4x4 &m);
    void contextGone();

    bool glReady = false;
};
