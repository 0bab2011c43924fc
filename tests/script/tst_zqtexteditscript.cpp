/*
 * Types into a real, visible script page and compares text and cursor with strings in which marks
 * stand for the cursor and the selection. setText() turns the marks into a cursor, press() sends
 * keys to the page or to its open completion list, and withCursor() turns the result back into a
 * marked string. init() gives each test a new engine and page, and the page is shown because list
 * and tool tip need a window on screen. Tab width and zoom are static, so they outlive a single
 * page.
 */
#include <QtTest>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QToolTip>

#include "scriptprobe.h"
#include "zqcomleterscriptmodel.h"
#include "zqevscripttimer.h"
#include "zqtexteditscript.h"

namespace {
// "|" marks the cursor; "«" and "»" a selection from "«" to "»".
void setText(ZqTextEditScript &page, QString text)
{
    // The opening mark is taken out before the second one is looked up, so both numbers count in
    // the text without marks. For "a«bc»d" the anchor is 1 and the position 3, which selects "bc"
    // in "abcd".
    const int anchor = text.indexOf(QChar(0xab));
    if (anchor >= 0)
        text.remove(anchor, 1);
    int position = text.indexOf(QChar(0xbb));
    if (position < 0)
        position = text.indexOf('|');
    // Every text passed in needs "»" or "|"; with neither, the position would be -1.
    text.remove(position, 1);
    page.setPlainText(text);
    QTextCursor cursor(page.document());
    // Without an opening mark, anchor and position coincide and nothing is selected.
    cursor.setPosition(anchor >= 0 ? anchor : position);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    page.setTextCursor(cursor);
}

// Shows the cursor alone; a selection leaves no trace in the result. The position fits as an index
// because each line break counts as one character in both.
QString withCursor(const ZqTextEditScript &page)
{
    return page.toPlainText().insert(page.textCursor().position(), '|');
}

// One key as the operator presses it; while the completion list is open
// the keys go to it, as the list takes the keyboard.
void press(ZqTextEditScript &page, const QString &key)
{
    QWidget *popup = page.getCompleter()->popup();
    QWidget *target = popup->isVisible() ? popup : static_cast<QWidget *>(&page);
    static const QMap<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named{
        {"Enter", {Qt::Key_Return, Qt::NoModifier}},    {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
        {"Backtab", {Qt::Key_Backtab, Qt::ShiftModifier}}, {"Ctrl+I", {Qt::Key_I, Qt::ControlModifier}},
        {"Ctrl+Space", {Qt::Key_Space, Qt::ControlModifier}}, {"Escape", {Qt::Key_Escape, Qt::NoModifier}},
        {"Down", {Qt::Key_Down, Qt::NoModifier}}};
    // Names are looked up first, so "Enter" is one key and not five letters; anything else is
    // typed out.
    if (named.contains(key)) {
        QTest::keyClick(target, named[key].first, named[key].second);
        return;
    }
    // Where the key goes is decided anew for each character, because the one before may have
    // opened or closed the list.
    for (QChar c : key)
        QTest::keyClick(popup->isVisible() ? popup : static_cast<QWidget *>(&page), c.toLatin1());
}
}

// The script page: keys in, text and cursor out; the word and signature
// under the cursor; bracket marks; the shared tab width and zoom.
class tst_ZqTextEditScript : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void completionListFollowsTheStop();
    void nothingToComplete();
    void textUnderCursor_data();
    void textUnderCursor();
    void toolTip_data();
    void toolTip();
    void spaceHidesTheToolTip();
    void brackets_data();
    void brackets();
    void tabWidthAndZoom();
    void editedFlag();

private:
    std::unique_ptr<HostedScript> s;
    std::unique_ptr<ZqTextEditScript> page;
};

