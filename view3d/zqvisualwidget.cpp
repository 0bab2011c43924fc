// Construction, settings, menus, view and offset types, mouse and the
// pacing of frames.

#include "zqvisualwidget.h"
#include "zqlogview3d.h"

#include "zqcalc.h"
#include "zqdrive.h"
#include "zqgmachine.h"
#include "zqgmodeldata.h"
#include "zqgprogram.h"

#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

// Both pointers are used at once and must not be null. The order matters: createMenus attaches its
// menus to the buttons createButtons made, and the first frame is requested last, firstFrameMs
// after construction.
ZqVisualWidget::ZqVisualWidget(ZqGProgram *program, ZqGMachine *machine, QWidget *parent)
    : ZqOpenGL(parent), program(program), machine(machine)
{
    // Registers the compiled-in resources before createButtons loads pixmaps from ":/" paths; in a
    // static library they are not registered by themselves.
    Q_INIT_RESOURCE(view3d);
    // Queued, because the slot touches the label and the widget, which belong to the GUI thread,
    // whichever thread emits.
    connect(program, &ZqGProgram::changedShowTraj, this, &ZqVisualWidget::updateTrajProgram, Qt::QueuedConnection);
    // Runs in the program's thread, before the build hands over any point.
    connect(program, &ZqGProgram::startedBuildShow, this, &ZqVisualWidget::resetProgramBuffer, Qt::DirectConnection);
    setFocusPolicy(Qt::NoFocus);
    createButtons();
    createMenus();
    timerRotTool = new QTimer(this);
    timerRotTool->setObjectName(QStringLiteral("timerRotTool"));
    // Single-shot: one start gives one turn step and one frame request, so the marker keeps
    // turning only while something restarts the timer.
    timerRotTool->setSingleShot(true);
    // Qt calls slots in the order they were connected, so the angle has moved on before the next
    // connection asks for a frame.
    connect(timerRotTool, &QTimer::timeout, this, &ZqVisualWidget::updateRotTool);
    connect(timerRotTool, &QTimer::timeout, this, &ZqVisualWidget::requestFrame);
    followMachine();
    viewModel.setData(machine->getGModel()->getData());
    QTimer::singleShot(firstFrameMs, this, &ZqVisualWidget::requestFrame);
}

// No build may call resetProgramBuffer once this is gone: the connection
// goes first, then a build that is running is waited for. A view never
// drawn has no context: whatever context is current is not its own.
ZqVisualWidget::~ZqVisualWidget()
{
    disconnect(program, nullptr, this, nullptr);
    // Locked and released at once: the pair protects no data, it only blocks until a running build
    // lets go of the mutex. The calling thread must not hold it already.
    program->mutexBuild.lock();
    program->mutexBuild.unlock();
    if (!isGLReady())
        return;
    // GL objects can be freed only with their own context current, and paintGL, which would
    // provide it, is not running here.
    makeCurrent();
    releaseGL();
    doneCurrent();
}

// The path is read as Latin-1. The new button is a child of the view, which places it by hand in
// placeVisualElements and deletes it.
QToolButton *ZqVisualWidget::addButton(const char *icon, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    button->setIcon(QIcon(QPixmap(QLatin1String(icon))));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(toolTip);
    return button;
}

