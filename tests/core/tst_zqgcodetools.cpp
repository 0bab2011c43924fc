/*
 * Tests the tool table: its row signals, the lengths, offsets and compensation side computed from
 * it, and its file form. Values go in through the setters or a CSV file and come out through
 * getters that combine a nominal column with its wear column, such as H and Hw. The file tests
 * show that a damaged file changes nothing, and that a cell the file could not give back is
 * refused at entry. Two tests cover the locking: parallel writes to one row, and receivers that
 * read the tables while a signal is being delivered.
 */
#include <QtTest>
#include <QThread>

#include <memory>

#include "gcodefixture.h"
#include "tablefixture.h"
#include "zqdamagedfile.h"

using namespace gcodefixture;

class tst_ZqGCodeTools : public QObject
{
    Q_OBJECT
private slots:
    void toolRowSignals();
    void negativeToolNumbersIgnored();
    // Qt Test calls the _data function first and then runs the test of the same name once per row,
    // so each row starts with a new interpreter.
    void toolLength_data();
    void toolLength();
    void toolOffsetVector();
    void compSide_data();
    void compSide();
    void toolValues();
    void concurrentToolWrites();
    void toolFile();
    void toolFileRoundTrip();
    void damagedToolFile_data();
    void damagedToolFile();
    void textsTheFileCannotHoldAreRefused_data();
    void textsTheFileCannotHoldAreRefused();
    void receiversReadTablesOnSignal();
};

void tst_ZqGCodeTools::toolRowSignals()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    g.setDataTool(4, "D", 6);
    // A new row is reported by its number and then by -1, since the set of rows changed. The
    // second write below finds the row present and adds just its number.
    QCOMPARE(spied(spy), (QList<int>{4, -1}));
    g.setDataTool(4, "H", 25.5);
    QCOMPARE(spied(spy), (QList<int>{4, -1, 4}));
    const QVariantMap row = g.getTool(4);
    // Nobody set "index" or "GCode": the row carries its number and the label T4 by itself.
    QCOMPARE(row.value("index").toInt(), 4);
    QCOMPARE(row.value("GCode").toString(), QStringLiteral("T4"));
    QCOMPARE(row.value("D").toInt(), 6);
    QVERIFY(g.isContainsDataTool(4, "H"));
    QVERIFY(!g.isContainsDataTool(4, "Hw"));
    QVERIFY(!g.isContainsDataTool(5, "H"));

    // spied() does not empty the spy, as the growing lists above show, so the removals need a
    // fresh start.
    spy.clear();
    g.setOffsetTool(4);
    QCOMPARE(g.getOffsetTool(), 4);
    // The setter writes two fields, the offset tool and the turning tool; both must follow.
    QCOMPARE(g.state().offsetTurnTool, 4);
    g.removeTool(4);
    g.removeTool(4); // absent: still reported
    // The offset row moves from tool 0 to tool 4: both are reported.
    QCOMPARE(spied(spy), (QList<int>{0, 4, -1, -1}));
    QCOMPARE(g.getDataTools().count(), 0);
}

void tst_ZqGCodeTools::negativeToolNumbersIgnored()
{
    ZqGCode g;
    // Set before the spy exists, so its signals do not count, and nonzero, so that an ignored -1
    // can be told from a reset.
    g.setOffsetTool(2);
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    g.setTool(-1, {{"H", 1}});
    g.setDataTool(-2, "H", 1);
    g.setOffsetTool(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getDataTools().count(), 0);
    QCOMPARE(g.getOffsetTool(), 2);
}

void tst_ZqGCodeTools::toolLength_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<double>("offset");
    // 10.5 is H 10 plus the wear Hw 0.5; G44 takes the same sum with the sign turned.
    QTest::newRow("G43") << "43" << false << 10.5;
    QTest::newRow("G44") << "44" << false << -10.5;
    QTest::newRow("G49") << "49" << false << 0.0;
    QTest::newRow("G43 disabled") << "43" << true << 0.0;
    QTest::newRow("G44 disabled") << "44" << true << 0.0;
}

