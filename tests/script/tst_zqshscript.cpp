/*
 * Checks the syntax colours ZqSHScript gives to script text. Most tests put text into a
 * QTextDocument, let the highlighter run and turn a line into a string with one letter for each
 * character, a stop meaning no colour; these strings are compared whole, so a colour that is one
 * character too long fails. Block comments also use the block's user state, which carries an open
 * comment into the next line. Dynamic rules and the current word are set on the highlighter from
 * outside, on top of its fixed rules.
 */
#include <QtTest>

#include <QTextDocument>

#include <atomic>
#include <memory>
#include <thread>

#include "shcolours.h"
#include "zqshscript.h"

namespace {
// The pattern the editor builds for an object name.
QString objectPattern(const QString &name)
{
    // The part before the name takes up one character that is neither a word character nor a stop,
    // or matches at the line start, so x.MACHINE and XMACHINE are both passed over. The part after
    // it only looks ahead for a non-word character or the end.
    return "(?=(?:[^.]|^))(?=[^.])(?:[^\\w]|^)" + name + "(?=(?:([\\W]|$)))";
}
}

// The colours of each line: fixed rules, block comments across lines, and
// the dynamic rules of the names the engine knows.
class tst_ZqSHScript : public QObject
{
    Q_OBJECT
private slots:
    void fixedRules_data();
    void fixedRules();
    void blockComments_data();
    void blockComments();
    void dynamicRules_data();
    void dynamicRules();
    void emptyPatternsEnd();
    void currentWord();
};

void tst_ZqSHScript::fixedRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("colours");
    // The // rule beats the string rule: the quote, a and the blank keep the string's colour, and
    // the rest of the line turns into comment.
    QTest::newRow("slashes in a string") << "x = \"a // b\";" << "....rrrgggggg";
    QTest::newRow("return at the start") << "return x;" << "PPPPPP...";
    QTest::newRow("return after a blank") << " return;" << "PPPPPPP.";
    QTest::newRow("return after a stop") << "a.return;" << ".........";
    QTest::newRow("return after a parenthesis") << "(return)" << "........";
    QTest::newRow("break after a tab") << "\tbreak;" << "PPPPPP.";
    // These words match without a word boundary, so else is coloured at the start of one word and
    // case at the end of another.
    QTest::newRow("else and case in words") << "elsewhere showcase" << "MMMM..........MMMM";
    QTest::newRow("if before a parenthesis") << "if (x)" << "MMM...";
    QTest::newRow("while right at it") << "while(x)" << "MMMMM...";
    QTest::newRow("elseif") << "elseif(x)" << "MMMM.....";
    QTest::newRow("var") << "var x" << "BBB..";
    QTest::newRow("var at the end") << "x var" << ".....";
    QTest::newRow("variable") << "variable = 1" << "............";
    // The head reaches to the last closing parenthesis on the line, here the one of g(b), 20
    // characters in all.
    QTest::newRow("function head, greedy") << "function f(a) { g(b) }" << "MMMMMMMMMMMMMMMMMMMM..";
    QTest::newRow("bracketed") << "[abc] x" << "MMMMM..";
    QTest::newRow("strings") << "'it' \"x\"" << "dddd.rrr";
}

void tst_ZqSHScript::fixedRules()
{
    QFETCH(QString, line);
    QFETCH(QString, colours);
    QTextDocument doc;
    ZqSHScript sh(&doc);
    doc.setPlainText(line);
    // Colours the whole document before it returns, so the formats can be read without running the
    // event loop.
    sh.rehighlight();
    QCOMPARE(shColours(doc.firstBlock()), colours);
}

void tst_ZqSHScript::blockComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QList<int>>("states");
    // State 1 means that the line ends inside an open comment and 0 that it does not. The third
    // line closes the comment and goes back to 0, so e is plain.
    QTest::newRow("three lines") << "a /* b\nc\nd */ e" << QStringList{"..gggg", "g", "gggg.."} << QList<int>{1, 1, 0};
    QTest::newRow("empty line inside") << "/* a\n\nb */" << QStringList{"gggg", "", "gggg"} << QList<int>{1, 1, 0};
    QTest::newRow("star and slash at once") << "/*/ x\ny" << QStringList{"ggg..", "."} << QList<int>{0, 0};
    // An opener inside a string, or behind // as in the next row, must not start a comment, or all
    // the lines below would be coloured.
    QTest::newRow("opener in a string") << "s = \"/*\";\nx" << QStringList{"....rrrr.", "."} << QList<int>{0, 0};
    QTest::newRow("opener behind slashes") << "// x /* y\nz" << QStringList{"ggggggggg", "."} << QList<int>{0, 0};
    QTest::newRow("two on a line") << "/* a */ x /* b" << QStringList{"ggggggg...gggg"} << QList<int>{1};
    // A line that goes on inside a comment stays one, whatever starts it.
    QTest::newRow("slashes at column 0") << "/* a\n// b\nc */ d" << QStringList{"gggg", "gggg", "gggg.."}
                                        << QList<int>{1, 1, 0};
    QTest::newRow("string at column 0") << "/* a\n\"b\" c\nd */" << QStringList{"gggg", "ggggg", "gggg"}
                                      << QList<int>{1, 1, 0};
}

