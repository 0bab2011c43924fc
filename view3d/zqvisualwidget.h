#pragma once

#include "zq3dpointf.h"
#include "zq6dpoint.h"
#include "zqframe.h"
#include "zqgmodel.h"
#include "zqgpoint.h"
#include "zqopengl.h"
#include "zqpathlod.h"
#include "zqshowpointprogram2.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QPoint>
#include <QVector3D>

#include <atomic>
#include <climits>
#include <vector>

class QAction;
class QLabel;
class QActionGroup;
class QMenu;
class QTimer;
class QToolButton;
class ZqGMachine;
class ZqGProgram;
class ZqGCode;
class ZqGCodeData;
class ZqHeightMap;

// The 3D view of the program's tool path and of the machine: the "Visual"
// tab of the main window. It draws the preview the program builds, the
// tool, the home position, the coordinate systems and the machine's limits,
// with overlaid tool buttons for the view orientation, what is shown, the
// view type and the zoom.
//
// View types: XYZ (the preview in machine coordinates with tool offsets),
// XYZtool (without them, the machine drawn around the tool) and GModel (the
// preview through the kinematic model). Offset types: Model, or Tool (the
// view follows the tool).
//
// Frames: the view paints when something changed (the machine moved, the
// program built, the operator turned or zoomed) and, while something moves
// on its own (a run, a build, the turning spindle), every frameMs; an idle
// view paints nothing.
//
// Threads: everything runs in the GUI thread except resetProgramBuffer,
// which the program's build start calls in the program's thread. viewMutex
// guards the uploaded preview; it is taken before the program's preview lock.
class ZqVisualWidget : public ZqOpenGL
{
    Q_OBJECT

public:
    enum typeViewVisual { viewXYZ = 0, viewXYZtool = 1, viewGModel = 2 };
    enum typeOffsetVisual { offsetModel = 0, offsetTool = 1 };

    static constexpr int frameMs = 30;
    static constexpr int firstFrameMs = 300;
    static constexpr int centreDelayMs = 200;
    static constexpr int uploadLockMs = 5;
    // Preview points a frame takes at once while the program builds, and
    // for how long it takes more.
    static constexpr int framePoints = 16384;
    static constexpr int takeBudgetMs = 8;
    static constexpr int boundsLockMs = 100;
    // Tool positions the track keeps, one a frame.
    static constexpr int trackSize = 128;
    static constexpr int maxBorderView = 1000;
    static constexpr int maxSelectRadius = 100;
    static constexpr float toolSize = 10;
    // Degrees the tool marker turns per frame while the spindle runs.
    static constexpr float toolTurnStep = 4;
    // Points of the height-map surface along X and along Y at most.
    static constexpr int maxHMapPoints = 1000;

    ZqVisualWidget(ZqGProgram *program, ZqGMachine *machine, QWidget *parent = nullptr);
    ~ZqVisualWidget() override;

    // Settings, kept by the main window in the group "View" of config.ini.
    bool isHideTraj() const;
    void setHideTraj(bool on);
    bool isOpacityHideTraj() const;
    void setOpacityHideTraj(bool on);
    bool isSelectTraj() const;
    void setSelectTraj(bool on);
    bool isEnableTrack() const;
    void setEnableTrack(bool on);
    // The point the track takes at the next frame: where the tool stands,
    // in the view type's coordinates.
    Zq3DPointf trackPoint();
    float getOpacityHideValue() const { return opacityHideValue; }
    void setOpacityHideValue(float value);
    int getBorderView() const { return borderView; }
    void setBorderView(int border);
    int getSelectRadius() const { return selectRadius; }
    void setSelectRadius(int radius);
    QColor getHideColor() const { return hideColor; }
    QColor getSentColor() const { return sentColor; }
    QColor getTrackColor() const { return trackColor; }
    bool isZoomDir() const { return zoomDir; }
    void setZoomDir(bool reversed) { zoomDir = reversed; }
    int getTypeView() const { return typeView; }
    void setTypeView(int n);
    int getTypeOffset() const { return typeOffset; }
    void setTypeOffset(int n);

    int getEditElement() const { return editElement; }
    int getSelectedElement() const { return selectedElement; }
    // Preview vertices the view holds.
    int getProgramPoints();
    int selectElement(int x, int y);
    ZqShowPointProgram2 getShowPoint(int iElement);

