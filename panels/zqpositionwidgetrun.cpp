// The position panel's run controls: on/off, homing, start, pause, stop,
// reset, the planner's run mode and ignored inputs, the program start menu
// and the command line.
#include "zqpositionwidget.h"

#include "zqenternum.h"
#include "zqevscript.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqgprogramwidget.h"
#include "zqlogpanels.h"
#include "zqmoduleplanner.h"
#include "zqtextform.h"

#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
const QString ignoreText = QStringLiteral("ignore");
const QString inPauseText = QStringLiteral("inPause");
const QString inStopText = QStringLiteral("inStop");
} // namespace

QMenu *ZqPositionWidget::buildMainMenu()
{
    auto *menu = new QMenu;
    m_programMenu = menu->addMenu(tr("Program"));
    m_programMenu->addAction(tr("Start"), this, [this] {
        if (settleProgramEdits())
            startProgram(0);
    });
    m_programMenu->addAction(tr("Start at..."), this, &ZqPositionWidget::startAt);
    m_programMenu->addAction(tr("Continue..."), this, &ZqPositionWidget::continueProgram);
    m_programMenu->addAction(tr("Start at M6..."), this, &ZqPositionWidget::startAtM6);
    connect(m_GMachine, &ZqGMachine::changedReadyRunList, m_programMenu->menuAction(),
            [this] { m_programMenu->menuAction()->setDisabled(m_GMachine->isReadyRunList()); });

    QMenu *mode = menu->addMenu(tr("Mode"));
    auto *group = new QActionGroup(mode);
    const QStringList modes = {tr("normal"), tr("one element"), tr("one block")};
    for (int i = 0; i < modes.size(); ++i) {
        QAction *a = mode->addAction(modes.at(i), this, [this, i] { setModeRun(i); });
        a->setCheckable(true);
        a->setChecked(i == ZqModulePlanner::MR_normal);
        a->setVisible(i != ZqModulePlanner::MR_oneBlock);
        group->addAction(a);
    }
    connect(m_GMachine, &ZqGMachine::changedPossibleEditModeRun, mode->menuAction(),
            [this, mode] { mode->menuAction()->setEnabled(m_GMachine->isPossiblyEditModeRun()); });

    QMenu *g28 = menu->addMenu(tr("G28"));
    g28->addAction(tr("set"), this, &ZqPositionWidget::onPBsetG28);
    g28->addAction(tr("get"), this, &ZqPositionWidget::onPBgetG28);

    QMenu *ignore = menu->addMenu(tr("Ignore"));
    for (const QString &text : {inPauseText, inStopText}) {
        QAction *a = ignore->addAction(text);
        a->setCheckable(true);
        const int role = text == inPauseText ? ZqModulePlanner::inPlanner_pause : ZqModulePlanner::inPlanner_stop;
        connect(a, &QAction::toggled, this, [this, role](bool on) { setIgnoreInput(role, on); });
    }
    connect(ignore, &QMenu::aboutToShow, this, [this, ignore] { showIgnoreMarks(ignore, inPauseText, inStopText); });

    menu->addAction(tr("Reset task") + QStringLiteral("(ESC)"), m_GMachine, &ZqGMachine::reset);
    actShowRealPos = menu->addAction(tr("Show real Pos."));
    actShowRealPos->setCheckable(true);
    actShowAllDrive = menu->addAction(tr("Show all drive."));
    actShowAllDrive->setCheckable(true);
    connect(actShowAllDrive, &QAction::triggered, this, &ZqPositionWidget::sortDrives);
    return menu;
}

// The menu of the pause or stop button: one "ignore" entry for its input.
QMenu *ZqPositionWidget::ignoreMenu(int role)
{
    auto *menu = new QMenu(this);
    QAction *a = menu->addAction(ignoreText);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this, role](bool on) { setIgnoreInput(role, on); });
    const bool pauseRole = role == ZqModulePlanner::inPlanner_pause;
    connect(menu, &QMenu::aboutToShow, this, [this, menu, pauseRole] {
        showIgnoreMarks(menu, pauseRole ? ignoreText : QString(), pauseRole ? QString() : ignoreText);
    });
    return menu;
}

void ZqPositionWidget::showIgnoreMarks(QMenu *menu, const QString &pauseText, const QString &stopText)
{
    ZqModulePlanner *mp = planner();
    if (!mp)
        return;
    for (QAction *a : menu->actions()) {
        // Only the marks follow the planner: no toggle goes back to it.
        const QSignalBlocker quiet(a);
        if (!pauseText.isEmpty() && a->text() == pauseText)
            a->setChecked(mp->isIgnorePause());
        else if (!stopText.isEmpty() && a->text() == stopText)
            a->setChecked(mp->isIgnoreStop());
    }
}

void ZqPositionWidget::setIgnoreInput(int role, bool on)
{
    if (ZqModulePlanner *mp = planner())
        mp->setIgnoreInput(ZqModulePlanner::typeInputPlanner(role), on);
}

void ZqPositionWidget::setModeRun(int mode)
{
    if (ZqModulePlanner *mp = planner())
        mp->setModeRun(ZqModulePlanner::modeRunPlanner(mode));
}

