#include "machinefixture.h"
#include "rawfile.h"
#include "threadspy.h"

#include <QtTest>

#include <QSemaphore>

#include <cmath>
#include <thread>

class tst_ZqGMachineScript : public QObject
{
    Q_OBJECT

private slots:
    void scriptPlaces_data();
    void scriptPlaces();
    void firstStartWritesScripts();
    void scriptsReadAsTheyAre_data();
    void scriptsReadAsTheyAre();
    void damagedScript_data();
    void damagedScript();
    void builtInScriptsRunQuietly();
    void defaultFunctions_data();
    void defaultFunctions();
    void userFunctionsReplaceDefaults();
    void logicCallbacks();
    void logicScriptError();
    void busyEndsWithTheScript();
    void switchOnWhileAScriptIsBusy_data();
    void switchOnWhileAScriptIsBusy();
};

namespace {
QString builtIn(const QString &name)
{
    ZqGMachine::builtInConfig();
    return ZqEVScript::loadScriptFile(":/data/veskarconfig/script/" + name);
}

bool writeText(const QString &file, const QString &text)
{
    return ZqEVScript::saveScriptFile(file, text);
}

// Runs each call and waits for all of them; false on an evaluation error.
bool completes(ZqEVScript *engine, const QStringList &calls)
{
    ThreadSpy done(engine, &ZqEVScript::complete);
    ThreadSpy errors(engine, &ZqEVScript::error);
    for (const QString &call : calls)
        if (!engine->runFunction(call, true))
            return false;
    const auto finished = [&] {
        QStringList seen;
        for (const QList<QVariant> &c : done)
            seen << c.at(0).toString();
        return std::all_of(calls.begin(), calls.end(), [&seen](const QString &c) { return seen.contains(c); });
    };
    return waitFor([&] { return finished() || !errors.isEmpty(); }) && errors.isEmpty();
}
}

// A script object that holds the script, as a modal box does, until the
// test's condition holds.
class Gate : public QObject
{
    Q_OBJECT
public:
    std::function<bool()> open;
    Q_INVOKABLE bool wait() { return waitFor(open); }
};

// A script object that holds whoever calls it, a script's task or another
// thread's read of the engine, until the test lets go.
class Hold : public QObject
{
    Q_OBJECT
public:
    QSemaphore entered;
    QSemaphore release;
    Q_INVOKABLE bool hold()
    {
        entered.release();
        return release.tryAcquire(1, eventWaitMs);
    }
};

// Where each script comes from when the machine is built, and what is left
// on disk: the older file goes only once the current place holds the text.
void tst_ZqGMachineScript::scriptPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("current");   // null: no file
    QTest::addColumn<QVariant>("older");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("text");        // "built-in": the program's own
    QTest::addColumn<bool>("olderKept");
    QTest::newRow("current") << "mscript.js" << QVariant("a()") << QVariant("b()") << true << "a()" << false;
    QTest::newRow("older only") << "mscript.js" << QVariant() << QVariant("b()") << true << "b()" << false;
    QTest::newRow("empty") << "mscript.js" << QVariant("") << QVariant() << true << "built-in" << false;
    QTest::newRow("none") << "lscript.js" << QVariant() << QVariant() << true << "built-in" << false;
    QTest::newRow("logic older only") << "lscript.js" << QVariant() << QVariant("c()") << true << "c()" << false;
    QTest::newRow("current cannot be written") << "mscript.js" << QVariant() << QVariant("b()") << false << "b()"
                                               << true;
}

