// The machine object: construction, start-up in the machine thread,
// switching on and off, operator messages, the busy flag and the drives.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqevscript.h"
#include "zqgdrive.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"
#include "zqpaths.h"
#include "zqspindle.h"
#include "zqthreadcall.h"

#include <QDir>
#include <QThread>
#include <QTimer>
#include "zqgmachinelocker.h"

namespace {
const char *defaultPercentManual = "0.1,0.25,1,5,10,25,50,75,100";
}

ZqGMachine::ZqGMachine(ZqGProgram *program, ZqEVScript *mScript, ZqEVScript *lScript, QObject *parent)
    : ZqMachine(parent), heightMap(this), m_GProgram(program), MScript(mScript), LScript(lScript),
      probing(std::make_unique<ZqProbing>()), configFiles(std::make_unique<ZqMachineConfig>())
{
    ZqGMachineLocker::watchSignals(this);
    m_GCode.setGCode(54);
    answerClock.start();
    // The script folder comes with the scripts' first writing.
    QDir().mkpath(ZqPaths::configFile(QStringLiteral("icons")));
    placeScripts();
    setPercentManualStr(QString::fromLatin1(defaultPercentManual));
    // Straight to the operator: a refused height map does not pause the machine.
    connect(&heightMap, &ZqHeightMap::sendMessage, this, &ZqGMachine::sendMessage);
    // A script's table write the file could not hold: the script is told by
    // false, the operator by the reason.
    connect(&m_GCode, &ZqGCode::refusedEntry, this, [this](const QString &why) { postMessage(why, 0); });
    connect(&returnMove, &ZqPauseReturn::arrived, this, &ZqGMachine::returnArrived);
    connect(&returnMove, &ZqPauseReturn::failed, this, &ZqGMachine::returnFailed);
    xhc.init(ZqXHC::defaultVendorId, ZqXHC::defaultProductId, 10);
}

ZqGMachine::~ZqGMachine()
{
    saveConfig();
    // The link closes in the device's thread while that still delivers the
    // controller's last acknowledgements; the device goes with the thread.
    if (motDevice && isRunning()) {
        Taviro *device = motDevice;
        if (!ZqThreadCall::run(device, [device] { device->closeConnect(); }, closeCallWaitMs))
            qCWarning(lcMachine) << "machine thread did not take the link's close in" << closeCallWaitMs
                                 << "ms: the link closes with the device as the thread ends";
    }
    stopThread();
    motDevice = nullptr;
    qCDebug(lcMachine) << "end GMachine";
}

ZqModule *ZqGMachine::module(int kind) const
{
    return motDevice ? motDevice->getModule(ZqModule::typeModule(kind)) : nullptr;
}

ZqModulePlanner *ZqGMachine::planner() const
{
    return static_cast<ZqModulePlanner *>(module(ZqModule::typeMPlanner));
}

// Machine thread, before its event loop.
void ZqGMachine::init()
{
    qCDebug(lcMachine) << "Init GMachine" << QThread::currentThread();
    if (!QDir(ZqPaths::configDir()).exists())
        QDir().mkdir(ZqPaths::configDir());

    motDevice = new Taviro(getThreadContext());
    // The message names an element of the device: its kind is read here, in
    // the thread the element lives and dies in, and only then queued.
    connect(motDevice, &ZqElement::sendMessage, motDevice, [this](QObject *source, QString text, int code) {
        if (isDeviceMessageShown(source))
            QMetaObject::invokeMethod(this, [=] { setMessage(source, text, code); }, Qt::QueuedConnection);
    });
    // Set before the reset's message is queued, so no command slips in
    // before the reset it brings; cleared after that reset, in order.
    connect(motDevice, &ZqDevice::controllerReset, motDevice, [this] {
        controllerResetPending = true;
        // Counted before the flag is set: whoever reads the flag set also
        // sees the drives' homes still to be cleared.
        ++homesToClear;
        positionsLost = true;
        holdSpindleOutputsOff();
        loseHome();
    });
    connect(motDevice, &ZqDevice::controllerRestored, this, &ZqGMachine::controllerRestored, Qt::QueuedConnection);
    connect(motDevice, &ZqDevice::controllerDropped, motDevice, [this] { controllerLetGo(); });

    loadConfig();
    correction.updateMainDimXYZ();
    correction.updateGModel();
    initMScript();
    initLScript();
    initJoystick();
    initXHC();
    initHeightMap();
    initDrivesObj();
    initMAxisObj();
    setTimeoutActions();
    if (MScript && LScript) {
        MScript->addObject(LScript, QStringLiteral("LSCRIPT"));
        LScript->addObject(MScript, QStringLiteral("MSCRIPT"));
    }

    auto *saveTimer = new QTimer(getThreadContext());
    connect(saveTimer, &QTimer::timeout, saveTimer, [this] { saveConfig(); });
    saveTimer->start(saveIntervalMs);

    if (!firmwareAccepted()) {
        qCDebug(lcMachine) << "ZqGMachine firmware outside the window" << motDevice->getVersion().toString();
        motDevice->closeConnect();
        return;
    }
    setReady(true);
}

