/*
 * Checks how ZqGCode turns a text line into state. loadStr() takes the start point, strips
 * comments, evaluates bracketed expressions, checks the words against each other and only then
 * applies them, returning an empty string or an error text. Words and modes stay in the object
 * between calls, so many slots feed several lines to one object and the order of those lines
 * matters. A refused line must leave the state of the line before it, apart from the start point.
 * The slots also cover the static text helpers, which need no object.
 */
#include <QtTest>

#include <charconv>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeParser : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void numbers_data();
    void numbers();
    void manyDecimals();
    void errors_data();
    void errors();
    void failedLineKeepsWords();
    void listsFollowEachLine();
    void refusedLines_data();
    void refusedLines();
    void g53UnderG91();
    void upperCode_data();
    void upperCode();
    void loadUpper_data();
    void loadUpper();
    void extraSystems_data();
    void extraSystems();
    void dwell_data();
    void dwell();
    void dwellUnderPolar();
    void cycleStartGivesZAndR();
    void drillWords();
    void tolerance_data();
    void tolerance();
    void toolWords_data();
    void toolWords();
    void storedValues();
    void rotation();
    void scaling();
    void offsets_data();
    void offsets();
    void polarWords_data();
    void polarWords();
    void detectMCode_data();
    void detectMCode();
    void splitCommand_data();
    void splitCommand();
    void initText();
};

void tst_ZqGCodeParser::words_data()
{
    // An empty list is an expectation too: the line must leave no G or M word. The values text
    // follows the order of validWords(), not of the line, so V3 F-2.5 is expected as F-2.5 V3.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QStringList>("gList");
    QTest::addColumn<QStringList>("mList");

    using S = QStringList;
    QTest::newRow("move") << "G1 X10" << "X10" << S{"G1"} << S{};
    QTest::newRow("comments in the middle and at the end") << "G1 (a) X10 (b)" << "X10" << S{"G1"} << S{};
    // G0 is listed as a bare G, because leading zeros are stripped down to nothing. Code that
    // looks for a rapid move in GList has to expect that form.
    QTest::newRow("comment word is no move") << "G0 (Z50) X10" << "X10" << S{"G"} << S{};
    QTest::newRow("double slash") << "G1 X10 // Y5" << "X10" << S{"G1"} << S{};
    QTest::newRow("semicolon") << "G1 X10 ; Y5" << "X10" << S{"G1"} << S{};
    QTest::newRow("semicolon inside a comment") << "G1 X10 (a;b) Y5" << "X10 Y5" << S{"G1"} << S{};
    QTest::newRow("expression") << "G1 X[1+2]" << "X3" << S{"G1"} << S{};
    QTest::newRow("blank before bracket") << "G1 X [10/4]" << "X2.5" << S{"G1"} << S{};
    // The result has to reach the word with its full value. Going through text with a fixed number
    // of decimals would turn 0.00001 into 0 or cut the half off 10000000.5 below.
    QTest::newRow("small result exact") << "X[0.00001]" << "X1e-05" << S{} << S{};
    QTest::newRow("result not rounded") << "X[1234.5678]" << "X1234.5678" << S{} << S{};
    QTest::newRow("large result exact") << "X[1e7+0.5]" << "X10000000.5" << S{} << S{};
    QTest::newRow("parentheses in an expression") << "X[(1+2)*3]" << "X9" << S{} << S{};
    QTest::newRow("Math and a comment") << "X[Math.sqrt(16)] (done)" << "X4" << S{} << S{};
    QTest::newRow("two expressions") << "X[2*3] Y[-1.5]" << "X6 Y-1.5" << S{} << S{};
    // Zeros go from the front only: G090.1 becomes G90.1, and G00 becomes G.
    QTest::newRow("leading zeros") << "G00 G090.1 G017" << "" << S{"G", "G90.1", "G17"} << S{};
    QTest::newRow("M words") << "M03 M8 M0" << "" << S{} << S{"3", "8", "0"};
    // M words are stripped differently from G words: M000 keeps one zero, so a program stop stays
    // distinguishable from a missing number.
    QTest::newRow("program stop keeps its zero") << "M000 M08" << "" << S{} << S{"0", "8"};
    QTest::newRow("blank inside a word") << "G 01 X 5" << "X5" << S{"G1"} << S{};
    QTest::newRow("line numbers skipped") << "N10 G1 X1" << "X1" << S{"G1"} << S{};
    QTest::newRow("point forms") << "X.5 Y5. Z-.25" << "X0.5 Y5 Z-0.25" << S{} << S{};
    QTest::newRow("exponent") << "X1E3 Y2.5E-1" << "X1000 Y0.25" << S{} << S{};
    QTest::newRow("minus after a blank") << "Y -2" << "Y-2" << S{} << S{};
    QTest::newRow("fractional codes") << "G90.1 G61.1 M6.1" << "" << S{"G90.1", "G61.1"} << S{"6.1"};
    QTest::newRow("words without blanks") << "G1X1Y2F300" << "X1 Y2 F300" << S{"G1"} << S{};
    QTest::newRow("program mark") << "%" << "" << S{} << S{};
    QTest::newRow("program mark with a comment") << " % (start)" << "" << S{} << S{};
    // Numbers inside brackets are decimal even with a leading zero. Read as octal, 011 would give
    // 9, and Math.max(010, 9) would give 9 instead of 10.
    QTest::newRow("leading zero is no octal") << "X[011] Y[Math.max(010, 9)]" << "X11 Y10" << S{} << S{};
    QTest::newRow("N word first") << "N0010 G1 X1" << "X1" << S{"G1"} << S{};
    // Both coolant codes may stand together, and a repeated M100 is kept twice: MList is a record
    // of the words, not a set.
    QTest::newRow("mist and flood coolant") << "M7 M8 M100 M100" << "" << S{} << S{"7", "8", "100", "100"};
    // G80 next to a motion code is no conflict, since both end the cycle; G80 next to G83 is
    // refused further down.
    QTest::newRow("cycle ended by a motion code") << "G80 G0 X1" << "X1" << S{"G80", "G"} << S{};
    // With G59 and V, F is a number to store and may be negative. As a feed the same sign is
    // refused.
    QTest::newRow("stored negative value") << "G59 V3 F-2.5" << "F-2.5 V3" << S{} << S{};
    // The largest value a 32-bit int holds; the tool number has to fit one.
    QTest::newRow("largest tool number") << "T2147483647" << "T2147483647" << S{} << S{};
}

void tst_ZqGCodeParser::words()
{
    QFETCH(QString, line);
    QFETCH(QString, values);
    QFETCH(QStringList, gList);
    QFETCH(QStringList, mList);

    ZqGCode g;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(validWords(g), values);
    QCOMPARE(g.GList, gList);
    QCOMPARE(g.MList, mList);
}

