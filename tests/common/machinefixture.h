#pragma once

// A G-code machine on its own simulated controller, in a temporary program
// folder, started in its machine thread and ready:
//
//     MachineFixture m;
//     m.typeCode = ZqGMachine::typeTurn;           // optional: the machine type
//     m.drives = {{"X", "0"}, {"Z", "1"}};         // optional: drives on simulator axes
//     m.inputs.pause = 3;                          // optional: controller inputs by role
//     m.mscript = "function M3() { ... }";         // optional: the user's scripts
//     QVERIFY(m.start());                          // files written, machine ready
//     QVERIFY(m.switchOn());                       // on, both scripts through ON()
//     m.sim.control("input 3 1");                  // the simulator's control channel
//
// Every setting is written into the files the machine reads (mmconfig.xml,
// the controller file, the scripts) before start(); writeConfigFile() adds
// others, config replaces the generated mmconfig.xml and editDevice the
// controller file's settings. machineDir takes a whole machine instead (the
// one run.sh gives: resources/simmachine), its files and its simulator's
// start commands. Each fixture has a simulator on a loopback
// address of its own, so test programs run side by side. launch() starts
// without waiting for ready; prepare() only starts the simulator and writes
// the files, for a test that starts the whole program on them; restart()
// builds a new machine on the same folder and simulator, as the next start
// of the program.

#include "simprocess.h"
#include "taviro.h"
#include "zqdrive.h"
#include "waitfor.h"
#include "zqevscripttimer.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmoduleplanner.h"
#include "zqpaths.h"
#include "zqtestaddress.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>

#include <functional>
#include <memory>

// One argument of every signal a spy caught, as text: messages, script calls.
inline QStringList spyTexts(const QList<QList<QVariant>> &spy, int argument)
{
    QStringList list;
    for (const QList<QVariant> &call : spy)
        list << call.at(argument).toString();
    return list;
}

// The operator messages (sender, text, code) a spy caught that start with
// the text and carry the code.
inline int messageCount(const QList<QList<QVariant>> &messages, const QString &start, int code)
{
    int n = 0;
    for (const QList<QVariant> &msg : messages)
        n += msg.at(1).toString().startsWith(start) && msg.at(2).toInt() == code;
    return n;
}

class MachineFixture
{
public:
    struct Drive
    {
        QString name;
        QString axes;             // controller axes, "0" or "0,3" for a gantry
        int type = 0;             // 0 linear, 1 rotary
        double minPos = -1000;
        double maxPos = 1000;
    };
    // Input numbers bound to the controller's roles; -1 none.
    struct Inputs
    {
        int probe = -1, pause = -1, stop = -1, emgStop = -1, sdStop = -1;
    };

    // 60 units per 1600 steps, a quick main profile.
    QList<Drive> drives = {{"X", "0"}, {"Y", "1"}, {"Z", "2"}};
    int typeCode = ZqGMachine::typeMill;
    Inputs inputs;
    QString deviceName = QStringLiteral("TQR71B");
    QStringList simOptions = {"--speed", "10"};
    // Scripts that define nothing: the default functions answer every call.
    QString mscript = QStringLiteral("// machine script of the test\n");
    QString lscript = QStringLiteral("// logic script of the test\n");
    QString config;               // replaces the generated mmconfig.xml
    // A machine folder: veskarconfig/ with mmconfig.xml, the controller file
    // (given this fixture's address and UID) and the scripts, and the
    // simulator's start commands in simulator.txt (its switches).
    QString machineDir;
    bool writeConfig = true;      // false: no mmconfig.xml, the built-in one is read
    std::function<void(Taviro &)> editDevice;
    // What discovery finds (simInfo() is this simulator); unset, nothing:
    // tests never search the host's ports and networks.
    std::function<QList<ZqDeviceInfo>()> discovery;
    // Sees every element the machine hands to the planner, in order; the
    // planner refuses it (as when its element lock is not had in time) while
    // this returns true.
    std::function<bool(const ZqElementTraj &)> submission;

    MachineFixture() = default;
    // The program folder named `folder` and a unique ending, in the temporary folder.
    explicit MachineFixture(const QString &folder) : dir(QDir::tempPath() + QLatin1Char('/') + folder + "-XXXXXX") {}
    ~MachineFixture() { stop(); }

    // The simulator in real time, so that the host answers each heartbeat in
    // its own time: the controller asks for one every `period` ms, and the
    // link's own time-out, 10 s, lies far beyond. `more` edits the
    // controller file's settings further.
    void heartbeatInRealTime(quint16 period, std::function<void(Taviro &)> more = {})
    {
        simOptions = QStringList{QStringLiteral("--speed"), QStringLiteral("1")};
        editDevice = [period, more](Taviro &d) {
            d.getModuleConnect()->setTimersConnect(10000, period);
            if (more)
                more(d);
        };
    }

    bool start() { return launch() && waitFor([this] { return machine->isReady(); }); }