void tst_ZqGMachineScript::scriptPlaces()
{
    QFETCH(QString, name);
    QFETCH(QVariant, current);
    QFETCH(QVariant, older);
    QFETCH(bool, writable);
    QFETCH(QString, text);
    QFETCH(bool, olderKept);
    QTemporaryDir dir;
    ZqPaths::setProgramDir(dir.path());
    QVERIFY(QDir(dir.path()).mkpath("veskarconfig/script"));
    const QString currentFile = ZqPaths::configFile("script/" + name), olderFile = ZqPaths::configFile(name);
    if (!current.isNull())
        QVERIFY(writeText(currentFile, current.toString()));
    if (!older.isNull())
        QVERIFY(writeText(olderFile, older.toString()));
    if (!writable)
        QVERIFY(QDir().mkdir(currentFile));
    const QString expected = text == "built-in" ? builtIn(name) : text;
    QVERIFY(!expected.isEmpty());

    ZqGMachine machine(nullptr, nullptr, nullptr);
    ThreadSpy messages(&machine, &ZqGMachine::sendMessage);
    const QString loaded = name == "mscript.js" ? machine.loadMScript() : machine.loadLScript();
    QCOMPARE(loaded, expected);
    QCOMPARE(QFile::exists(olderFile), olderKept);
    // Only what names this script counts: the other one is missing here.
    QCoreApplication::processEvents();
    const QStringList told = spyTexts(messages, 1).filter(currentFile);
    if (!writable) {
        QCOMPARE(told.size(), 1);
        QCOMPARE(messages.at(spyTexts(messages, 1).indexOf(told.at(0))).at(2).toInt(), 0);
        return;
    }
    QCOMPARE(ZqEVScript::loadScriptFile(currentFile), expected);
    if (text != "built-in") {
        QVERIFY2(told.isEmpty(), qPrintable(told.join('|')));
        return;
    }
    // A built-in text in place of the operator's is told once, with what it leaves undone.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.at(0).contains(current.isNull() ? " is missing" : " is empty"), qPrintable(told.at(0)));
    QVERIFY2(told.at(0).contains(name == "mscript.js" ? "its M6 asks for no tool" : "ZqJoystick.js"),
             qPrintable(told.at(0)));
}

// A program folder with nothing in it yet, as at a controller's first start:
// the folders are made and both scripts written, each told once as the
// built-in start it is; the next start reads them without a word.
void tst_ZqGMachineScript::firstStartWritesScripts()
{
    QTemporaryDir dir;
    ZqPaths::setProgramDir(dir.path());
    {
        ZqGMachine machine(nullptr, nullptr, nullptr);
        ThreadSpy messages(&machine, &ZqGMachine::sendMessage);
        QCoreApplication::processEvents();
        QCOMPARE(messages.size(), 2);
        for (const QString name : {"mscript.js", "lscript.js"}) {
            const QString file = ZqPaths::configFile("script/" + name);
            QCOMPARE(ZqEVScript::loadScriptFile(file), builtIn(name));
            QCOMPARE(spyTexts(messages, 1).filter(file + " is missing").size(), 1);
        }
    }
    ZqGMachine again(nullptr, nullptr, nullptr);
    ThreadSpy messages(&again, &ZqGMachine::sendMessage);
    QCoreApplication::processEvents();
    QVERIFY2(messages.isEmpty(), qPrintable(spyTexts(messages, 1).join('|')));
}

// Scripts with any line end, writable or not, or UTF-8 behind a byte-order
// mark as many editors write them: both run whole, and no start nor
// switching on writes them (not even with the same bytes) or says a word
// about them.
void tst_ZqGMachineScript::scriptsReadAsTheyAre_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("utf8Mark");
    QTest::newRow("LF") << "\n" << false << false;
    QTest::newRow("CR LF") << "\r\n" << false << false;
    QTest::newRow("CR") << "\r" << false << false;
    QTest::newRow("read-only") << "\n" << true << false;
    QTest::newRow("UTF-8 with its byte-order mark") << "\r\n" << false << true;
}