// A device that is neither ready nor in use by another program (which
// tells who it is) has told nothing about its firmware: the machine starts
// without a controller.
bool ZqGMachine::firmwareAccepted() const
{
    const ZqVersion version = motDevice->getVersion();
    const ZqVersion &min = ZqDevice::minVersion;
    const ZqVersion &max = ZqDevice::maxVersion;
    if (min == 0 && max == 0)
        return true;
    const bool outside = (max != 0 && version > max) || version < min;
    return !(outside && (motDevice->isReady() || motDevice->isInUse()));
}

// What the controller stops by itself when the program dies or hangs (its
// heartbeat times out) or the link is lost: the axes and the planner at once
// on the heartbeat, and every module that moves or switches power at least
// by its own stop. A stop the controller file names stays; "nothing", which
// older files hold, does not.
void ZqGMachine::setTimeoutActions()
{
    for (ZqModule::typeModule kind : {ZqModule::typeMAxis, ZqModule::typeMPlanner, ZqModule::typeMSpindle,
                                      ZqModule::typeMIOPut, ZqModule::typeMPWM, ZqModule::typeMAIOPut,
                                      ZqModule::typeMMPG}) {
        ZqModule *m = module(kind);
        if (!m)
            continue;
        const bool motion = kind == ZqModule::typeMAxis || kind == ZqModule::typeMPlanner;
        const ZqModule::typeActionTO stop =
            motion || kind == ZqModule::typeMSpindle ? ZqModule::TO_sdStop : ZqModule::TO_toDefault;
        if (motion)
            m->setActTimeoutHeart(ZqModule::TO_emgStop);
        else if (m->getActTimeoutHeart() == ZqModule::TO_empty)
            m->setActTimeoutHeart(stop);
        if (m->getActTimeoutConnect() == ZqModule::TO_empty)
            m->setActTimeoutConnect(stop);
    }
}

void ZqGMachine::initHeightMap()
{
    registerInBoth(&heightMap, QStringLiteral("HMAP"));
}

void ZqGMachine::initDrivesObj()
{
    for (ZqDrive *d : qAsConst(driveList))
        registerInBoth(d, QStringLiteral("DRIVE") + d->getName());
}

void ZqGMachine::initMAxisObj()
{
    if (ZqModule *axes = module(ZqModule::typeMAxis))
        registerInBoth(axes, QStringLiteral("MAXIS"));
}

void ZqGMachine::registerInBoth(QObject *object, const QString &name)
{
    if (MScript)
        MScript->addObject(object, name);
    if (LScript)
        LScript->addObject(object, name);
}

void ZqGMachine::setEnable(bool on)
{
    if (handedToGuiThread("setEnable", [=] { setEnable(on); }))
        return;
    qCDebug(lcMachine) << "ZqGMachine::setEnable" << on;
    // Its drives' enable would reach the controller the moment it is free.
    if (on && controllerInUse) {
        tellMessage(tr("Nothing was switched on: the controller is in use by another program."), 0);
        return;
    }
    ZqMachine::setEnable(on);
    ZqModulePlanner *mp = planner();
    ZqSpindle *spindle = mp ? mp->getSpindle() : nullptr;
    if (on) {
        heartbeatLapse = false;
        for (ZqDrive *d : qAsConst(driveList))
            d->setEnable(true);
        if (spindle)
            spindle->setEnable(true);
        // The files' texts for the enabling below: an engine still busy with
        // a task or a read takes them all the same.
        if (LScript)
            LScript->loadBaseCode(loadLScript(), false);
        if (MScript)
            MScript->loadBaseCode(loadMScript(), false);
        if (LScript)
            LScript->setEnable(true);
        if (MScript)
            MScript->setEnable(true);
        if (MScript)
            MScript->runFunction(QStringLiteral("ON()"), true);
        if (LScript)
            LScript->runFunction(QStringLiteral("ON()"), true);
        ZqDrive::setMainPadDrives();
        initGDrives();
    } else {
        homingHeld = false;
        reset();
        if (MScript)
            MScript->runFunction(QStringLiteral("OFF()"), true);
        if (LScript)
            LScript->runFunction(QStringLiteral("OFF()"), true);
        if (MScript)
            MScript->setEnable(false);
        if (LScript)
            LScript->setEnable(false);
        if (ZqMPG *wheel = getMPG())
            wheel->setEnable(false);
        for (ZqDrive *d : qAsConst(driveList))
            d->setEnable(false);
        if (spindle)
            spindle->setEnable(false);
        // Spindles the planner does not drive (an output task's) stop too.
        if (auto *spindles = static_cast<ZqModuleSpindle *>(module(ZqModule::typeMSpindle)))
            spindles->stopElements();
        stopMov();
    }
    updatePosible();
}

