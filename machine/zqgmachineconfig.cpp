// The machine configuration file mmconfig.xml: reading it (with the search
// for the controller), the tables next to it, and writing it all back.
#include "zqgmachine.h"
#include "zqsystemerror.h"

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
#include <QHash>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <memory>
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

static void initMachineResources()
{
    Q_INIT_RESOURCE(machine);
}

namespace {
const char *configName = "mmconfig.xml";
const char *foundFirmware = "FW";   // the firmware type of a controller ready to run
// How often the wait for a controller that opens looks whether another program uses it.
constexpr int inUseCheckMs = 50;

QString number6(double v)
{
    return QString::number(v, 'g', 6);
}

// A real attribute, or nothing when it is absent or not a number.
bool readReal(const QXmlStreamAttributes &a, const char *name, double *value)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    if (ok && std::isfinite(v))
        *value = v;
    return ok && std::isfinite(v);
}

// A flag written as 0 or 1: any other integer is true, a non-number nothing.
bool readFlag(const QXmlStreamAttributes &a, const char *name, bool *value)
{
    bool ok = false;
    const int v = a.value(QLatin1String(name)).toInt(&ok);
    if (ok)
        *value = v != 0;
    return ok;
}

// "min,max" of the old spindle range: kept only when it makes a range.
void readRange(const QXmlStreamAttributes &a, const char *name, float *min, float *max)
{
    const QStringList parts = a.value(QLatin1String(name)).toString().split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    bool okMin = false, okMax = false;
    const float lo = parts[0].toFloat(&okMin);
    const float hi = parts[1].toFloat(&okMax);
    if (okMin && okMax && hi > lo && lo >= 0 && hi > 0) {
        *min = lo;
        *max = hi;
    }
}

// A file that is there but does not open is no fresh installation.
ZqFileProblem unreadable(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return {0, ZqSystemError::of(file.errorString())};
}
}

QString ZqGMachine::builtInConfig()
{
    initMachineResources();
    return QStringLiteral(":/data/veskarconfig/mmconfig.xml");
}

// Machine thread, once, from init().
void ZqGMachine::loadConfig()
{
    {
        ZqGMachineLocker lock(&configMutex);
        qCDebug(lcMachine) << "load config GMachine";
        const QString configFile = ZqPaths::configFile(QLatin1String(configName));
        QFile file(configFile);
        ZqFileProblem problem;
        if (!file.open(QIODevice::ReadOnly)) {
            // Only a missing file is a fresh installation.
            if (QFile::exists(configFile))
                problem = unreadable(configFile);
            else
                file.setFileName(builtInConfig());
            if (!problem.isDamaged() && !file.open(QIODevice::ReadOnly))
                return;
        }
        if (file.isOpen()) {
            // A file that does not read whole opens no controller: nothing
            // moves on drives or limits that were read only in part.
            problem = checkConfig(file);
            file.seek(0);
            QXmlStreamReader reader(&file);
            readConfig(reader, !problem.isDamaged());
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
    }
    const int type = m_GCode.state().typeCode;
    setStateSpindle(0, 0);
    if (ZqModulePlanner *mp = planner())
        mp->setAutoOffSOut(type == typePlasma ? 200 : 0);
    setIgnoreRScriptM345(type == typePlasma);
    loadM6XData();
    updatePosible();
    m_GCode.state().maskGPoint = getMaskGPoint();
}

// The whole document, before anything of it is used: well-formed, complete,
// with the root a machine file has, every drive's values of their kind and
// range and no drive named twice (the second would be dropped).
ZqFileProblem ZqGMachine::checkConfig(QIODevice &file)
{
    QXmlStreamReader reader(&file);
    const bool root = reader.readNextStartElement() && reader.name() == QLatin1String("VeskarConfig");
    QHash<QString, qint64> drives;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()
            || (reader.name() != QLatin1String("ZqGDrive") && reader.name() != QLatin1String("VeskarDrive")))
            continue;
        ZqGDrive::checkXMLData(reader);
        const QString name = reader.attributes().value(QLatin1String("name")).toString();
        if (reader.hasError() || name.isEmpty())
            continue;
        if (drives.contains(name))
            reader.raiseError(tr("the drive %1 is given twice (first at line %2)").arg(name).arg(drives.value(name)));
        drives.insert(name, reader.lineNumber());
    }
    if (reader.hasError())
        return {int(reader.lineNumber()), reader.errorString()};
    if (!root)
        return {0, tr("no VeskarConfig element")};
    return {};
}