void tst_ZqGCodeTools::toolLength()
{
    QFETCH(QString, code);
    QFETCH(bool, disabled);
    QFETCH(double, offset);
    ZqGCode g;
    // Hw is given as text to show that a numeric text takes part in the sum like a number.
    g.setTool(2, {{"H", 10}, {"Hw", "0.5"}});
    // The H word selects the row of the length. T is not set here and plays no part.
    g.setValue('H', 2);
    g.setGCode(code);
    g.state().disableToolH = disabled;
    QCOMPARE(g.getHToolOfst(), offset);
    // getHTool() gives H without the wear and without regard to G43, G44 or G49, but the disable
    // flag zeroes it too.
    QCOMPARE(g.getHTool(2), disabled ? 0.0 : 10.0);
    // The length read once follows a change of the row and of the H word.
    const double sign = offset == 0 ? 0 : (offset > 0 ? 1 : -1);
    g.setDataTool(2, "Hw", 1.5);
    QCOMPARE(g.getHToolOfst(), sign * 11.5);
    g.setTool(3, {{"H", 20}});
    g.setValue('H', 3);
    // Row 3 has no Hw, and the missing column counts as 0. A length kept from row 2 would show
    // here.
    QCOMPARE(g.getHToolOfst(), sign * 20);
}

void tst_ZqGCodeTools::toolOffsetVector()
{
    ZqGCode g;
    g.setTool(3, {{"Xo", 1}, {"Xw", 0.1}});
    g.setTool(4, {{"Xo", 2}, {"Zw", -1}});
    g.setOffsetTool(3);
    // -1 asks for the tool whose offset is active: Xo 1 plus Xw 0.1. A tool number asks for that
    // row, as in the next check.
    QCOMPARE(g.getGToolOfst(-1), pt(1.1, 0, 0));
    QCOMPARE(g.getGToolOfst(4), pt(2, 0, -1));

    ZqGPoint p = pt(10, 0, 0);
    // Changing from tool 4 to tool 3 keeps the machine position: the old vector is added and the
    // active one taken off, so X is 10 + 2 - 1.1 = 10.9 and Z is 0 - 1 - 0 = -1.
    QCOMPARE(g.movPointToActivToolOfst(4, p), pt(10.9, 0, -1));
    // The point is also changed in place. The next call names the tool already active and must
    // leave it alone.
    QCOMPARE(p, pt(10.9, 0, -1));
    QCOMPARE(g.movPointToActivToolOfst(3, p), pt(10.9, 0, -1));

    g.state().disableToolOffset = true;
    QCOMPARE(g.getGToolOfst(-1), ZqGPoint());
    g.state().disableToolOffset = false;
    // Written to the state directly, because setOffsetTool() ignores negative numbers.
    g.state().offsetTool = -1;
    // With no offset tool active the vector is zero even when a row is asked for by number.
    QCOMPARE(g.getGToolOfst(3), ZqGPoint());
    QCOMPARE(g.getGToolOfst(-1), ZqGPoint());
}

void tst_ZqGCodeTools::compSide_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<int>("side");
    QTest::newRow("G41") << "41" << 6.0 << 1;
    QTest::newRow("G42") << "42" << 6.0 << -1;
    // A negative diameter puts the tool on the other side of the path, so G41 then acts like G42.
    QTest::newRow("G41 negative") << "41" << -6.0 << -1;
    QTest::newRow("G42 negative") << "42" << -6.0 << 1;
    QTest::newRow("G40") << "40" << -6.0 << 0;
}

void tst_ZqGCodeTools::compSide()
{
    QFETCH(QString, code);
    QFETCH(double, diameter);
    QFETCH(int, side);
    ZqGCode g;
    // The side follows the sign of the diameter: -6 + 0.5 = -5.5 is still negative, so the wear
    // does not flip the result.
    g.setTool(5, {{"D", diameter}, {"Dw", 0.5}});
    g.setValue('D', 5);
    g.setGCode(code);
    // This is the full diameter with wear, not the radius, and it is returned under G40 as well.
    QCOMPARE(g.getDToolOfst(), diameter + 0.5);
    QCOMPARE(g.getCompSide(), side);
}

