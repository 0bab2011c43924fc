// The docks and tabs of the window.

#include "veskar.h"

#include "taviro.h"
#include "zqaxis.h"
#include "zqcalc.h"
#include "zqcamera.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqgprogramwidget.h"
#include "zqheightmapwidget.h"
#include "zqiowidget.h"
#include "zqlogapp.h"
#include "zqmessmanager.h"
#include "zqpidwidget.h"
#include "zqpositionwidget.h"
#include "zqvisualwidget.h"

#include <QDockWidget>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>

QDockWidget *Veskar::addDock(QWidget *widget, const QString &title, const QString &name, Qt::DockWidgetArea area)
{
    auto *dock = new QDockWidget(title, this);
    dock->setObjectName(name);
    dock->setWidget(widget);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                      | QDockWidget::DockWidgetFloatable);
    addDockWidget(area, dock);
    dockMenu->addAction(dock->toggleViewAction());
    return dock;
}

void Veskar::createCentralTabs()
{
    tabs = new QTabWidget(this);
    tabs->setFocusPolicy(Qt::NoFocus);
    visual = new ZqVisualWidget(program, machine);
    tabs->addTab(visual, tr("Visual"));
    tabs->addTab(new ZqCamera(this), tr("Camera"));
    setCentralWidget(tabs);
}

// The machine's base orientation in the view: a lathe's Z runs across the
// screen, and swapped X and Y jog directions turn the table half round.
void Veskar::orientVisual()
{
    QMatrix4x4 basic;
    if (machine->getCurGCodeData()->typeCode == ZqGMachine::typeTurn)
        basic = (getRotMatrix(0, 0, 90) * getRotMatrix(90, 0, 0)).toQMatrix4x4();
    if (machine->getChangedXYDir())
        basic = basic * getRotMatrix(0, 0, 180).toQMatrix4x4();
    visual->setBasicMatrix(basic);
    visual->updateViewGModel();
    visual->setViewUp();
    visual->setAnimated(true);
}

void Veskar::createDockProgram()
{
    auto *view = programView = new ZqGProgramWidget(program, this);
    connect(view, &ZqGProgramWidget::pressOpenFile, this, &Veskar::onLoadProgram);
    connect(program, &ZqGProgram::changedActivElement, view, &ZqGProgramWidget::setEditElement);
    connect(visual, &ZqVisualWidget::changedEditElement, view, &ZqGProgramWidget::setEditElement);
    connect(view, &ZqGProgramWidget::changedEditElement, visual, &ZqVisualWidget::setEditElement);
    // The text is not edited while a run list is ready. The report comes
    // queued from several threads: the state is read again where it lands.
    connect(machine, &ZqGMachine::changedReadyRunList, view,
            [this, view] { view->setEditDisabled(machine->isReadyRunList()); });
    addDock(view, tr("Program"), QStringLiteral("DProgram"), Qt::RightDockWidgetArea);
}

void Veskar::createDockIOPut()
{
    qCDebug(lcApp) << "createDockIOPut";
    ioMonitor = new ZqIOWidget;
    ioMonitor->setDevice(machine->getDevice());
    ioMonitor->Init();
    addDock(ioMonitor, tr("In/Out"), QStringLiteral("DIOPut"), Qt::LeftDockWidgetArea);
}

void Veskar::createDockHeightMap()
{
    qCDebug(lcApp) << "createDockHeightMap";
    addDock(new ZqHeightMapWidget(machine->getHeightMap(), this), tr("Height Map"), QStringLiteral("DHeightMap"),
            Qt::RightDockWidgetArea);
}

// The message list's button belongs at the end of the position panel's top
// row; until the machine is ready and the panel built, it stands in the
// status bar.
void Veskar::placeMessManager()
{
    statusBar()->addPermanentWidget(messManager);
}

void Veskar::createDockPosition()
{
    auto *dock = addDock(nullptr, tr("Positions"), QStringLiteral("DPosition"), Qt::RightDockWidgetArea);
    // A machine of many drives makes the panel taller than a small screen.
    auto *scroll = new QScrollArea(dock);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(1);
    positionPanel = new ZqPositionWidget(machine, program, scroll);
    // A start from the panel runs the text the program dock shows.
    positionPanel->setProgramView(programView);
    connect(positionPanel, &ZqPositionWidget::editPidRequested, this, &Veskar::editPidAxis);
    scroll->setWidget(positionPanel);
    dock->setWidget(scroll);
    statusBar()->removeWidget(messManager);
    positionPanel->topLayout()->addWidget(messManager);
    messManager->show();
}

// Apply retunes the axis at once; cancelling undoes nothing applied.
void Veskar::editPidAxis(ZqAxis *axis, const QString &title)
{
    ZqPidWidget editor(title, axis->getPidData(), positionPanel);
    connect(&editor, &ZqPidWidget::changedPidData, axis, [axis](const ZqPidData &pid) { axis->setPidData(pid); },
            Qt::DirectConnection);
    editor.show();
    if (editor.exec() == QDialog::Accepted)
        axis->setPidData(editor.getPidData());
}