void tst_ZqTextEditScript::init()
{
    s = std::make_unique<HostedScript>();
    (*s)->addWeakFunction("M3", "", "", "");
    // init is the function behind the "global function" tool tip; the name M3, registered just
    // before, appears in the skeleton row.
    QVERIFY(s->load("function init() {}"));
    page = std::make_unique<ZqTextEditScript>(s->get());
    page->resize(500, 300);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void tst_ZqTextEditScript::cleanup()
{
    // The page was built on the engine, so it is destroyed first.
    page.reset();
    s.reset();
}

void tst_ZqTextEditScript::keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("after"); // without "|": the text alone
    const QStringList enter{"Enter"};
    // At a line start the new indent comes from the line above, one tab from "\tfoo", since "bar"
    // has none.
    QTest::newRow("enter at a line start") << "\tfoo\n|bar" << enter << "\tfoo\n\n\t|bar";
    // There is no line above here, so the tab is taken from the line itself and ends up in front
    // of the one it already has.
    QTest::newRow("enter at the document start") << "|\tfoo" << enter << "\n\t|\tfoo";
    // An opening brace puts the cursor one tab deeper and adds the closing brace at the indent of
    // the opening line.
    QTest::newRow("enter after a brace") << "\tif(x){|" << enter << "\tif(x){\n\t\t|\n\t}";
    // The brace right behind the cursor moves to a line of its own instead of being doubled.
    QTest::newRow("enter between braces") << "\t{|}" << enter << "\t{\n\t\t|\n\t}";
    // One brace opens and one closes, so none is added. In the next row two open and one closes,
    // and the inner block gets its own.
    QTest::newRow("enter after a brace closed further down") << "function init() {|\n\tfoo();\n}"
                                                             << enter << "function init() {\n\t|\n\tfoo();\n}";
    QTest::newRow("enter after a new block's brace in a function") << "function a() {\n\tif(x) {|\n}" << enter
                                                                   << "function a() {\n\tif(x) {\n\t\t|\n\t}\n}";
    // A header without a brace indents the following line one step, while the plain call foo(x)
    // further down keeps the indent.
    QTest::newRow("enter after a header") << "if(x)|" << enter << "if(x)\n\t|";
    QTest::newRow("enter after a header behind a tab") << "\tfor(i=0;i<n;i++)|" << enter
                                                       << "\tfor(i=0;i<n;i++)\n\t\t|";
    QTest::newRow("enter after a header with a blank") << "if (x)|" << enter << "if (x)\n|";
    QTest::newRow("enter after a call") << "\tfoo(x)|" << enter << "\tfoo(x)\n\t|";
    QTest::newRow("enter after a blank") << "\tab |" << enter << "\tab \n\t|";
    // Enter leaves a tab under the header; typing the brace takes it back, so the block starts
    // level with "if". The next row shows that a brace behind other text does not move.
    QTest::newRow("brace under a header") << "if(x)|" << QStringList{"Enter", "{"} << "if(x)\n{|";
    QTest::newRow("brace after a blank") << "\tx |" << QStringList{"{"} << "\tx {|";
    const QStringList reindent{"Ctrl+I"};
    QTest::newRow("closing brace") << "a{\n|}" << reindent << "a{\n|}";
    // "} else {" closes before it opens: the line itself stands at depth 0 and the one after it at
    // depth 1. Reindenting drops the selection and leaves the cursor at its end.
    QTest::newRow("else branch") << "«if(a){\nx\n} else {\ny\n}»" << reindent << "if(a){\n\tx\n} else {\n\ty\n}|";
    QTest::newRow("brace in a comment") << "// {\n|x" << reindent << "// {\n\t|x";
    // A blank line is emptied rather than indented, although it lies inside the braces.
    QTest::newRow("blank line") << "a{\n \t |\n}" << reindent << "a{\n|\n}";
    // The selection ends in front of "c", and that line is indented with the others.
    QTest::newRow("tab over three lines") << "«a\nb\n»c" << QStringList{"Tab"} << "\ta\n\tb\n\tc";
    // Each line loses at most one leading tab or blank; "b" has neither and stays.
    QTest::newRow("shift+tab over lines") << "«\ta\nb\n c»" << QStringList{"Backtab"} << "a\nb\nc";
    // With nothing selected, the key removes the tab to the left of the cursor; the next row shows
    // that a letter there is kept.
    QTest::newRow("shift+tab after a tab") << "a\t|" << QStringList{"Backtab"} << "a|";
    QTest::newRow("shift+tab after a letter") << "ab|" << QStringList{"Backtab"} << "ab|";
    QTest::newRow("tab in one line") << "a«bc»d" << QStringList{"Tab"} << "a\t|d";
    const QStringList complete{"Ctrl+Space", "Enter"};
    // A function with parameters stops after the opening parenthesis, ready for the first one.
    QTest::newRow("member") << "SCRIPT.cons|" << complete << "SCRIPT.console(|";
    // Without parameters both parentheses are written. Completing also reindents the line, which
    // gains a tab from the brace above.
    QTest::newRow("member without parameters") << "a{\nSCRIPT.clearCo|\n}" << complete
                                               << "a{\n\tSCRIPT.clearConsole()|\n}";
    QTest::newRow("global object") << "PRO|" << complete << "PROBE.|";
    // Each line of the skeleton carries the indent of the place where it is inserted, and the
    // cursor ends on the empty line after it.
    QTest::newRow("skeleton, indented") << "a{\n\tfuncti|\n}" << complete
                                        << "a{\n\tfunction M3()\n\t{\n\t\t//SCRIPT.console(\"M3()\")\n\t}\n|\n}";
}