// The value a full C-locale conversion of the text gives, bit for bit.
static QByteArray converted(const QByteArray &text)
{
    double v = 0;
    // from_chars ignores the locale and stops at the first character it can't use, so the end
    // pointer is compared too; otherwise a text read in part would count as read.
    const auto r = std::from_chars(text.constData(), text.constData() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.constData() + text.size())
        return QByteArray("unreadable");
    // The bytes are compared because QCOMPARE on doubles allows a small difference and takes -0
    // and 0 as equal. Here the last bit and the sign of zero count.
    return QByteArray(reinterpret_cast<const char *>(&v), sizeof v).toHex();
}

static QByteArray readBack(const QByteArray &text)
{
    ZqGCode g;
    // A refused word gives the same marker as converted(), so a text that both sides refuse
    // compares equal.
    if (!g.loadStr(QLatin1String("X") + QLatin1String(text)).isEmpty())
        return QByteArray("unreadable");
    const double v = g.getValue('X');
    return QByteArray(reinterpret_cast<const char *>(&v), sizeof v).toHex();
}

// Each word's number is the correctly rounded double of its text, however
// it is written.
void tst_ZqGCodeParser::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    // 9007199254740993 is 2^53 + 1 and lies halfway between two doubles; it has to round to the
    // even one, 9007199254740992. In the same way ...995 becomes ...996. The long and the very
    // small texts hold more digits than a 64-bit integer or a short decimal scale can carry.
    for (const char *text : {"0.1", "-0.3", "2.675", "0.30000000000000004", "-0", "-0.0", "5.", ".5", "-.5",
                             "00012.5000", "9007199254740992", "9007199254740993", "9007199254740995",
                             "123456789.123456789", "0.0000000000000000000001", "0.00000000000000000000001",
                             "1234567890123456789012", "1e3", "2.5E-1", "1.7976931348623157e308"})
        QTest::newRow(text) << QByteArray(text);
}

void tst_ZqGCodeParser::numbers()
{
    QFETCH(QByteArray, text);
    QCOMPARE(readBack(text), converted(text));
}

void tst_ZqGCodeParser::manyDecimals()
{
    // The fixed seed gives the same 20000 texts on each run, so a failure can be repeated.
    QRandomGenerator random(20);
    for (int i = 0; i < 20000; ++i) {
        QByteArray text = random.bounded(2) ? "-" : "";
        const int digits = 1 + random.bounded(18);
        // The point can fall before the first digit, giving .5 forms. When it equals the digit
        // count the loop doesn't reach it, and the text is a whole number.
        const int point = random.bounded(digits + 1);
        for (int k = 0; k < digits; ++k) {
            if (k == point)
                text += '.';
            text += char('0' + random.bounded(10));
        }
        QCOMPARE(readBack(text), converted(text));
    }
}

void tst_ZqGCodeParser::errors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    const QString e = "Error load G string:";
    QTest::newRow("syntax") << "G1 X[1+]" << e + "G1 X[1+]";
    QTest::newRow("not a number") << "G1 X[true]" << e + "G1 X[true]";
    QTest::newRow("infinite") << "X[1/0]" << "X[1/0] has no finite value";
    QTest::newRow("not a number value") << "X[0/0]" << "X[0/0] is not a number";
    QTest::newRow("remainder of 0") << "G1 X[5%0]" << "X[5%0] is not a number";
    // An expression ends at its first ], which is why the message quotes X[2*[1+2] without the
    // last bracket.
    QTest::newRow("bracket inside") << "G1 X[2*[1+2]]" << "X[2*[1+2]: a [ inside an expression; group with ( )";
    // The message shows the line as far as it was worked out: the comment is gone and Y[2] already
    // reads Y2, while the failed expression stands unchanged.
    QTest::newRow("unknown name") << "X1 Y[2] Z[foo] (c)" << e + "X1 Y2 Z[foo]";
    // An endless loop must come back as an error instead of blocking the caller.
    QTest::newRow("runs too long") << "X[while(true){}]" << e + "X[while(true){}]";
    // Valid P values run from 1 to 99. G54.1 is handled as G154, so its errors name G154 too.
    QTest::newRow("G154 P0") << "G154 P0" << "Error G154 P0";
    QTest::newRow("G154 P100") << "G154 P100" << "Error G154 P100";
    QTest::newRow("G154 P101") << "G154 P101" << "Error G154 P101";
    QTest::newRow("G154 without P") << "G154 X1" << "Error G154 P";
    QTest::newRow("G54.1 P-2") << "G54.1 P-2" << "Error G154 P-2";
    QTest::newRow("G54.1 without P") << "G54.1" << "Error G154 P";
}

// A refused line selects nothing; a failed expression changes nothing after
// the start point.
void tst_ZqGCodeParser::errors()
{
    QFETCH(QString, line);
    QFETCH(QString, error);

    ZqGCode g;
    // G55 is system 2, and the check below finds it again. A system other than 0 makes a reset
    // visible as well as a wrong selection.
    g.setGCode(55);
    QCOMPARE(run(g, "G1 X5"), QString());
    // Created after the preparing lines, so it counts what the refused line sends and nothing
    // earlier.
    QSignalSpy sc(&g, &ZqGCode::changedSC);
    QCOMPARE(g.loadStr(line), error);
    QCOMPARE(g.getSC(), 2);
    QVERIFY(sc.isEmpty());
}

void tst_ZqGCodeParser::failedLineKeepsWords()
{
    ZqGCode g;
    g.state().curGPoint = pt(7, 0, 0);
    QCOMPARE(g.loadStr("G1 X5 M3"), QString());
    // The position is changed between the lines because loadStr() copies it to lastGPoint first.
    // The refused line therefore still moves the start point from 7 to 8, while G, M and X stay
    // those of the first line.
    g.state().curGPoint = pt(8, 0, 0);
    QVERIFY(!g.loadStr("G0 Y[1+] M5").isEmpty());
    QCOMPARE(g.state().lastGPoint, pt(8, 0, 0));
    QCOMPARE(g.GList, QStringList{"G1"});
    QCOMPARE(g.MList, QStringList{"3"});
    QCOMPARE(validWords(g), QString("X5"));
    QVERIFY(g.state().GCode[1]);

    // The engine goes on working after a refused expression.
    QVERIFY(!g.loadStr("X[for(;;);]").isEmpty());
    // The same object has to evaluate again, so stopping the endless loop above must not leave the
    // expression engine interrupted.
    QCOMPARE(g.loadStr("X[Math.max(2, 3)]"), QString());
    QCOMPARE(g.getValue('X'), 3.0);
}

