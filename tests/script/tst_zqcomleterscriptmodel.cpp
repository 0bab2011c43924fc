/*
 * Checks which rows the completion model offers for a base name and what each row shows and
 * inserts. Before each test init() builds a fresh engine with objects, default functions, a base
 * script and a value; the test then makes a model on it, may pass script lists, and calls
 * setBaseName() to fill the rows. Entries are strings of fields parted by ";", kind and name
 * first, and most checks compare just those two.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QColor>

#include "scriptprobe.h"
#include "zqcomleterscriptmodel.h"
#include "zqevscripttimer.h"
#include "zqtimerscript.h"

namespace {
// An object without a hide count: its methods from the first after QObject's.
class Plain : public QObject
{
    Q_OBJECT
public slots:
    void ping() {}
    int twice(int value) { return 2 * value; }
signals:
    // Emitted nowhere; the lists for a Plain object must leave it out, as they do every signal.
    void pinged();
};

// Cuts each entry to its first two fields, in row order: "fun;ping;();-> void" becomes "fun;ping".
QStringList names(const ZqComleterScriptModel &m)
{
    QStringList list;
    for (const QString &e : m.getEntries())
        list << e.section(';', 0, 1);
    return list;
}
}

// The completion list of an engine: its globals, an object's methods and Math.
class tst_ZqComleterScriptModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelTester();
    void math();
    void objectMembers();
    void objectWithoutHideCount();
    void registeredMathWins();
    void globalList();
    void deletedObjectsAreSkipped();
    void pageListsStandIn();
    void roles_data();
    void roles();

private:
    std::unique_ptr<HostedScript> s;
    Plain plain;
    ZqTimerScript timer;
};

void tst_ZqComleterScriptModel::init()
{
    s = std::make_unique<HostedScript>();
    (*s)->addObject(&plain, "PLAIN");
    (*s)->addObject(&timer, "TIMER");
    (*s)->addWeakFunction("M3", "", "", "");
    (*s)->addWeakFunction("M8", "", "", "");
    // M8 is now both a default function and defined by the script, while M3 is a default only;
    // globalList() relies on that difference. load() returns after init() has run, so the calls
    // below meet a loaded engine.
    QVERIFY(s->load("function init() {}\nfunction M8() {}\nvar feed = 10;"));
    (*s)->addIncludeWeakFunction("probeDone", "z", " -> number", "{ var a = 1; return a + z; }");
    (*s)->setValue("limit", 5);
}

void tst_ZqComleterScriptModel::cleanup()
{
    // The engine goes while plain and timer still exist. As members declared after s they would be
    // destroyed before it, leaving the engine with pointers to dead objects.
    s.reset();
}

// Every rebuild is a reset, and no row has children.
void tst_ZqComleterScriptModel::modelTester()
{
    ZqComleterScriptModel model(s->get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The names lead through globals, Math, an engine object, an unknown name and back, so the
    // tester sees resets between filled and empty lists.
    for (const char *name : {"", "Math", "SCRIPT", "nothing", "TIMER", ""}) {
        model.setBaseName(name);
        // The tester records a failure without leaving this function, so the loop has to look for
        // one after each rebuild.
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(model.rowCount() > 0);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.data(model.index(-1, 0)).isValid());
}

void tst_ZqComleterScriptModel::math()
{
    ZqComleterScriptModel model(s->get());
    model.setBaseName("Math");
    QCOMPARE(model.rowCount(), 18);
    const QStringList n = names(model);
    // Entries are sorted as whole strings, separator included: in "fun;atan2;" and "fun;atan;" the
    // first difference is "2" against ";", and "2" has the lower code, so atan2 comes directly
    // before atan.
    QVERIFY(n.indexOf("fun;atan2") == n.indexOf("fun;atan") - 1);
    const QStringList entries = model.getEntries();
    QVERIFY(std::is_sorted(entries.begin(), entries.end()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString edit = model.data(model.index(row, 0), Qt::EditRole).toString();
        // mid(4) drops "fun;". A function with parameters inserts an open bracket, "abs(", for the
        // arguments to follow; random takes none and is inserted complete as "random()".
        QCOMPARE(edit, n.at(row).mid(4) + (n.at(row) == "fun;random" ? "()" : "("));
    }
    QCOMPARE(model.findMethods("abs"), QStringList("abs(number)-> number"));
    model.setBaseName("nothing");
    QCOMPARE(model.rowCount(), 0);
}

// Each overload its own row; the signature's return note by type.
void tst_ZqComleterScriptModel::objectMembers()
{
    ZqComleterScriptModel model(s->get());
    model.setBaseName("SCRIPT");
    QCOMPARE(model.findMethods("runFunction"),
             (QStringList{"runFunction(func)-> bool", "runFunction(func,chError)-> bool"}));
    QCOMPARE(model.findMethods("getBaseFile"), QStringList("getBaseFile()-> string"));
    QCOMPARE(model.findMethods("setTimeout"), QStringList("setTimeout(func,ms)-> number"));
    const QStringList n = names(model);
    QVERIFY(!n.contains("fun;evalTasks"));   // private
    QVERIFY(!n.contains("fun;sendConsole")); // a signal
    QVERIFY(!n.contains("fun;deleteLater")); // hidden
    QVERIFY(n.contains("fun;console"));
    model.setBaseName("TIMER");
    QCOMPARE(names(model), (QStringList{"fun;getCount", "fun;getCountMS", "fun;restart", "fun;start", "fun;stop"}));
}

void tst_ZqComleterScriptModel::objectWithoutHideCount()
{
    ZqComleterScriptModel model(s->get());
    model.setBaseName("PLAIN");
    // Nothing inherited from QObject appears, and the C++ return type int is noted as the script
    // type number.
    QCOMPARE(model.getEntries(), (QStringList{"fun;ping;();-> void", "fun;twice;(value);-> number"}));
}

void tst_ZqComleterScriptModel::registeredMathWins()
{
    (*s)->addObject(&plain, "Math");
    ZqComleterScriptModel model(s->get());
    model.setBaseName("Math");
    // The two rows are ping and twice of the registered object; the 18 built-in ones are gone, not
    // merged with them.
    QCOMPARE(model.rowCount(), 2);
}

// A default function the scripts define is the script's; one they do not
// is offered as a call and as a skeleton. (The engine's own list holds the
// defaults it loaded; the editor's pages, which stand in here, do not.)
void tst_ZqComleterScriptModel::globalList()
{
    ZqComleterScriptModel model(s->get());
    model.setScriptLists({"init;(); -> ?", "M8;(); -> ?"}, {"feed"});
    model.setBaseName(QString());
    // M8 is in the list passed in, so it has one row. M3 is not, so it has a "fun" and a "wek"
    // row. probeDone, added through addIncludeWeakFunction(), has the skeleton row alone.
    QCOMPARE(names(model), (QStringList{"obj;SCRIPT", "obj;PROBE", "obj;PLAIN", "obj;TIMER", "obj;Math", "var;feed",
                                        "pro;limit", "fun;init", "fun;M8", "fun;M3", "wek;M3", "wek;probeDone"}));
    // A skeleton is text to insert, not something to call, so it yields no signature.
    QCOMPARE(model.findMethods("probeDone"), QStringList());
    QCOMPARE(model.findMethods("M8"), QStringList("M8() -> ?"));
}

void tst_ZqComleterScriptModel::deletedObjectsAreSkipped()
{
    // Objects given with setObject() are listed as "oba", those given with addObject() as "obj".
    auto *gone = new Plain;
    (*s)->setObject(gone, "GONE");
    ZqComleterScriptModel model(s->get());
    model.setBaseName("GONE");
    QCOMPARE(model.rowCount(), 2);
    delete gone;
    // The same name is set again to rebuild the rows, which must now come out empty instead of
    // reaching the deleted object.
    model.setBaseName("GONE");
    QCOMPARE(model.rowCount(), 0);
    model.setBaseName(QString());
    QVERIFY(!names(model).contains("oba;GONE"));
}

void tst_ZqComleterScriptModel::pageListsStandIn()
{
    ZqComleterScriptModel model(s->get());
    model.setScriptLists({"typed;(a); -> ?"}, {"draft"});
    model.setBaseName(QString());
    const QStringList n = names(model);
    QVERIFY(n.contains("fun;typed") && n.contains("var;draft"));
    // The engine did load feed and init, but the lists passed in replace its own instead of adding
    // to them.
    QVERIFY(!n.contains("var;feed") && !n.contains("fun;init"));
    QVERIFY(n.contains("fun;M8") && n.contains("fun;M3")); // M8 no longer defined
}

void tst_ZqComleterScriptModel::roles_data()
{
    // This is the key by which roles() finds the row, so the expectations don't depend on its
    // position.
    QTest::addColumn<QString>("row"); // kind;name
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QColor>("colour");
    // An object inserts its name with a dot, ready for a member to follow; variables and values
    // insert the bare name.
    QTest::newRow("object") << "obj;PLAIN" << "obj PLAIN" << QVariant("PLAIN.") << QColor(Qt::darkGreen);
    QTest::newRow("object of the run") << "oba;B1" << "oba B1" << QVariant("B1.") << QColor(Qt::darkCyan);
    QTest::newRow("variable") << "var;feed" << "var feed" << QVariant("feed") << QColor(Qt::darkBlue);
    QTest::newRow("value") << "pro;limit" << "pro limit" << QVariant("limit") << QColor(Qt::darkBlue);
    QTest::newRow("function") << "fun;go" << "fun go(a,b) -> ?" << QVariant("go(") << QColor(Qt::darkMagenta);
    QTest::newRow("default function as a call") << "fun;M3" << "fun M3() -> void" << QVariant("M3()")
                                                << QColor(Qt::darkMagenta);
    // The whole body, its own ";" included.
    QTest::newRow("skeleton") << "wek;probeDone" << "wek probeDone(z) -> number"
                              << QVariant("function probeDone(z)\n{ var a = 1; return a + z; }\n")
                              << QColor(Qt::darkRed);
}

void tst_ZqComleterScriptModel::roles()
{
    QFETCH(QString, row);
    QFETCH(QString, display);
    QFETCH(QVariant, edit);
    QFETCH(QColor, colour);
    Plain button;
    (*s)->setObject(&button, "B1");
    // runScript() returns before the script is evaluated, hence the wait before the model is
    // built.
    QVERIFY((*s)->runScript("function go(a,b) {}"));
    QVERIFY(s->waitIdle());
    ZqComleterScriptModel model(s->get());
    model.setScriptLists({"go;(a,b); -> ?"}, {"feed"});
    model.setBaseName(QString());
    const QStringList n = names(model);
    // This also guards the lookup below, where a missing row would give index -1; on failure it
    // prints the rows there are.
    QVERIFY2(n.contains(row), qPrintable(n.join(' ')));
    const QModelIndex index = model.index(n.indexOf(row), 0);
    QCOMPARE(model.data(index, Qt::DisplayRole).toString(), display);
    QCOMPARE(model.data(index, Qt::EditRole), edit);
    QCOMPARE(model.data(index, Qt::ForegroundRole).value<QColor>(), colour);
    QVERIFY(!model.data(index, Qt::ToolTipRole).isValid());
}

QTEST_MAIN(tst_ZqComleterScriptModel)
#include "tst_zqcomleterscriptmodel.moc"
