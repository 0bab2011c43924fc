// The machine configuration file mmconfig.xml: reading it (with the search
// for the controller), the tables next to it, and writing it all back.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqframe.h"
#include "zqgdrive.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmoduleplanner.h"
#include "zqpaths.h"
#include "zqspindle.h"

#include "zqdamagedfile.h"
#include "zqfilewriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <memory>

namespace {
const char *foundFirmware = "FW";   // the firmware type of a controller ready to run
// How often the wait for a controller that opens looks whether another program uses it.
constexpr int inUseCheckMs = 50;
}

QString ZqGMachine::builtInConfig()
{
    return ZqMachineConfig::builtIn();
}

// Machine thread, once, from init().
void ZqGMachine::loadConfig()
{
    bool read = true;
    configFiles->load([this, &read] {
        qCDebug(lcMachine) << "load config GMachine";
        const QString configFile = ZqMachineConfig::machineFile();
        QFile file(configFile);
        ZqFileProblem problem;
        if (!file.open(QIODevice::ReadOnly)) {
            // Only a missing file is a fresh installation.
            if (QFile::exists(configFile))
                problem = ZqMachineConfig::unreadable(configFile);
            else
                file.setFileName(builtInConfig());
            if (!problem.isDamaged() && !file.open(QIODevice::ReadOnly)) {
                read = false;
                return;
            }
        }
        if (file.isOpen()) {
            // A file that does not read whole opens no controller: nothing
            // moves on drives or limits that were read only in part.
            problem = checkConfig(file);
            file.seek(0);
            QXmlStreamReader reader(&file);
            // One beyond the bound is not read at all.
            if (!ZqDamagedFile::sizeProblem(file.size()).isDamaged())
                walkConfig(reader, true, !problem.isDamaged());
        }
        if (problem.isDamaged()) {
            qCDebug(lcMachine) << "ZqGMachine::loadConfig" << problem.reason << problem.line;
            holdDamaged(configFile, problem, drivesNote(configFile, problem));
        }
        connectModules();
        if (ZqModulePlanner *mp = planner()) {
            convertLegacySpindle();
            mp->setSOut(float(m_GCode.getValue('S')));
            mp->setModeRun(ZqModulePlanner::MR_normal);
            mp->setEnableSOut(0);
            mp->stopMov();
        }
        loadTables();
    });
    if (!read)
        return;
    const int type = m_GCode.state().typeCode;
    setStateSpindle(0, 0);
    if (ZqModulePlanner *mp = planner())
        mp->setAutoOffSOut(type == typePlasma ? 200 : 0);
    setIgnoreRScriptM345(type == typePlasma);
    loadM6XData();
    updatePosible();
    m_GCode.setMaskGPoint(getMaskGPoint());
}

// Told once; nothing is written over the file in this run unless the
// operator saves anew. The note says what saving anew would drop.
void ZqGMachine::holdDamaged(const QString &file, const ZqFileProblem &problem, const QString &note)
{
    configFiles->hold(file, note);
    postMessage(ZqDamagedFile::report(file, problem), 0);
}

// The drives of the machine file: those read are in use, the others are
// what saving would drop. The count of the file is that of its drive
// elements, as far as they can be told apart in a damaged file.
QString ZqGMachine::drivesNote(const QString &file, const ZqFileProblem &problem) const
{
    const int inFile = ZqDamagedFile::count(file, {QByteArrayLiteral("<ZqGDrive"), QByteArrayLiteral("<VeskarDrive")});
    const int inUse = driveList.size();
    return ZqMachineConfig::readPart(problem) + QStringLiteral("; ")
        + tr("%1 of its %2 drives are in use, and saving drops the other %3 and every setting after the damage")
              .arg(inUse)
              .arg(std::max(inFile, inUse))
              .arg(std::max(inFile - inUse, 0));
}