// Told once; nothing is written over the file in this run unless the
// operator saves anew. The note says what saving anew would drop.
void ZqGMachine::holdDamaged(const QString &file, const ZqFileProblem &problem, const QString &note)
{
    heldFiles.insert(file, note);
    postMessage(ZqDamagedFile::report(file, problem), 0);
}

// How far a damaged file was read: up to its damaged line, or not at all.
QString ZqGMachine::readPart(const ZqFileProblem &problem)
{
    return problem.line > 0 ? tr("read only up to line %1").arg(problem.line) : tr("not read (%1)").arg(problem.reason);
}

// The drives of the machine file: those read are in use, the others are
// what saving would drop. The count of the file is that of its drive
// elements, as far as they can be told apart in a damaged file.
QString ZqGMachine::drivesNote(const QString &file, const ZqFileProblem &problem) const
{
    const int inFile = ZqDamagedFile::count(file, {QByteArrayLiteral("<ZqGDrive"), QByteArrayLiteral("<VeskarDrive")});
    const int inUse = driveList.size();
    return readPart(problem) + QStringLiteral("; ")
        + tr("%1 of its %2 drives are in use, and saving drops the other %3 and every setting after the damage")
              .arg(inUse)
              .arg(std::max(inFile, inUse))
              .arg(std::max(inFile - inUse, 0));
}

// The rows of a table file: those read are in use, the others are what
// saving would drop.
QString ZqGMachine::rowsNote(const QString &file, const ZqFileProblem &problem, int inUse)
{
    const int inFile = problem.line > 0 ? ZqDamagedFile::rows(file) : -1;
    QString note = readPart(problem) + QStringLiteral("; ");
    if (inFile < 0)
        note += tr("none of it is in use");
    else
        note += tr("%1 of its %2 rows are in use").arg(inUse).arg(std::max(inFile, inUse));
    note += QStringLiteral(", ");
    note += inUse == 0 ? tr("and saving leaves the table with its header only")
                       : tr("and saving keeps only those %1 rows").arg(inUse);
    return note;
}

void ZqGMachine::readConfig(QXmlStreamReader &reader, bool trusted)
{
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("VeskarConfig"))
        return;
    readRootAttributes(reader);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("VeskarConfig"))
            return;
        if (reader.isStartElement())
            readConfigElement(reader, trusted);
    }
}

// In the order older files need: the newer attribute of a pair wins.
void ZqGMachine::readRootAttributes(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes a = reader.attributes();
    readRange(a, "MinMaxOutS", &minOutS, &maxOutS);
    readRange(a, "MinMaxS", &minS, &maxS);
    const QStringList g1 = a.value(QLatin1String("G1StartAt")).toString().split(QLatin1Char(','));
    bool okDist = false, okFeed = false;
    const double dist = g1.value(0).toDouble(&okDist);
    const double feed = g1.value(1).toDouble(&okFeed);
    if (g1.size() == 2 && okDist && okFeed) {
        setDistG1StartAt(dist);
        setFeedG1StartAt(feed);
    }
    bool flag = false;
    if (readFlag(a, "enableG28StartAt", &flag))
        setEnableG28StartAt(flag);
    readFlag(a, "AutoStart", &autoStartGCode);
    readFlag(a, "autoStartGCode", &autoStartGCode);
    if (readFlag(a, "autoSetSafeProbe", &flag))
        setEnableAutoSafeProbe(flag);
    bool ok = false;
    const int act = a.value(QLatin1String("actSafeProbe")).toInt(&ok);
    if (ok)
        actSafeProbe = act;
    readFlag(a, "useGModel", &useGModel);
    double height = 0;
    if (a.hasAttribute(QLatin1String("hPause"))) {
        pauseHeightOn = true;
        if (readReal(a, "hPause", &height))
            pauseHeight = double(float(height));
    }
    readFlag(a, "useMPG", &useMPG);
    if (a.hasAttribute(QLatin1String("strFindDrivePos")))
        setFindDrivePosStr(a.value(QLatin1String("strFindDrivePos")).toString());
    double backlashFeed = 0;
    if (readReal(a, "feedVBacklash", &backlashFeed))
        correction.setFeedVBacklash(double(float(backlashFeed)));
    if (a.hasAttribute(QLatin1String("correctSOut")))
        setStringCorrectSOut(a.value(QLatin1String("correctSOut")).toString());
    if (a.hasAttribute(QLatin1String("percentManualStr")))
        setPercentManualStr(a.value(QLatin1String("percentManualStr")).toString());
    if (readFlag(a, "changedXYDir", &flag))
        setChangedXYDir(flag);
}