void ZqVisualWidget::createButtons()
{
    TButtonRot = addButton(":/data/icons/viewMov.png", tr("Rot or move view"));
    connect(TButtonRot, &QToolButton::clicked, this, &ZqVisualWidget::on_TButtonRot);
    TButtonCenter = addButton(":/data/icons/viewCenter.png", tr("view to window"));
    connect(TButtonCenter, &QToolButton::clicked, this, &ZqVisualWidget::setViewCenter);
    TButtonView = addButton(":/data/icons/viewModel.png", tr("view orientation"));
    TButtonShow = addButton(":/data/icons/viewShow.png", tr("list show"));
    TButtonType = addButton(":/data/icons/viewType.png", tr("type show"));
    // These three have no clicked handler: a press opens the menu that createMenus sets on them.
    for (QToolButton *menuButton : {TButtonView, TButtonShow, TButtonType})
        menuButton->setPopupMode(QToolButton::InstantPopup);
    TButtonZoomIn = addButton(":/data/icons/zoomIn.png", tr("zoom in"));
    TButtonZoomOut = addButton(":/data/icons/zoomOut.png", tr("zoom out"));
    for (QToolButton *zoomButton : {TButtonZoomIn, TButtonZoomOut})
        zoomButton->setAutoRepeat(true);
    // A click on a button does not reach the view's own mouse handlers, so lastMousePos still
    // holds the last press or drag point in the view. Auto-repeat sends clicked again and again,
    // 50 units a time, while the button is held.
    connect(TButtonZoomIn, &QToolButton::clicked, this, [this] { zoomView(lastMousePos, -50); });
    connect(TButtonZoomOut, &QToolButton::clicked, this, [this] { zoomView(lastMousePos, 50); });
    TButtonUpdate = addButton(":/data/icons/update.png", tr("update"));
    // The program is the receiver, so the call is queued to its thread if that is not the GUI
    // thread.
    connect(TButtonUpdate, &QToolButton::clicked, program, &ZqGProgram::updateShowTraj);
    labelCut = new QLabel(this);
    labelCut->setObjectName(QStringLiteral("labelCut"));
    labelCut->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 200, 220); color: black; padding: 3px;"));
    labelCut->hide();
}

// The slot hangs on triggered, which setChecked does not emit: setting the mark from code does not
// run it. With a null slot the action itself is the setting, and its mark is read when needed.
QAction *ZqVisualWidget::addCheck(QMenu *menu, const QString &text, bool checked, void (ZqVisualWidget::*slot)())
{
    QAction *a = menu->addAction(text);
    a->setCheckable(true);
    a->setChecked(checked);
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    return a;
}

void ZqVisualWidget::createMenus()
{
    auto *views = new QMenu(this);
    views->addAction(tr("Top"), this, &ZqOpenGL::setViewUp);
    views->addAction(tr("Bottom"), this, &ZqOpenGL::setViewDown);
    views->addAction(tr("Left"), this, &ZqOpenGL::setViewLeft);
    views->addAction(tr("Right"), this, &ZqOpenGL::setViewRight);
    views->addAction(tr("Front"), this, &ZqOpenGL::setViewFront);
    views->addAction(tr("Rear"), this, &ZqOpenGL::setViewRear);
    TButtonView->setMenu(views);

    auto *shows = new QMenu(this);
    // The slots below flip their flags instead of reading the mark, so the initial marks must
    // equal the flags' defaults in the header, for example false for showErrPosition; otherwise
    // mark and flag would stay opposite.
    addCheck(shows, tr("Program"), true, &ZqVisualWidget::setViewProgram);
    addCheck(shows, tr("Trajectory"), true, &ZqVisualWidget::setViewMill);
    addCheck(shows, tr("Limits"), true, &ZqVisualWidget::setViewLimits);
    addCheck(shows, tr("Error Pos"), false, &ZqVisualWidget::setViewErrPosition);
    addCheck(shows, tr("Rot"), false, &ZqVisualWidget::setViewRotPoint);
    //: Выбор Траектории
    actSelectTraj = addCheck(shows, tr("Select Traj"), true, nullptr);
    TButtonShow->setMenu(shows);

    auto *types = new QMenu(this);
    // An action group is exclusive by default: checking one view type unchecks the others.
    groupTypeView = new QActionGroup(this);
    const struct
    {
        QString text;
        int data;
        void (ZqVisualWidget::*slot)();
    } views3[] = {{tr("XYZ"), viewXYZ, &ZqVisualWidget::setViewXYZ},
                  {tr("XYZtool"), viewXYZtool, &ZqVisualWidget::setViewXYZtool},
                  {tr("GModel"), viewGModel, &ZqVisualWidget::setViewGModel}};
    for (const auto &v : views3) {
        QAction *a = addCheck(types, v.text, v.data == viewXYZ, v.slot);
        // The number selectInGroup searches for when a type is set from code.
        a->setData(v.data);
        groupTypeView->addAction(a);
    }
    types->addSeparator();
    groupTypeOffset = new QActionGroup(this);
    const struct
    {
        QString text;
        int data;
        void (ZqVisualWidget::*slot)();
    } offsets[] = {{tr("Model"), offsetModel, &ZqVisualWidget::setViewOffsetModel},
                   {tr("Tool"), offsetTool, &ZqVisualWidget::setViewOffsetTool}};
    for (const auto &o : offsets) {
        QAction *a = addCheck(types, o.text, o.data == offsetModel, o.slot);
        a->setData(o.data);
        groupTypeOffset->addAction(a);
    }
    types->addSeparator();
    //: Скрывать Траекторию
    actHideTraj = addCheck(types, tr("Hide Traj"), false, nullptr);
    //: Прозрачность
    actOpacityHideTraj = addCheck(types, tr("Opacity"), false, nullptr);
    types->addSeparator();
    //: Трекинг Траектории
    actTrackTraj = addCheck(types, tr("Track Traj"), true, nullptr);
    // Connected to toggled, not triggered, so that setters such as setHideTraj repaint too.
    // actSelectTraj is left out because it decides what a click does, not what is drawn.
    for (QAction *a : {actHideTraj, actOpacityHideTraj, actTrackTraj})
        connect(a, &QAction::toggled, this, &ZqVisualWidget::requestFrame);
    TButtonType->setMenu(types);
}