// The lists are kept from line to line where they stay the same: each line
// still leaves exactly its own words, also after the caller edited them.
void tst_ZqGCodeParser::listsFollowEachLine()
{
    ZqGCode g;
    // Equal neighbours test the kept list, and changed ones test the rebuild. The pairs with G1 in
    // a different place or with one word fewer catch a list that is updated only in part.
    const QList<std::pair<QString, QStringList>> lines = {
        {"G1 X1", {"G1"}},
        {"G1 X2", {"G1"}},
        {"G0 G90 X1", {"G", "G90"}},
        {"G0 X3 M8", {"G"}},
        {"X4", {}},
        {"G17 G1 X1", {"G17", "G1"}},
        {"G17 G0 X1", {"G17", "G"}},
        {"G1 (a) X2", {"G1"}},
        {"G1 X3", {"G1"}},
    };
    for (const auto &[line, gList] : lines) {
        QCOMPARE(g.loadStr(line), QString());
        QCOMPARE(g.GList, gList);
        QCOMPARE(g.MList, line.contains("M8") ? QStringList{"8"} : QStringList{});
    }
    // The caller replaces the list. The next line has the same G words as the last one read, so a
    // parser that only compared lines would leave G91 in place.
    g.GList = QStringList{QStringLiteral("G1"), QStringLiteral("G91")};
    QCOMPARE(g.loadStr("G1 X4"), QString());
    QCOMPARE(g.GList, QStringList{"G1"});
    // Here one element is written in place and the length stays 1, so comparing lengths alone
    // would miss the edit.
    g.GList[0] = QStringLiteral("G0");
    QCOMPARE(g.loadStr("G1 X5"), QString());
    QCOMPARE(g.GList, QStringList{"G1"});
    QVERIFY(g.isValidGCode("G1"));
}

