/*
 * Checks the work-offset side of the ZqGCode interpreter: naming and selecting coordinate systems,
 * editing their rows, working out a rotation, and saving and loading the table. Each test builds
 * its own ZqGCode, drives it through the public setters and reads the result back through getters
 * and the changedSC signal. In that signal a positive number names one system, while -1 reports a
 * change to the set of rows. File tests work in a temporary folder, so no state passes from one
 * test to another.
 */
#include <QtTest>

#include <limits>

#include "gcodefixture.h"
#include "tablefixture.h"
#include "zqdamagedfile.h"

using namespace gcodefixture;

class tst_ZqGCodeSC : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, so the two must be renamed together.
    void scGStr_data();
    void scGStr();
    void selectSC();
    void scRows();
    void calcRot();
    void scFileRoundTrip();
    void olderSCFileReadOnce();
    void repeatedOrMislabelledRows_data();
    void repeatedOrMislabelledRows();
    void unusableValuesRefused_data();
    void unusableValuesRefused();
};

void tst_ZqGCodeSC::scGStr_data()
{
    // Index 0 is G53, 1 to 6 are G54 to G59, and from 7 on the P number is the index minus 6, so
    // 105 gives P99.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::newRow("G53") << 0 << "G53";
    QTest::newRow("G54") << 1 << "G54";
    QTest::newRow("G59") << 6 << "G59";
    QTest::newRow("G154 P1") << 7 << "G154 P1";
    QTest::newRow("G154 P99") << 105 << "G154 P99";
}

void tst_ZqGCodeSC::scGStr()
{
    QFETCH(int, index);
    QFETCH(QString, word);
    ZqGCode g;
    QCOMPARE(g.getSCGStr(index), word);
    // Index 0 has a name but can't be selected through setSC, so only the naming is checked for
    // it.
    if (index > 0) {
        g.setSC(index);
        QCOMPARE(g.getSCGStr(), word);
        QCOMPARE(g.getActivSC(), index);
    }
}

void tst_ZqGCodeSC::selectSC()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    // Out-of-range indexes on both sides of 1 to 105 are ignored without a signal, and a new
    // interpreter stays at 0.
    g.setSC(0);
    g.setSC(106);
    g.setSC(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getActivSC(), 0);

    g.setOffsetSC(2, pt(5, 6, 7, 8, 9, 10, 11, 12, 13));
    spy.clear();
    g.setSC(2); // existing row: only the selection is reported
    QCOMPARE(spied(spy), (QList<int>{2}));

    // Starts with ones so that a component the call failed to write would show up in the
    // comparison.
    ZqGPoint offset(1, 1, 1, 1, 1, 1, 1, 1, 1);
    QCOMPARE(g.getActivSC(&offset), 2);
    QCOMPARE(offset, pt(5, 6, 7, 8, 9, 10));
    // G53 hides the selection without losing it: the active system reads as 0 with a zero offset,
    // yet the state still holds 2.
    g.setGCode(53); // machine coordinates for one line
    QCOMPARE(g.getActivSC(&offset), 0);
    QCOMPARE(offset, ZqGPoint());
    QCOMPARE(g.state().activSC, 2);
}

void tst_ZqGCodeSC::scRows()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    // Row 0 stands for machine coordinates and takes no data, so none of these writes may create a
    // row or emit a signal.
    g.setDataSC(0, "Rot", 5);
    g.setOffsetSC(0, pt(1, 0, 0));
    QVERIFY(!g.setRotPointSC(0, 0, pt(1, 1, 0)));
    QCOMPARE(spy.count(), 0);

    g.setOffsetSC(3, pt(1, 2, 3, 4, 5, 6));
    // The first write to system 3 creates its row, which gives two signals: 3 for the values, then
    // -1 for the new row.
    QCOMPARE(spied(spy), (QList<int>{3, -1}));
    g.setRotSC(3, 12.5);
    QVERIFY(g.setRotPointSC(3, 1, pt(7, 8, 9)));
    // The list still holds the earlier entries; the rotation and the point each add a single 3, as
    // the row now exists.
    QCOMPARE(spied(spy), (QList<int>{3, -1, 3, 3}));
    QCOMPARE(g.getRotSC(3), 12.5);
    // A rotation point lies in the XY plane, so the 9 given for Z is dropped.
    QCOMPARE(g.getRotPointSC(3, 1), pt(7, 8, 0));
    QCOMPARE(g.getDataSC(3, "GCode", QVariant()).toString(), QStringLiteral("G56"));
    QVERIFY(g.isContainsDataSC(3, "Xrot1"));
    QVERIFY(!g.isContainsDataSC(3, "Xrot0"));

    bool ok = false;
    QCOMPARE(g.getOffsetSC(3, &ok), pt(1, 2, 3, 4, 5, 6));
    QVERIFY(ok);
    // A valid index without a row reads as a zero offset with ok true; only an invalid index such
    // as -1 clears ok.
    QCOMPARE(g.getOffsetSC(4, &ok), ZqGPoint());
    QVERIFY(ok);
    QCOMPARE(g.getOffsetSC(-1, &ok), ZqGPoint());
    QVERIFY(!ok);
    g.getRotPointSC(-1, 0, &ok);
    QVERIFY(!ok);

    spy.clear();
    g.removeSC(3);
    QCOMPARE(spied(spy), (QList<int>{-1}));
    QCOMPARE(g.getDataSC().count(), 0);
}