void ZqGMachine::readConfigElement(QXmlStreamReader &reader, bool trusted)
{
    const QStringRef name = reader.name();
    const QXmlStreamAttributes a = reader.attributes();
    if (name == QLatin1String("Device")) {
        readDevice(reader, trusted);
    } else if (name == QLatin1String("Outputs")) {
        reader.skipCurrentElement();
    } else if (name == QLatin1String("Drive")) {
        readDrives(reader);
    } else if (name == QLatin1String("HomePos") || name == QLatin1String("Position")) {
        const char *attribute = name == QLatin1String("HomePos") ? "GPoint" : "G28";
        if (a.hasAttribute(QLatin1String(attribute)))
            m_GCode.state().positionG28.fromString(a.value(QLatin1String(attribute)).toString());
    } else if (name == QLatin1String("GModel")) {
        m_GModel.readXMLData(reader);
    } else if (name == QLatin1String("SC")) {
        readLegacySC(reader);
    } else if (name == QLatin1String("Tool")) {
        readLegacyTool(reader);
    } else if (name == QLatin1String("GCode")) {
        m_GCode.readXMLData(reader);
    }
}

// An older file's coordinate system: points, or frames of which X, Y, Z count.
void ZqGMachine::readLegacySC(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes a = reader.attributes();
    const int i = a.value(QLatin1String("i")).toInt();
    const auto point = [&a](const char *name) {
        ZqGPoint p;
        p.fromString(a.value(QLatin1String(name)).toString());
        return p;
    };
    const auto framePoint = [&a](const char *name) {
        ZqFrame f;
        f.fromString(a.value(QLatin1String(name)).toString());
        return ZqGPoint(f.x, f.y, f.z, 0, 0, 0, 0, 0, 0);
    };
    const bool frames = a.hasAttribute(QLatin1String("Frame"));
    m_GCode.setOffsetSC(i, frames ? framePoint("Frame") : point("GPoint"));
    m_GCode.setRotPointSC(i, 0, frames ? framePoint("refPoint0") : point("refPoint0"));
    m_GCode.setRotPointSC(i, 1, frames ? framePoint("refPoint1") : point("refPoint1"));
}

// An older file's tool: diameter, D and H in one attribute, or one column per attribute.
void ZqGMachine::readLegacyTool(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes a = reader.attributes();
    QVariantMap row;
    if (a.hasAttribute(QLatin1String("Data"))) {
        row.insert(QStringLiteral("index"), a.value(QLatin1String("i")).toString());
        const QStringList data = a.value(QLatin1String("Data")).toString().split(QLatin1Char(','));
        if (data.size() == 3) {
            row.insert(QStringLiteral("Diam"), data[0]);
            row.insert(QStringLiteral("D"), data[1]);
            row.insert(QStringLiteral("H"), data[2]);
        }
    } else {
        for (const QXmlStreamAttribute &attribute : a)
            row.insert(attribute.name().toString(), attribute.value().toString());
    }
    bool ok = false;
    const int index = row.value(QStringLiteral("index")).toInt(&ok);
    m_GCode.setTool(ok ? index : m_GCode.getDataTools().count(), row);
}