// The controller named in the file: its own file describes how it was last
// reached; where it no longer answers, discovery looks for it by name and UID.
// Only a machine file and a controller file that both read whole open it.
void ZqGMachine::readDevice(QXmlStreamReader &reader, bool trusted)
{
    const QXmlStreamAttributes a = reader.attributes();
    if (!a.hasAttribute(QLatin1String("Taviro")))
        return;
    const QString name = a.value(QLatin1String("Taviro")).toString();
    // The name becomes a file name: only one the controller link accepts.
    QString deviceFile = ZqDevice::isValidName(name) ? ZqPaths::configFile(name + QLatin1String(".xml"))
                                                     : ZqDevice::defaultConfigFile();
    ZqFileProblem problem;
    Taviro known;
    if (!known.initFromFile(deviceFile, &problem)) {
        if (QFile::exists(deviceFile)) {
            problem = ZqMachineConfig::unreadable(deviceFile);
        } else {
            deviceFile = ZqDevice::defaultConfigFile();
            known.initFromFile(deviceFile);
        }
    }
    const bool found = trusted && !problem.isDamaged() && findDevice(known);
    qCDebug(lcMachine) << "find Device" << found << "open" << motDevice->isOpen();
    // A controller not opened leaves its file as it was.
    if (!trusted)
        configFiles->hold(deviceFile, tr("read whole, held with the damaged %1, which names it; saving writes the "
                                        "controller settings in use")
                                         .arg(QLatin1String(ZqMachineConfig::fileName)));
    if (problem.isDamaged()) {
        // The drives of the machine file need the controller's axes.
        holdDamaged(deviceFile, problem,
                    ZqMachineConfig::readPart(problem) + QStringLiteral("; ")
                        + tr("saving replaces it with the controller settings in use, which lack those after the "
                             "damage"));
        configFiles->hold(ZqMachineConfig::machineFile(),
                         tr("read whole, held with the damaged controller file, whose axes its drives need; saving "
                            "writes the drives in use"));
        ZqFileProblem again;
        motDevice->initFromFile(deviceFile, &again);
    } else if (!motDevice->initFromFile(deviceFile)) {
        postMessage(tr("Error read file device.") + deviceFile, 50);
    }
    // A controller another program uses gets this machine's heartbeat and
    // settings once it is free and this machine has it.
    followOwner();
    if (!(found && motDevice->isInUse()))
        if (ZqModuleConnect *connection = motDevice->getModuleConnect())
            connection->setEnableHeart(true);
    if (!found && trusted && !problem.isDamaged() && !motDevice->getUID96().isEmpty())
        postMessage(tr("Device not found.") + motDevice->getName() + QStringLiteral(" (")
                        + motDevice->getUID96() + QLatin1Char(')'),
                    0);
}

bool ZqGMachine::isKnownDevice(const ZqDeviceInfo &info, const Taviro &known)
{
    return info.name == known.getName() && info.uid == known.getUID96()
        && info.typeFW == QLatin1String(foundFirmware);
}

// Ready, or in use by another program and its identity read: the link then
// stays open, and the device takes the controller once it is free.
bool ZqGMachine::openDevice(const ZqDeviceInfo &info)
{
    motDevice->setInfo(info);
    if (!motDevice->openConnect())
        return false;
    bool identified = false;
    const QMetaObject::Connection uid =
        connect(motDevice, &ZqDevice::changedUID96, motDevice, [&identified] { identified = true; });
    QElapsedTimer clock;
    clock.start();
    while (!motDevice->isReady() && !(motDevice->isInUse() && identified) && clock.elapsed() < deviceReadyMs)
        motDevice->waitForReady(int(qMin<qint64>(inUseCheckMs, deviceReadyMs - clock.elapsed())));
    disconnect(uid);
    return motDevice->isReady() || (motDevice->isInUse() && identified);
}

bool ZqGMachine::findDevice(const Taviro &known)
{
    if (known.getTypeInterface() != ZqDevice::interfaceNone) {
        if (openDevice(known.getInfo()) && isKnownDevice(motDevice->getInfo(), known))
            return true;
        motDevice->closeConnect();
        motDevice->setInfo(known.getInfo());
    }
    const QList<ZqDeviceInfo> available = discover();
    for (const ZqDeviceInfo &info : available) {
        if (!isKnownDevice(info, known))
            continue;
        if (!openDevice(info)) {
            motDevice->closeConnect();
            postMessage(tr("Device not ready.") + motDevice->getName() + QLatin1Char('(')
                            + motDevice->getUID96() + QLatin1Char(')'),
                        0);
        }
        return true;
    }
    return false;
}

