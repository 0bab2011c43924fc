#include "veskar.h"

#include "taviro.h"
#include "zqdialogscript.h"
#include "zqevscripttimer.h"
#include "zqfilescript.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqmessmanager.h"
#include "zqpaths.h"
#include "zqscriptplugin.h"
#include "zqvisualwidget.h"
#include "zqtbuttonscript.h"
#include "zqtimerscript.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSemaphore>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTimer>

#include <memory>

Veskar::Veskar(QWidget *parent)
    : QMainWindow(parent), instanceLock(ZqPaths::programFile(QStringLiteral("zqlock")))
{
    Q_INIT_RESOURCE(app);
    // The camera's video is a native window: its siblings, among them the
    // QML tabs, would be made native too, and a QML view cannot draw so.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setEnabled(false);
    splash = new QSplashScreen(QPixmap(QStringLiteral(":/data/icons/logoVeskar.png")));
    splash->setParent(this, splash->windowFlags() | Qt::WindowStaysOnTopHint);
    splash->showMessage(tr("Starting the machine..."), Qt::AlignLeft, Qt::black);
    // Only a lock of a living process counts, however old it is: one left by
    // a crash is taken over.
    instanceLock.setStaleLockTime(0);
    if (instanceLock.tryLock(0))
        startFirstInstance();
    else
        startSecondInstance();
}

// Only a lock another process holds means a second program; a lock that
// cannot be written (a full disk, a read-only folder) is told as it is.
// Either way this program does not run: it could not be the only one.
void Veskar::startSecondInstance()
{
    qCDebug(lcApp) << "second instance:" << instanceLock.error();
    if (instanceLock.error() == QLockFile::LockFailedError) {
        closeAtStart(QMessageBox::Information, tr("Run second program"), tr("Detect run second program. Program need close..."));
    } else {
        closeAtStart(QMessageBox::Critical, tr("Cannot start"),
                     tr("The lock file %1 cannot be written (is the disk full or the folder read-only?). "
                        "Program need close...")
                         .arg(ZqPaths::programFile(QStringLiteral("zqlock"))));
    }
}

// The window closes without asking, once the operator has read why.
void Veskar::closeAtStart(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    noConfirmation = true;
    QTimer::singleShot(secondInstanceMs, this, [this, icon, title, text] {
        QMessageBox(icon, title, text, QMessageBox::Ok, this).exec();
        close();
    });
}

void Veskar::startFirstInstance()
{
    splash->show();
    QDir().mkdir(ZqPaths::configFile(QStringLiteral("icons")));
    ZqTButtonScript::iconPath = ZqPaths::configFile(QStringLiteral("icons")) + QLatin1Char('/');
    QTimer::singleShot(splashMs, splash, &QWidget::close);

    lifeMinutes = 0;
    lifeTimer = std::make_unique<QTimer>();
    connect(lifeTimer.get(), &QTimer::timeout, this, &Veskar::addLifeM);
    lifeTimer->start(lifeTickMs);

    messManager = new ZqMessManager(this);
    messManager->setObjectName(QStringLiteral("MessManager"));
    connect(this, &Veskar::sendMessage, messManager,
            [this](const QString &text) { messManager->setMessage(this, text, 0); });

    program = new ZqGProgram;
    program->setObjectName(QStringLiteral("Program"));
    connect(program, &ZqGProgram::sendMessage, messManager,
            [this](const QString &text, int code) { messManager->setMessage(program, text, code); });

    if (!startEngines()) {
        closeAtStart(QMessageBox::Critical, tr("Cannot start"),
                     tr("The script engines did not start in %1 s. Program need close...").arg(engineStartMs / 1000));
        return;
    }
    registerScriptObjects();
    createMachine();

    toolbarsMenu = new QMenu(tr("Toolbars"), this);
    dockMenu = new QMenu(tr("Dock Widget"), this);
    createCentralTabs();

    messageLog = new ZqLog(this);
    connect(messManager, &ZqMessManager::saveLog, messageLog, &ZqLog::writeLog);
    for (ZqLog *log : {ZqLog::getInstance(), messageLog})
        connect(log, &ZqLog::writeFailed, this, &Veskar::sendMessage);
    placeMessManager();
    createDockProgram();
    createTBar1();
    createTBar2();
    sizeFirstStart();

    saveTimer = std::make_unique<QTimer>();
    connect(saveTimer.get(), &QTimer::timeout, this, &Veskar::saveConfigINI);
    saveTimer->start(saveConfigMs);

    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::East);
    setTabPosition(Qt::RightDockWidgetArea, QTabWidget::West);
    setTabPosition(Qt::TopDockWidgetArea, QTabWidget::South);
    setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::North);

    machine->start(QThread::InheritPriority);
    initStyleSheetFile();
    connect(program, &ZqGProgram::centerViewOnLoading, visual, &ZqVisualWidget::setViewCenter);
}