void tst_ZqGCodeSC::calcRot()
{
    ZqGCode g;
    g.setRotPointSC(1, 0, pt(0, 0, 0));
    g.setRotPointSC(1, 1, pt(10, 0, 0));
    // The arguments are the measured position of point 1, with point 0 as the pivot. Nominal
    // direction (10, 0) is 0 degrees and measured (0, 10) is 90, so the rotation is 90.
    QCOMPARE(g.calcRotSC(1, 0, 10), 90.0);
    QCOMPARE(g.calcRotSC(1, 0, -10), -90.0);
    g.setRotPointSC(1, 0, pt(5, 5, 0));
    g.setRotPointSC(1, 1, pt(5, 15, 0));
    // With the pivot away from the origin, the nominal direction (0, 10) is 90 degrees and the
    // measured one is (-5 - 5, 5 - 5) = (-10, 0), or 180, leaving 90.
    QCOMPARE(g.calcRotSC(1, -5, 5), 90.0);
}

void tst_ZqGCodeSC::scFileRoundTrip()
{
    QTemporaryDir dir;
    ZqGCode g;
    g.setOffsetSC(1, pt(100.5, -20, 3.25, 0, 0, 90));
    g.setRotSC(1, 30);
    g.setRotPointSC(1, 0, pt(10, 20, 0));
    g.setDataSC(9, "Note", "fixture B");
    const QString path = dir.filePath("sc.csv");
    QVERIFY(g.writeSCFile(path));

    ZqGCode back;
    // Selected before the spy is attached, so the only signal counted is the one -1 of the load.
    back.setSC(4);
    QSignalSpy spy(&back, &ZqGCode::changedSC);
    QVERIFY(back.readSCFile(path));
    QCOMPARE(spied(spy), (QList<int>{-1}));
    QCOMPARE(back.getActivSC(), 4); // the selection is not part of the table
    QCOMPARE(back.getDataSC().count(), 2);
    QCOMPARE(back.getOffsetSC(1), pt(100.5, -20, 3.25, 0, 0, 90));
    QCOMPARE(back.getRotSC(1), 30.0);
    QCOMPARE(back.getRotPointSC(1, 0), pt(10, 20, 0));
    QCOMPARE(back.getDataSC(9, "GCode", QVariant()).toString(), QStringLiteral("G154 P3"));
    QCOMPARE(back.getDataSC(9, "Note", QVariant()).toString(), QStringLiteral("fixture B"));

    // A row that is no coordinate system (G53, or one without index)
    // leaves the whole table as it was.
    for (const char *odd : {"index;X\r\n0;5\r\n2;6\r\n", "index;X\r\n2;6\r\n;7\r\n"}) {
        ZqFileProblem problem;
        // The return value stays true for a file that was read but refused; the refusal is
        // reported through the problem argument.
        QVERIFY(back.readSCFile(writeRaw(dir, "odd.csv", odd), &problem));
        QCOMPARE(problem.line, odd[9] == '0' ? 2 : 3);
        QCOMPARE(back.getDataSC().count(), 2);
        QCOMPARE(back.getOffsetSC(1), pt(100.5, -20, 3.25, 0, 0, 90));
    }

    QVERIFY(!back.writeSCFile(dir.filePath("no/such/folder/sc.csv")));
}

void tst_ZqGCodeSC::olderSCFileReadOnce()
{
    QTemporaryDir dir;
    const QString old = writeRaw(dir, "cs.csv", "index;GCode;X\r\n1;G54;12\r\n");
    const QString current = dir.filePath("sc.csv");

    ZqGCode g;
    // With no current file, the older one is read, its table is written to the current path and
    // the old file is removed.
    QVERIFY(g.loadSCFile(current, old));
    QCOMPARE(g.getOffsetSC(1).x, 12.0);
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(current));

    ZqGCode next;
    // The old file is gone by now, so the value can only come from the current one.
    QVERIFY(next.loadSCFile(current, old));
    QCOMPARE(next.getOffsetSC(1).x, 12.0);

    QVERIFY(!ZqGCode().loadSCFile(dir.filePath("none.csv"), old));
}