// What the view shows changes with these; without them it paints nothing.
void ZqVisualWidget::followMachine()
{
    connect(program, &ZqGProgram::changedReadyIndexData, this, &ZqVisualWidget::requestFrame);
    connect(program, &ZqGProgram::changedActivElement, this, &ZqVisualWidget::requestFrame);
    connect(program, &ZqGProgram::changedProgram, this, &ZqVisualWidget::requestFrame, Qt::QueuedConnection);
    connect(program, &ZqGProgram::changedLastMovElement, this, &ZqVisualWidget::requestFrame, Qt::QueuedConnection);
    // The signal comes from the program's thread, so GUI work has to be queued. The direct
    // connection to resetProgramBuffer, made in the constructor, has by then already run for this
    // build.
    connect(program, &ZqGProgram::startedBuildShow, this, &ZqVisualWidget::requestFrame, Qt::QueuedConnection);
    for (auto changed : {&ZqGProgram::startedBuildShow, &ZqGProgram::changedProgram})
        connect(program, changed, this, &ZqVisualWidget::showCut, Qt::QueuedConnection);
    connect(machine, &ZqGMachine::changedBusy, this, &ZqVisualWidget::requestFrame);
    connect(machine, &ZqGMachine::changedPause, this, &ZqVisualWidget::requestFrame);
    connect(machine, &ZqGMachine::changedHomePosition, this, &ZqVisualWidget::requestFrame);
    connect(machine, &ZqGMachine::changedCurrentIndex, this, &ZqVisualWidget::requestFrame);
    // The drives are added in the machine's start, before it is ready.
    connect(machine, &ZqGMachine::changedReady, this, &ZqVisualWidget::followDrives);
    connect(machine, &ZqGMachine::changedDrives, this, &ZqVisualWidget::followDrives);
    connect(machine->getGCode(), &ZqGCode::changedSC, this, &ZqVisualWidget::requestFrame);
    connect(machine->getGCode(), &ZqGCode::changedTool, this, &ZqVisualWidget::requestFrame);
    connect(machine->getHeightMap(), &ZqHeightMap::changedShown, this, &ZqVisualWidget::requestFrame);
    // Covers drives that exist before the view does; later ones arrive through the two signals
    // above.
    followDrives();
}