void ZqGMachine::readDrives(QXmlStreamReader &reader)
{
    auto *axes = static_cast<ZqModuleAxis *>(module(ZqModule::typeMAxis));
    if (!axes) {
        reader.skipCurrentElement();
        return;
    }
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("Drive"))
            return;
        if (!reader.isStartElement())
            continue;
        if (reader.name() != QLatin1String("ZqGDrive") && reader.name() != QLatin1String("VeskarDrive"))
            continue;
        // A damaged file is read up to its damage, as checkConfig() found it.
        ZqGDrive::checkXMLData(reader);
        if (reader.hasError())
            return;
        auto *drive = new ZqGDrive(QString(), axes);
        drive->readXMLData(reader);
        if (!addDrive(drive)) {
            qCDebug(lcMachine) << "ZqGMachine drive refused" << drive->getName();
            // A drive named twice: the file is damaged there (checkConfig() says where).
            if (!drive->getName().isEmpty())
                reader.raiseError(tr("the drive %1 is given twice").arg(drive->getName()));
            delete drive;
            continue;
        }
        const QString gname = drive->getGName();
        if (gname == QLatin1String("X") || gname == QLatin1String("Y") || gname == QLatin1String("Z"))
            m_GCode.state().unsetGPoint.set(gname, std::numeric_limits<double>::quiet_NaN());
    }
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
            problem = unreadable(deviceFile);
        } else {
            deviceFile = ZqDevice::defaultConfigFile();
            known.initFromFile(deviceFile);
        }
    }
    const bool found = trusted && !problem.isDamaged() && findDevice(known);
    qCDebug(lcMachine) << "find Device" << found << "open" << motDevice->isOpen();
    // A controller not opened leaves its file as it was.
    if (!trusted)
        heldFiles.insert(deviceFile, tr("read whole, held with the damaged %1, which names it; saving writes the "
                                        "controller settings in use")
                                         .arg(QLatin1String(configName)));
    if (problem.isDamaged()) {
        // The drives of the machine file need the controller's axes.
        holdDamaged(deviceFile, problem,
                    readPart(problem) + QStringLiteral("; ")
                        + tr("saving replaces it with the controller settings in use, which lack those after the "
                             "damage"));
        heldFiles.insert(ZqPaths::configFile(QLatin1String(configName)),
                         tr("read whole, held with the damaged controller file, whose axes its drives need; saving "
                            "writes the drives in use"));
        ZqFileProblem again;
        motDevice->initFromFile(deviceFile, &again);
    } else if (!motDevice->initFromFile(deviceFile)) {
        postMessage(tr("Error read file device.") + deviceFile, 50);
    }
    // A controller another program uses gets this machine's heartbeat and
    // settings once it is free and this machine has it.
    if (found && motDevice->isInUse())
        takeWhenFree();
    else if (ZqModuleConnect *connection = motDevice->getModuleConnect())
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
// send goes to it: the heartbeat and every setting.
void ZqGMachine::takeWhenFree()
{
    controllerInUse = true;
    auto taken = std::make_shared<QMetaObject::Connection>();
    *taken = connect(motDevice, &ZqModule::changedReady, motDevice, [this, taken] {
        if (!motDevice->isReady() || motDevice->isInUse())
            return;
        disconnect(*taken);
        controllerInUse = false;
        if (ZqModuleConnect *connection = motDevice->getModuleConnect())
            connection->setEnableHeart(true);
        motDevice->backup();
        QMetaObject::invokeMethod(this, [this] { updatePosible(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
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
        // Read as the lapse is found: the planner's stop report, which the
        // program asks for only after it, is not in yet.
        connect(link, &ZqModuleConnect::heartbeatUnanswered, link, [this, link] {
            const QVector<ZqDrive *> moving = drivesInMotion();
            heartbeatLapse = true;
            const QString text = tr("The controller stopped the machine: this program did not answer its heartbeat "
                                    "for %1 ms.").arg(link->getTimeHeart());
            QMetaObject::invokeMethod(this, [=] { stoppedWithoutProgram(text, moving); }, Qt::QueuedConnection);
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
        problem = unreadable(file);
    if (problem.isDamaged()) {
        const int inUse = tools ? m_GCode.getDataTools().count() : m_GCode.getDataSC().count();
        holdDamaged(file, problem, rowsNote(file, problem, inUse));
    }
    return !problem.isDamaged();
}

// cs.csv, the older name of the coordinate-system table, goes only once its
// table is safely in sc.csv; a damaged one stays, and so does sc.csv.
void ZqGMachine::loadTables()
{
    // A fresh installation has none of them yet.
    const QString tools = ZqPaths::configFile(QStringLiteral("tools.csv"));
    if (QFile::exists(tools))
        loadTable(tools, true);
    const QString sc = ZqPaths::configFile(QStringLiteral("sc.csv"));
    const QString cs = ZqPaths::configFile(QStringLiteral("cs.csv"));
    if (!QFile::exists(cs)) {
        if (QFile::exists(sc))
            loadTable(sc, false);
        return;
    }
    if (!loadTable(cs, false)) {
        heldFiles.insert(sc, tr("not read: the older cs.csv takes its place and did not read whole; saving writes "
                                "the coordinate systems in use"));
        return;
    }
    QString error;
    if (m_GCode.writeSCFile(sc, &error))
        QFile::remove(cs);
    else
        reportSaveFailure(sc, error);
}

QByteArray ZqGMachine::writeConfig()
{
    QByteArray document;
    QXmlStreamWriter w(&document);
    w.setAutoFormatting(true);
    w.setCodec("Windows-1251");
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("VeskarConfig"));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    w.writeAttribute(QStringLiteral("strFindDrivePos"), getFindDrivePosStr());
    w.writeAttribute(QStringLiteral("autoSetSafeProbe"), flag(autoSetSafeProbe));
    w.writeAttribute(QStringLiteral("autoStartGCode"), flag(autoStartGCode));
    w.writeAttribute(QStringLiteral("actSafeProbe"), QString::number(actSafeProbe));
    w.writeAttribute(QStringLiteral("useGModel"), flag(useGModel));
    if (pauseHeightOn)
        w.writeAttribute(QStringLiteral("hPause"), number6(pauseHeight));
    w.writeAttribute(QStringLiteral("useMPG"), flag(useMPG));
    w.writeAttribute(QStringLiteral("feedVBacklash"), number6(float(correction.getFeedVBacklash())));
    w.writeAttribute(QStringLiteral("percentManualStr"), getPercentManualStr());
    w.writeAttribute(QStringLiteral("changedXYDir"), flag(changedXYDir));
    w.writeAttribute(QStringLiteral("enableG28StartAt"), flag(enableG28StartAt));
    w.writeAttribute(QStringLiteral("G1StartAt"), number6(distG1StartAt) + QLatin1Char(',') + number6(feedG1StartAt));

    w.writeStartElement(QStringLiteral("Device"));
    w.writeAttribute(QStringLiteral("Taviro"), motDevice ? motDevice->getName() : QString());
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Drive"));
    for (ZqDrive *d : qAsConst(driveList)) {
        w.writeStartElement(QString::fromLatin1(d->metaObject()->className()));
        d->writeXMLData(w);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Position"));
    w.writeAttribute(QStringLiteral("G28"), m_GCode.state().positionG28.toString());
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("GModel"));
    m_GModel.writeXMLData(w);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("GCode"));
    m_GCode.writeXMLData(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return document;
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
    QStringList failed;
    ZqGMachineLocker lock(&configMutex);
    if (!isReady())
        return failed;
    // Each file by its name in the configuration folder, unless held.
    using Write = std::function<bool(const QString &file, QString *error)>;
    const auto save = [this, &failed](const QString &name, const Write &write) {
        const QString file = ZqPaths::configFile(name);
        QString error;
        if (!heldFiles.contains(file) && !write(file, &error))
            failed.append(saveFailureText(file, error));
    };
    save(QLatin1String(configName), [this](const QString &file, QString *error) {
        return ZqFileWriter::save(file, writeConfig(), error);
    });
    const QString name = motDevice ? motDevice->getName() : QString();
    const QString deviceFile = ZqPaths::configFile(name + QLatin1String(".xml"));
    QString deviceFailure;
    if (ZqDevice::isValidName(name) && !heldFiles.contains(deviceFile) && !motDevice->writeToFile(deviceFile, &deviceFailure))
        failed.append(deviceFailure);
    save(QStringLiteral("tools.csv"),
         [this](const QString &file, QString *error) { return m_GCode.writeToolFile(file, error); });
    save(QStringLiteral("sc.csv"),
         [this](const QString &file, QString *error) { return m_GCode.writeSCFile(file, error); });
    return failed;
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
    ZqGMachineLocker lock(&configMutex);
    return heldFiles;
}

void ZqGMachine::releaseHeldFiles()
{
    ZqGMachineLocker lock(&configMutex);
    heldFiles.clear();
}

// A warning that does not pause the machine, delivered in the machine
// object's thread after the caller's locks are gone.
void ZqGMachine::postMessage(const QString &text, int code)
{
    qCDebug(lcMachine) << "ZqGMachine message" << code << text;
    QTimer::singleShot(0, this, [this, text, code] { emit sendMessage(this, text, code); });
}

QString ZqGMachine::saveFailureText(const QString &file, const QString &reason)
{
    return tr("Error save file ") + file + QStringLiteral(": ") + reason;
}

void ZqGMachine::reportSaveFailure(const QString &file, const QString &reason)
{
    postMessage(saveFailureText(file, reason), 0);
}
