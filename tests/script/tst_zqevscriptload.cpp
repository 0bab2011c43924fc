/*
 * Checks how script text reaches the engine and the disk: how a load joins its parts, how include
 * files are found and run, what survives a disable and enable, and how script files are encoded. A
 * typical case prepares a HostedScript, attaches a ScriptRecorder before loading so the load's own
 * signals are caught, then compares completed texts, errors and messages exactly. A recorded
 * message is its text, a "|" and a number. Engine work is queued, so results are read after
 * waitIdle() or polled with the QTRY_ macros. The encoding cases compare raw bytes on disk.
 */
#include <QtTest>

#include "filesizelimit.h"
#include "rawfile.h"
#include "scriptprobe.h"
#include "zqevscripttimer.h"

// QtTest runs the private slots as tests in the order declared here. A slot named like a test plus
// "_data" is not a test: it supplies the rows that the test reads with QFETCH, so the two names
// must change together.
class tst_ZqEVScriptLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadTextOrder();
    void defaultsAndBaseDeclarations();
    void defaultFunctionEntry_data();
    void defaultFunctionEntry();
    void includeWildcards();
    void includeWhileInitWaits();
    void includeFailures_data();
    void includeFailures();
    void codeBeforeInitRunsOnce();
    void failedLoad();
    void enableAndDisable();
    void registeredObjects();
    void setBaseCode();
    void windows1251RoundTrip();
    void utf8MarkedFile();
    void unencodableTextKeepsFile();
    void failedWriteKeepsFile();
    void missingBaseFile();
};

void tst_ZqEVScriptLoad::loadTextOrder()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    ScriptProbe toolbar;
    s->addObject(&toolbar, "TOOLBAR1", "TOOLBAR1.hit()");
    // OFF is added before ON, yet the expected text holds ON before OFF: defaults are written out
    // in reverse order of adding. The object's own code comes ahead of them and the base code
    // last.
    s->addWeakFunction("OFF", "", "", "{\nM5()\n}");
    s->addWeakFunction("ON", "", "", "");
    QVERIFY(s.load("B = 1"));
    // A load is evaluated as one text, so the first completed entry holds all the parts. value(0)
    // gives an empty string when nothing completed, which fails the comparison instead of
    // asserting on an index.
    QCOMPARE(r.completed.value(0), QString(" TOOLBAR1.hit() \n"
                                           "\nfunction ON()\n{\n//SCRIPT.console(\"ON()\")\n}\n\n"
                                           "\nfunction OFF()\n{\nM5()\n}\n\n"
                                           "B = 1"));
    // The start code given with the object ran once, as part of the load.
    QCOMPARE(toolbar.hits.load(), 1);
    QVERIFY(s->isFuncDefined("ON()") && s->isFuncDefined("OFF()"));
}

// The last declaration of a name wins: the base code's over a default, and
// of two defaults of one name the one declared first. A ";" in a default
// body does not cut it.
void tst_ZqEVScriptLoad::defaultsAndBaseDeclarations()
{
    HostedScript s;
    s->addWeakFunction("OFF", "", "", "{\nwho = 'default'\n}");
    s->addWeakFunction("ON", "", "", "{\nwho = 'first'\n}");
    s->addWeakFunction("ON", "", "", "{\nwho = 'second'\n}");
    // An exact repeat of an earlier entry is not stored again, while the same name with another
    // body is. The five calls thus leave four entries: OFF, two of ON, and SEMI.
    s->addWeakFunction("ON", "", "", "{\nwho = 'first'\n}");
    // Entries use ";" between their fields, so a body with its own ";" shows whether the split
    // stops at the body. Only a whole body leaves 'whole' in who.
    s->addWeakFunction("SEMI", "", "", "{\nwho = 'cut'; who = 'whole'\n}");
    QCOMPARE(s->getData().weakFunctions.size(), 4);
    QVERIFY(s.load("function OFF() { who = 'base'; }"));
    // The three functions write the same global, so each call must finish before who is read.
    // Naming std::pair in the first element fixes the list's type for the other two.
    for (const auto &[call, who] : {std::pair{"OFF()", "base"}, {"ON()", "first"}, {"SEMI()", "whole"}}) {
        QVERIFY(s->runFunction(call));
        QVERIFY(s.waitIdle());
        QCOMPARE(s->getValue("who"), QVariant(who));
    }
}