void tst_ZqTextEditScript::keys()
{
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    page->getCompletionModel()->setScriptLists({"init;(); -> ?"}, {}); // as the editor's pages have it
    setText(*page, before);
    for (const QString &key : keys)
        press(*page, key);
    // Whatever the keys did, the list must be closed at the end; one left open would swallow the
    // next keys.
    QVERIFY(!page->getCompleter()->popup()->isVisible());
    QCOMPARE(after.contains('|') ? withCursor(*page) : page->toPlainText(), after);
}

// With the list open, a full stop after an object switches it to the members.
void tst_ZqTextEditScript::completionListFollowsTheStop()
{
    setText(*page, "SCR|");
    press(*page, "Ctrl+Space");
    QVERIFY(page->getCompleter()->popup()->isVisible());
    // An empty base name means that global names are offered; once the stop is typed it becomes
    // "SCRIPT".
    QCOMPARE(page->getCompletionModel()->getBaseName(), QString());
    press(*page, "IPT.");
    QCOMPARE(page->getCompletionModel()->getBaseName(), QStringLiteral("SCRIPT"));
    // The stop starts a new word, so the prefix is empty and does not filter the members yet.
    QCOMPARE(page->getCompleter()->completionPrefix(), QString());
    press(*page, "clearCo");
    press(*page, "Enter");
    QCOMPARE(withCursor(*page), QStringLiteral("SCRIPT.clearConsole()|"));
}

void tst_ZqTextEditScript::nothingToComplete()
{
    // The name is unknown, so there are no members to offer and the list does not open at all.
    setText(*page, "nothing.|");
    press(*page, "Ctrl+Space");
    QVERIFY(!page->getCompleter()->popup()->isVisible());
    setText(*page, "Math.|");
    press(*page, "Ctrl+Space");
    QVERIFY(page->getCompleter()->popup()->isVisible());
    // Nothing is typed after the stop, so this counts the whole list for Math; it changes when an
    // entry is added or removed.
    QCOMPARE(page->getCompleter()->completionCount(), 18);
    press(*page, "Escape");
    QVERIFY(!page->getCompleter()->popup()->isVisible());
    QCOMPARE(withCursor(*page), QStringLiteral("Math.|"));
}