// Runs again whenever the machine is ready or its drives change. The old connections go first;
// without that, a drive that stays would be connected twice and ask for two frames per move.
void ZqVisualWidget::followDrives()
{
    for (const QMetaObject::Connection &c : qAsConst(driveConnections))
        disconnect(c);
    driveConnections.clear();
    update();
    for (ZqDrive *d : machine->getDriveList()) {
        driveConnections << connect(d, &ZqDrive::changedPosition, this, &ZqVisualWidget::requestFrame);
        driveConnections << connect(d, &ZqDrive::changedMinPosition, this, &ZqVisualWidget::requestFrame);
        driveConnections << connect(d, &ZqDrive::changedMaxPosition, this, &ZqVisualWidget::requestFrame);
    }
}

// Qt merges update() calls made before the next paint, so a burst of signals costs one frame.
// Taking no arguments, it fits signals of different signatures.
void ZqVisualWidget::requestFrame()
{
    update();
}

// Something changes on its own: the spindle turns the tool marker, the
// program builds its preview or the view has not taken all of it yet, the
// machine runs.
bool ZqVisualWidget::isLive() const
{
    // A paused run does not count by itself: busy and paused, with the spindle at 0 and no build
    // or points outstanding, gives false. pointsPending is atomic because the program's thread may
    // change it during this read.
    return machine->getStateSpindle() != 0 || program->isRunBuild() || uploadMissed || pointsPending
           || (machine->isBusy() && !machine->isPause());
}

// ---- settings

bool ZqVisualWidget::isHideTraj() const
{
    return actHideTraj->isChecked();
}

// The action holds the setting. toggled, and with it a repaint, follows only if the value really
// changes.
void ZqVisualWidget::setHideTraj(bool on)
{
    actHideTraj->setChecked(on);
}

bool ZqVisualWidget::isOpacityHideTraj() const
{
    return actOpacityHideTraj->isChecked();
}

void ZqVisualWidget::setOpacityHideTraj(bool on)
{
    actOpacityHideTraj->setChecked(on);
}

bool ZqVisualWidget::isSelectTraj() const
{
    return actSelectTraj->isChecked();
}

void ZqVisualWidget::setSelectTraj(bool on)
{
    actSelectTraj->setChecked(on);
}

bool ZqVisualWidget::isEnableTrack() const
{
    return actTrackTraj->isChecked();
}

void ZqVisualWidget::setEnableTrack(bool on)
{
    actTrackTraj->setChecked(on);
}

void ZqVisualWidget::setOpacityHideValue(float value)
{
    opacityHideValue = value;
    update();
}

// Takes effect at the next fit, so no repaint. getViewOffset limits it further to a quarter of the
// window: a border of 1000 in a window 800 wide counts as 200 across.
void ZqVisualWidget::setBorderView(int border)
{
    borderView = qBound(0, border, maxBorderView);
}

void ZqVisualWidget::setSelectRadius(int radius)
{
    selectRadius = qBound(0, radius, maxSelectRadius);
}

void ZqVisualWidget::setHideColor(QColor _color)
{
    hideColor = _color;
    update();
}

void ZqVisualWidget::setSentColor(QColor _color)
{
    sentColor = _color;
    update();
}

void ZqVisualWidget::setTrackColor(QColor _color)
{
    trackColor = _color;
    update();
}

// Checks the action with data n and runs its slot. In an exclusive group trigger() leaves a
// checked action checked but still emits triggered, so choosing the current type again repeats its
// work, such as a new preview build. An n that matches no action changes nothing.
void ZqVisualWidget::selectInGroup(QActionGroup *group, int n)
{
    for (QAction *a : group->actions()) {
        if (a->data().toInt() == n) {
            a->setChecked(true);
            a->trigger();
            return;
        }
    }
}

void ZqVisualWidget::setTypeView(int n)
{
    selectInGroup(groupTypeView, n);
}

void ZqVisualWidget::setTypeOffset(int n)
{
    selectInGroup(groupTypeOffset, n);
}

// ---- show flags