// An entry is name;(parameters);return;body and a line end. An empty return becomes " -> void",
// and an empty body becomes a commented-out console call that would print the arguments.
void tst_ZqEVScriptLoad::defaultFunctionEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("ret");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("entry");
    QTest::newRow("generated, no parameters") << "ON" << "" << "" << ""
                                              << "ON;(); -> void;{\n//SCRIPT.console(\"ON()\")\n}\n";
    QTest::newRow("generated, two parameters")
        << "changedInput" << "index,state" << "" << ""
        << "changedInput;(index,state); -> void;{\n//SCRIPT.console(\"changedInput(\"+index+\",\"+state+\")\")\n}\n";
    // "a," splits into "a" and an empty name, and the empty one leaves "++" in the generated call.
    // That line is a comment in the script, so it is never parsed as code.
    QTest::newRow("generated, empty parameter kept")
        << "f" << "a," << "" << "" << "f;(a,); -> void;{\n//SCRIPT.console(\"f(\"+a+\",\"++\")\")\n}\n";
    QTest::newRow("given body and return") << "DELAY" << "ms" << "int" << "{\nwait(ms)\n}"
                                           << "DELAY;(ms);int;{\nwait(ms)\n}\n";
}

void tst_ZqEVScriptLoad::defaultFunctionEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, param);
    QFETCH(QString, ret);
    QFETCH(QString, body);
    QFETCH(QString, entry);
    // A bare script object is enough here: entries are built when added, before any engine is
    // enabled.
    ZqEVScriptTimer s;
    s.addWeakFunction(name, param, ret, body);
    s.addIncludeWeakFunction(name, param, ret, body);
    QCOMPARE(s.getData().weakFunctions, QStringList(entry));
    QCOMPARE(s.getData().includeWeakFunctions, QStringList(entry));
}

// Only ".js" files, in name order; each gets its two globals before its Init().
void tst_ZqEVScriptLoad::includeWildcards()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/include";
    writeRawAt(folder + "/b.js", "// b\nfunction bInit() { order.push('b'); bIni = bFileINI; bDir = bPath; }");
    writeRawAt(folder + "/A.js", "function AInit() { order.push('A'); }");
    // The suffix match is case-sensitive, so this file is passed over, as are the double suffix
    // and the .txt below. Each would push its letter to order if it were loaded.
    writeRawAt(folder + "/c.JS", "order.push('c');");
    writeRawAt(folder + "/d.min.js", "order.push('d');");
    writeRawAt(folder + "/e.txt", "order.push('e');");
    writeRawAt(folder + "/f.js", "var fLoaded = 1;");
    HostedScript s;
    ScriptRecorder r(s.get());
    s->setIncludeRoot(dir.path());
    QVERIFY(s.load("var order = []; function init() { SCRIPT.includeFile('/include/*.js'); }"));
    // f.js comes last in name order, so its variable shows that A.js and b.js were loaded before
    // it. waitIdle() then covers the calls still queued.
    QTRY_VERIFY(s->getValue("fLoaded").isValid());
    QVERIFY(s.waitIdle());

    QCOMPARE(s->getValue("order").toStringList(), QStringList({"A", "b"}));
    // The names are compared as plain strings, doubled slashes included. Tidying the paths in the
    // script class would change this list and the two globals below.
    QCOMPARE(s->getData().includeFiles,
             QStringList({folder + "//A.js", folder + "//b.js", folder + "//f.js"}));
    // The folder of "include//b.js" ends in "/": the names keep it.
    QCOMPARE(s->getValue("bIni"), QVariant(folder + "///b.ini"));
    QCOMPARE(s->getValue("bDir"), QVariant(folder + "///"));
    QVERIFY(s->isFuncDefined("bInit()"));
    // The text that ran lacks the leading "// b" but keeps its line end: comments are taken out of
    // an include before it is evaluated.
    QVERIFY(r.completed.contains("\nfunction bInit() { order.push('b'); bIni = bFileINI; bDir = bPath; }"));
    QVERIFY(r.messages.isEmpty()); // f.js has no fInit(): not reported

    // A folder that is not below the include root is taken as it stands.
    QTemporaryDir other;
    writeRawAt(other.path() + "/g.js", "var gLoaded = 1;");
    s->includeFile(other.path() + "/g.js");
    QTRY_VERIFY(s->getValue("gLoaded").isValid());
    QCOMPARE(s->getData().includeFiles.last(), other.path() + "//g.js");
}