    QMatrix4x4 getShowMatrix() override;
    QMatrix4x4 getShowMatrix(const QMatrix4x4 &m);
    // (offset x, offset y, 0, zoom) that fits the uploaded preview, seen
    // from the frame fr, into the window.
    QVector4D getViewOffset(const ZqFrame &fr);
    void updatePointRot(int iElement);

    // translation(x, y, z) × Rz(a) × Ry(b) × Rx(c), and back.
    static QMatrix4x4 toMatrix(const ZqFrame &frame);
    static ZqFrame toFrame(const QMatrix4x4 &m);

signals:
    void changedEditElement(int iElement);
    // The height map was read for a new surface not yet drawn; a change
    // made from here on shows in the next frame (tests change it here).
    void readHMap();

public slots:
    void resetProgramBuffer();
private slots:
    void placeVisualElements();
    void showCut();
    void on_TButtonRot();
public slots:
    void setHideColor(QColor _color);
    void setSentColor(QColor _color);
    void setTrackColor(QColor _color);
    void setViewCenter();
    void setViewCenterFrame(QMatrix4x4 m);
    void updateTrajProgram();
    void updateRotTool();
    void setEditElement(int iElement);
    void setViewErrPosition();
    void setViewProgram();
    void setViewMill();
    void setViewRotPoint();
    void setViewLimits();
    void setViewXYZ();
    void setViewXYZtool();
    void setViewGModel();
    void updateViewGModel();
    void setViewOffsetModel();
    void setViewOffsetTool();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintGL() override;
    void initShaders() override;
    void initGLBuffers() override;
    void releaseGL() override;
    void setStandardView(const QMatrix4x4 &rotation) override;

private:
    // Construction.
    QToolButton *addButton(const char *icon, const QString &toolTip);
    QAction *addCheck(QMenu *menu, const QString &text, bool checked, void (ZqVisualWidget::*slot)());
    void createButtons();
    void createMenus();
    void followMachine();
    void followDrives();
    void requestFrame();
    bool isLive() const;
    void prepareBuild(int type);
    void selectInGroup(QActionGroup *group, int n);

    // The frame.
    void buildShader(QOpenGLShaderProgram &program, const char *name);
    // A frame draws from one copy of the machine's interpreter state.
    void drawCoordinateSystems(const ZqGCode &state, const ZqGPoint &toolOffset);
    void drawMachineMarkers(const ZqGCode &state, const ZqGPoint &toolOffset);
    void drawModelMarkers(const ZqGCode &state);
    void bindOneColor(const QMatrix4x4 &model, float scale, const QVector3D &colour);
    void drawOverlay(GLenum mode, int first, int count);
    void releaseOneColor();
    void showTool(const Zq6DPoint &frame, bool turn, float size, const QVector3D &colour);
    void showHome(const ZqFrame &frame);
    void showSC(const QString &name, const ZqFrame &frame, float size);
    void showBox(const Zq6DPoint &centre, float sizeX, float sizeY, float sizeZ, const QVector3D &colour);
    void showBox(const Zq3DPointf &corner1, const Zq3DPointf &corner2, const QVector3D &colour);
    void showRotPoints(const ZqGCode &state);
    void showProgramTraj();
    void showEditLine(int lines, int n);
    int hiddenUpTo(int lines) const;
    bool isMachineIdle() const;
    void showSentTraj();
    void showTrackTraj(const ZqGPoint &toolOffset);
    Zq3DPointf trackPoint(const ZqGPoint &toolOffset);
    ZqGPoint frameToolOffset() const;
    void showHMap(ZqHeightMap *map);
    void showHMapGrid(ZqHeightMap *map);
    void rebuildHMap(ZqHeightMap *map);
    void drawHMapLines(int nx, int ny);
    static QVector3D toVector(const QColor &c);
    static ZqGPoint toolOffsetOf(const ZqGCodeData &data);
    static ZqGPoint toolOffsetOf(const ZqGCode &state);
    ZqGPoint toolPosition() const;
    bool takeNewPoints(int limit = INT_MAX);
    void reserveCapacity();
    void clearPreview();
    void uploadPoints();
    void updatePathLod();
    void drawPath(int from, int to);