// The machine script's engine stays in this thread, so its tasks run on the
// window's event loop; the logic script's engine runs in its own thread.
// Without both the program cannot run: an engine whose thread still runs
// unready is left to it rather than destroyed under it.
bool Veskar::startEngines()
{
    mScript = std::make_unique<ZqEVScriptTimer>();
    mScript->setObjectName(QStringLiteral("MScript"));
    mScript->start(QThread::InheritPriority);
    lScript = std::make_unique<ZqEVScriptTimer>();
    lScript->setObjectName(QStringLiteral("LScript"));
    lScript->moveToThread(lScript.get());
    lScript->start(QThread::InheritPriority);
    const QDeadlineTimer deadline(engineStartMs);
    const bool mReady = mScript->waitReady(int(deadline.remainingTime()));
    const bool lReady = lScript->waitReady(int(deadline.remainingTime()));
    if (mReady && lReady)
        return true;
    qCWarning(lcApp) << "script engine threads not ready in" << engineStartMs << "ms:"
                     << (mReady ? "" : "MScript") << (lReady ? "" : "LScript");
    if (!stopThread(mScript.get(), "MScript"))
        mScript.release();
    if (!stopThread(lScript.get(), "LScript"))
        lScript.release();
    return false;
}

void Veskar::registerScriptObjects()
{
    lFile = std::make_unique<ZqFileScript>();
    lTimer = std::make_unique<ZqTimerScript>();
    lScript->addObject(lFile.get(), QStringLiteral("FILE"));
    lScript->addObject(lTimer.get(), QStringLiteral("TIMER"));
    // The logic engine runs in a thread of its own: the widget slots the
    // window inherits (close, show, ...) stay out of its reach.
    lScript->addObject(this, QStringLiteral("VESKAR"), QString(), ZqObjectScript::Reach::OwnClass);
    mScript->addObject(new ZqFileScript(mScript.get()), QStringLiteral("FILE"));
    mScript->addObject(new ZqTimerScript(mScript.get()), QStringLiteral("TIMER"));
    mScript->addObject(this, QStringLiteral("VESKAR"));
    mScript->addObject(program, QStringLiteral("GPROGRAM"));
    // Dialogs run on this thread, where only the machine script is evaluated.
    auto *dialogScript = new ZqDialogScript(this);
    dialogScript->setImageFolder(ZqPaths::configFile(QStringLiteral("script")) + QLatin1Char('/'));
    mScript->addObject(dialogScript, QStringLiteral("DIALOG"));
}

void Veskar::createMachine()
{
    machine = new ZqGMachine(program, mScript.get(), lScript.get());
    machine->setWindow(this);
    connect(machine, &ZqGMachine::sendMessage, messManager, [this](QObject *sender, const QString &text, int code) {
        if (ZqGMachine::isNotice(text, code))
            messManager->setNotice(sender, text, code);
        else
            messManager->setMessage(sender, text, code);
    }, Qt::QueuedConnection);
    program->setGCode(machine->getGCode());
    connect(machine->getGCode(), &ZqGCode::changedSC, program, &ZqGProgram::updateShowTraj, Qt::DirectConnection);
    connect(machine, &ZqGMachine::changedReady, this, &Veskar::readyMachine);
}

void Veskar::readyMachine()
{
    if (completed)
        return;
    completed = true;
    qCDebug(lcApp) << "readyMachine";
    // The load of the last program processes events: a box opened inside it
    // would keep the window disabled until answered.
    messManager->holdBoxes(true);
    createMenuBar();
    createTableBars();
    createTabTools();
    createTabSC();
    createDockIOPut();
    createDockPosition();
    createDockMPG();
    createDockHeightMap();
    createDockConsole(mScript.get(), tr("Console MScript"), QStringLiteral("consoleMScriptDock"));
    createDockConsole(lScript.get(), tr("Console LScript"), QStringLiteral("consoleLScriptDock"));
    initPlugins();
    if (QFile::exists(configIniFile()))
        loadConfigINI();
    else
        loadConfigXML();
    loadDataState();

    if (Taviro *device = machine->getDevice()) {
        connect(device, &ZqDevice::changedVersion, this, &Veskar::updateTitle);
        connect(device, &ZqDevice::changedInUse, this, &Veskar::updateTitle);
    }
    connect(this, &Veskar::changedLife, this, &Veskar::updateTitle);
    updateTitle();
    selectDeviceAtStart();
    setEnabled(true);
    orientVisual();
    createTabOscp();
    messManager->holdBoxes(false);
    const QString heartbeatOff = machine->heartbeatOffText();
    if (!heartbeatOff.isEmpty())
        messManager->setMessage(machine, heartbeatOff, 1);
    if (autoOn)
        QTimer::singleShot(200, machine, qOverload<>(&ZqGMachine::setEnable));
    qCDebug(lcApp) << "readyMachine end";
}

void Veskar::addLifeM()
{
    ++lifeMinutes;
    emit changedLife();
}