// init() waits for its include: the include loads inside the running call and
// still gets its globals.
void tst_ZqEVScriptLoad::includeWhileInitWaits()
{
    QTemporaryDir dir;
    writeRawAt(dir.path() + "/include/tool.js", "var toolLoaded = 1;");
    HostedScript s(HostedScript::OwnThread);
    s->setIncludeRoot(dir.path());
    // If the include were queued behind init(), neither could finish, as init() loops until the
    // include has run. SCRIPT.process() lets it in. typeof is needed because reading an undeclared
    // name would throw.
    QVERIFY(s.load("function init() { SCRIPT.includeFile('/include/tool.js');"
                   " while (typeof toolLoaded == 'undefined') SCRIPT.process();"
                   " seen = toolFileINI; }"));
    // No further wait is needed: load() has returned, and init() had ended by then.
    QCOMPARE(s->getValue("seen"), QVariant(dir.path() + "/include///tool.ini"));
}

void tst_ZqEVScriptLoad::includeFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing matches") << "/include/none*.js"
                                     << "Unable to open file(s) for include. include:/include/none*.js|-1";
    QTest::newRow("folder missing") << "/nowhere/x.js"
                                    << "Unable to open file(s) for include. include:/nowhere/x.js|-1";
}

void tst_ZqEVScriptLoad::includeFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Makes the include folder exist, so the "nothing matches" row fails on its pattern and not on
    // a missing folder.
    writeRawAt(dir.path() + "/include/x.js", "");
    HostedScript s;
    ScriptRecorder r(s.get());
    s->setIncludeRoot(dir.path());
    s->includeFile(name);
    // The message carries the name as it was passed, without the include root.
    QTRY_COMPARE(r.messages, QStringList(message));

    r.clear();
    // includeOneFile() takes a full path and words its message differently. It reports before
    // returning, so a plain comparison follows.
    s->includeOneFile(dir.path() + "/include/gone.js");
    QCOMPARE(r.messages, QStringList("Unable to open file for include. include:" + dir.path() + "/include/gone.js|-1"));
}

void tst_ZqEVScriptLoad::codeBeforeInitRunsOnce()
{
    HostedScript s;
    // Equal entries are both kept and both run, hence two hits.
    s->codeBeforeInit << "PROBE.hit()" << "PROBE.hit()";
    QVERIFY(s.load("function init() { PROBE.mark(); }"));
    QCOMPARE(s.probe.hits.load(), 2);
    // A non-null caller proves that init() ran as well, since mark() is called nowhere else.
    QVERIFY(s.probe.caller.load());
    QVERIFY(s->codeBeforeInit.isEmpty());
    s->setEnable(false);
    s->setEnable(true);
    QVERIFY(s.waitIdle());
    // The list was emptied by the first load, so building a new engine does not run its entries
    // again.
    QCOMPARE(s.probe.hits.load(), 2);
}

void tst_ZqEVScriptLoad::failedLoad()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    // load() gives true although the text is broken: the failure is told through the error and
    // message signals. A syntax error stops the text before any of it runs, so even the valid
    // init() is neither declared nor called.
    QVERIFY(s.load("function init() { PROBE.hit(); }\nfunction broken( {"));
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().startsWith("SyntaxError"), qPrintable(r.errors.first()));
    // The base script's own line, after the defaults placed before it.
    QCOMPARE(r.messages, QStringList("Error in the script, line 2: " + r.errors.first() + "|-1"));
    QCOMPARE(s.probe.hits.load(), 0);
    QVERIFY(!s->isFuncDefined("init()"));

    r.clear();
    QVERIFY(s.load("var noInit = 1;")); // its init() call fails silently
    s->setEnable(false);
    s->setEnable(true);
    QVERIFY(s.waitIdle());
    QVERIFY(r.errors.isEmpty() && r.messages.isEmpty());
}

void tst_ZqEVScriptLoad::enableAndDisable()
{
    HostedScript s;
    // With false the code is just stored; enabling then builds the engine and loads it.
    s->setBaseCode("var x = 1;", false);
    s->setEnable(true);
    QVERIFY(s->isBusy()); // its init() call waits for this thread
    QVERIFY(s.waitIdle());
    QVERIFY(s->runScript("x = 2"));
    QVERIFY(s.waitIdle());
    s->setEnable(true); // already enabled: same engine, x kept
    QCOMPARE(s->getValue("x"), QVariant(2));

    QVERIFY(s->runScript("PROBE.hit()"));
    s->setEnable(false); // queued work still runs
    // Disabling refuses new work at once, but the hit queued just before it is still carried out.
    QVERIFY(!s->runScript("PROBE.hit()"));
    QTRY_COMPARE(s.probe.hits.load(), 1);

    s->setEnable(true); // a new engine: the base code again
    QVERIFY(s.waitIdle());
    // x was 2 in the old engine; the base code sets it to 1 again in the new one.
    QCOMPARE(s->getValue("x"), QVariant(1));
}