void tst_ZqGCodeParser::refusedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    const QString e = "Error load G string:";
    const QString whole = " is not a whole number from 0 to 2147483647";
    // A double ends near 1.8e308, so 1e400 would become infinite. 1e-400 below would silently
    // become 0. Both are refused rather than moved to.
    QTest::newRow("X out of range") << "G1 X1e400" << "Number out of range in X1e400";
    QTest::newRow("X exponent out of range") << "G1 X1E999" << "Number out of range in X1E999";
    QTest::newRow("X below the smallest") << "G1 X1e-400" << "Number out of range in X1e-400";
    QTest::newRow("F out of range") << "F1e400" << "Number out of range in F1e400";
    QTest::newRow("two points") << "G1 X1.2.3" << "Unreadable number in X1.2.3";
    QTest::newRow("comma in the exponent") << "G1 X1E,5" << "Unreadable number in X1E,5";
    QTest::newRow("exponent without digits") << "G1 X1E Y2" << "Unreadable number in X1E";
    // A blank may stand between the letter and its number, as in Y -2, but not between the sign
    // and the digits.
    QTest::newRow("minus alone") << "G1 X- 5" << "Unreadable number in X-";
    QTest::newRow("plus sign") << "G1 X+5" << "Unreadable number in X+5";
    QTest::newRow("letter without number") << "G1 X Y1" << "No number after X";
    QTest::newRow("letter at the end") << "G1 Y1 Z" << "No number after Z";
    // Digits of other scripts are digits to Unicode but not to this parser, so X counts as having
    // no number.
    QTest::newRow("digits outside ASCII") << QString::fromUtf8("G1 X\u0661\u0660") << "No number after X";
    // T, D and H are numbers in a table and must be whole; a fraction or a minus is refused, not
    // rounded.
    QTest::newRow("tool out of range") << "T99999999999999999999" << "T99999999999999999999" + whole;
    QTest::newRow("negative tool") << "T-1" << "T-1" + whole;
    QTest::newRow("tool with a fraction") << "T1.5" << "T1.5" + whole;
    QTest::newRow("negative D") << "G41 D-2" << "D-2" + whole;
    QTest::newRow("negative H") << "G43 H-1" << "H-1" + whole;
    QTest::newRow("G10") << "G10 L2 P2 X5 Y6" << "Unknown G code G10";
    QTest::newRow("G30") << "G30 X0" << "Unknown G code G30";
    QTest::newRow("G77") << "G77 X1" << "Unknown G code G77";
    // setGCode() takes G17.1 as G17, but in a line it is unknown. The line check is stricter than
    // the flag function.
    QTest::newRow("G17.1") << "G17.1" << "Unknown G code G17.1";
    QTest::newRow("G112") << "G112" << "Unknown G code G112";
    QTest::newRow("negative G") << "G-1 X5" << "Unknown G code G-1";
    QTest::newRow("G with exponent") << "G1E1" << "Unknown G code G1E1";
    QTest::newRow("negative M") << "M-3" << "Unreadable M code M-3";
    QTest::newRow("U axis") << "G1 X1 U5" << "Unknown word U5";
    QTest::newRow("E word") << "G1 X1 E5" << "Unknown word E5";
    QTest::newRow("negative dwell") << "G4 P-1" << "Dwell out of range in P-1";
    QTest::newRow("negative dwell X") << "G4 X-1" << "Dwell out of range in X-1";
    // As seconds this is 2147483648 ms, one more than an int holds. The next row has no decimal
    // point, is read as milliseconds and passes the same limit.
    QTest::newRow("dwell beyond 24 days") << "G4 P2147483.648" << "Dwell out of range in P2147483.648";
    QTest::newRow("dwell in ms beyond") << "G4 P3000000000" << "Dwell out of range in P3000000000";
    QTest::newRow("negative cycle dwell") << "G81 X1 Z-5 R2 P-1" << "Dwell out of range in P-1";
    // The length is passed because a plain C string would end at the NUL, and the tested character
    // would be lost.
    QTest::newRow("NUL byte") << QString::fromLatin1("G1 X1\0Y5", 8) << "NUL byte in the line";
    QTest::newRow("NUL in a comment") << QString::fromLatin1("G1 X1 (a\0b)", 11) << "NUL byte in the line";
    QTest::newRow("unclosed bracket") << "G1 X[1+2 Y5" << "Unclosed [ in the line";
    QTest::newRow("bracket without letter") << "[1+2] X4" << "Unexpected [ in the line";
    // Two slashes start a comment; a single one is an error, so X10/2 isn't cut to X10.
    QTest::newRow("single slash") << "G1 X10/2" << "Unexpected / in the line";
    QTest::newRow("lower case") << "g1 x10" << "Unexpected g in the line";
    QTest::newRow("parameter") << "G1 X#1" << "No number after X";
    QTest::newRow("assignment") << "G1 #1=5" << "Unexpected # in the line";
    QTest::newRow("expression assigns") << "X[a=5] Y1" << e + "X[a=5] Y1";
    QTest::newRow("expression changes Math") << "X[Math.sqrt=Math.cos]" << e + "X[Math.sqrt=Math.cos]";
    QTest::newRow("huge built-in") << "X[Array(1e8).join('x').length]" << e + "X[Array(1e8).join('x').length]";
    // 128 times two characters and the final 1 make 257, one above the limit.
    const QString longSum = "X[" + QString("1+").repeated(128) + "1]";
    QTest::newRow("expression too long") << longSum << "Expression of X is 257 characters long (largest 256)";
    QTest::newRow("unclosed comment") << "G1 X10 (Z5" << "Unclosed ( in the line";
    QTest::newRow("unclosed after a closed one") << "G1 (a) X10 (Z5" << "Unclosed ( in the line";
    // A comment ends at the first closing parenthesis, so a second one is left over. Refusing the
    // line keeps the leftover text, such as Y5 here, from becoming a move.
    const QString nested = "Nested or unclosed comment in the line: a comment ends at its first )";
    QTest::newRow("nested comment") << "(a (b) c)" << nested;
    QTest::newRow("nested comment after a word") << "G1 X10 (a (b) Y5)" << nested;
    QTest::newRow(") after a closed comment") << "G1 (a) X10 Y5)" << nested;
    // A percent sign is accepted alone on its line or with a comment, as the rows of words_data()
    // show, but not among words.
    QTest::newRow("percent inside a line") << "G1 X1 % Z-9" << "Unexpected % in the line";
    QTest::newRow("percent after a word") << "M30 %" << "Unexpected % in the line";
    QTest::newRow("shift") << "X[1<<40]" << e + "X[1<<40]";
    QTest::newRow("bitwise or") << "X[8|1]" << e + "X[8|1]";
    QTest::newRow("comma operator") << "X[(1,9)]" << e + "X[(1,9)]";
    // A letter may stand once per line, even with equal values. Otherwise one of two targets would
    // be dropped without notice.
    QTest::newRow("same axis twice") << "G1 X6 X9" << "Conflicting words X6 and X9";
    QTest::newRow("same axis, same value") << "G1 X6 Y1 X6" << "Conflicting words X6 and X6";
    QTest::newRow("two feeds") << "G1 F10 X1 F2000" << "Conflicting words F10 and F2000";
    QTest::newRow("two P words") << "G64 P0.1 G154 P2" << "Conflicting words P0.1 and P2";
    QTest::newRow("two tools") << "T1 T2 M6" << "Conflicting words T1 and T2";
    QTest::newRow("two motion codes") << "G0 G1 X2" << "Conflicting words G0 and G1";
    // The words are quoted as written, G1 and G01, although they mean the same code.
    QTest::newRow("motion code twice") << "G1 X3G01 Y4" << "Conflicting words G1 and G01";
    QTest::newRow("motion and cycle") << "G1 G81 X1 Z-1 R1" << "Conflicting words G1 and G81";
    QTest::newRow("two cycles") << "G80 G83 X1" << "Conflicting words G80 and G83";
    QTest::newRow("absolute and incremental") << "G90 G91 X3" << "Conflicting words G90 and G91";
    QTest::newRow("two planes") << "G17 X1 G18" << "Conflicting words G17 and G18";
    // Codes of one group exclude each other, including G154 next to the plain G54.
    QTest::newRow("two systems") << "G54 G154 P2" << "Conflicting words G54 and G154";
    QTest::newRow("two offsets") << "G52 X1 G92" << "Conflicting words G52 and G92";
    QTest::newRow("spindle both ways") << "M3 M4" << "Conflicting words M3 and M4";
    QTest::newRow("coolant on and off") << "M08 M9" << "Conflicting words M08 and M9";
    QTest::newRow("two stops") << "M0 M30" << "Conflicting words M0 and M30";
    QTest::newRow("negative feed") << "G1 X1 F-1" << "Negative feed in F-1";
    QTest::newRow("negative feed from an expression") << "F[2-3]" << "Negative feed in F-1";
    QTest::newRow("negative speed") << "M3 S-1000" << "Negative spindle speed in S-1000";
    QTest::newRow("negative speed alone") << "S-5" << "Negative spindle speed in S-5";
    QTest::newRow("negative line number") << "N-5 G1 X2" << "Negative line number in N-5";
    QTest::newRow("line number inside") << "G1 N10 X3" << "N10 is not at the start of the line";
    QTest::newRow("two line numbers") << "N1 N2" << "N2 is not at the start of the line";
    QTest::newRow("program number with a move") << "O100 G1 X4" << "O100 shares its line with a move";
    // Both codes are on the same line, so the check has to use the mode that the line itself
    // selects.
    QTest::newRow("G53 under G91") << "G91 G53 Z0" << "G53 is not allowed under G91";
    QTest::newRow("dwell with an axis word") << "G1 Z-10 G4 P500" << "G4 dwell line with motion words Z-10";
    QTest::newRow("dwell with arc words") << "G2 Y10 I5 J5 G4 P0.1" << "G4 dwell line with motion words Y10 I5 J5";
    QTest::newRow("dwell X with another axis") << "G4 X2 Y1" << "G4 dwell line with motion words Y1";
    // On a dwell line X and P both give the time, so they conflict although their letters differ.
    QTest::newRow("dwell X and P") << "G4 P1 X0.25" << "Conflicting words P1 and X0.25";
    // X is taken as the dwell time here, even with G1 on the line, and so collides with P.
    QTest::newRow("move X on a dwell line") << "G1 X6 G4 P100" << "Conflicting words X6 and P100";
    // The line that starts a cycle must bring both planes; the message names each one missing.
    QTest::newRow("cycle without Z") << "G81 X6 Y6 R2" << "G81 starts a drill cycle without Z";
    QTest::newRow("cycle without R") << "G81 X6 Y6 Z-3" << "G81 starts a drill cycle without R";
    QTest::newRow("peck cycle without both") << "G083 X1 Q1" << "G083 starts a drill cycle without Z and R";
    QTest::newRow("conditional") << "G1 X[1?6:0]" << e + "G1 X[1?6:0]";
    QTest::newRow("logical or") << "X[0||6]" << e + "X[0||6]";
    QTest::newRow("logical and") << "X[1&&6]" << e + "X[1&&6]";
    QTest::newRow("logical not") << "X[!0*6]" << e + "X[!0*6]";
    // A comparison is refused even where its result would be multiplied into a number, so the
    // answer can't depend on true counting as 1.
    QTest::newRow("comparison as a number") << "X[(1>0)*6]" << e + "X[(1>0)*6]";
    QTest::newRow("expression overflows") << "Y [-1e308*10]" << "Y[-1e308*10] has no finite value";
    // The missing Z factor is no error, but a factor of 0 is, because it would map every
    // coordinate of that axis to one place.
    QTest::newRow("scale factor 0") << "G51 X0 Y0 P2" << "G51 factor X0 would put every X at 0";
    QTest::newRow("scale factor 0 in Z") << "G51 Y2 Z0" << "G51 factor Z0 would put every Z at 0";
    QTest::newRow("scale by P") << "G51 P2" << "G51 does not read P2: its factors are X, Y and Z";
    QTest::newRow("scale by I and J") << "G51 X2 Y2 I3 J3" << "G51 does not read I3 J3: its factors are X, Y and Z";
    QTest::newRow("turn without Y") << "G68 X3 R45" << "G68 without Y: it turns about X, Y by the angle R";
    QTest::newRow("turn without centre") << "G68 R90" << "G68 without X: it turns about X, Y by the angle R";
    QTest::newRow("turn without angle") << "G68 X0 Y0" << "G68 without R: it turns about X, Y by the angle R";
    // D is needed for neither refusal: the compensation switched on in this line already counts
    // when G28 or G53 is checked.
    QTest::newRow("reference under compensation")
        << "G41 D1 G28 Z5" << "G28 under cutter compensation G41: switch it off first (G40)";
    QTest::newRow("machine coordinates under compensation")
        << "G42 D1 G53 G0 Z0" << "G53 under cutter compensation G42: switch it off first (G40)";
}