// The run adds the tool's wear from the machine thread while the operator or
// a line edits the same row: neither write is lost.
void tst_ZqGCodeTools::concurrentToolWrites()
{
    ZqGCode g;
    // addValueCurTool() writes to the current tool, so this must name row 1 before the thread
    // starts; otherwise the two threads would not meet on the same row.
    g.state().curTool = 1;
    g.setTool(1, {{"H", 0}});
    // As a constexpr used just for its value, n can be read in the lambda without being captured.
    constexpr int n = 20000;
    std::unique_ptr<QThread> wear(QThread::create([&g] {
        for (int i = 0; i < n; ++i)
            g.addValueCurTool("distWear", 1);
    }));
    // Started before the loop below so that the two series of writes can overlap.
    wear->start();
    for (int i = 1; i <= n; ++i)
        g.setDataTool(1, "H", i);
    // The thread must be finished before the totals are read. The limit of 60 seconds turns a
    // deadlock into a failure instead of a hang.
    QVERIFY(wear->wait(60000));
    // An addition reads the old value and writes a new one. If a write to H put back an older copy
    // of the row in between, additions would vanish and the sum would fall short of 20000.
    QCOMPARE(g.getDataToolNum(1, "distWear", 0), double(n));
    QCOMPARE(g.getDataToolNum(1, "H", 0), double(n));
}

void tst_ZqGCodeTools::toolValues()
{
    ZqGCode g;
    g.state().curTool = 2;
    g.setTool(2, {{"H", "25"}, {"Name", "mill"}});
    g.addValueCurTool("H", -0.1);
    const QVariant h = g.getDataTool(2, "H", QVariant());
    // The text "25" became a number through the addition: 25 - 0.1 = 24.9, stored as a double.
    QCOMPARE(h.userType(), int(QMetaType::Double));
    QCOMPARE(h.toDouble(), 24.9);
    g.addValueCurTool("Zw", -0.1); // absent column is created
    // Reading with the default 7 shows that the column exists; it was created counting from 0.
    QCOMPARE(g.getDataCurToolNum("Zw", 7), -0.1);
    g.addValueCurTool("Name", 1); // text that is not a number stays
    QCOMPARE(g.getDataTool(2, "Name", QVariant()).toString(), QStringLiteral("mill"));
    g.addValueCurTool("H", 0);
    QCOMPARE(g.getDataToolNum(2, "H", 0), 24.9);

    QCOMPARE(g.getDataToolNum(2, "Name", 7), 0.0); // text, not the default
    // The default is returned when the column is missing, and below when the whole row is missing.
    QCOMPARE(g.getDataToolNum(2, "Q", 7), 7.0);
    QCOMPARE(g.getDataToolNum(9, "H", 7), 7.0);

    // A negative current tool means the programmed T.
    g.state().curTool = -1;
    g.setValue('T', 7);
    g.addValueCurTool("H", 1);
    // Row 7 did not exist. The addition created it and counted from 0.
    QCOMPARE(g.getDataToolNum(7, "H", 0), 1.0);
    QCOMPARE(g.getTGStr(3), QStringLiteral("T3"));
    g.state().curTool = 5;
    // Without a number the label takes the current tool, 5, although T7 is programmed.
    QCOMPARE(g.getTGStr(), QStringLiteral("T5"));

    // Kept as given: the length and the radius enter machine positions.
    g.setHTool(8, 123.456);
    g.setDTool(8, 6.35);
    QCOMPARE(g.getHTool(8), 123.456);
    QCOMPARE(g.getDTool(8), 6.35);
}