    bool launch()
    {
        if (!prepare())
            return false;
        startMachine();
        return true;
    }

    // The simulator and the program folder with its files, no machine: for
    // a test that starts the whole program on them.
    bool prepare()
    {
        address = testAddress(addressIndex);
        uid = QStringLiteral("0123456789ab%1").arg(qHash(address), 12, 16, QLatin1Char('0')).left(24);
        QStringList options = simOptions;
        if (!machineDir.isEmpty())
            options << QStringLiteral("--commands") << machineFile(QStringLiteral("simulator.txt"));
        if (!dir.isValid()
            || !sim.start(address, QStringList{"--model", deviceName, "--fw-type", "FW", "--uid", uid} + options))
            return false;
        ZqPaths::setProgramDir(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("veskarconfig/script"));
        if (!writeDeviceFile())
            return false;
        if (!machineDir.isEmpty()) {
            for (const QString &name : {QStringLiteral("mmconfig.xml"), QStringLiteral("script/mscript.js"),
                                        QStringLiteral("script/lscript.js")})
                if (!QFile::copy(machineFile(QStringLiteral("veskarconfig/") + name), ZqPaths::configFile(name)))
                    return false;
            return true;
        }
        return (!writeConfig || writeConfigFile(QStringLiteral("mmconfig.xml"), config.isEmpty() ? configXml() : config))
               && writeConfigFile(QStringLiteral("script/mscript.js"), mscript)
               && writeConfigFile(QStringLiteral("script/lscript.js"), lscript);
    }

    // On, and both scripts idle again after their ON().
    bool switchOn()
    {
        machine->setEnable(true);
        return waitFor([this] { return !mengine->isBusy() && !lengine->isBusy(); });
    }

    // On, and every drive follows its axis again after declaring its
    // position at switch-on (a move made before the echo arrives is not seen).
    bool switchOnSettled()
    {
        return switchOn() && waitFor([this] {
                   for (ZqDrive *d : machine->getDriveList())
                       if (d->isFlag(DRF_SETPOS))
                           return false;
                   return true;
               });
    }

    // The text as prog.nc in the folder, loaded without preview; its line
    // index ready and the machine script through the load's callback.
    bool loadProgram(const QString &text)
    {
        const QString name = dir.filePath(QStringLiteral("prog.nc"));
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && (file.close(), true)
               && program->loadFile(name, false)
               && waitFor([this] { return program->isReadyIndexData() && !mengine->isBusy(); });
    }

    bool restart()
    {
        stop();
        startMachine();
        return waitFor([this] { return machine->isReady(); });
    }

    void startMachine()
    {
        program = std::make_unique<ZqGProgram>();
        mengine = startEngine(QStringLiteral("MScript"), false);
        lengine = startEngine(QStringLiteral("LScript"), true);
        machine = std::make_unique<Machine>(program.get(), mengine.get(), lengine.get(), discovery, submission);
        program->setGCode(machine->getGCode());
        machine->start();
    }

    // Off, then the logic script's thread, the machine, the machine script.
    void stop()
    {
        if (!machine)
            return;
        machine->setEnable(false);
        waitFor([this] { return !mengine->isBusy() && !lengine->isBusy(); });
        stopEngine(lengine.get());
        machine.reset();
        stopEngine(mengine.get());
        lengine.reset();
        mengine.reset();
        program.reset();
    }

    // A file of the configuration folder, Windows-1251 like the program's own.
    bool writeConfigFile(const QString &name, const QString &text)
    {
        QSaveFile file(ZqPaths::configFile(name));
        return file.open(QIODevice::WriteOnly) && file.write(QTextCodec::codecForName("Windows-1251")->fromUnicode(text)) >= 0
            && file.commit();
    }

    QString readConfigFile(const QString &name) const
    {
        QFile file(ZqPaths::configFile(name));
        return file.open(QIODevice::ReadOnly) ? QTextCodec::codecForName("Windows-1251")->toUnicode(file.readAll())
                                              : QString();
    }