// A refused line changes nothing but its start point: no flag, word, value
// or coordinate system of the line before it.
void tst_ZqGCodeParser::refusedLines()
{
    QFETCH(QString, line);
    QFETCH(QString, error);

    ZqGCode g;
    g.setGCode(55);
    g.state().curGPoint = pt(7, 0, 0);
    // A good line first, so that there is a flag, word, feed, M code and tool for the refused line
    // to damage.
    QCOMPARE(g.loadStr("G1 X5 F300 M3 T2"), QString());
    const QList<int> flags = setFlags(g);
    const QString words = validWords(g);
    // Watched from here on, since T2 above belongs to the good line. No tool signal may follow.
    QSignalSpy toolSignals(&g, &ZqGCode::changedTool);
    QCOMPARE(g.loadStr(line), error);
    QCOMPARE(setFlags(g), flags);
    QCOMPARE(validWords(g), words);
    QCOMPARE(g.GList, QStringList{"G1"});
    QCOMPARE(g.MList, QStringList{"3"});
    QCOMPARE(g.getSC(), 2);
    QCOMPARE(g.state().feed, 300.0);
    QCOMPARE(g.state().curGPoint, pt(7, 0, 0));
    QVERIFY(toolSignals.isEmpty());
}

// Machine coordinates have no incremental form: G53 needs G90 in force.
void tst_ZqGCodeParser::g53UnderG91()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G91 X1"), QString());
    QCOMPARE(g.loadStr("G53 Z0"), QString("G53 is not allowed under G91"));
    QVERIFY(g.isGCode(91) && !g.isGCode(53));
    // G90 on the same line takes effect before G53 is checked, whatever was in force earlier.
    QCOMPARE(g.loadStr("G90 G53 Z0"), QString());
    QVERIFY(g.isGCode(90) && g.isGCode(53));
}

void tst_ZqGCodeParser::upperCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("upper");
    // Tells whether loadStr() accepts the converted text, which is separate from whether it was
    // converted correctly.
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("upperAscii");
    QTest::newRow("plain") << "g1 x10 (cut)" << "G1 X10 (CUT)" << true << false;
    QTest::newRow("upper case already") << "G1 X10 (CUT)" << "G1 X10 (CUT)" << true << true;
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("G1 X10 (\u00fc)") << QString::fromUtf8("G1 X10 (\u00dc)")
                                          << true << false;
    // Letters in brackets keep their case, since Math.sqrt written in capitals would name nothing.
    // The line still counts as not upper case and so takes the conversion path.
    QTest::newRow("expression keeps its names") << "g1 x[Math.sqrt(4)] y[Math.PI]"
                                                << "G1 X[Math.sqrt(4)] Y[Math.PI]" << true << false;
    // Characters are looked at four at a time, then one by one.
    QTest::newRow("lower case inside the third four") << "G1 X10 Y2 z1" << "G1 X10 Y2 Z1" << true << false;
    // Eleven characters make two groups of four and leave three over; the small z is among those
    // three.
    QTest::newRow("lower case among the last ones") << "G1 X10 Y2z3" << "G1 X10 Y2Z3" << true << false;
    QTest::newRow("exponent") << "G1 X1e3" << "G1 X1E3" << true << false;
    // These characters sit directly beside the letter ranges: ` and { around a to z, @ and [
    // around A to Z. A range test that is off by one would change them or report lower case.
    QTest::newRow("next to a and z") << "`{@[G1 X1" << "`{@[G1 X1" << false << true;
    // 0x7f is the last ASCII code, so it must not be sent to conversion, although the parser then
    // refuses it.
    QTest::newRow("highest ASCII") << QString("G1 X1") + QChar(0x7f) << QString("G1 X1") + QChar(0x7f) << false
                                   << true;
    QTest::newRow("beyond ASCII at the end") << QString::fromUtf8("G1 X1 \u00e9") << QString::fromUtf8("G1 X1 \u00c9")
                                             << false << false;
}

void tst_ZqGCodeParser::upperCode()
{
    QFETCH(QString, line);
    QFETCH(QString, upper);
    QFETCH(bool, reads);
    QFETCH(bool, upperAscii);
    QCOMPARE(ZqGCode::upperCode(line), upper);
    QCOMPARE(ZqGCode::isUpperAscii(line), upperAscii);
    ZqGCode g;
    QCOMPARE(g.loadStr(upper).isEmpty(), reads);
}

// Reading a line as its upper-case form gives what loading that form gives,
// error texts and values alike, and converts only a line that needs it.
void tst_ZqGCodeParser::loadUpper_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("upper case") << "G1 X10 F100" << "";
    QTest::newRow("lower case") << "g1 x10 f100 m3" << "";
    QTest::newRow("exponent") << "G1 X1e1 Y2.5E-1" << "";
    // The error quotes the upper-case form, P1E12, not the text as typed.
    QTest::newRow("exponent in an error") << "G4 P1e12" << "Dwell out of range in P1E12";
    QTest::newRow("negative feed") << "G1 X1 F-1e1" << "Negative feed in F-1E1";
    QTest::newRow("unreadable") << "G1 X1e" << "Unreadable number in X1E";
    QTest::newRow("comment") << "g1 x2 (cut)" << "";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("G1 X3 (\u00fc)") << "";
    QTest::newRow("unexpected") << "G1 X1 #" << "Unexpected # in the line";
}

void tst_ZqGCodeParser::loadUpper()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    ZqGCode byForm;
    ZqGCode byLine;
    QCOMPARE(byForm.loadStr(ZqGCode::upperCode(line)), error);
    QString upper;
    QCOMPARE(byLine.loadUpper(line, upper), error);
    // The out parameter is filled only when a conversion was needed. An empty one means the given
    // line was read as it stands, so a caller can't use it as the line without checking.
    QCOMPARE(upper, ZqGCode::isUpperAscii(line) ? QString() : ZqGCode::upperCode(line));
    for (char letter : {'X', 'Y', 'F', 'P'}) {
        QCOMPARE(byLine.isValidValue(letter), byForm.isValidValue(letter));
        QCOMPARE(byLine.getValue(letter), byForm.getValue(letter));
    }
    QCOMPARE(byLine.GList, byForm.GList);
    QCOMPARE(byLine.MList, byForm.MList);
}