void tst_ZqGCodeTools::toolFile()
{
    QTemporaryDir dir;
    // The rows are out of order, two have no label, one has an empty diameter, and a blank line
    // stands in the middle. All of this is accepted.
    const QString path = writeRaw(dir, "tools.csv",
                                  "index;GCode;H;D\r\n2;;10;4\r\n\r\n1;;5;\r\n0;T0;7;1\r\n");

    ZqGCode g;
    // A row the file does not have: reading replaces the table, so tool 6 must be gone afterwards.
    g.setTool(6, {{"H", 1}});
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    QVERIFY(g.readToolFile(path));
    // A whole table is announced by a single -1, not row by row.
    QCOMPARE(spied(spy), (QList<int>{-1}));
    const ZqData tools = g.getDataTools();
    QCOMPARE(tools.count(), 3);
    // An empty label is filled in from the index.
    QCOMPARE(tools.getValue(1, "GCode", QVariant()).toString(), QStringLiteral("T1"));
    QCOMPARE(tools.getValue(2, "GCode", QVariant()).toString(), QStringLiteral("T2"));
    QCOMPARE(tools.getValue(0, "H", QVariant()).toDouble(), 7.0); // not lost to the blank line
    QCOMPARE(g.getDataToolNum(2, "D", 0), 4.0);
    // An empty field leaves the column unset instead of storing 0, so a reader's default still
    // applies.
    QVERIFY(!g.isContainsDataTool(1, "D"));

    spy.clear();
    // A file that cannot be opened gives false, sends no signal and leaves the table alone.
    QVERIFY(!g.readToolFile(dir.filePath("missing.csv")));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getDataTools().count(), 3);
}

void tst_ZqGCodeTools::toolFileRoundTrip()
{
    QTemporaryDir dir;
    ZqGCode g;
    g.setTool(1, {{"D", 6}, {"H", 25.5}, {"Xo", -1.25}, {"Name", "drill 6"}});
    // Has a column that tool 1 lacks, and lacks most of tool 1's, so the header must join the
    // columns of both rows.
    g.setTool(12, {{"Hw", 0.05}});
    const QString path = dir.filePath("tools.csv");
    QVERIFY(g.writeToolFile(path));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The index comes first, then the columns of row 1 in alphabetical order, then Hw, first met
    // in row 12. Row 1 therefore ends with an empty field for Hw.
    QCOMPARE(f.readLine(), QByteArray("index;D;GCode;H;Name;Xo;Hw\r\n"));
    QCOMPARE(f.readLine(), QByteArray("1;6;T1;25.5;drill 6;-1.25;\r\n"));
    f.close();

    ZqGCode back;
    QVERIFY(back.readToolFile(path));
    QCOMPARE(back.getDataTools().count(), 2);
    for (const char *column : {"D", "H", "Xo"})
        QCOMPARE(back.getDataToolNum(1, column, 0), g.getDataToolNum(1, column, 0));
    QCOMPARE(back.getDataTool(1, "Name", QVariant()).toString(), QStringLiteral("drill 6"));
    QCOMPARE(back.getDataToolNum(12, "Hw", 0), 0.05);

    QVERIFY(!g.writeToolFile(dir.filePath("no/such/folder/tools.csv")));
}