void ZqVisualWidget::setViewProgram()
{
    // Flips the flag in step with the menu mark, which flips on the same click. A call from
    // elsewhere would move the flag without the mark.
    showProgram = !showProgram;
    update();
}

void ZqVisualWidget::setViewErrPosition()
{
    showErrPosition = !showErrPosition;
    update();
}

void ZqVisualWidget::setViewMill()
{
    showMill = !showMill;
    update();
}

void ZqVisualWidget::setViewLimits()
{
    showLimits = !showLimits;
    update();
}

void ZqVisualWidget::setViewRotPoint()
{
    showRotPoint = !showRotPoint;
    update();
}

void ZqVisualWidget::on_TButtonRot()
{
    // Affects dragging with the left button: true turns the view, false moves it. The icon shows
    // the mode now in force, and the start value false matches the icon set in createButtons.
    modeRotView = !modeRotView;
    TButtonRot->setIcon(QIcon(QPixmap(modeRotView ? QStringLiteral(":/data/icons/viewRot.png")
                                                  : QStringLiteral(":/data/icons/viewMov.png"))));
}

// ---- view and offset types

// The preview is built anew for the view type; the view origin goes to the
// window centre once the build has started.
void ZqVisualWidget::prepareBuild(int type)
{
    typeView = type;
    // Track points are kept in the coordinates of the view type they were taken in, so they would
    // lie in the wrong place under a new one.
    trackPoints.clear();
    // The model and tool offset settings must be in place before updateShowTraj below. For GModel
    // the tool offset switch is left as it was; of the other two types, XYZ turns it on and
    // XYZtool turns it off.
    if (type == viewGModel) {
        program->setGModelData(machine->getGModel()->getData());
        program->setEnableGModel(true);
    } else {
        program->setGModelData(ZqGModelData());
        program->setEnableGModel(false);
        program->setEnableToolOffset(type == viewXYZ);
    }
    // A local copy of the interpreter state, so the active system's number and its offset come
    // from the same moment.
    const ZqGCode state(machine->getCurGCodeData());
    const ZqGPoint o = state.getOffsetSC(state.getActivSC());
    viewModel.setData(machine->getGModel()->getData());
    viewModel.setOffsetFrame(ZqFrame(o.x, o.y, o.z));
    program->updateShowTraj();
    // A fixed wait, not a signal from the build. With the view as context object, the call is
    // dropped if the view is deleted first.
    QTimer::singleShot(centreDelayMs, this, &ZqOpenGL::setViewFrame);
}

void ZqVisualWidget::setViewXYZ()
{
    prepareBuild(viewXYZ);
}

void ZqVisualWidget::setViewXYZtool()
{
    prepareBuild(viewXYZtool);
}

void ZqVisualWidget::setViewGModel()
{
    prepareBuild(viewGModel);
}

void ZqVisualWidget::updateViewGModel()
{
    // In the other view types the preview is not built through the model, so a changed model needs
    // no rebuild.
    if (typeView == viewGModel)
        setViewGModel();
}

void ZqVisualWidget::setViewOffsetModel()
{
    // Set before setViewCenter, because getShowMatrix and getViewOffset both read it while
    // fitting.
    typeOffset = offsetModel;
    setViewCenter();
}

void ZqVisualWidget::setViewOffsetTool()
{
    // With this type the fit puts the offset at zero, so the tool, the origin of the show matrix,
    // lands in the window centre; with a drawable preview the zoom is kept.
    typeOffset = offsetTool;
    setViewCenter();
}

// With the offset type Tool the tool is the view's reference: in XYZ its
// point, otherwise its frame through the kinematic model.
QMatrix4x4 ZqVisualWidget::getShowMatrix()
{
    return getShowMatrix(viewMatrix);
}