void tst_ZqGCodeParser::extraSystems_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("sc");
    QTest::addColumn<QString>("gWord");

    // P is added to 6, behind the systems of G54 to G59: P1 gives 7 and P99 gives 105. The G word
    // is always written back as G154, also for G54.1.
    QTest::newRow("G154 P1") << "G154 P1" << 7 << "G154 P1";
    QTest::newRow("G154 P99") << "G154 P99" << 105 << "G154 P99";
    QTest::newRow("G54.1 P2") << "G54.1 P2" << 8 << "G154 P2";
    // 3.7 is cut to 3, giving system 9, and the word shows the cut value.
    QTest::newRow("fraction truncated") << "G154 P3.7" << 9 << "G154 P3";
    QTest::newRow("G59 alone") << "G59" << 6 << "G59";
}

void tst_ZqGCodeParser::extraSystems()
{
    QFETCH(QString, line);
    QFETCH(int, sc);
    QFETCH(QString, gWord);

    ZqGCode g;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.getSC(), sc);
    QCOMPARE(g.getSCGStr(), gWord);
}

void tst_ZqGCodeParser::dwell_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("ms");

    // A decimal point makes P seconds; without one it is milliseconds. P1.5 and P1500 are
    // therefore the same pause.
    QTest::newRow("P seconds") << "G4 P1.5" << 1500;
    QTest::newRow("P milliseconds") << "G4 P1500" << 1500;
    QTest::newRow("X seconds") << "G4 X2" << 2000;
    QTest::newRow("nothing") << "G4" << 0;
    // An expression counts in seconds, whatever its value comes to.
    QTest::newRow("expression of a whole number") << "G4 P[0.5*2]" << 1000;
    QTest::newRow("expression with a fraction") << "G4 P[1.5]" << 1500;
    // 250*2 is 500, taken as 500 seconds and so 500000 ms. Written directly, P500 would be half a
    // second.
    QTest::newRow("expression of hundreds") << "G4 P[250*2]" << 500000;
}

void tst_ZqGCodeParser::dwell()
{
    QFETCH(QString, line);
    QFETCH(int, ms);

    ZqGCode g;
    // A value no row expects, so a plain G4 has to set the time to 0 instead of keeping the last
    // one.
    g.state().delayG4ms = 99;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.state().delayG4ms, ms);
    QVERIFY(!g.isValidValue('X')); // X of G4 is time, not a target
    QVERIFY(!g.state().GCode[4]);
}

// The line that starts a cycle gives its bottom and R plane; the holes after
// it may leave them out, until G80 or another motion mode ends the cycle.
void tst_ZqGCodeParser::cycleStartGivesZAndR()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G81 X1 Z-20 R2"), QString());
    QCOMPARE(g.loadStr("X5"), QString());
    QCOMPARE(g.loadStr("G81 X6 R3"), QString()); // the same cycle goes on
    QCOMPARE(g.state().drillZ, -20.0);
    // G83 takes over from a running G81, so it may leave out Z and R and goes on with those in
    // force.
    QCOMPARE(g.loadStr("G83 X7 Q1"), QString()); // a peck cycle in its place
    QCOMPARE(g.loadStr("G80"), QString());
    // drillZ still holds -20, but after G80 an old depth must not serve a new cycle.
    QCOMPARE(g.loadStr("G81 X10 Y6 R2"), QString("G81 starts a drill cycle without Z"));
    QVERIFY(g.isGCode(80) && !g.isDrill());
    QCOMPARE(g.loadStr("G1 X1"), QString());
    QCOMPARE(g.loadStr("G83 X2 Z-1"), QString("G83 starts a drill cycle without R"));
    // The refused line had Z-1; the stored depth must not have taken it.
    QCOMPARE(g.state().drillZ, -20.0);
}

// Under G16 the X of a dwell is still seconds: no radius, and no Y made
// from it that would move the position without a move.
void tst_ZqGCodeParser::dwellUnderPolar()
{
    ZqGCode g;
    g.state().curGPoint = pt(10, 0, 0);
    QCOMPARE(run(g, "G90 G16 X0 Y0"), QString());
    // Read as a radius about the centre 0, 0, X2 with no angle would become X2 Y0, a target away
    // from X10.
    QCOMPARE(g.loadStr("G4 X2"), QString());
    QCOMPARE(g.state().delayG4ms, 2000);
    QCOMPARE(validWords(g), QString());
}

void tst_ZqGCodeParser::drillWords()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G81 X5 Z-5 R2 P0.5"), QString());
    QCOMPARE(g.state().drillZ, -5.0);
    QCOMPARE(g.state().drillR, 2.0);
    // P follows the dwell rule: 0.5 is seconds, stored as 500 ms.
    QCOMPARE(g.state().drillPms, 500);
    QVERIFY(g.state().firstDrill);
    QCOMPARE(validWords(g), QString("X5 P0.5")); // Z and R consumed

    QCOMPARE(g.loadStr("G83 X6 Q2"), QString());
    QCOMPARE(g.state().drillQ, 2.0);
    QCOMPARE(g.state().drillZ, -5.0); // kept without a Z word
    // Unlike Z and R, the pause isn't carried over: a cycle line without P sets it to 0.
    QCOMPARE(g.state().drillPms, 0);
    QVERIFY(!g.state().firstDrill);

    // A later hole of the cycle: its Z, R and Q hold for it and the holes after it.
    QCOMPARE(g.loadStr("X7 Z-9 R3 Q1"), QString());
    QCOMPARE(g.state().drillZ, -9.0);
    QCOMPARE(g.state().drillR, 3.0);
    QCOMPARE(g.state().drillQ, 1.0);
    QCOMPARE(validWords(g), QString("X7"));

    // Once the cycle ends, Z is a target again.
    QCOMPARE(g.loadStr("G80 Z4"), QString());
    // Z4 goes to the move and not to the cycle, so the stored depth stays -9.
    QCOMPARE(g.state().drillZ, -9.0);
    QVERIFY(g.isValidValue('Z'));
}

void tst_ZqGCodeParser::tolerance_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("sc");

    // The tolerances are kept in single precision, so the expected values pass through float too;
    // 0.02 itself differs from double(0.02f).
    QTest::newRow("P and Q") << "G64 P0.02 Q0.1" << double(0.02f) << double(0.1f) << 0;
    // A negative P cancels the whole setting: Q0.1 is not taken either, and both stay at 0.5. The
    // line itself loads without an error.
    QTest::newRow("negative P refused") << "G64 P-1 Q0.1" << 0.5 << 0.5 << 0;
    // With Q alone, P isn't kept but becomes 0.
    QTest::newRow("Q alone") << "G64 Q0.1" << 0.0 << double(0.1f) << 0;
    QTest::newRow("no words") << "G64" << 0.5 << 0.5 << 0;
}

void tst_ZqGCodeParser::tolerance()
{
    QFETCH(QString, line);
    QFETCH(double, p);
    QFETCH(double, q);
    QFETCH(int, sc);

    ZqGCode g;
    g.state().smoothG64P = 0.5;
    g.state().smoothG64Q = 0.5;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.state().smoothG64P, p);
    QCOMPARE(g.state().smoothG64Q, q);
    // P belongs to G64 here and must not select a coordinate system.
    QCOMPARE(g.getSC(), sc);
    QVERIFY(g.state().GCode[64]);
}