// Machine thread. The controller another program uses is taken by the
// device once it is free; at its readiness then, what the start could not
// send goes to it: the heartbeat and every setting. So too when another
// program took it while this one was held up or cut off.
void ZqGMachine::followOwner()
{
    connect(motDevice, &ZqDevice::changedInUse, motDevice, [this](bool inUse) {
        if (inUse)
            controllerInUse = true;
    }, Qt::DirectConnection);
    connect(motDevice, &ZqModule::changedReady, motDevice, [this] {
        if (!motDevice->isReady() || motDevice->isInUse() || !controllerInUse.exchange(false))
            return;
        if (ZqModuleConnect *connection = motDevice->getModuleConnect())
            connection->setEnableHeart(true);
        motDevice->backup();
        QMetaObject::invokeMethod(this, [this] { updatePosible(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    controllerInUse = motDevice->isInUse();
}

QList<ZqDeviceInfo> ZqGMachine::discover() const
{
    return ZqDevice::availableDevices();
}

void ZqGMachine::connectModules()
{
    connect(motDevice, &ZqDevice::readDataDevice, this, &ZqGMachine::noteAnswer, Qt::DirectConnection);
    if (ZqModuleConnect *link = motDevice->getModuleConnect()) {
        connect(link, &ZqModuleConnect::timeoutConnect, this, &ZqGMachine::controllerLost, Qt::QueuedConnection);
        connect(link, &ZqModuleConnect::timeoutHeart, this, &ZqGMachine::controllerLost, Qt::QueuedConnection);
        for (auto timeout : {&ZqModuleConnect::timeoutConnect, &ZqModuleConnect::timeoutHeart})
            connect(link, timeout, link, [this] { noteSilence(); }, Qt::DirectConnection);
        connect(link, &ZqModuleConnect::changedConnect, this, [this](bool connected) {
            if (connected)
                controllerAnswers();
        }, Qt::QueuedConnection);
        // A late answer may have lapsed the heartbeat: the controller's own
        // word, asked now, tells. What moved is read as the lapse is found:
        // the planner's stop report, should there be one, is not in yet.
        connect(link, &ZqModuleConnect::heartbeatUnanswered, link, [this] {
            heartbeatLapse = true;
            if (!std::exchange(silenceKept, true))
                movingAtSilence = drivesInMotion();
        }, Qt::DirectConnection);
    }
    if (ZqModule *axes = module(ZqModule::typeMAxis)) {
        auto *m = static_cast<ZqModuleAxis *>(axes);
        connect(m, &ZqModuleAxis::changedInEMGStop, this, &ZqGMachine::updateInput);
        connect(m, &ZqModuleAxis::changedInSDStop, this, &ZqGMachine::updateInput);
    }
    ZqModulePlanner *mp = planner();
    if (!mp)
        return;
    connect(mp, &ZqModulePlanner::changedEmpty, this, &ZqGMachine::setEmptyElementPlanner, Qt::DirectConnection);
    connect(mp, &ZqModulePlanner::changedEmpty, this, [this](bool empty) {
        if (empty)
            noteRest();
    }, Qt::DirectConnection);
    connect(mp, &ZqModulePlanner::changedProbe, this, &ZqGMachine::updateInProbe, Qt::DirectConnection);
    connect(mp, &ZqModulePlanner::changedEmpty, this, &ZqGMachine::setFinished, Qt::QueuedConnection);
    // Room in the buffer is filled from the planner's own thread right after
    // its reply, whatever keeps the GUI thread busy; a pass of the GUI thread
    // there would only hold the queue's lock against it.
    connect(mp, &ZqModulePlanner::changedFree, mp, [this] { updateMovPlanner(); }, Qt::QueuedConnection);
    connect(mp, &ZqModulePlanner::reset, this, &ZqGMachine::reset, Qt::QueuedConnection);
    connect(mp, &ZqModulePlanner::changedSOut, this, &ZqGMachine::setTarSOut);
    connectRun(mp);
}

// An older file kept a correction list over the spindle's range in percent:
// it becomes the controller spindle's own table once, when that is empty.
void ZqGMachine::convertLegacySpindle()
{
    ZqModulePlanner *mp = planner();
    ZqSpindle *spindle = mp ? mp->getSpindle() : nullptr;
    if (!spindle || sCorList.isEmpty() || !spindle->getDataList().isEmpty())
        return;
    const float rangeS = maxS - minS;
    const float rangeOut = (maxOutS - minOutS) / 100;
    if (!(rangeS > 0) || !(rangeOut > 0))
        return;
    QList<ZqSpindleData> rows;
    for (const SCorrectSOut &c : qAsConst(sCorList))
        rows << ZqSpindleData{c.S, ((c.corS - minS) * (maxOutS - minOutS) / rangeS + minOutS) / 100};
    spindle->setDataList(rows);
    // The rates were in output units per millisecond, now in speed per second.
    const auto rescale = [rangeS, rangeOut](float rate) { return rangeS / ((rangeOut / 1000) / rate); };
    if (spindle->getAcc() > 0)
        spindle->setAcc(rescale(spindle->getAcc()));
    if (spindle->getDec() > 0)
        spindle->setDec(rescale(spindle->getDec()));
}

// True when the table read whole; otherwise the operator is told and the
// table's file is held.
bool ZqGMachine::loadTable(const QString &file, bool tools)
{
    ZqFileProblem problem;
    const bool opened = tools ? m_GCode.readToolFile(file, &problem) : m_GCode.readSCFile(file, &problem);
    if (!opened && !problem.isDamaged())
        problem = ZqMachineConfig::unreadable(file);
    if (problem.isDamaged())
        holdDamaged(file, problem, ZqMachineConfig::rowsNote(file, problem));
    return !problem.isDamaged();
}

// cs.csv, the older name of the coordinate-system table, goes only once its
// table is safely in sc.csv; a damaged one stays, and so does sc.csv. Beside
// an sc.csv it is an older copy: sc.csv holds the table, and both stay.
void ZqGMachine::loadTables()
{
    // A fresh installation has none of them yet.
    const QString tools = ZqPaths::configFile(QStringLiteral("tools.csv"));
    if (QFile::exists(tools))
        loadTable(tools, true);
    const QString sc = ZqPaths::configFile(QStringLiteral("sc.csv"));
    const QString cs = ZqPaths::configFile(QStringLiteral("cs.csv"));
    const bool both = QFile::exists(cs) && QFileInfo(sc).isFile();
    if (both)
        postMessage(tr("The coordinate systems are read from %1; the older %2 beside it is neither read nor removed.")
                        .arg(QDir::toNativeSeparators(sc), QDir::toNativeSeparators(cs)),
                    0);
    if (!QFile::exists(cs) || both) {
        if (QFile::exists(sc))
            loadTable(sc, false);
        return;
    }
    if (!loadTable(cs, false)) {
        configFiles->hold(sc, tr("not read: the older cs.csv takes its place and did not read whole; saving writes "
                                "the coordinate systems in use"));
        return;
    }
    QString error;
    if (m_GCode.writeSCFile(sc, &error))
        QFile::remove(cs);
    else
        reportSaveFailure(sc, error);
}

// Any thread: the timer's, a script's. The failures reach the operator.
void ZqGMachine::saveConfig()
{
    for (const QString &failure : saveConfigFiles())
        postMessage(failure, 0);
}

// Nothing is written before the machine was ready, so a failed start keeps
// the files it found; nor over a file that did not read whole (the operator
// was told at start).
QStringList ZqGMachine::saveConfigFiles()
{
    if (!isReady())
        return {};
    const auto file = [](const char *name) { return ZqPaths::configFile(QLatin1String(name)); };
    QList<ZqMachineConfig::File> files;
    // A value its reader would refuse is not written: the file would not read
    // back at the next start.
    files.append({ZqMachineConfig::machineFile(), [this](const QString &path, QString *error) {
                      const QByteArray document = writeConfig(error);
                      return error->isEmpty() && ZqFileWriter::save(path, document, error);
                  }});
    const QString name = motDevice ? motDevice->getName() : QString();
    if (ZqDevice::isValidName(name))
        files.append({ZqPaths::configFile(name + QLatin1String(".xml")),
                      [this](const QString &path, QString *error) { return motDevice->writeToFile(path, error); },
                      true});
    files.append({file("tools.csv"),
                  [this](const QString &path, QString *error) { return m_GCode.writeToolFile(path, error); }});
    files.append({file("sc.csv"),
                  [this](const QString &path, QString *error) { return m_GCode.writeSCFile(path, error); }});
    return configFiles->save(files);
}

QString ZqGMachine::heartbeatOffText() const
{
    const ZqModuleConnect *connection = motDevice ? motDevice->getModuleConnect() : nullptr;
    if (!connection || !motDevice->isOpen() || connection->getTimeHeart() != 0)
        return QString();
    const QString file = ZqPaths::configFile(motDevice->getName() + QLatin1String(".xml"));
    return tr("The heartbeat of the controller is off (timeHeart_ms=\"0\" in %1): if this program stops answering, "
              "the controller does not stop the machine.")
        .arg(QDir::toNativeSeparators(file));
}

QMap<QString, QString> ZqGMachine::heldConfigNotes() const
{
    return configFiles->heldNotes();
}

void ZqGMachine::releaseHeldFiles()
{
    configFiles->release();
}

// A warning that does not pause the machine, delivered in the machine
// object's thread after the caller's locks are gone.
void ZqGMachine::postMessage(const QString &text, int code)
{
    qCDebug(lcMachine) << "ZqGMachine message" << code << text;
    QTimer::singleShot(0, this, [this, text, code] { emit sendMessage(this, text, code); });
}

void ZqGMachine::reportSaveFailure(const QString &file, const QString &reason)
{
    postMessage(ZqMachineConfig::saveFailureText(file, reason), 0);
}