void Veskar::updateTitle()
{
    const float hours = float(quint32(lifeMinutes)) / 60;
    QString title = QStringLiteral("%1h ver=%2").arg(double(hours), 0, 'f', 1).arg(QLatin1String(version));
    switch (machine->getCurGCodeData()->typeCode) {
    case ZqGMachine::typeMill: title.prepend(QStringLiteral("Veskar ")); break;
    case ZqGMachine::typeTurn: title.prepend(QStringLiteral("Quenmar ")); break;
    default: break;
    }
    if (Taviro *device = machine->getDevice()) {
        if (device->getStatus() == ZqDevice::statusWork)
            title += QStringLiteral(" / ") + device->getName() + QStringLiteral(" ver=") + device->getVersion().toString();
        else if (device->isInUse())
            title += QStringLiteral(" / ") + device->getName() + QStringLiteral(" (") + device->getUID96()
                + QStringLiteral(") ") + tr("in use by another program");
        else
            title += QStringLiteral(" /noDevice (") + device->getUID96() + QLatin1Char(')');
    }
    setWindowTitle(title);
}

void Veskar::closeEvent(QCloseEvent *event)
{
    if (noConfirmation) {
        event->accept();
        return;
    }
    // Switching off on the way out stops a running program.
    const QString question = machine->isRunGProgram()
                                 ? tr("A program is running: it will be stopped. Do you really want to exit the program?")
                                 : tr("Do you really want to exit the program?");
    const auto answer = QMessageBox::question(this, tr("Confirmation:"), question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || !settleProgramEdits(tr("The program has edits that are not accepted. Save "
                                                               "them before the program ends, discard them, or "
                                                               "cancel the exit?"))) {
        event->ignore();
        return;
    }
    machine->setEnable(false);
    offerSaveAnew();
    // Told now: a failure at the machine's own last save, as it is deleted,
    // would reach no one.
    const QStringList failed = saveAtClose();
    if (!failed.isEmpty() && !quitWithoutSaved(failed)) {
        event->ignore();
        return;
    }
    qCDebug(lcApp) << "Veskar close";
    event->accept();
}

Veskar::~Veskar()
{
    qCDebug(lcApp) << "~Veskar";
    if (!noConfirmation && machine)
        shutDown();
    qCDebug(lcApp) << "Veskar END";
    instanceLock.unlock();
}

void Veskar::shutDown()
{
    machine->setEnable(false);
    waitEnginesIdle();
    const bool lStopped = stopThread(lScript.get(), "LScript");
    const bool mStopped = stopThread(mScript.get(), "MScript");
    if (machine->isReady())
        listExitFailures({settingsFailure(configIniFile(), configIniValues())});
    program->stopBuildShow();
    delete visual;
    visual = nullptr;
    // The machine saves its configuration and stops its thread itself, which
    // waits for that thread: only a thread that still answers is waited for.
    // One that does not is left running rather than destroyed under it, with
    // all it reads (the program and both engines), and the process ends
    // around it. A logic script whose thread did not stop may still call
    // the machine: the machine is left with it, its configuration saved here.
    const bool answers = machineThreadAnswers();
    const bool machineEnded = answers && lStopped;
    if (machineEnded) {
        delete machine;
    } else if (answers) {
        listExitFailures(machine->saveConfigFiles());
        qCWarning(lcApp) << "machine left running: the logic script's thread still runs";
    } else {
        qCWarning(lcApp) << "machine thread does not answer in" << machineWaitMs << "ms";
    }
    // A machine left running lets the controller go as soon as its thread
    // runs: the program has ended for the operator and for other programs.
    if (!machineEnded)
        if (Taviro *device = machine->getDevice())
            QMetaObject::invokeMethod(device, [device] { device->closeConnect(); }, Qt::QueuedConnection);
    machine = nullptr;
    if (machineEnded)
        delete program;
    program = nullptr;
    if (!lStopped || !machineEnded)
        lScript.release();
    if (!mStopped || !machineEnded)
        mScript.release();
    // An engine that did not stop may still call into a plug-in; a script
    // may have deleted one already.
    if (lStopped && mStopped)
        qDeleteAll(getPlugins());
    plugins.clear();
}

// Events keep flowing, so queued script work and messages still arrive. A
// script still running at the bound is aborted; the engines abort from their
// own event processing, which a running script lets through every second.
void Veskar::waitEnginesIdle()
{
    const auto busy = [this] { return mScript->isBusy() || lScript->isBusy(); };
    QTimer abort;
    abort.setSingleShot(true);
    connect(&abort, &QTimer::timeout, this, [this] {
        qCWarning(lcApp) << "scripts still busy at exit: reset";
        mScript->reset();
        lScript->reset();
    });
    abort.start(idleWaitMs);
    waitIdle(busy, 2 * idleWaitMs);
}

// The operator's input waits meanwhile.
void Veskar::waitIdle(const std::function<bool()> &busy, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
}

bool Veskar::machineThreadAnswers()
{
    QObject *context = machine->getThreadContext();
    if (!context || !machine->isRunning())
        return true;
    auto answered = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(context, [answered] { answered->release(); }, Qt::QueuedConnection);
    return answered->tryAcquire(1, machineWaitMs);
}

bool Veskar::stopThread(QThread *thread, const char *name)
{
    thread->quit();
    if (thread->wait(threadWaitMs))
        return true;
    qCWarning(lcApp) << name << "thread did not end in" << threadWaitMs << "ms";
    return false;
}