void tst_ZqGCodeParser::toolWords_data()
{
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("error");

    QTest::newRow("milling") << 0 << "T5" << 5 << 9 << "";
    QTest::newRow("milling four digits") << 0 << "T0102" << 102 << 9 << "";
    // In turning, the last two of three or four digits are the offset: T0102 and T102 both give
    // tool 1, offset 2. Milling reads the same T0102 as tool 102.
    QTest::newRow("turning four digits") << 1 << "T0102" << 1 << 2 << "";
    QTest::newRow("turning three digits") << 1 << "T102" << 1 << 2 << "";
    // Two digits are a tool number alone, so the offset stays at the 9 set beforehand.
    QTest::newRow("turning two digits") << 1 << "T12" << 12 << 9 << "";
    QTest::newRow("turning five digits") << 1 << "T12345" << 4 << 9
                                         << "T12345 is no turning tool word: 1 to 4 digits";
    QTest::newRow("turning point") << 1 << "T0305.5" << 4 << 9
                                   << "T0305.5 is not a whole number from 0 to 2147483647";
    // 1E2 is the whole number 100, but a turning word is split by its digits, so an exponent can't
    // be used.
    QTest::newRow("turning exponent") << 1 << "T1E2" << 4 << 9 << "T1E2 is no turning tool word: 1 to 4 digits";
}

void tst_ZqGCodeParser::toolWords()
{
    QFETCH(int, typeCode);
    QFETCH(QString, line);
    QFETCH(int, tool);
    QFETCH(int, offset);
    QFETCH(QString, error);

    ZqGCode g;
    g.state().typeCode = typeCode;
    // Tool 4 and offset 9 are the values the refused rows expect to find again.
    g.setValue('T', 4);
    g.state().offsetTurnTool = 9;
    // The table must have no row for the tool yet; otherwise the checks at the end couldn't show
    // that loading the word made it.
    QVERIFY(!g.isContainsDataTool(tool, "index"));
    QCOMPARE(g.loadStr(line), error);
    QCOMPARE(g.getT(), tool);
    QCOMPARE(g.state().offsetTurnTool, offset);
    if (!error.isEmpty())
        return;
    QCOMPARE(g.getDataToolNum(tool, "index", -1), double(tool)); // row made for the tool
    QCOMPARE(g.getDataToolStr(tool, "GCode", ""), QString("T%1").arg(tool));
}

void tst_ZqGCodeParser::storedValues()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G1 F500"), QString());
    QCOMPARE(g.state().feed, 500.0);
    // G59 with V stores F in slot 3. It neither selects system 6 nor changes the feed, and it
    // leaves no G word behind.
    QCOMPARE(g.loadStr("G59 V3 F12.5"), QString());
    QCOMPARE(g.getG59Value(3, -1), 12.5);
    QCOMPARE(g.state().feed, 500.0);
    QCOMPARE(g.getSC(), 0);
    QVERIFY(g.GList.isEmpty());
    // V needn't be repeated: slot 3 is still addressed, and 12.5 is overwritten by 9.
    QCOMPARE(g.loadStr("G59 F9"), QString()); // V stays valid
    QCOMPARE(g.getG59Value(3, -1), 9.0);
    QCOMPARE(g.getSC(), 0);
    // Without G59 on the line F is the feed again, although V is still valid.
    QCOMPARE(g.loadStr("F700"), QString());
    QCOMPARE(g.state().feed, 700.0);
}

void tst_ZqGCodeParser::rotation()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().curGPoint = pt(10, 0, 0);
    // The machine position before the turn. Switching the rotation on must not move the machine,
    // so the start point is rewritten instead: 10, 0 becomes 0, -10, which a turn by 90 degrees
    // brings back to 10, 0.
    const ZqGPoint machine = g.getPointActivSC(pt(10, 0, 0), false);
    QCOMPARE(run(g, "G68 X0 Y0 R90"), QString());
    QCOMPARE(g.getRotSC(1), 90.0);
    QCOMPARE(g.getRotPointSC(1, 0), pt(0, 0, 0));
    COMPARE_NEAR(g.getPointActivSC(g.state().lastGPoint, false), machine);
    COMPARE_NEAR(g.state().lastGPoint, pt(0, -10, 0));
    QCOMPARE(validWords(g), QString()); // X, Y and R consumed

    QCOMPARE(run(g, "G69"), QString());
    QCOMPARE(g.getRotSC(1), 0.0);

    // The G52 offset moves the centre. G51 after an acting G68 would be
    // dropped and its Z move the machine: the line is refused whole.
    g.state().offsetG52 = pt(1, 2, 0);
    QCOMPARE(run(g, "G68 X3 Y4 R30 G51 Z2"),
             QString("G68 and G51 on one line: only G68 would act; give G51 a line of its own"));
    QCOMPARE(g.getRotSC(1), 0.0);
    QCOMPARE(run(g, "G68 X3 Y4 R30"), QString());
    QCOMPARE(g.getRotSC(1), 30.0);
    // The centre 3, 4 is shifted by the offset 1, 2. Without the shift the turn would be about a
    // different point of the part.
    QCOMPARE(g.getRotPointSC(1, 0), pt(4, 6, 0));
    QCOMPARE(g.state().scaleG51, pt(1, 1, 1));

    // A turn without its centre or angle is refused, never dropped.
    QCOMPARE(run(g, "G68 X3 R45"), QString("G68 without Y: it turns about X, Y by the angle R"));
    QCOMPARE(g.getRotSC(1), 30.0);
}

void tst_ZqGCodeParser::scaling()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G51 X2 Y3"), QString());
    // Z wasn't given and keeps the neutral factor 1, not 0.
    QCOMPARE(g.state().scaleG51, pt(2, 3, 1));
    QCOMPARE(validWords(g), QString()); // the factors are no target
    QVERIFY(g.state().GCode[51]);
    QCOMPARE(g.loadStr("G50"), QString());
    QCOMPARE(g.state().scaleG51, pt(1, 1, 1));
    // G50 puts the factors back to 1 but leaves flag 51 set, so the factors and not the flag tell
    // whether scaling acts.
    QVERIFY(g.state().GCode[51]);
}