    QString configXml() const
    {
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                      "<VeskarConfig strFindDrivePos=\"Z,XY\" autoStartGCode=\"1\">\n"
                                      "<Device Taviro=\"%1\"/>\n<Drive>\n")
                           .arg(deviceName);
        for (const Drive &d : drives) {
            text += QStringLiteral("<ZqGDrive name=\"%1\" indexMAxis=\"%2\" type=\"%3\" Dim=\"2,60,1600\" "
                                   "MinPosition=\"%4\" MaxPosition=\"%5\" Position=\"0\" "
                                   "Pad=\"main,0,2000,100,-2000\" Backlash=\"0\"/>\n")
                        .arg(d.name, d.axes)
                        .arg(d.type)
                        .arg(d.minPos)
                        .arg(d.maxPos);
        }
        return text + QStringLiteral("</Drive>\n<GCode typeCode=\"%1\" strInit=\"G64 P0.05 Q0.05\"/>\n</VeskarConfig>\n")
                          .arg(typeCode);
    }

    Taviro *device() const { return machine->getDevice(); }

    // Everything sent so far has reached the simulator: it answers in order,
    // so the answer to a version request sent now comes after all of it.
    bool roundTrip()
    {
        QObject context;
        bool answered = false;
        QObject::connect(device(), &ZqDevice::changedVersion, &context, [&answered] { answered = true; },
                         Qt::QueuedConnection);
        // The status answer goes first: a reply carrying a setting is taken
        // only once a status report shows the controller was not reset.
        device()->callStatus();
        device()->callVersion();
        return waitFor([&answered] { return answered; });
    }

    // An empty frame log that no command sent before it can reach late.
    bool clearSimLog() { return roundTrip() && sim.control(QStringLiteral("log clear")).contains(QStringLiteral("ok")); }

    template<class M>
    M *module(ZqModule::typeModule kind) const
    {
        return static_cast<M *>(device()->getModule(kind));
    }

    int addressIndex = 0;   // a second fixture of the same test program takes another
    QString address;
    QString uid;
    QTemporaryDir dir;
    SimProcess sim;
    std::unique_ptr<ZqGProgram> program;
    std::unique_ptr<ZqEVScriptTimer> mengine;
    std::unique_ptr<ZqEVScriptTimer> lengine;
    std::unique_ptr<ZqGMachine> machine;

    // The simulator as discovery reports it.
    ZqDeviceInfo simInfo() const
    {
        ZqDeviceInfo info;
        info.name = deviceName;
        info.typeFW = QStringLiteral("FW");
        info.address = QHostAddress(address);
        info.uid = uid;
        return info;
    }

private:
    QString machineFile(const QString &name) const { return QDir(machineDir).filePath(name); }

    class Machine : public ZqGMachine
    {
    public:
        Machine(ZqGProgram *program, ZqEVScript *m, ZqEVScript *l, std::function<QList<ZqDeviceInfo>()> found,
                std::function<bool(const ZqElementTraj &)> refuse)
            : ZqGMachine(program, m, l), found(std::move(found)), refuse(std::move(refuse))
        {
        }

    protected:
        QList<ZqDeviceInfo> discover() const override { return found ? found() : QList<ZqDeviceInfo>(); }
        Sent sendElement(ZqModulePlanner *mp, ZqElementTraj &e) override
        {
            return refuse && refuse(e) ? Sent::refused : ZqGMachine::sendElement(mp, e);
        }

    private:
        std::function<QList<ZqDeviceInfo>()> found;
        std::function<bool(const ZqElementTraj &)> refuse;
    };

    // The controller file as the program writes it, naming the simulator's
    // address and UID, with the input roles bound.
    bool writeDeviceFile()
    {
        Taviro d;
        const QString from = machineDir.isEmpty() ? ZqDevice::defaultConfigFile()
                                                  : machineFile(QStringLiteral("veskarconfig/") + deviceName + ".xml");
        if (!d.initFromFile(from))
            return false;
        ZqDeviceInfo info = d.getInfo();
        info.name = deviceName;
        info.uid = uid;
        info.address = QHostAddress(address);
        d.setInfo(info);
        auto *mp = static_cast<ZqModulePlanner *>(d.getModule(ZqModule::typeMPlanner));
        auto *axes = static_cast<ZqModuleAxis *>(d.getModule(ZqModule::typeMAxis));
        if (!mp || !axes)
            return false;
        const auto bind = [](int n, auto set) {
            if (n >= 0)
                set(n);
        };
        bind(inputs.probe, [mp](int n) { mp->setInProbe(n); });
        bind(inputs.pause, [mp](int n) { mp->setInPause(n); });
        bind(inputs.stop, [mp](int n) { mp->setInStop(n); });
        bind(inputs.emgStop, [axes](int n) { axes->setInEMGStop(n); });
        bind(inputs.sdStop, [axes](int n) { axes->setInSDStop(n); });
        // The link time-out runs in the simulator's time, ten times the host's:
        // at its longest, a host held up by a loaded machine keeps the link.
        // The heartbeat would stop the controller at a host held up a few of
        // its periods: off, unless a test switches it on.
        d.getModuleConnect()->setTimersConnect(10000, 0);
        if (editDevice)
            editDevice(d);
        return d.writeToFile(ZqPaths::configFile(deviceName + QStringLiteral(".xml")));
    }

    static std::unique_ptr<ZqEVScriptTimer> startEngine(const QString &name, bool ownThread)
    {
        auto engine = std::make_unique<ZqEVScriptTimer>();
        engine->setObjectName(name);
        if (ownThread)
            engine->moveToThread(engine.get());
        engine->start();
        waitFor([&engine] { return engine->isReady(); });
        return engine;
    }

    static void stopEngine(ZqEVScriptTimer *engine)
    {
        if (!engine)
            return;
        engine->quit();
        engine->wait();
    }
};