void tst_ZqTextEditScript::textUnderCursor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("word");
    QTest::newRow("member") << "x = SCRIPT.con|" << "SCRIPT" << "con";
    QTest::newRow("after the stop") << "SCRIPT.|" << "SCRIPT" << "";
    // Only the name between the last two stops becomes the base; "a" is not part of it.
    QTest::newRow("two stops") << "a.b.c|" << "b" << "c";
    QTest::newRow("no stop") << "foo|" << "" << "foo";
    QTest::newRow("underscore") << "my_var|" << "" << "var";
    // Just the text to the left of the cursor on its own line counts, so neither "x" nor "y" is
    // returned.
    QTest::newRow("line start") << "x\n|y" << "" << "";
    QTest::newRow("stop first") << ".x|" << "" << "x";
    QTest::newRow("indented") << "\tMACHINE.g|" << "MACHINE" << "g";
}

void tst_ZqTextEditScript::textUnderCursor()
{
    QFETCH(QString, text);
    QFETCH(QString, base);
    QFETCH(QString, word);
    setText(*page, text);
    // The start values show that both results are written even when they are empty.
    QString b = "unset", w = "unset";
    page->textUnderCursor(b, w);
    QCOMPARE(b, base);
    QCOMPARE(w, word);
}

void tst_ZqTextEditScript::toolTip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    // Variants of one function are shown together, one to a line.
    QTest::newRow("method") << "SCRIPT.runFunction(|"
                            << "runFunction(func)-> bool\r\nrunFunction(func,chError)-> bool";
    QTest::newRow("math") << "x = Math.abs(|" << "abs(number)-> number";
    // The tip still appears one character past the parenthesis but not two, as the next row shows.
    QTest::newRow("math, one character on") << "Math.abs(1|" << "abs(number)-> number";
    QTest::newRow("math, two characters on") << "Math.abs(12|" << "";
    // A member is recognised only together with its object; the bare name "abs" gives no tip.
    QTest::newRow("math without its object") << "abs(|" << "";
    QTest::newRow("indented") << "\tMath.abs(|" << "abs(number)-> number";
    QTest::newRow("separator first") << "(|" << "";
    QTest::newRow("line start") << "|" << "";
    QTest::newRow("global function") << "init(|" << "init() -> ?";
}

void tst_ZqTextEditScript::toolTip()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);
    setText(*page, text);
    QCOMPARE(page->getToolTipCursor(), tip);
    // Rows without a tip skip this part, because there Ctrl+Space may open the list.
    if (!tip.isEmpty()) { // Ctrl+Space shows the tip, not the list
        press(*page, "Ctrl+Space");
        QVERIFY(!page->getCompleter()->popup()->isVisible());
    }
}

void tst_ZqTextEditScript::spaceHidesTheToolTip()
{
    setText(*page, "SCRIPT.runFunction(|");
    press(*page, "Ctrl+Space");
    // The tip appears and disappears with a delay, so both checks are repeated until they hold or
    // time out.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), page->getToolTipCursor());
    QTest::keyClick(page.get(), Qt::Key_Space);
    QTRY_VERIFY(!QToolTip::isVisible());
    // The space hides the tip and is still typed.
    QCOMPARE(withCursor(*page), QStringLiteral("SCRIPT.runFunction( |"));
}

void tst_ZqTextEditScript::brackets_data()
{
    QTest::addColumn<QString>("text");
    // The bracket next to the cursor comes first and its partner second, hence {6, 0} when the
    // cursor stands behind a closing one.
    QTest::addColumn<QList<int>>("marks");
    // A pair is marked from outside: with an opening bracket to the right of the cursor or a
    // closing one to its left. Between the two, neither holds.
    QTest::newRow("between a pair") << "(|)" << QList<int>{};
    QTest::newRow("before an opening") << "|(a)" << QList<int>{0, 2};
    QTest::newRow("unpaired") << "|(a" << QList<int>{0};
    // Only brackets of the same kind are counted, so "]" at 2 is passed over and ")" at 4 matches.
    QTest::newRow("other kinds pass") << "|( ] )" << QList<int>{0, 4};
    QTest::newRow("after a closing") << "{a{b}c}|" << QList<int>{6, 0};
    // The inner pair at 3 and 5 raises and lowers the depth, so the outer "[" at 1 finds its
    // partner at 7.
    QTest::newRow("nested") << "x|[a[b]c]" << QList<int>{1, 7};
    QTest::newRow("no bracket") << "a|b" << QList<int>{};
}