void tst_ZqGMachineScript::scriptsReadAsTheyAre()
{
    QFETCH(QString, end);
    QFETCH(bool, readOnly);
    QFETCH(bool, utf8Mark);
    MachineFixture m;
    m.mscript = QStringList{"// machine script", "var m = 0", "function ON() { m = 5 }", ""}.join(end);
    m.lscript = QStringList{"// logic script", "var l = 0", "function ON() { l = 6 }", ""}.join(end);
    QVERIFY(m.prepare());
    const QStringList files = {ZqGMachine::mscriptFile(), ZqGMachine::lscriptFile()};
    if (utf8Mark) {
        const QByteArray mark("\xEF\xBB\xBF");
        writeRawAt(files.at(0), mark + QString::fromUtf8("// Шпиндель ✓").toUtf8() + end.toUtf8() + m.mscript.toUtf8());
        writeRawAt(files.at(1), mark + m.lscript.toUtf8());
    }
    QMap<QString, QByteArray> bytes;
    QMap<QString, QString> stamps;
    for (const QString &file : files) {
        bytes.insert(file, readRaw(file));
        QVERIFY(ageFile(file));
        if (readOnly)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        stamps.insert(file, fileStamp(file));
    }
    for (int start = 0; start < 2; ++start) {
        if (start > 0)
            m.stop();
        m.startMachine();
        ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
        QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
        QVERIFY(m.switchOn());
        QCOMPARE(m.mengine->getValue("m", 0, 1000).toInt(), 5);
        QCOMPARE(m.lengine->getValue("l", 0, 1000).toInt(), 6);
        m.machine->setEnable(false);
        QVERIFY(waitFor([&m] { return !m.mengine->isBusy() && !m.lengine->isBusy(); }));
        QCoreApplication::processEvents();
        QVERIFY2(messages.isEmpty(), qPrintable(spyTexts(messages, 1).join('|')));
        for (const QString &file : files) {
            QCOMPARE(readRaw(file), bytes.value(file));
            QCOMPARE(fileStamp(file), stamps.value(file));
        }
    }
}

// A cut or junk machine script: told once a start with the file and its
// line and a copy kept, never written over, and switching on says where
// it fails. Its M-codes do not run in place of the operator's.
void tst_ZqGMachineScript::damagedScript_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::newRow("cut") << QByteArray("var tool = 0\r\nfunction M6() {\r\n  if (DIALOG.question('Tool?')) {\r\n    tool = 1\r\n")
                         << 5;
    QTest::newRow("junk") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0;;<<\xff\xfe\n>>", 19) << 1;
}

void tst_ZqGMachineScript::damagedScript()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    MachineFixture m;
    QVERIFY(m.prepare());
    const QString file = ZqGMachine::mscriptFile();
    writeRawAt(file, bytes);
    const QString damaged = QFileInfo(file).fileName() + ".damaged-*";
    for (int start = 0; start < 2; ++start) {
        if (start > 0)
            m.stop();
        m.startMachine();
        ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
        QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
        QCoreApplication::processEvents();
        const QStringList told = spyTexts(messages, 1);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.at(0).contains(QStringLiteral("%1 is damaged at line %2").arg(file).arg(line)), qPrintable(told.at(0)));
        const QStringList copies = QDir(QFileInfo(file).path()).entryList({damaged});
        QCOMPARE(copies.size(), 1);
        QVERIFY2(told.at(0).contains(copies.at(0)), qPrintable(told.at(0)));
        QCOMPARE(readRaw(QFileInfo(file).dir().filePath(copies.at(0))), bytes);

        messages.clear();
        m.machine->setEnable(true);
        QTRY_VERIFY2(!spyTexts(messages, 1).filter("Error in file " + file + QStringLiteral(", line %1:").arg(line)).isEmpty(), qPrintable(spyTexts(messages, 1).join("|")));
        QVERIFY(!m.mengine->isFuncDefined("M6"));
        m.machine->setEnable(false);
        QVERIFY(waitFor([&m] { return !m.mengine->isBusy() && !m.lengine->isBusy(); }));
        QCOMPARE(readRaw(file), bytes);
    }
}