// Without a planner (no controller configured yet) nothing can run.
void ZqPositionWidget::updateRunControls()
{
    const bool present = planner();
    for (QWidget *w : {static_cast<QWidget *>(pbStart), static_cast<QWidget *>(pbPause),
                       static_cast<QWidget *>(pbStop)})
        w->setEnabled(present);
    m_programMenu->setEnabled(present);
    if (!present)
        ui.cbExGCode->setEnabled(false);
}

void ZqPositionWidget::onOffMachine()
{
    m_GMachine->setEnable(!m_GMachine->isEnable());
}

void ZqPositionWidget::findDrives()
{
    if (m_GMachine->isEnable())
        m_GMachine->goDrivesFind();
    else
        m_GMachine->setDrivesFinded();
}

void ZqPositionWidget::start()
{
    if (m_GMachine->isPause() || m_GMachine->isReadyRunList())
        m_GMachine->startMov();
    else if (!m_GMachine->isRunGProgram() && settleProgramEdits())
        startProgram(0);
}

// Machine thread: only posts the click to the panel.
void ZqPositionWidget::startInput(bool active)
{
    if (!active)
        return;
    qCDebug(lcPanels) << "inStart" << true;
    QTimer::singleShot(0, this, [this] { pbStart->animateClick(startInputClickMs); });
}

void ZqPositionWidget::pause()
{
    m_GMachine->setPause(true);
}

void ZqPositionWidget::stop()
{
    if (!m_GMachine->isPause()) {
        if (ZqEVScript *engine = m_GMachine->getMScript())
            engine->reset();
        m_GMachine->stopMov();
        return;
    }
    // A move back to the pause point stops before the question.
    if (m_GMachine->getReturnMove()->isRunning())
        m_GMachine->setPause(true);
    if (QMessageBox::question(this, tr("Question"), tr("reset task?"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::NoButton)
        == QMessageBox::Yes)
        m_GMachine->reset();
}

// The window a key counts in: a floating dock or tool bar of the main window
// is the main window's.
QWidget *ZqPositionWidget::keyWindow(const QWidget *w)
{
    QWidget *top = w->window();
    while ((qobject_cast<QDockWidget *>(top) || qobject_cast<QToolBar *>(top)) && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

bool ZqPositionWidget::isStopKeyTarget(QObject *obj) const
{
    return obj->isWidgetType() && keyWindow(static_cast<QWidget *>(obj)) == keyWindow(this);
}

// Space pauses wherever the keyboard is in the window: at the first widget
// the key reaches, unless that widget types it (a text entry takes it as
// its shortcut override). Not a shortcut: the toolkit matches shortcuts
// only in the window it holds active, and keys still reach the window when
// it holds none, as after a box closes with no window manager to give the
// focus back.
bool ZqPositionWidget::isPauseKey(QObject *obj, const QKeyEvent *key) const
{
    const Qt::KeyboardModifiers combined = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->key() != Qt::Key_Space || key->isAutoRepeat() || (key->modifiers() & combined)
        || !isStopKeyTarget(obj) || !pbPause->isEnabled())
        return false;
    QKeyEvent typing(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
    typing.ignore();
    QCoreApplication::sendEvent(obj, &typing);
    return !typing.isAccepted();
}

void ZqPositionWidget::setProgramView(ZqGProgramWidget *view)
{
    m_programView = view;
}

// The program view's edits not accepted are settled before a start.
bool ZqPositionWidget::settleProgramEdits()
{
    return !m_programView || m_programView->settleEditsForRun();
}

void ZqPositionWidget::startProgram(int line)
{
    m_GMachine->runGProgramKPoint(line, 0, false, ZqGPoint(), QString());
}

void ZqPositionWidget::startAt()
{
    if (!isIdle() || !settleProgramEdits())
        return;
    ZqEnterNum d(this);
    d.ui.doubleSpinBox->setMinimum(0);
    d.ui.doubleSpinBox->setMaximum(m_GProgram->getElementCount());
    d.ui.doubleSpinBox->setValue(m_GProgram->getActivElement());
    d.ui.doubleSpinBox->setDecimals(0);
    d.ui.label->setText(tr("Which element to start processing?:"));
    d.show();
    if (d.exec() == QDialog::Accepted)
        startProgram(int(d.ui.doubleSpinBox->value()));
}

void ZqPositionWidget::continueProgram()
{
    if (!isIdle() || !settleProgramEdits())
        return;
    m_GMachine->continueGProgram(QString());
}

void ZqPositionWidget::startAtM6()
{
    if (!isIdle() || !settleProgramEdits())
        return;
    const QList<int> lines = m_GProgram->findMLines(6);
    if (lines.isEmpty()) {
        QMessageBox::information(this, tr("Finded lines"), tr("The program has no line with M6."));
        return;
    }
    QStringList items;
    for (int i : lines)
        items << tr("Line %1 : %2").arg(i).arg(ZqTextForm::excerpt(m_GProgram->getElementStr(i).simplified()));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, tr("Finded lines"), tr("Select line"), items, 0, false, &ok);
    const int index = items.indexOf(chosen);
    if (ok && index >= 0 && index < lines.size())
        startProgram(lines.at(index) + 1);
}

void ZqPositionWidget::onExGCode()
{
    m_GMachine->runGCode(ui.cbExGCode->currentText());
}