// A file the program did not write that way: the first place it went wrong,
// with the value there. Nothing of such a file is taken: the table keeps
// what it held (tool 9).
void tst_ZqGCodeTools::damagedToolFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QList<int>>("tools");
    const QList<int> held{9};
    QTest::newRow("sound, blank line") << QByteArray("index;H\r\n1;5\r\n\r\n2;6\r\n") << 0 << "" << QList<int>{1, 2};
    // Columns T and L are not known to the table and hold letters, yet the file is sound: numbers
    // are demanded of known numeric columns.
    QTest::newRow("columns of the operator's own") << QByteArray("index;T;D;L;Name\r\n1;a;6;b;drill\r\n") << 0 << ""
                                                   << QList<int>{1};
    QTest::newRow("empty") << QByteArray() << 0 << "the file is empty" << held;
    QTest::newRow("cut in the header") << QByteArray("index;H;D") << 1 << "cut short" << held;
    // A last row without its line break may have lost digits: "2;3" could be the start of "2;30".
    // So the missing break alone condemns the file, though the row has the right number of fields.
    QTest::newRow("cut in a row, its value too") << QByteArray("index;H\r\n1;5\r\n2;3") << 3 << "cut short" << held;
    QTest::newRow("row of another width") << QByteArray("index;H\r\n1;5;7\r\n2;6\r\n") << 2
                                          << "3 fields where the header has 2" << held;
    // A column named twice gives its second value in place of the first.
    QTest::newRow("length column twice") << QByteArray("index;GCode;Diam;D;H;H\r\n1;T1;6;3;42.25;99\r\n") << 1
                                         << "the column \"H\" is given twice (fields 5 and 6)" << held;
    QTest::newRow("length column in small letters") << QByteArray("index;D;h\r\n1;6;25\r\n") << 1
                                                    << "the column \"h\" is unknown (the table has \"H\") (field 3)"
                                                    << held;
    QTest::newRow("length column after a space") << QByteArray("index;D; H\r\n1;6;25\r\n") << 1
                                                 << "the column \" H\" is unknown (the table has \"H\")" << held;
    QTest::newRow("column without a name") << QByteArray("index;D;\r\n1;6;\r\n") << 1
                                           << "a column without a name (field 3)" << held;
    // Reported at the first row, where the index is looked for, and not at the header.
    QTest::newRow("no index column") << QByteArray("D;H\r\n6;1\r\n") << 2 << "\"index\"" << held;
    QTest::newRow("index not a number") << QByteArray("index;H\r\n1;5\r\nT2;6\r\n") << 3
                                        << "no whole number in the column \"index\" (\"T2\")" << held;
    QTest::newRow("negative index") << QByteArray("index;H\r\n-1;5\r\n") << 2
                                    << "the index -1 is no row of the table (from 0)" << held;
    QTest::newRow("length that is no number") << QByteArray("index;H\r\n1;5\r\n2;xyz\r\n3;4\r\n") << 3
                                              << "the column \"H\": \"xyz\" is not a number" << held;
    // Refused as a whole; reading up to the comma would give a length of 42 that looks plausible.
    QTest::newRow("length with a decimal comma") << QByteArray("index;H\r\n1;42,25\r\n") << 2
                                                 << "the column \"H\": \"42,25\" is not a number" << held;
    // A negative diameter is valid: it turns the compensation side, as compSide() shows.
    QTest::newRow("negative diameter, the other side") << QByteArray("index;D;H\r\n1;-5;7\r\n") << 0 << ""
                                                       << QList<int>{1};
    QTest::newRow("offset beyond the bound") << QByteArray("index;Xo\r\n1;1e12\r\n") << 2
                                             << "the column \"Xo\": \"1e12\" is out of range (-1000000000 to 1000000000)" << held;
    // 1e400 is beyond the range of a double and would become infinity. The same text in a Name
    // column further down is taken, since no number is read from it.
    QTest::newRow("overflow") << QByteArray("index;Zw\r\n1;1e400\r\n") << 2 << "\"1e400\" is not a finite number" << held;
    QTest::newRow("not finite") << QByteArray("index;Hw\r\n1;nan\r\n") << 2 << "\"nan\" is not a finite number"
                                << held;
    QTest::newRow("a text column takes any text") << QByteArray("index;H;Name\r\n1;5;1e400 <b>\r\n") << 0 << ""
                                                  << QList<int>{1};
    // A row given twice would replace the first; a label that names another
    // row is either row, and neither is taken as the other.
    QTest::newRow("index given twice") << QByteArray("index;H\r\n1;5\r\n2;42.25\r\n2;77\r\n3;4\r\n") << 4
                                       << "the index 2 is given twice (first at line 3)" << held;
    QTest::newRow("label of another tool") << QByteArray("index;GCode;H\r\n1;T1;5\r\n4;T1;6\r\n") << 3
                                           << "the label \"T1\" does not match the index 4 (\"T4\")" << held;
    // The length is passed because the bytes hold NULs, at which the constructor would otherwise
    // stop.
    QTest::newRow("junk") << QByteArray("\x7f\x45LF\x02\x01;\x00\x00\n\xff\xfe", 12) << 1 << "control characters"
                          << held;
    // Saved by another program: the mark would become part of "index".
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBFindex;H\r\n1;5\r\n") << 1
                                           << "a UTF-8 byte order mark before the column names" << held;
    QTest::newRow("label in UTF-8") << QByteArray("index;H;Name\r\n1;5;drill\r\n2;6;Fr\xC3\xA4ser\r\n") << 3
                                    << QString::fromUtf8("the text is in UTF-8, not in the code page Windows-1251 of "
                                                         "the tables, which would read \"ä\" as \"Г¤\"")
                                    << held;
    // The first two bytes alone would be a valid UTF-8 pair, but the last two are not UTF-8. The
    // name as a whole is therefore taken as code page text.
    QTest::newRow("Cyrillic label in the code page") << QByteArray("index;H;Name\r\n1;5;\xC5\xB8\xF4\xF0\r\n") << 0 << ""
                                                     << QList<int>{1};
}