QMatrix4x4 ZqVisualWidget::getShowMatrix(const QMatrix4x4 &m)
{
    if (typeOffset != offsetTool)
        return m;
    const ZqGPoint p = machine->getCurrentPosition(false);
    if (typeView == viewXYZ) {
        QMatrix4x4 t;
        t.translate(float(p.x), float(p.y), float(p.z));
        // The inverse shift is applied first and m after it: with the tool at (10, 0, 5), the path
        // point (10, 0, 5) goes to the origin and the view turns about it.
        return m * t.inverted();
    }
    // Undoes the rotation of the tool frame as well as its position, so the tool keeps its
    // attitude on screen and the path moves around it.
    return m * toMatrix(viewModel.getFrame(p)).inverted();
}

QMatrix4x4 ZqVisualWidget::toMatrix(const ZqFrame &frame)
{
    // The angle order must stay the one toFrame takes apart, since getViewOffset turns the frames
    // from toFrame back into matrices.
    return frame.toM(FRAME_ZYX).toQMatrix4x4();
}

ZqFrame ZqVisualWidget::toFrame(const QMatrix4x4 &m)
{
    const float toDeg = float(180.0 / M_PI);
    // In Rz(a) × Ry(b) × Rx(c) the first column is (cos a cos b, sin a cos b, -sin b), so h is
    // |cos b| and b falls within -90 to 90 degrees. A quarter turn about Z has m(0, 0) = 0 and
    // m(1, 0) = 1, which gives h = 1, b = 0 and a = 90.
    const float h = std::hypot(m(0, 0), m(1, 0));
    ZqFrame f(m(0, 3), m(1, 3), m(2, 3));
    f.b = std::atan2(-m(2, 0), h) * toDeg;
    // At b = ±90 the Z and X turns share one axis and only their combination is known: a is set to
    // 0 and c carries the whole turn.
    if (h == 0) {
        f.a = 0;
        // With a = 0, m(0, 1) is sin c for b = 90 and -sin c for b = -90, while m(1, 1) is cos c
        // in both; the sign of b corrects for that.
        f.c = (f.b > 0 ? 1 : f.b < 0 ? -1 : 0) * std::atan2(m(0, 1), m(1, 1)) * toDeg;
    } else {
        f.a = std::atan2(m(1, 0), m(0, 0)) * toDeg;
        f.c = std::atan2(m(2, 1), m(2, 2)) * toDeg;
    }
    return f;
}

// ---- buttons, mouse and keys

void ZqVisualWidget::placeVisualElements()
{
    const int w = width();
    // The rest hangs on this button: the zoom buttons sit beside it, and the left column starts
    // below the zoom-out button, so the order of the moves matters.
    TButtonRot->move(w / 2 - TButtonRot->width() / 2, 5);
    TButtonZoomIn->move(TButtonRot->x() - TButtonZoomIn->width() - 10, 5);
    // QRect::right() is x + width - 1, so 11 leaves the same gap of 10 pixels as on the other
    // side.
    TButtonZoomOut->move(TButtonRot->geometry().right() + 11, 5);
    TButtonView->move(5, TButtonZoomOut->geometry().bottom() + 3);
    TButtonShow->move(5, TButtonView->geometry().bottom() + 3);
    TButtonType->move(5, TButtonShow->geometry().bottom() + 3);
    TButtonCenter->move(5, TButtonType->geometry().bottom() + 10);
    TButtonUpdate->move(5, TButtonCenter->geometry().bottom() + 10);
    labelCut->adjustSize();
    labelCut->move(5, height() - labelCut->height() - 5);
}

// The program's preview, or the view's copy of it, ends before the
// program does: the operator sees where.
void ZqVisualWidget::showCut()
{
    int line = program->getPreviewCutLine();
    {
        // The program's thread can clear the view's copy at a build start, so the field is read
        // under the lock, which is released before the label is touched.
        QMutexLocker lock(&viewMutex);
        // Takes the earlier of two cuts, where a negative number means none: 900 and 700 give 700,
        // -1 and 700 give 700, 900 and -1 give 900.
        if (droppedAfterLine >= 0 && (line < 0 || droppedAfterLine < line))
            line = droppedAfterLine;
    }
    labelCut->setVisible(line >= 0);
    if (line < 0)
        return;
    labelCut->setText(tr("The path is drawn up to line %1 only: the preview reached its point limit.").arg(line));
    // The label's size changes with its text, so it is measured and put back at the bottom edge.
    placeVisualElements();
}