// The built-in scripts are English, name no file the program does not ship,
// and end a program with a note that does not pause the machine.
void tst_ZqGMachineScript::builtInScriptsRunQuietly()
{
    MachineFixture m;
    m.mscript = builtIn("mscript.js");
    m.lscript = builtIn("lscript.js");
    for (const QString &text : {m.mscript, m.lscript}) {
        QVERIFY(text.contains("function init()"));
        const auto foreign = std::find_if(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7e; });
        QVERIFY2(foreign == text.end(), qPrintable(text.mid(int(foreign - text.begin()), 20)));
    }
    QVERIFY(m.start());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.switchOn());
    QVERIFY(completes(m.mengine.get(), {"init()", "M30()"}));
    QVERIFY(completes(m.lengine.get(), {"ON()"}));
    QTRY_VERIFY(spyTexts(messages, 1).contains("M30 Program finished."));
    for (const QList<QVariant> &message : messages)
        QVERIFY2(message.at(2).toInt() > 0, qPrintable(message.at(1).toString()));
    QVERIFY(!m.machine->isPause());
}

// The default functions by machine type, and every call the machine makes
// completing with scripts that define nothing.
void tst_ZqGMachineScript::defaultFunctions_data()
{
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<bool>("m6");
    QTest::addColumn<bool>("turnTool");
    QTest::addColumn<bool>("gcodeT");
    QTest::newRow("milling") << int(ZqGMachine::typeMill) << true << false << true;
    QTest::newRow("turning") << int(ZqGMachine::typeTurn) << false << true << false;
    QTest::newRow("plasma") << int(ZqGMachine::typePlasma) << false << false << false;
}

void tst_ZqGMachineScript::defaultFunctions()
{
    QFETCH(int, typeCode);
    QFETCH(bool, m6);
    QFETCH(bool, turnTool);
    QFETCH(bool, gcodeT);
    MachineFixture m;
    m.typeCode = typeCode;
    QVERIFY(m.start());
    ZqEVScript *ms = m.mengine.get(), *ls = m.lengine.get();
    QVERIFY(m.switchOn());
    QCOMPARE(ms->isFuncDefined("M6"), m6);
    QCOMPARE(ms->isFuncDefined("changedTurnTool"), turnTool);
    QCOMPARE(ls->isFuncDefined("changedGCodeT"), gcodeT);

    const QStringList machineCalls{"ON()", "PAUSE()", "CONTINUE()", "STOP()", "M7()", "M8()", "M9()",
                                   "M1000()", "M1001()", "changedGProgram()", "RESET()", "OFF()"};
    for (const QString &call : machineCalls)
        QVERIFY2(ms->isFuncDefined(call.section('(', 0, 0)), qPrintable(call));
    QVERIFY(completes(ms, machineCalls));
    QVERIFY(ms->isFuncDefined("M2") && ms->isFuncDefined("M30") && ms->isFuncDefined("DELAY"));
    const QList<QPair<QString, int>> spindle{{"M3()", 1}, {"M4()", -1}, {"M5()", 0}};
    for (const auto &call : spindle) {
        QVERIFY(completes(ms, {call.first}));
        QCOMPARE(m.machine->getStateSpindle(), call.second);
    }
    if (m6) {
        m.machine->getGCode()->setT(4);
        QVERIFY(completes(ms, {"M6()"}));
        QCOMPARE(m.machine->getGCode()->getCurTool(), 4);
    }
    const QStringList logicCalls{"ON()", "init()", "changedGProgram()", "changedInput(1,1)", "changedOutput(2,0)",
                                 "recivedMUART(0)", "OFF()"};
    for (const QString &call : logicCalls)
        QVERIFY2(ls->isFuncDefined(call.section('(', 0, 0)), qPrintable(call));
    QVERIFY(completes(ls, logicCalls + (gcodeT ? QStringList{"changedGCodeT(2,1)"} : QStringList())));
}