void tst_ZqGCodeParser::offsets_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ZqGPoint>("start");
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<ZqGPoint>("saved");
    QTest::addColumn<bool>("active");

    using S = QStringList;
    const ZqGPoint o;
    // The machine stands at 50, 20. An offset of 10 in X makes the same place read 40.
    QTest::newRow("G52") << S{} << "G52 X10" << pt(40, 20, 0) << pt(10, 0, 0) << o << true;
    QTest::newRow("G52 back to 0") << S{"G52 X10"} << "G52 X0" << pt(50, 20, 0) << o << o << false;
    // G92 names the reading and the offset is worked out from it: 50 - 0 and 20 - 0. The result is
    // also saved, which G52 doesn't do.
    QTest::newRow("G92 origin") << S{} << "G92 X0 Y0" << pt(0, 0, 0) << pt(50, 20, 0) << pt(50, 20, 0) << true;
    QTest::newRow("G92 X10") << S{} << "G92 X10" << pt(10, 20, 0) << pt(40, 0, 0) << pt(40, 0, 0) << true;
    // Repeating the line has to give 40 again. Working from the shifted reading 10 would give an
    // offset of 0.
    QTest::newRow("G92 X10 again") << S{"G92 X10"} << "G92 X10" << pt(10, 20, 0) << pt(40, 0, 0)
                                   << pt(40, 0, 0) << true;
    // The G52 offset is replaced, not added to: machine Z is 0 and should read 1, so the offset is
    // -1.
    QTest::newRow("G92 over G52") << S{"G52 Z5"} << "G92 Z1" << pt(50, 20, 1) << pt(0, 0, -1)
                                  << pt(0, 0, -1) << true;
    QTest::newRow("G92.1") << S{"G92 X10"} << "G92.1" << pt(50, 20, 0) << o << o << false;
    // G92.2 switches the offset off but keeps the saved copy, from which G92.3 in the next row
    // restores it; G92.1 deletes both.
    QTest::newRow("G92.2") << S{"G92 X10"} << "G92.2" << pt(50, 20, 0) << o << pt(40, 0, 0) << false;
    QTest::newRow("G92.3 after G92.2") << S{"G92 X10", "G92.2"} << "G92.3" << pt(10, 20, 0)
                                       << pt(40, 0, 0) << pt(40, 0, 0) << true;
}

// Every offset line keeps the machine position of the start point.
void tst_ZqGCodeParser::offsets()
{
    QFETCH(QStringList, before);
    QFETCH(QString, line);
    QFETCH(ZqGPoint, start);
    QFETCH(ZqGPoint, offset);
    QFETCH(ZqGPoint, saved);
    QFETCH(bool, active);

    ZqGCode g;
    g.state().curGPoint = pt(50, 20, 0);
    for (const QString &b : before)
        QCOMPARE(run(g, b), QString());
    QCOMPARE(run(g, line), QString());
    QCOMPARE(g.state().lastGPoint, start);
    QCOMPARE(g.state().offsetG52, offset);
    QCOMPARE(g.state().savedOffsetG92, saved);
    QCOMPARE(g.state().activOffsetG52, active);
    // Going back through the active system must give the machine position set at the beginning.
    QCOMPARE(g.getPointActivSC(start, false), pt(50, 20, 0));
    QCOMPARE(validWords(g), QString());
    QVERIFY(g.GList.isEmpty());
}

void tst_ZqGCodeParser::polarWords_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // Centre (2, 3), current point (5, 5).
    QTest::newRow("absolute radius and angle") << "G90" << "X10 Y90" << 2.0 << 13.0;
    // Without Y the angle is 0, so radius 4 from the centre gives 6, 3.
    QTest::newRow("absolute radius only") << "G90" << "X4" << 6.0 << 3.0;
    // The target is the same as in the first row, 2, 13, but the words come out as distances from
    // the current 5, 5: -3 and 8.
    QTest::newRow("incremental") << "G91" << "X10 Y90" << -3.0 << 8.0;
}

void tst_ZqGCodeParser::polarWords()
{
    QFETCH(QString, mode);
    QFETCH(QString, line);
    QFETCH(double, x);
    QFETCH(double, y);

    ZqGCode g;
    g.state().curGPoint = pt(5, 5, 0);
    QCOMPARE(g.loadStr("G90 G16 X2 Y3"), QString());
    QCOMPARE(g.state().centerG16, pt(2, 3, 0));
    // X and Y on the G16 line name the centre and are used up; left valid they would be a move.
    QVERIFY(!g.isValidValue('X'));
    QCOMPARE(g.loadStr(mode), QString());
    QCOMPARE(g.loadStr(line), QString());
    QVERIFY(std::fabs(g.getValue('X') - x) < 1e-9);
    QVERIFY(std::fabs(g.getValue('Y') - y) < 1e-9);
    QVERIFY(g.isValidValue('X') && g.isValidValue('Y'));

    // Loading has not moved the current point, so the step 1, 1 is counted from 5, 5 and not from
    // the last target or the old centre.
    QCOMPARE(g.loadStr("G91 G16 X1 Y1"), QString()); // incremental centre
    QCOMPARE(g.state().centerG16, pt(6, 6, 0));
}

void tst_ZqGCodeParser::detectMCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("m");

    QTest::newRow("M word") << "M3" << true;
    QTest::newRow("no M") << "G1 X10" << false;
    // A single slash ends the search here, while loadStr() refuses such a line.
    QTest::newRow("single slash ends") << "G1 X10/2 M3" << false;
    QTest::newRow("semicolon ends") << "G1 ; M3" << false;
    QTest::newRow("comment only") << "(M3) G1" << false;
    QTest::newRow("between comments") << "(a) M3 (b)" << true;
    QTest::newRow("lower case") << "m3" << false;
    QTest::newRow("letter alone") << "M" << false;
    QTest::newRow("blank before number") << "M 3" << true;
    // The bracket is enough to count as a number; nothing is evaluated.
    QTest::newRow("expression") << "M[1+2]" << true;
}

void tst_ZqGCodeParser::detectMCode()
{
    QFETCH(QString, line);
    QFETCH(bool, m);
    QCOMPARE(ZqGCode::detectMCode(line), m);
}

void tst_ZqGCodeParser::splitCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("words") << "G1 X-2.5Y3" << QStringList{"G1", "X-2.5", "Y3"};
    // A minus belongs to a word only right behind its letter. After E it ends the word and is
    // dropped, so this function can't be used on numbers with a negative exponent, which loadStr()
    // does read.
    QTest::newRow("exponent sign ends") << "X1E-5" << QStringList{"X1E", "5"};
    QTest::newRow("lower case") << "g1 x2" << QStringList{"g1", "x2"};
    // Comments aren't removed: the text inside the parentheses comes out as a word.
    QTest::newRow("other characters") << "%G0(c)" << QStringList{"G0", "c"};
    QTest::newRow("empty") << "" << QStringList{};
}

void tst_ZqGCodeParser::splitCommand()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(ZqGCode::splitCommand(text), words);
}

void tst_ZqGCodeParser::initText()
{
    ZqGCode g;
    // init() has to apply the start text, whose default is G64 P0.05 Q0.05; a fresh object alone
    // isn't what is checked here.
    g.init();
    QCOMPARE(g.state().smoothG64P, double(0.05f));
    QCOMPARE(g.state().smoothG64Q, double(0.05f));
    QVERIFY(g.state().GCode[64]);
}

QTEST_GUILESS_MAIN(tst_ZqGCodeParser)
#include "tst_zqgcodeparser.moc"