// A row given twice, a row whose label names another system, or a column
// given twice is reported and nothing of the file is taken; no row is
// relabelled.
void tst_ZqGCodeSC::repeatedOrMislabelledRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("rows");
    QTest::newRow("G55 twice") << QByteArray("index;GCode;X\r\n2;G55;12\r\n1;G54;3\r\n2;G55;77\r\n") << 4
                               << "the index 2 is given twice (first at line 2)" << 0;
    // G55's X would take the Y value, its Y none.
    QTest::newRow("X twice") << QByteArray("index;GCode;X;X;Z\r\n2;G55;12;20;5\r\n") << 1
                             << "the column \"X\" is given twice (fields 3 and 4)" << 0;
    QTest::newRow("rotation in capitals") << QByteArray("index;GCode;X;ROT\r\n2;G55;12;30\r\n") << 1
                                          << "the column \"ROT\" is unknown (the table has \"Rot\") (field 4)" << 0;
    QTest::newRow("G54 label on G55") << QByteArray("index;GCode;X\r\n2;G54;12\r\n") << 2
                                      << "the label \"G54\" does not match the index 2 (\"G55\")" << 0;
    QTest::newRow("G154 P1 label kept") << QByteArray("index;GCode;X\r\n7;G154 P1;12\r\n2;;12\r\n") << 0 << ""
                                        << 2;
}

void tst_ZqGCodeSC::repeatedOrMislabelledRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QFETCH(int, rows);
    QTemporaryDir dir;
    ZqGCode g;
    ZqFileProblem problem;
    QVERIFY(g.readSCFile(writeRaw(dir, "sc.csv", bytes), &problem));
    QCOMPARE(problem.line, line);
    QCOMPARE(problem.reason, reason);
    QCOMPARE(g.getDataSC().count(), rows);
    if (g.getDataSC().contains(2))
        QCOMPARE(g.getOffsetSC(2).x, 12.0);
}

void tst_ZqGCodeSC::unusableValuesRefused_data()
{
    // The word selects the branch in the test; one that matches no branch ends up in the final
    // else, the G28 write.
    QTest::addColumn<QString>("write");
    QTest::newRow("work offset cell") << "dataSC";
    QTest::newRow("work offset point") << "offsetSC";
    QTest::newRow("rotation") << "rotSC";
    QTest::newRow("rotation point") << "rotPointSC";
    QTest::newRow("tool length") << "HTool";
    QTest::newRow("tool diameter") << "DTool";
    QTest::newRow("tool offset cell") << "dataTool";
    QTest::newRow("tool value added") << "addValueTool";
    QTest::newRow("number as text") << "textSC";
    QTest::newRow("work offset beyond the bound") << "boundSC";
    QTest::newRow("tool length as text") << "textTool";
    QTest::newRow("G28 position") << "G28";
}

// A NaN or an infinity from a script, a number beyond the interpreter's
// bound or a text for a number changes no row and no position; a row that
// already holds one still takes other writes.
void tst_ZqGCodeSC::unusableValuesRefused()
{
    QFETCH(QString, write);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ZqGCode g;
    g.setOffsetSC(1, ZqGPoint(1, 2, 3, 0, 0, 0, 0, 0, 0));
    g.setDataTool(1, "H", 5);
    // addValueCurTool works on the current tool, so tool 1 must be selected for that case to reach
    // the row compared below.
    g.setCurTool(1);
    g.setPositionG28("Z", 7);
    const ZqData sc = g.getDataSC();
    const ZqData tools = g.getDataTools();
    if (write == "dataSC")
        g.setDataSC(1, "Z", nan);
    else if (write == "offsetSC")
        g.setOffsetSC(1, ZqGPoint(1, 2, nan, 0, 0, 0, 0, 0, 0));
    else if (write == "rotSC")
        g.setRotSC(1, std::numeric_limits<double>::infinity());
    else if (write == "rotPointSC")
        QVERIFY(!g.setRotPointSC(1, 0, ZqGPoint(nan, 0, 0, 0, 0, 0, 0, 0, 0)));
    else if (write == "HTool")
        g.setHTool(1, nan);
    else if (write == "DTool")
        g.setDTool(1, -std::numeric_limits<double>::infinity());
    else if (write == "dataTool")
        g.setDataTool(1, "Zo", nan);
    else if (write == "addValueTool")
        g.addValueCurTool("H", nan);
    else if (write == "textSC")
        g.setDataSC(1, "X", QStringLiteral("nan"));
    else if (write == "boundSC")
        g.setDataSC(1, "Y", -2e9);
    else if (write == "textTool")
        g.setDataTool(1, "H", QStringLiteral("xyz"));

    else
        g.setPositionG28("Z", nan);
    // Whole rows are compared, so a refused write that added a new cell, such as "Zo", would fail
    // too.
    QCOMPARE(g.getDataSC().getData(1), sc.getData(1));
    QCOMPARE(g.getDataTools().getData(1), tools.getData(1));
    QCOMPARE(g.getPositionG28("Z"), 7.0);

    ZqData held = g.getDataSC();
    QVariantMap row = held.getData(1);
    row.insert("Z", nan);
    held.setData(1, row);
    // Cell writes refuse a NaN, so it is put in by handing over the whole table. The following
    // write to X must be judged by its own value, not by the Z beside it.
    g.setDataSC(held);
    g.setDataSC(1, "X", 4.0);
    QCOMPARE(g.getDataSCNum(1, "X", 0), 4.0);
}

// Runs without a GUI application object. The moc include after it is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ZqGCodeSC)
#include "tst_zqgcodesc.moc"