void tst_ZqGCodeTools::damagedToolFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QFETCH(QList<int>, tools);
    QTemporaryDir dir;
    const QString path = writeRaw(dir, "tools.csv", bytes);
    ZqGCode g;
    g.setTool(9, {{"H", 1}});
    ZqFileProblem problem;
    // True means that the file could be read at all, also when it is damaged. The damage is told
    // through the problem object, so a caller must look at both.
    QVERIFY(g.readToolFile(path, &problem));
    QCOMPARE(problem.isDamaged(), !reason.isEmpty());
    QCOMPARE(problem.line, line);
    // Any text contains an empty reason, so for sound files this line proves nothing; the
    // isDamaged() check above covers them.
    QVERIFY2(problem.reason.contains(reason), qPrintable(problem.reason));
    const ZqData read = g.getDataTools();
    QList<int> keys;
    for (int pos = 0; pos < read.count(); ++pos)
        keys << read.getKeyAt(pos);
    QCOMPARE(keys, tools);
    // The row number alone would not show a row overwritten in place, so the kept length is
    // checked too.
    if (keys == QList<int>{9})
        QCOMPARE(g.getDataToolNum(9, "H", 0), 1.0);
}

// What a script, a setter or a table editor writes into a cell or names a
// column: what the file could not give back (it would refuse the whole
// table at the next start, or change the letters) is refused at entry,
// saying which character, and the row stays as it was. Whatever is taken,
// the file reads back whole and the same.
void tst_ZqGCodeTools::textsTheFileCannotHoldAreRefused_data()
{
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refused");   // part of the reason; empty: taken
    QTest::newRow("barcode framing") << true << "Name" << QVariant("\x02T2 drill 8\x03")
                                     << "the column \"Name\": \"\x02T2 drill 8\x03\" holds the control character U+0002";
    QTest::newRow("letters outside the code page") << true << "Name" << QVariant(QString::fromUtf8("Fräser Ø6 Schruppen"))
                                                   << QString::fromUtf8("the character \"ä\" (U+00E4), which the code "
                                                                        "page Windows-1251 of the file does not hold");
    QTest::newRow("Cyrillic, in the code page") << true << "Name" << QVariant(QString::fromUtf8("Фреза 6 мм")) << "";
    QTest::newRow("tab") << true << "Name" << QVariant("drill\t6") << "U+0009";
    QTest::newRow("line break") << false << "Note" << QVariant("first\nsecond") << "U+000A";
    QTest::newRow("separator") << false << "Note" << QVariant("a;b") << "the character \";\"";
    // Runs of spaces and a space at the end are refused although the code page holds them, because
    // the cell must come back exactly as entered.
    QTest::newRow("two spaces") << true << "Name" << QVariant("drill  6") << "spaces";
    QTest::newRow("space at the end") << true << "Name" << QVariant("drill ") << "spaces";
    QTest::newRow("number") << true << "H" << QVariant(25.125) << "";
    QTest::newRow("column name with a control character") << true << "Na\x01me" << QVariant(5)
                                                           << "the column name \"Na\x01me\" holds the control character";
    QTest::newRow("column name outside the code page") << false << QString::fromUtf8("Zähne") << QVariant(5)
                                                       << QString::fromUtf8("\"ä\"");
    QTest::newRow("column known in other case") << true << "h" << QVariant(5)
                                                << "the column \"h\" is unknown (the table has \"H\")";
}