// Objects added stay across enables; objects set by scripts go with the next one.
void tst_ZqEVScriptLoad::registeredObjects()
{
    HostedScript s;
    QVERIFY(!s->addObject(nullptr, "NONE"));
    QVERIFY(!s->setObject(nullptr, "NONE"));
    QVERIFY(s.load(""));
    ScriptProbe temp;
    QVERIFY(s->setObject(&temp, "TEMP"));
    QVERIFY(s->runScript("TEMP.hit()"));
    QTRY_COMPARE(temp.hits.load(), 1);
    // The script's own object is listed first, then the others in the order they were registered.
    QCOMPARE(s->getData().getObjectNameList(), QStringList({"SCRIPT", "PROBE", "TEMP"}));

    s->setEnable(false);
    s->setEnable(true);
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getData().getObjectNameList(), QStringList({"SCRIPT", "PROBE"}));
    // typeof gives "undefined" for the missing TEMP, where naming it directly would throw a
    // ReferenceError.
    QVERIFY(s->runScript("kinds = [typeof TEMP, typeof PROBE, typeof SCRIPT]"));
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("kinds").toStringList(), QStringList({"undefined", "object", "object"}));
}

void tst_ZqEVScriptLoad::setBaseCode()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("mscript.js");
    HostedScript s;
    ScriptRecorder r(s.get());
    s->setBaseFile(file);
    s->addWeakFunction("ON", "", "", "");
    QVERIFY(s.load("function A() {}"));
    QCOMPARE(readRaw(file), QByteArray("function A() {}"));

    // Leaves a task pending, so the script counts as busy until this thread processes events.
    // Waiting here would undo the refusal checked next.
    QVERIFY(s->runFunction("A()")); // not run yet: this thread runs the engine
    r.clear();
    QVERIFY(!s->setBaseCode("function B() {}", true));
    QCOMPARE(r.messages, QStringList("Script is busy.|-1"));
    QCOMPARE(s->getBaseCode(), QString("function A() {}"));
    // The text as read, for the next enable: taken while busy, written nowhere.
    r.clear();
    QVERIFY(s->loadBaseCode("function D() {}", false));
    QVERIFY(r.messages.isEmpty());
    QCOMPARE(readRaw(file), QByteArray("function A() {}"));
    QVERIFY(s.waitIdle());

    QVERIFY(s->setBaseCode("function B() {}", false)); // only saved
    QCOMPARE(readRaw(file), QByteArray("function B() {}"));
    // Saving leaves the engine alone: it still knows A() from the last load, though the file now
    // holds B().
    QVERIFY(s->isFuncDefined("A()") && !s->isFuncDefined("B()"));

    QVERIFY(s->setBaseCode("function C() {}", true)); // loaded into the engine as it is
    QTRY_VERIFY(s->isFuncDefined("C()"));
    // isFuncDefined() goes by the loaded text, and this load left the defaults out. The engine
    // itself was not rebuilt, so typeof below still finds ON and A from the earlier load.
    QVERIFY(!s->isFuncDefined("ON()"));
    QVERIFY(s->runScript("kinds = [typeof A, typeof ON]"));
    QVERIFY(s.waitIdle());
    QCOMPARE(s->getValue("kinds").toStringList(), QStringList({"function", "function"}));
}

void tst_ZqEVScriptLoad::windows1251RoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("lscript.js");
    const QString text = QString::fromUtf8("// Шпиндель €\r\nfunction M3() {}\r\n");
    QString why;
    // A file that does not exist yet is written in Windows-1251, one byte for each character: "Ш"
    // becomes d8 and "€" becomes 88.
    QVERIFY(ZqEVScript::saveScriptFile(file, text, &why));
    QCOMPARE(readRaw(file), QByteArray("// \xd8\xef\xe8\xed\xe4\xe5\xeb\xfc \x88\r\nfunction M3() {}\r\n"));
    bool ok = false;
    // Read back as written, line ends and all.
    QCOMPARE(ZqEVScript::loadScriptFile(file, &ok), text);
    QVERIFY(ok);
}