void ZqVisualWidget::showEvent(QShowEvent *event)
{
    placeVisualElements();
    ZqOpenGL::showEvent(event);
}

void ZqVisualWidget::resizeEvent(QResizeEvent *event)
{
    placeVisualElements();
    ZqOpenGL::resizeEvent(event);
}

void ZqVisualWidget::mousePressEvent(QMouseEvent *event)
{
    lastMousePos = event->pos();
    // buttons() lists what is held, not just what was pressed: with the left button down, pressing
    // the middle one picks again.
    if (event->buttons() & Qt::LeftButton) {
        selectedElement = selectElement(event->pos().x(), event->pos().y());
        // A click on empty space gives 0: the edited element stays, but selectedElement is cleared
        // and the view then turns about the middle of the preview.
        if (selectedElement != 0 && isSelectTraj()) {
            setEditElement(selectedElement);
            emit changedEditElement(editElement);
        }
        updatePointRot(selectedElement);
    } else if (event->buttons() & Qt::MiddleButton) {
        // Nothing is picked here; the point is worked out again from the last pick, as the preview
        // may have been rebuilt since.
        updatePointRot(selectedElement);
    }
    event->accept();
}

void ZqVisualWidget::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::MouseButtons buttons = event->buttons();
    if (!(buttons & (Qt::LeftButton | Qt::MiddleButton)))
        return;
    const QPoint d = event->pos() - lastMousePos;
    // The middle button turns the view, or moves it with Ctrl held, whatever the mode; the left
    // button follows modeRotView. If both are held, the middle button's rule applies.
    const bool pan = buttons & Qt::MiddleButton ? QApplication::keyboardModifiers() & Qt::ControlModifier
                                                : !modeRotView;
    if (pan) {
        // Window y grows downwards and view y upwards, hence the minus.
        movView(d.x(), -d.y(), 0);
    } else {
        // Three pixels a degree, about the screen's vertical and horizontal.
        const ZqMatrix4d turn = getRotMatrix(0, d.x() / 3.0, 0) * getRotMatrix(d.y() / 3.0, 0, 0);
        // Multiplied from the left, so the turn is about the screen's axes and not the already
        // turned model's. A drag of 30 pixels to the right turns by 10 degrees.
        viewMatrix = turn.toQMatrix4x4() * viewMatrix;
        update();
    }
    // The next move is measured from here, so a drag adds up small steps.
    lastMousePos = event->pos();
}

void ZqVisualWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The identity matrix drops the rotation; setViewCenterFrame also zeroes the offset and takes
    // the fitted zoom. Qt has already delivered the first press of the double click, so its pick
    // has taken place.
    Q_UNUSED(event)
    setViewCenterFrame(QMatrix4x4());
}

void ZqVisualWidget::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A usual wheel notch is 120 units. zoomDir reverses the wheel but not the zoom buttons.
    zoomView(event->position().toPoint(), zoomDir ? -delta : delta);
}

void ZqVisualWidget::keyPressEvent(QKeyEvent *event)
{
    // Key events arrive accepted, so the empty handler swallows them; the base class would pass
    // them on to the parent.
    Q_UNUSED(event)
}

// ---- the tool marker and the frames

void ZqVisualWidget::updateRotTool()
{
    QMutexLocker lock(&viewMutex);
    // A state of 1 turns the marker by -4 degrees a step, a negative state turns it the other way
    // and 0 leaves it. fmod keeps the angle between -360 and 360, for example -362 becomes -2, so
    // the float does not lose precision in a long run.
    angleRotTool = std::fmod(angleRotTool - toolTurnStep * float(machine->getStateSpindle()), 360.0f);
}

void ZqVisualWidget::updateTrajProgram()
{
    showCut();
    update();
}
