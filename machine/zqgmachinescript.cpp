// The machine script and the logic script: their files, the objects and
// default functions each engine sees, and the calls the machine queues in
// the logic script when inputs, outputs, serial ports or the program change.
#include "zqgmachine_p.h"
#include "zqsystemerror.h"

#include "taviro.h"
#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqioput.h"
#include "zqlogmachine.h"
#include "zqmoduleioput.h"
#include "zqmoduleuart.h"
#include "zqmpg.h"
#include "zqpaths.h"

#include <QDir>
#include <QFileInfo>

namespace {
const int anyType = -1;

// A function the engine declares unless the script defines it; an empty
// body is the engine's own default body.
struct DefaultFunction
{
    const char *name;
    const char *params;
    const char *body;
    int onlyType;   // declared only for this machine type
};

const DefaultFunction machineDefaults[] = {
    {"changedGProgram", "", "", anyType},
    {"changedTurnTool", "newT,newO,lastT,lastO",
     "{\nSCRIPT.console(\"changedTurnTool \"+newT+\"<<\"+lastT)\nif(DIALOG.question(\"Please set tool number: \"+newT)){\n"
     "GCODE.setCurTool(newT)\nGCODE.setOffsetTool(newO)\n}else\n  MACHINE.reset()\n}",
     ZqGMachine::typeTurn},
    {"init", "", "", anyType},
    {"ON", "", "", anyType},
    {"OFF", "", "{\nSCRIPT.clearInterval()\nSCRIPT.clearTimeout()\n}", anyType},
    {"RESET", "", "{\nM5()\n}", anyType},
    {"PAUSE", "", "", anyType},
    {"CONTINUE", "", "", anyType},
    {"DELAY", "time_ms", "{\nTIMER.restart('delay')\nwhile(TIMER.getCount('delay')<time_ms)\nSCRIPT.process()\n}", anyType},
    {"STOP", "", "{\nSCRIPT.console(\"STOP\")\nM5()\n}", anyType},
    // The program waits here, with the spindle stopped, until the operator
    // answers; the spindle turns again as before, or the machine is reset.
    {"M0", "", "{\nSCRIPT.console(\"M0\")\nvar spindle=MACHINE.getStateSpindle()\nM5()\n"
     "if(DIALOG.question(\"Program stop (M0): continue the program?\"))\nMACHINE.setStateSpindle(spindle)\nelse\nMACHINE.reset()\n}", anyType},
    {"M1", "", "{\nSCRIPT.console(\"M1\")\nvar spindle=MACHINE.getStateSpindle()\nM5()\n"
     "if(DIALOG.question(\"Optional stop (M1): continue the program?\"))\nMACHINE.setStateSpindle(spindle)\nelse\nMACHINE.reset()\n}", anyType},
    {"M3", "", "{\nSCRIPT.console(\"M3\")\nMACHINE.setStateSpindle(1)\n}", anyType},
    {"M4", "", "{\nSCRIPT.console(\"M4\")\nMACHINE.setStateSpindle(-1)\n}", anyType},
    {"M5", "", "{\nSCRIPT.console(\"M5\")\nMACHINE.setStateSpindle(0)\n}", anyType},
    {"M6", "", "{\nSCRIPT.console(\"M6\")\nGCODE.setCurTool(GCODE.getT())\nGCODE.setOffsetTool(GCODE.getT())\n}",
     ZqGMachine::typeMill},
    {"M7", "", "{\nSCRIPT.console(\"M7\")\n//MACHINE.setOutput(1,1) //on air\n}", anyType},
    {"M8", "", "{\nSCRIPT.console(\"M8\")\n//MACHINE.setOutput(2,1) //on water\n}", anyType},
    {"M9", "", "{\nSCRIPT.console(\"M9\")\n//MACHINE.setOutput(1,0) //off air\n//MACHINE.setOutput(2,0) //off water\n}",
     anyType},
    {"M2", "", "{\nSCRIPT.console(\"M2\")\nMACHINE.runGCode(\"G54G17G90G94G40G1\")\nM5()\nM9()\n}", anyType},
    {"M30", "", "{\nSCRIPT.console(\"M30\")\nMACHINE.runGCode(\"G54G17G90G94G40G1\")\nM5()\nM9()\n}", anyType},
    {"M1000", "", "{\n//run before start At\nSCRIPT.console(\"M1000\")\n}", anyType},
    {"M1001", "", "{\n//run after start At\nSCRIPT.console(\"M1001\")\n}", anyType},
};

const DefaultFunction logicDefaults[] = {
    {"init", "", "", anyType},
    {"ON", "", "", anyType},
    {"OFF", "", "{\nSCRIPT.clearInterval()\nSCRIPT.clearTimeout()\n}", anyType},
    {"changedGCodeT", "newT,lastT", "{\n//SCRIPT.console(\"changedGCodeT \"+newT+\"<<\"+lastT)\n}", ZqGMachine::typeMill},
};

void declare(ZqEVScript *engine, const DefaultFunction &f, int type)
{
    if (f.onlyType == anyType || f.onlyType == type)
        engine->addWeakFunction(QLatin1String(f.name), QLatin1String(f.params), QString(), QLatin1String(f.body));
}

QString builtInScript(const char *name)
{
    ZqGMachine::builtInConfig();   // registers the resources
    return QStringLiteral(":/data/veskarconfig/script/") + QLatin1String(name);
}

QString olderScriptFile(const char *name)
{
    return ZqPaths::configFile(QLatin1String(name));
}
}