// Machine thread: whether a message the device relays reaches the operator.
// Axes report their own faults to their drives, which tell the operator.
bool ZqGMachine::isDeviceMessageShown(QObject *source)
{
    const auto *element = qobject_cast<const ZqElement *>(source);
    if (!element)
        return true;
    if (element->getTypeElement() == ZqElement::typeEAxis)
        return false;
    if (element->getTypeElement() != ZqElement::typeEEmpty) {
        qCDebug(lcMachine) << "ZqGMachine::setMessage undefined element" << element->getTypeElement();
        return true;
    }
    const auto *m = qobject_cast<const ZqModule *>(source);
    if (!m)
        return true;
    if (m->getTypeModule() == ZqModule::typeMAxis)
        return false;
    if (m->getTypeModule() != ZqModule::typeDevice)
        qCDebug(lcMachine) << "ZqGMachine::setMessage undefined module" << m->getTypeModule();
    return true;
}

void ZqGMachine::setMessage(QObject *obj, QString mess, int code)
{
    qCDebug(lcMachine) << "ZqGMachine::setMessage" << code;
    if (code < 0) {
        ZqGMachineLocker::whenReleased([this] { emit error(); });
        reset();
    } else if (code == 0) {
        setPause(true);
    }
    ZqGMachineLocker::whenReleased([this, obj, mess, code] { emit sendMessage(obj, mess, code); });
}

void ZqGMachine::tellMessage(const QString &text, int code)
{
    ZqGMachineLocker::whenReleased([this, text, code] { emit sendMessage(this, text, code); });
}

void ZqGMachine::updateBusy()
{
    ZqModulePlanner *mp = planner();
    bool queued;
    {
        ZqGMachineLocker traj(&trajMutex);
        queued = !MillTraj.isEmpty();
    }
    // A lost controller's last report is no longer what it does.
    const bool planning = mp && !linkLost
                          && (!(mp->getFlags() & ZqModulePlanner::PLF_EMPTY) || (mp->getFlags() & ZqModulePlanner::PLF_HOLD));
    const bool runProgram = runGProgramFlag || queued || planning;
    const bool activ = isAuto() || pause;
    const bool activDrive = ZqDrive::isActivDrives();
    const bool runScript = MScript && MScript->isBusy();
    qCDebug(lcMachine) << "ZqGMachine::updateBusy()"
                       << "runProgram" << runProgram << "isActiv" << activ
                       << "activDrive" << activDrive << "runScript" << runScript;
    const bool now = runProgram || activ || activDrive || runScript;
    if (now == busy)
        return;
    busy = now;
    ZqGMachineLocker::whenReleased([this, now] { emit changedBusy(now); });
}

bool ZqGMachine::addDrive(ZqGDrive *drive)
{
    qCDebug(lcMachine) << "ZqGMachine::addDrive" << (drive ? drive->getName() : QString());
    if (!ZqMachine::addDrive(drive))
        return false;
    drive->setGMachine(this);
    if (drive->thread() != thread())
        drive->moveToThread(thread());
    drive->setParent(this);
    connect(drive, &ZqDrive::finished, this, &ZqGMachine::setFinished, Qt::QueuedConnection);
    connect(drive, &ZqDrive::paused, this, &ZqGMachine::setFinished, Qt::QueuedConnection);
    connect(drive, &ZqDrive::sendMessage, this, &ZqGMachine::setMessage, Qt::QueuedConnection);
    connect(drive, &ZqDrive::changedAuto, this, &ZqGMachine::updateBusy, Qt::QueuedConnection);
    return true;
}

bool ZqGMachine::removeDrive(ZqGDrive *drive)
{
    if (!drive || !driveList.contains(drive))
        return false;
    disconnect(drive, nullptr, this, nullptr);
    ZqMachine::removeDrive(drive);
    return true;
}