void tst_ZqGCodeTools::textsTheFileCannotHoldAreRefused()
{
    QFETCH(bool, tools);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, refused);
    // The table starts empty, so a refused write must not leave an empty row 2 behind.
    ZqGCode g;
    QSignalSpy told(&g, &ZqGCode::refusedEntry);
    const bool taken = tools ? g.setDataTool(2, column, value) : g.setDataSC(2, column, value);
    QCOMPARE(taken, refused.isEmpty());
    // One signal per refusal and none for a value taken, in step with the returned flag.
    QCOMPARE(told.count(), refused.isEmpty() ? 0 : 1);
    if (!refused.isEmpty()) {
        const QString why = told.at(0).at(0).toString();
        // The message names the row by its label. System 2 is G55, since the systems count from
        // G54 as 1.
        QVERIFY2(why.startsWith(tools ? "T2 was not stored: " : "G55 was not stored: ") && why.contains(refused),
                 qPrintable(why));
        QVERIFY(tools ? g.getTool(2).isEmpty() : g.getSC(2).isEmpty());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("table.csv");
    // Written and read back after a refusal as well: the table must still make a sound file,
    // without the refused cell.
    QVERIFY(tools ? g.writeToolFile(path) : g.writeSCFile(path));
    ZqGCode back;
    ZqFileProblem problem;
    QVERIFY(tools ? back.readToolFile(path, &problem) : back.readSCFile(path, &problem));
    QVERIFY2(!problem.isDamaged(), qPrintable(problem.reason));
    const QVariant read = tools ? back.getDataTool(2, column, QVariant()) : back.getDataSC(2, column, QVariant());
    // Compared as text, since a number such as 25.125 comes back from the file in its written
    // form. A refused cell yields the empty default.
    QCOMPARE(read.toString(), refused.isEmpty() ? value.toString() : QString());
}

void tst_ZqGCodeTools::receiversReadTablesOnSignal()
{
    // Table views re-read the table from a direct connection: no signal may
    // be emitted while a table lock is held.
    QTemporaryDir dir;
    ZqGCode g;
    int reads = 0;
    // Sender and receiver live in the same thread, so this runs inside the emitting call. The
    // comparison is true for any count and adds 1 per signal, which makes reads a signal counter.
    connect(&g, &ZqGCode::changedTool, this, [&] { reads += g.getDataTools().count() >= 0; g.getData(); });
    // push() and pop() go further than reading: they also work on the interpreter's saved state
    // from within the signal.
    connect(&g, &ZqGCode::changedSC, this, [&] { reads += g.getDataSC().count() >= 0; g.push(); g.pop(); });
    // From here on the table operations are run one after the other, and the final count covers
    // both kinds of signal. An emission added or dropped changes the total.
    g.setDataTool(1, "H", 5);
    g.setValue('T', 2);
    g.setOffsetTool(1);
    g.setGCode(55);
    g.setRotPointSC(2, 1, pt(1, 2, 0));
    QVERIFY(g.writeToolFile(dir.filePath("tools.csv")));
    QVERIFY(g.readToolFile(dir.filePath("tools.csv")));
    QVERIFY(g.writeSCFile(dir.filePath("sc.csv")));
    QVERIFY(g.readSCFile(dir.filePath("sc.csv")));
    g.removeTool(1);
    g.removeSC(2);
    // Data written back unchanged still goes through the path that replaces both tables.
    g.setData(g.getData(), true);
    // The offset row moving from tool 0 to tool 1 reports both.
    QCOMPARE(reads, 16);
}

QTEST_GUILESS_MAIN(tst_ZqGCodeTools)
#include "tst_zqgcodetools.moc"