QString ZqGMachine::mscriptFile()
{
    return ZqPaths::configFile(QStringLiteral("script/mscript.js"));
}

QString ZqGMachine::lscriptFile()
{
    return ZqPaths::configFile(QStringLiteral("script/lscript.js"));
}

QString ZqGMachine::loadMScript()
{
    return loadScript(mscriptFile(), olderScriptFile("mscript.js"), builtInScript("mscript.js"), false);
}

QString ZqGMachine::loadLScript()
{
    return loadScript(lscriptFile(), olderScriptFile("lscript.js"), builtInScript("lscript.js"), false);
}

void ZqGMachine::placeScripts()
{
    loadScript(mscriptFile(), olderScriptFile("mscript.js"), builtInScript("mscript.js"), true);
    loadScript(lscriptFile(), olderScriptFile("lscript.js"), builtInScript("lscript.js"), true);
}

// The current place, else the older one, else the built-in text; an empty
// text is replaced by the built-in one. A text read at its place is never
// written back; one that cannot be a script (a cut or junk file) is used as
// it is, neither written anywhere nor replaced. Placing (once, at
// construction) tells the operator of both, keeping a copy of the damaged
// file, and writes what came from elsewhere to its place; the older file
// goes once that has worked.
QString ZqGMachine::loadScript(const QString &file, const QString &oldFile, const QString &builtIn, bool place)
{
    bool ok = false;
    QString text = ZqEVScript::loadScriptFile(file, &ok);
    // A file there that cannot be read is no missing one: nothing replaces it.
    if (!ok && QFileInfo(file).isFile()) {
        if (place) {
            QFile there(file);
            there.open(QIODevice::ReadOnly);
            postMessage(ZqDamagedFile::report(file, {0, ZqSystemError::of(there.errorString())}), 0);
        }
        return QString();
    }
    QString source = file;
    if (!ok) {
        text = ZqEVScript::loadScriptFile(oldFile, &ok);
        source = oldFile;
    }
    if (!ok || text.isEmpty()) {
        if (place)
            postMessage(builtInScriptNote(file, ok), 0);
        text = ZqEVScript::loadScriptFile(builtIn);
        source = builtIn;
    } else if (const ZqFileProblem problem = ZqEVScript::checkScript(text); problem.isDamaged()) {
        if (place)
            postMessage(ZqDamagedFile::report(source, problem), 0);
        return text;
    }
    if (!place)
        return text;
    if (source != file && !(file == mscriptFile() ? saveMScript(text) : saveLScript(text)))
        return text;
    if (QFile::exists(oldFile))
        QFile::remove(oldFile);
    return text;
}

// The built-in texts are a start, not a machine's scripts: the operator
// hears what they leave undone.
QString ZqGMachine::builtInScriptNote(const QString &file, bool empty)
{
    const QString name = QDir::toNativeSeparators(file);
    if (file == mscriptFile()) {
        return (empty ? tr("The machine script %1 is empty") : tr("The machine script %1 is missing")).arg(name)
            + tr(": the built-in machine script is used and written there. It is only a start: its M6 asks for no "
                 "tool and changes none, and its M7, M8 and M9 switch no output.");
    }
    return (empty ? tr("The logic script %1 is empty") : tr("The logic script %1 is missing")).arg(name)
        + tr(": the built-in logic script is used and written there. It is only a start: all it does is include "
             "the joystick file /include/ZqJoystick.js.");
}

bool ZqGMachine::saveMScript(const QString &txt)
{
    return saveScript(mscriptFile(), txt, QStringLiteral("ZqGMachine::saveMScript"));
}

bool ZqGMachine::saveLScript(const QString &txt)
{
    return saveScript(lscriptFile(), txt, QStringLiteral("ZqGMachine::saveLScript()"));
}

// Any thread: scripts save their own text. A text the file holds already is
// not written again, so a read-only script is no failure.
bool ZqGMachine::saveScript(const QString &file, const QString &txt, const QString &trace)
{
    qCDebug(lcMachine) << trace;
    bool read = false;
    if (ZqEVScript::loadScriptFile(file, &read) == txt && read)
        return true;
    // The configuration's own folders: at a first start none is there yet.
    QDir().mkpath(QFileInfo(file).path());
    QString why;
    if (ZqEVScript::saveScriptFile(file, txt, &why))
        return true;
    reportSaveFailure(file, why);
    return false;
}

// As read: nothing is written. A text that cannot be a script is not
// loaded now (the operator has been told); switching on tells where it fails.
void ZqGMachine::setBase(ZqEVScript *engine, const QString &file, const QString &text)
{
    engine->setIncludeRoot(ZqPaths::configFile(QStringLiteral("script")) + QLatin1Char('/'));
    engine->setBaseFile(file);
    engine->loadBaseCode(text, !ZqEVScript::checkScript(text).isDamaged());
}

