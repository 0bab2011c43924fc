/*
 * Tests ZqScriptBraces, which is built from a script's text and asked whether a brace opened up to
 * some position lacks its partner. Rows mark the position with a bar that is taken out before the
 * call. They cover nesting, and braces in strings and comments, which must not count.
 */
#include <QtTest>

#include "zqscriptbraces.h"

// Whether a "{" at or before a place of a script is left open: what Enter
// after a brace asks before it closes the block.
class tst_ZqScriptBraces : public QObject
{
    Q_OBJECT
private slots:
    void openUpTo_data();
    void openUpTo();
};

void tst_ZqScriptBraces::openUpTo_data()
{
    QTest::addColumn<QString>("text"); // "|" marks the place, just after a "{"
    QTest::addColumn<bool>("open");
    QTest::newRow("closed further down") << "function init() {|\n\tfoo();\n}\n" << false;
    QTest::newRow("closed at once") << "{|}" << false;
    QTest::newRow("open at the end") << "function init() {|" << true;
    QTest::newRow("open before a closed function") << "function a() {|\nfunction b() {\n}\n" << true;
    // The one closing brace pairs with the inner block, so it is the function's brace that stays
    // open.
    QTest::newRow("new block in a function") << "function a() {\n\tif(x) {|\n}\n" << true;
    QTest::newRow("closed block in a function") << "function a() {\n\tif(x) {|\n\t}\n}\n" << false;
    // A brace left open after the marked place does not count.
    QTest::newRow("only a later block open") << "function a() {|\n}\nfunction b() {\n" << false;
    QTest::newRow("an earlier block open") << "function a() {\nfunction b() {|\n}\n" << true;
    // A closing brace with nothing to close must not be set off against a later opening one.
    QTest::newRow("a stray closing brace above") << "}\nfunction a() {|\n" << true;
    QTest::newRow("opening brace in a string above") << "var s = '{';\nfunction a() {|\n}\n" << false;
    QTest::newRow("closing brace in a string below") << "function a() {|\n\ts = \"}\";\n" << true;
    QTest::newRow("escaped quote in a string") << "var s = \"\\\"{\";\nfunction a() {|\n}\n" << false;
    // A string without its closing quote ends at the line feed; otherwise it would swallow the
    // function's braces.
    QTest::newRow("string that ends with its line") << "var s = \"{\nfunction a() {|\n}\n" << false;
    QTest::newRow("opening braces in comments") << "// {\n/* {\n{ */\nfunction a() {|\n}\n" << false;
    QTest::newRow("closing brace in a comment") << "function a() {|\n// }\n/* } */\n" << true;
    QTest::newRow("comment mark in a string") << "var s = '//';\nfunction a() {|\n}\n" << false;
}

void tst_ZqScriptBraces::openUpTo()
{
    QFETCH(QString, text);
    QFETCH(bool, open);
    const int at = text.indexOf('|');
    // With the bar gone, at - 1 is the index of the brace itself: "{|}" has the bar at 1, so the
    // place asked about is 0.
    text.remove(at, 1);
    QCOMPARE(ZqScriptBraces(text).isOpenUpTo(at - 1), open);
}

QTEST_APPLESS_MAIN(tst_ZqScriptBraces)
#include "tst_zqscriptbraces.moc"