void tst_ZqTextEditScript::brackets()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, marks);
    setText(*page, text);
    QList<int> seen;
    for (const QTextEdit::ExtraSelection &mark : page->extraSelections()) {
        // Each mark covers a single character, so its start is the bracket's position.
        QCOMPARE(mark.cursor.selectedText().size(), 1);
        QCOMPARE(mark.format.background().color(), QColor(Qt::cyan));
        seen << mark.cursor.selectionStart();
    }
    QCOMPARE(seen, marks);
}

void tst_ZqTextEditScript::tabWidthAndZoom()
{
    // A second page shows that both settings reach all open pages, not just the one in use.
    ZqTextEditScript other(s->get());
    ZqTextEditScript::setTabDist(0);
    QCOMPARE(ZqTextEditScript::getTabDist(), 1);
    ZqTextEditScript::setTabDist(25);
    // The width is kept within 1 to 20 characters: 0 becomes 1 and 25 becomes 20.
    QCOMPARE(ZqTextEditScript::getTabDist(), 20);
    ZqTextEditScript::setTabDist(4);
    QCOMPARE(other.tabStopDistance(), QFontMetricsF(other.font()).averageCharWidth() * 4);

    // Zoom is an offset to the application's font size, not a size of its own.
    const int base = QApplication::font().pointSize();
    ZqTextEditScript::setZoomRange(2);
    QCOMPARE(page->font().pointSize(), base + 2);
    QCOMPARE(other.font().pointSize(), base + 2);
    ZqTextEditScript::setZoomRange(-100);
    QCOMPARE(ZqTextEditScript::getZoomRange(), -100);
    // An offset of -100 is stored, but it would make the size negative, so the fonts stay at the
    // last usable size.
    QCOMPARE(page->font().pointSize(), base + 2);

    // Back to the plain size, so that the wheel steps below can be counted from 0.
    ZqTextEditScript::setZoomRange(0);
    const QPoint at = page->viewport()->rect().center();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(at, page->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(page->viewport(), &e);
    };
    // A delta of 120 is one notch of a usual wheel and changes the zoom by one point.
    wheel(120, Qt::ControlModifier);
    QCOMPARE(ZqTextEditScript::getZoomRange(), 1);
    QCOMPARE(page->font().pointSize(), base + 1);
    wheel(-120, Qt::ControlModifier);
    QCOMPARE(ZqTextEditScript::getZoomRange(), 0);
    // With Shift held as well, the wheel does not zoom: Ctrl has to be the only modifier.
    wheel(120, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(ZqTextEditScript::getZoomRange(), 0);
}

void tst_ZqTextEditScript::editedFlag()
{
    QSignalSpy spy(page.get(), &ZqTextEditScript::changedEdited);
    page->setPlainText("loaded");
    // Setting the text from code counts as an edit, so whoever loads a script has to clear the
    // flag afterwards.
    QVERIFY(page->edited());
    QCOMPARE(spy.last().at(0).toBool(), true);
    page->setEdited(false);
    page->setEdited(false);
    // The second setEdited(false) changes nothing but still signals: one for the text and two for
    // these calls make three.
    QCOMPARE(spy.size(), 3);
    QVERIFY(!page->edited());
    QTest::keyClick(page.get(), Qt::Key_A);
    QVERIFY(page->edited());
}

QTEST_MAIN(tst_ZqTextEditScript)
#include "tst_zqtexteditscript.moc"