void ZqGMachine::initMScript()
{
    qCDebug(lcMachine) << "ZqGMachine::initMScript()";
    if (!MScript)
        return;
    MScript->addObject(this, QStringLiteral("MACHINE"));
    MScript->addObject(&m_GCode, QStringLiteral("GCODE"));
    if (ZqMPG *wheel = getMPG())
        MScript->addObject(wheel, QStringLiteral("MPG"));
    connect(MScript, &ZqEVScript::sendMessage, this, &ZqGMachine::setMessage, Qt::QueuedConnection);
    connect(MScript, &ZqEVScript::changedBusy, this, &ZqGMachine::updatePosible);
    // The engine is still busy when it reports a call complete: only its
    // idle report can end the machine's busy state (a probe button's script),
    // or close a run list whose motion ended while the engine was busy (a
    // script text's completion names no call, and does not).
    // Queued: a call is queued with the element locks held.
    connect(MScript, &ZqEVScript::changedBusy, this, &ZqGMachine::updateBusy, Qt::QueuedConnection);
    connect(MScript, &ZqEVScript::changedBusy, this, [this](bool busy) {
        if (!busy)
            setFinished();
    }, Qt::QueuedConnection);
    setBase(MScript, mscriptFile(), loadMScript());
    const int type = m_GCode.state().typeCode;
    for (const DefaultFunction &f : machineDefaults) {
        declare(MScript, f, type);
        if (qstrcmp(f.name, "changedGProgram") == 0 && m_GProgram) {
            connect(m_GProgram, &ZqGProgram::changedProgram, this,
                    [this] { MScript->runFunction(QStringLiteral("changedGProgram()"), true); });
        }
    }
}

void ZqGMachine::initLScript()
{
    qCDebug(lcMachine) << "ZqGMachine::initLScript()";
    if (!LScript)
        return;
    LScript->addObject(this, QStringLiteral("MACHINE"));
    LScript->addObject(&m_GCode, QStringLiteral("GCODE"));
    if (ZqMPG *wheel = getMPG())
        LScript->addObject(wheel, QStringLiteral("MPG"));
    connect(LScript, &ZqEVScript::sendMessage, this, &ZqGMachine::setMessage, Qt::QueuedConnection);
    connect(LScript, &ZqEVScript::error, this, &ZqGMachine::logicScriptError, Qt::QueuedConnection);
    setBase(LScript, lscriptFile(), loadLScript());

    // The callbacks are decided where the controller's reports arrive, at
    // the change itself, so a quick on and off gives both calls.
    if (auto *io = static_cast<ZqModuleIOPut *>(module(ZqModule::typeMIOPut))) {
        LScript->addWeakFunction(QStringLiteral("changedInput"), QStringLiteral("index,state"), QString(), QString());
        connect(io, &ZqModuleIOPut::changedInput, io, [this, io](int index) {
            const ZqIOPut *in = io->getInput(index);
            if (in && in->isChanged())
                queueLScript(QStringLiteral("changedInput(%1,%2)").arg(index).arg(in->isNow() ? 1 : 0));
        });
        LScript->addWeakFunction(QStringLiteral("changedOutput"), QStringLiteral("index,state"), QString(), QString());
        connect(io, &ZqModuleIOPut::changedOutput, io, [this, io](int index) {
            const ZqIOPut *out = io->getOutput(index);
            queueLScript(QStringLiteral("changedOutput(%1,%2)").arg(index).arg(out && out->isNow() ? 1 : 0));
        });
    }
    if (auto *uart = static_cast<ZqModuleUART *>(module(ZqModule::typeMUART))) {
        LScript->addObject(uart, QStringLiteral("MUART"));
        LScript->addWeakFunction(QStringLiteral("recivedMUART"), QStringLiteral("index"), QString(), QString());
        connect(uart, &ZqModuleUART::changedRecive, uart,
                [this](int index) { queueLScript(QStringLiteral("recivedMUART(%1)").arg(index)); });
    }
    LScript->addWeakFunction(QStringLiteral("changedGProgram"), QString(), QString(), QString());
    if (m_GProgram)
        connect(m_GProgram, &ZqGProgram::changedProgram, this, [this] { queueLScript(QStringLiteral("changedGProgram()")); });
    const int type = m_GCode.state().typeCode;
    for (const DefaultFunction &f : logicDefaults)
        declare(LScript, f, type);
}

void ZqGMachine::queueLScript(const QString &call)
{
    LScript->runFunction(call, true);
}

// The logic script stays off until the machine is switched on again; the
// machine itself goes on.
void ZqGMachine::logicScriptError(const QString &text)
{
    LScript->reset();
    LScript->setEnable(false);
    emit sendMessage(this,
                     QStringLiteral("LScript:")
                         + tr("Script stopped due to an error. A restart is required. The machine needs to be restarted.")
                         + QStringLiteral(": ") + text,
                     -1);
}