// A function the script defines replaces the default; one it does not
// define keeps the default's work (OFF() clears the script's timers).
void tst_ZqGMachineScript::userFunctionsReplaceDefaults()
{
    MachineFixture m;
    m.mscript = "var m3 = 0\nvar timer = 0\nvar ticks = 0\n"
                "function M3() { m3 = 7 }\n"
                "function tick() { ticks++ }\n"
                "function ON() { timer = SCRIPT.setInterval('tick()', 50) }\n";
    QVERIFY(m.start());
    ZqEVScriptTimer *ms = m.mengine.get();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy console(ms, &ZqEVScript::sendConsole);
    QVERIFY(m.switchOn());
    const int timer = ms->getValue("timer", 0, 1000).toInt();
    QVERIFY2(ms->isInterval(timer), qPrintable(QString::number(timer) + spyTexts(messages, 1).join('|') + spyTexts(console, 0).join('|')));
    QVERIFY(completes(ms, {"M3()"}));
    QCOMPARE(ms->getValue("m3", 0, 1000).toInt(), 7);
    QCOMPARE(m.machine->getStateSpindle(), 0);
    m.machine->setEnable(false);
    QTRY_VERIFY(!ms->isInterval(timer));
}

// What the controller and the program report reaches the logic script.
void tst_ZqGMachineScript::logicCallbacks()
{
    MachineFixture m;
    m.lscript = "var seen = ''\n"
                "function changedInput(i, s) { seen += ' in' + i + ':' + s }\n"
                "function changedOutput(i, s) { seen += ' out' + i + ':' + s }\n"
                "function recivedMUART(i) { seen += ' uart' + i }\n"
                "function changedGProgram() { seen += ' program' }\n";
    QVERIFY(m.start());
    ZqEVScriptTimer *ls = m.lengine.get();
    QVERIFY(m.switchOn());
    const auto seen = [ls] { return ls->getValue("seen").toString(); };
    QCOMPARE(m.sim.control("input 2 1").last(), QString("ok"));
    QTRY_VERIFY(seen().contains(" in2:1"));
    QCOMPARE(m.sim.control("input 2 0").last(), QString("ok"));
    QTRY_VERIFY(seen().contains(" in2:0"));
    m.device()->setOut(3, true);
    QTRY_VERIFY(seen().contains(" out3:1"));
    QCOMPARE(m.sim.control("uart 0 414243").last(), QString("ok"));
    QTRY_VERIFY(seen().contains(" uart0"));
    const QString file = m.dir.filePath("part.ncc");
    QVERIFY(writeText(file, "G0 X1\n"));
    QVERIFY(m.program->loadFile(file, false));
    QTRY_VERIFY(seen().contains(" program"));
}

// An error of the logic script stops it until the machine is switched on again.
void tst_ZqGMachineScript::logicScriptError()
{
    MachineFixture m;
    m.lscript = "function ON() { noSuchFunction() }\n";
    QVERIFY(m.start());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->setEnable(true);
    const QString stopped = "LScript:Script stopped due to an error. A restart is required. "
                            "The machine needs to be restarted.: ";
    QTRY_VERIFY(std::any_of(messages.begin(), messages.end(), [&](const QList<QVariant> &c) {
        return c.at(1).toString().startsWith(stopped) && c.at(1).toString().contains("noSuchFunction")
            && c.at(2).toInt() == -1;
    }));
    QVERIFY(!m.lengine->isEnable());
    QVERIFY(m.mengine->isEnable());
    QVERIFY(m.machine->isEnable());
    m.machine->setEnable(false);
    m.machine->setEnable(true);
    QTRY_VERIFY(m.lengine->isEnable());
}