// A file that begins with the UTF-8 byte-order mark, as many editors write
// one: read as UTF-8 without the mark, loaded as an include, and saved again
// as UTF-8 with its mark, so it holds what the code page could not.
void tst_ZqEVScriptLoad::utf8MarkedFile()
{
    QTemporaryDir dir;
    const QByteArray mark("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8("// Шпиндель\r\nfunction markedInit() { marked = 'ok'; }\r\n");
    // The function's name must be the file's base name plus "Init", or the include would load
    // without calling it.
    const QString file = writeRawAt(dir.path() + "/include/marked.js", mark + text.toUtf8());
    bool ok = false;
    QCOMPARE(ZqEVScript::loadScriptFile(file, &ok), text);
    QVERIFY(ok);
    QVERIFY(!ZqEVScript::checkScript(text).isDamaged());

    HostedScript s;
    ScriptRecorder r(s.get());
    s->setIncludeRoot(dir.path());
    s->includeFile("/include/marked.js");
    QTRY_COMPARE(s->getValue("marked"), QVariant("ok"));
    QVERIFY(r.messages.isEmpty());
    QCOMPARE(readRaw(file), mark + text.toUtf8());

    const QString beyond = text + QString::fromUtf8("// 主轴 ✓\n");
    QString why;
    // These characters have no place in Windows-1251. The save succeeds because the file on disk
    // already begins with the mark; the same text for an unmarked file is refused.
    QVERIFY2(ZqEVScript::saveScriptFile(file, beyond, &why), qPrintable(why));
    QCOMPARE(readRaw(file), mark + beyond.toUtf8());
    QCOMPARE(ZqEVScript::loadScriptFile(file), beyond);
}

void tst_ZqEVScriptLoad::unencodableTextKeepsFile()
{
    QTemporaryDir dir;
    const QString file = writeRawAt(dir.filePath("mscript.js"), "function M3() {}");
    QString why;
    QVERIFY(!ZqEVScript::saveScriptFile(file, QString::fromUtf8("var a;\n// 主轴\n"), &why));
    QCOMPARE(why, QString::fromUtf8("The character \"主\" in line 2 cannot be written in the Windows-1251 code page."));
    QCOMPARE(readRaw(file), QByteArray("function M3() {}"));

    HostedScript s;
    ScriptRecorder r(s.get());
    s->setBaseFile(file);
    // The result is true even though the file could not be written: the code is accepted, and the
    // failed save is reported by message alone.
    QVERIFY(s->setBaseCode(QString::fromUtf8("var t = '✓';"), false));
    QCOMPARE(r.messages, QStringList("Error save base file script. " + file + QString::fromUtf8(
        ": The character \"✓\" in line 1 cannot be written in the Windows-1251 code page.|-1")));
    QCOMPARE(readRaw(file), QByteArray("function M3() {}"));
}

void tst_ZqEVScriptLoad::failedWriteKeepsFile()
{
    QTemporaryDir dir;
    const QString file = writeRawAt(dir.filePath("mscript.js"), "function M3() {}");
    QString why;
    {
        // The 4096 characters take one byte each, well over the 1024 allowed, so the write fails
        // partway. The limit is confined to this block, and the old content must still be there
        // afterwards.
        FileSizeLimit limit(1024);
        QVERIFY(!ZqEVScript::saveScriptFile(file, QString(4096, 'x'), &why));
    }
    QCOMPARE(why, QStringLiteral("File too large"));
    QCOMPARE(readRaw(file), QByteArray("function M3() {}"));
    // A missing folder is an error too; saving does not create it.
    QVERIFY(!ZqEVScript::saveScriptFile(dir.filePath("missing/mscript.js"), "x", &why));
}

void tst_ZqEVScriptLoad::missingBaseFile()
{
    QTemporaryDir dir;
    HostedScript s;
    ScriptRecorder r(s.get());
    // No base file is named yet, so nothing is written, and that goes unreported: the single
    // message expected below comes from setBaseFile().
    QVERIFY(s->setBaseCode("var kept = 1;", false));
    s->setBaseFile(dir.filePath("gone.js"));
    // Naming a file that cannot be read drops the earlier code instead of keeping it.
    QCOMPARE(s->getBaseCode(), QString());
    QCOMPARE(r.messages, QStringList("Error load base file script.|-1"));
    bool ok = false;
    QCOMPARE(ZqEVScript::loadScriptFile(dir.filePath("gone.js"), &ok), QString());
    // The text is empty on failure, so ok is what tells an unreadable file from an empty one.
    QVERIFY(!ok);
}

// Runs the tests with a QCoreApplication, enough for queued calls and timers without a display.
// The .moc include must follow the class, as Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(tst_ZqEVScriptLoad)
#include "tst_zqevscriptload.moc"