void tst_ZqSHScript::blockComments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, colours);
    QFETCH(QList<int>, states);
    QTextDocument doc;
    ZqSHScript sh(&doc);
    doc.setPlainText(text);
    sh.rehighlight();
    QStringList seen;
    QList<int> seenStates;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        seen << shColours(b);
        seenStates << b.userState();
    }
    QCOMPARE(seen, colours);
    QCOMPARE(seenStates, states);
}

void tst_ZqSHScript::dynamicRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("colours");
    QTest::newRow("after a parenthesis") << "(MACHINE.x)" << ".MMMMMMM...";
    // A tab before the name takes its colour, while a parenthesis or a blank in that place stays
    // plain.
    QTest::newRow("tab goes with the name") << "\tMACHINE.x" << "MMMMMMMM..";
    QTest::newRow("not inside a word") << "XMACHINE.x" << "..........";
    // Patterns from both calls match here. The rule added first keeps the text, so the order of
    // the calls matters.
    QTest::newRow("earlier call wins") << " TOOL;" << ".MMMM.";
    QTest::newRow("fixed rule wins") << "// MACHINE" << "gggggggggg";
}

void tst_ZqSHScript::dynamicRules()
{
    QFETCH(QString, line);
    QFETCH(QString, colours);
    QTextDocument doc;
    ZqSHScript sh(&doc);
    sh.addDynamicKeywords({objectPattern("MACHINE"), "(?=(?:[^.]|^))(?=[^.])(?:[^\\w]|^)TOOL(?=;)"},
                          Qt::darkMagenta);
    sh.addDynamicKeywords({objectPattern("TOOL")}, Qt::darkGreen);
    doc.setPlainText(line);
    sh.rehighlight();
    QCOMPARE(shColours(doc.firstBlock()), colours);
    sh.clearDynamicRules();
    sh.rehighlight();
    QVERIFY(!shColours(doc.firstBlock()).contains('N'));
}

// A pattern that matches empty text moves on all the same.
void tst_ZqSHScript::emptyPatternsEnd()
{
    struct Run
    {
        std::atomic<bool> done{false};
        QString colours;
    };
    // Shared with the thread, so that the result stays valid if the test gives up first and
    // returns.
    auto run = std::make_shared<Run>();
    // Runs on a detached thread because a matcher stuck on an empty match would never return. The
    // test then fails after 30 seconds instead of hanging.
    std::thread([run] {
        QTextDocument doc;
        ZqSHScript sh(&doc);
        // The first pattern is empty, the second can match nothing at a line start before a
        // parenthesis, and x* matches nothing where there is no x.
        sh.addDynamicKeywords({QString(), "(?=(?:[^.]|^))(?=[^.])(?:[^\\w]|^)(?=[(])", "x*"}, Qt::darkBlue);
        doc.setPlainText("(a) (b)\n((c))");
        sh.rehighlight();
        run->colours = shColours(doc.firstBlock());
        // Set last: once the waiting thread sees done, the colours are complete and can be read
        // without a lock.
        run->done = true;
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(run->done, 30000);
    QCOMPARE(run->colours, QStringLiteral("......."));
}

void tst_ZqSHScript::currentWord()
{
    QTextDocument doc("feed = feedRate + feed;");
    ZqSHScript sh(&doc);
    sh.setCurrentWord("feed");
    // No rehighlight() is called here, so setCurrentWord() has to recolour by itself. Only whole
    // words count: feedRate stays plain.
    QCOMPARE(shColours(doc.firstBlock()), QStringLiteral("dddd..............dddd."));
    // An empty word takes the marks away again, leaving all 23 characters plain.
    sh.setCurrentWord(QString());
    QCOMPARE(shColours(doc.firstBlock()), QString(23, '.'));
}

QTEST_MAIN(tst_ZqSHScript)
#include "tst_zqshscript.moc"