// A machine-script button that moves and waits (as a probe button does):
// the machine's move ends while the script still runs, and the script's end
// alone must end the busy state that greys the manual buttons.
void tst_ZqGMachineScript::busyEndsWithTheScript()
{
    MachineFixture m;
    QVERIFY(m.start());
    Gate gate;
    QElapsedTimer settled;
    // Open once the move has ended and the machine has had time to see it.
    gate.open = [&] {
        if (std::abs(m.machine->getCurPosition("X") - 1) > 0.01 || !m.machine->isBusy())
            return false;
        if (!settled.isValid())
            settled.start();
        return settled.elapsed() > 300;
    };
    m.mengine->addObject(&gate, "GATE");
    QVERIFY(m.switchOnSettled());
    ThreadSpy errors(m.mengine.get(), &ZqEVScript::error);
    // What the machine said tells why a move did not come.
    ThreadSpy told(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.mengine->runScript("MACHINE.runGCode('G0 X1')\nif(!GATE.wait())throw 'no move'\n"));
    QTRY_VERIFY2(settled.isValid() && !m.mengine->isBusy(), qPrintable(spyTexts(told, 1).join('|')));
    QVERIFY(errors.isEmpty());
    QTRY_VERIFY(!m.machine->isBusy());
}

// Switching on while a script is still busy (a task not yet run or held, or
// a read from another thread that keeps the tasks waiting): both scripts
// come on with their files' texts through ON(), and no message is raised.
void tst_ZqGMachineScript::switchOnWhileAScriptIsBusy_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("machine script: its OFF() not yet run") << "off";
    QTest::newRow("machine script: a read held by another thread") << "read";
    QTest::newRow("logic script: a task held") << "logic";
}

void tst_ZqGMachineScript::switchOnWhileAScriptIsBusy()
{
    QFETCH(QString, busy);
    MachineFixture m;
    m.mscript = "Object.defineProperty(this, 'held', { get: function() { return HOLD.hold() } })\n";
    QVERIFY(m.start());
    Hold hold;
    m.mengine->addObject(&hold, "HOLD");
    m.lengine->addObject(&hold, "HOLD");
    QVERIFY(m.switchOn());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy machineCalls(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy logicCalls(m.lengine.get(), &ZqEVScript::complete);

    std::thread reader;
    const auto letGo = qScopeGuard([&] {
        hold.release.release();
        if (reader.joinable())
            reader.join();
    });
    if (busy == "read") {
        reader = std::thread([&m] { m.mengine->getValue("held", QVariant(), -1); });
        QVERIFY(hold.entered.tryAcquire(1, eventWaitMs));
    } else if (busy == "logic") {
        QVERIFY(m.lengine->runScript("HOLD.hold()"));
        QVERIFY(hold.entered.tryAcquire(1, eventWaitMs));
    }
    m.machine->setEnable(false);
    if (busy == "read") {
        // However long events run meanwhile, the read keeps OFF() waiting.
        QVERIFY(!waitFor([&m] { return !m.mengine->isBusy(); }, 200));
        hold.release.release();
        reader.join();
    }
    QVERIFY(m.mengine->isBusy() || m.lengine->isBusy());
    // What the files say at switching on is what runs.
    QVERIFY(writeText(ZqGMachine::mscriptFile(), "var edition = 2\n"));
    QVERIFY(writeText(ZqGMachine::lscriptFile(), "var edition = 3\n"));
    m.machine->setEnable(true);
    hold.release.release(); // the logic script's task goes on

    QVERIFY(waitFor([&] {
        return !m.mengine->isBusy() && !m.lengine->isBusy() && spyTexts(machineCalls, 0).contains("ON()")
               && spyTexts(logicCalls, 0).contains("ON()");
    }));
    QVERIFY(m.machine->isEnable() && m.mengine->isEnable() && m.lengine->isEnable());
    QCOMPARE(m.mengine->getValue("edition").toInt(), 2);
    QCOMPARE(m.lengine->getValue("edition").toInt(), 3);
    for (const QList<QVariant> &message : messages)
        QVERIFY2(message.at(2).toInt() > 0, qPrintable(message.at(1).toString()));
}

QTEST_MAIN(tst_ZqGMachineScript)
#include "tst_zqgmachinescript.moc"
