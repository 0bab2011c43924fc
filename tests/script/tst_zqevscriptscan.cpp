/*
 * Pins down what three text scans of ZqEVScript give for script source: stripping comments,
 * listing functions and listing variables declared outside braces. Rows in a _data slot feed the
 * slot of the same name, which makes one call and compares the whole result, so a change in
 * spacing, order or punctuation fails a row. The scans are called on the class itself, and no
 * engine is created. Several expected results follow from matching plain text rather than from
 * JavaScript grammar.
 */
#include <QtTest>

#include "zqevscript.h"

class tst_ZqEVScriptScan : public QObject
{
    Q_OBJECT
private slots:
    void removeComment_data();
    void removeComment();
    void findFunctions_data();
    void findFunctions();
    void findVars_data();
    void findVars();
};

void tst_ZqEVScriptScan::removeComment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("line comment, line feed kept") << "a // note\nb" << "a \nb";
    QTest::newRow("two block comments with a blank between") << "a/*1*/ /*2*/b" << "a b";
    QTest::newRow("two block comments meeting in //") << "a/*1*//*2*/\nb" << "a";
    QTest::newRow("block comments one apart") << "a/*1*/-/*2*/b" << "a-b";
    QTest::newRow("block comment over lines") << "a/* 1\n 2 */b" << "ab";
    QTest::newRow("block comment without end") << "a/* open\nb\nc" << "a";
    QTest::newRow("// inside a string") << "s = \"http://host\";\nt" << "s = \"http:\nt";
    QTest::newRow("// inside a block hides its end") << "a/* x // */\nb */c" << "ac";
}

void tst_ZqEVScriptScan::removeComment()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(ZqEVScript::removeComment(text), result);
}

void tst_ZqEVScriptScan::findFunctions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    // An entry is the name, the parameter list with its parentheses and a fixed tail, parted by
    // semicolons.
    QTest::newRow("no parameters") << "function M3() {\n  MACHINE.setStateSpindle(1);\n}"
                                   << QStringList("M3;(); -> ?");
    QTest::newRow("parameters as written") << "function changedInput( index,  state ) {}"
                                           << QStringList("changedInput;( index,  state ); -> ?");
    QTest::newRow("in text order") << "function b(x) {}\nfunction a() {}"
                                   << QStringList({"b;(x); -> ?", "a;(); -> ?"});
    QTest::newRow("line feeds before the name") << "function\n  ON() {}" << QStringList("ON;(); -> ?");
    // The name has to touch its parenthesis; otherwise there is no entry at all.
    QTest::newRow("blank before the parenthesis") << "function M3 () {}" << QStringList();
    QTest::newRow("anonymous") << "f = function() {};\ng = function () {};" << QStringList();
    QTest::newRow("commented out") << "// function A() {}\n/* function B() {} */" << QStringList();
    QTest::newRow("parameter list runs to the last ) before the next (")
        << "function f(a) { return a) } x = (1)" << QStringList("f;(a) { return a); -> ?");
}

void tst_ZqEVScriptScan::findFunctions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(ZqEVScript::findFunctions(text), entries);
}

void tst_ZqEVScriptScan::findVars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("vars");
    QTest::newRow("value after =") << "var x = 5;\nvar y=6;" << QStringList({"x", "y"});
    // A name runs up to a blank or an =. This text has neither after a, so the rest stays one
    // entry, semicolon included.
    QTest::newRow("list with , and ;") << "var a,b;" << QStringList("a,b;");
    QTest::newRow("in a function body") << "function f() { var inner = 1; }\nvar outer;"
                                        << QStringList("outer;");
    QTest::newRow("in nested blocks") << "if (a) { while (b) { var deep; } var mid; }" << QStringList();
    QTest::newRow("object literal at top level") << "var pos = { x: 1, y: { z: 2 } };" << QStringList("pos");
    QTest::newRow("var ending a longer word") << "myvar q = 1" << QStringList("q");
    QTest::newRow("commented out") << "// var hidden = 1;\nvar shown = 1;" << QStringList("shown");
}

void tst_ZqEVScriptScan::findVars()
{
    QFETCH(QString, text);
    QFETCH(QStringList, vars);
    QCOMPARE(ZqEVScript::findVars(text), vars);
}

QTEST_GUILESS_MAIN(tst_ZqEVScriptScan)
#include "tst_zqevscriptscan.moc"