    // Fitting and the rotation point.
    struct Extent;
    Extent previewExtent(const QMatrix4x4 &show);
    bool pathShows(const QMatrix4x4 &m);
    int lineMark(int line) const;
    int pointsThrough(int line) const;
    bool previewMiddle(QVector3D &middle);

    int typeView = viewXYZ;
    int typeOffset = offsetModel;
    QToolButton *TButtonCenter = nullptr;
    QToolButton *TButtonRot = nullptr;
    QToolButton *TButtonType = nullptr;
    QToolButton *TButtonShow = nullptr;
    QToolButton *TButtonView = nullptr;
    QToolButton *TButtonUpdate = nullptr;
    // Says where the path ends when a point limit cut it short.
    QLabel *labelCut = nullptr;
    QAction *actOpacityHideTraj = nullptr;
    QAction *actHideTraj = nullptr;
    QAction *actTrackTraj = nullptr;
    QAction *actSelectTraj = nullptr;
    QActionGroup *groupTypeOffset = nullptr;
    QActionGroup *groupTypeView = nullptr;
    QToolButton *TButtonZoomIn = nullptr;
    QToolButton *TButtonZoomOut = nullptr;
    ZqGProgram *program;
    ZqGMachine *machine;
    bool showProgram = true;
    bool showErrPosition = false;
    bool showMill = true;
    bool showLimits = true;
    bool showRotPoint = false;
    bool zoomDir = false;
    int borderView = 50;
    QTimer *timerRotTool = nullptr;
    int selectRadius = 5;
    int editElement = 0;
    int selectedElement = 0;
    // The preview the view holds: its vertices in listShowPoints, of which
    // uploadedPoints are in vboProgram so far.
    int nProgramPoints = 0;
    // Preview points taken from the program's list; beyond nProgramPoints
    // when the view's capacity (the program's limit when the view first
    // needed it) was reached.
    int takenPoints = 0;
    // The last line the view holds when its capacity dropped what came
    // after; -1 when it dropped nothing.
    int droppedAfterLine = -1;
    int capacity = 0;
    int uploadedPoints = 0;
    bool uploadMissed = false;
    // Under viewMutex, but read without it by isLive() while the program's
    // thread clears the preview at the start of a build.
    std::atomic<bool> pointsPending{false};
    float opacityHideValue = 0.33f;
    QMutex viewMutex;
    QVector<Zq3DPointf> trackPoints;
    QOpenGLShaderProgram progOneColor;
    QOpenGLShaderProgram progTraj;
    QOpenGLShaderProgram progTraj2;
    QOpenGLShaderProgram progSelect;
    std::vector<ZqShowPointProgram2> listShowPoints;
    QOpenGLBuffer vboProgram{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer vboSent{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer vboTrack{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer vboHome{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer iboHome{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer vboTool{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer iboTool{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer vboSC{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer vboBox{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer iboBox{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer vboHMap{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer iboHMap{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer vboHMapGrid{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer iboHMapGrid{QOpenGLBuffer::IndexBuffer};
    // The program path as drawn: the vertices that show at this mapping.
    ZqPathLod pathLod;
    bool pathLodValid = false;
    bool pathLodUsable = false;
    QVector<quint32> pathIndices;
    QOpenGLBuffer iboProgram{QOpenGLBuffer::IndexBuffer};
    // The off-screen target of picking, made at the first pick.
    GLuint pickColour = 0;
    GLuint pickDepth = 0;
    GLuint pickFrame = 0;
    // The height-map surface as last built: points along X and Y.
    int hmapNX = 0;
    int hmapNY = 0;
    QColor hideColor{Qt::white};
    QColor sentColor{255, 255, 0};
    QColor trackColor{0, 255, 0};
    QColor editColor{Qt::white};
    QColor rapidColor{255, 0, 0};
    QColor feedColor{0, 0, 255};
    QColor arcColor{0, 50, 255};
    float angleRotTool = 0;
    bool modeRotView = false;
    QPoint lastMousePos;
    // The machine's kinematic model as the view draws it: a copy, so the
    // view never changes the model the machine corrects its moves with.
    ZqGModel viewModel;
    // The model the sent path is sampled through in XYZ and XYZtool.
    ZqGModel plainModel;
    // The view transform of the frame being painted.
    QMatrix4x4 frameView;
    // A fit asked for before the first frame, done after it.
    bool fitPending = false;
    QList<QMetaObject::Connection> driveConnections;
};
