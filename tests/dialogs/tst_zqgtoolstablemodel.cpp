/*
 * Checks the tool table model against the G-code state behind it: cell colours, edits, columns and
 * rows. Most tests fill tools 1 to 6, change the state or the model, and then read the cells or
 * count the signals in between. The state is the owner of the data; the model passes edits to it
 * and follows its changes with single repaints and row inserts or removals. The last test does
 * this while a second thread writes to the same state.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QThread>

#include <atomic>

#include "zqgcode.h"
#include "zqgtoolstablemodel.h"

namespace {

const QColor active(250, 100, 100);
const QColor programmed(250, 250, 50);
const QColor grey(Qt::lightGray);

// Tools 1 to 6, each with a diameter, D and H.
void fillTools(ZqGCode &g)
{
    // H is ten times the tool number, so H4 can only find tool 4 by its number: its own H value is
    // 40. Tool 3, for example, gets Diam 6, D 3 and H 30.
    for (int t = 1; t <= 6; ++t)
        g.setTool(t, {{"Diam", t * 2}, {"D", t}, {"H", t * 10}});
}

// Gives -1 for a key that is not shown, so the key has to be in the list passed to setHeaders()
// before.
int column(const ZqDataTableModel &m, const QString &key)
{
    return m.getHeaders().indexOf(key);
}

} // namespace

// The tool table on screen: the colours of the tools in use, edits through
// the G-code state, rows that follow the state, and the column list kept
// in the state without writing the table back.
class tst_ZqGToolsTableModel : public QObject
{
    Q_OBJECT
private slots:
    // Current tool 3, T5, tool-offset row 2, H4, D6.
    void colours_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("current tool") << 3 << "GCode" << active;
        QTest::newRow("current tool, its number") << 3 << "index" << active;
        QTest::newRow("programmed tool") << 5 << "index" << programmed;
        QTest::newRow("another tool") << 1 << "GCode" << QColor();
        // The mark of the current tool covers its number and name only, not the values in its row.
        QTest::newRow("the current tool's other cells") << 3 << "D" << QColor();
        QTest::newRow("offset row") << 2 << "Xo" << active;
        // Zw is empty for tool 2 and would have no colour as the last column; the mark of the
        // offset row still applies.
        QTest::newRow("offset row, wear") << 2 << "Zw" << active;
        QTest::newRow("H word") << 4 << "H" << active;
        QTest::newRow("H word, wear") << 4 << "Hw" << active;
        // H and D words mark their own columns: H4 colours H and Hw of tool 4 and leaves its D
        // alone.
        QTest::newRow("H word, not its D") << 4 << "D" << QColor();
        QTest::newRow("D word") << 6 << "D" << active;
        QTest::newRow("an empty cell stays grey") << 6 << "Xo" << grey;
        // Same row and equally empty as Xo above, but Zw closes the header list.
        QTest::newRow("the last column is never grey") << 6 << "Zw" << QColor();
    }

    void colours()
    {
        QFETCH(int, tool);
        QFETCH(QString, key);
        QFETCH(QColor, colour);
        ZqGCode g;
        fillTools(g);
        g.setCurTool(3);
        g.setOffsetTool(2);
        // All five marks are set before the model is created, so it has to read them from the
        // state rather than pick them up from signals. An empty return means the line was
        // accepted.
        QCOMPARE(g.loadStr("T5 H4 D6"), QString());
        ZqGToolsTableModel model(&g);
        model.setHeaders("index,GCode,Diam,D,H,Hw,Xo,Zw");
        // Row is tool number less one, which holds because fillTools() numbers from 1 without a
        // gap.
        const QVariant shown = model.data(model.index(tool - 1, column(model, key)), Qt::BackgroundRole);
        QCOMPARE(shown.isValid() ? shown.value<QColor>() : QColor(), colour);
    }

    void programmedToolIsActiveWithoutCurrentTool()
    {
        ZqGCode g;
        fillTools(g);
        // With no current tool, T5 takes the active colour instead of the programmed one.
        g.setCurTool(-1);
        QCOMPARE(g.loadStr("T5"), QString());
        ZqGToolsTableModel model(&g);
        model.setHeaders("index,GCode");
        for (int row = 0; row < model.rowCount(); ++row)
            for (int c = 0; c < 2; ++c)
                QCOMPARE(model.data(model.index(row, c), Qt::BackgroundRole).value<QColor>(),
                         row == 4 ? active : QColor());
    }

    void editGoesThroughTheState()
    {
        ZqGCode g;
        fillTools(g);
        ZqGToolsTableModel model(&g);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders("GCode,Xo,all");
        QSignalSpy toolChanged(&g, &ZqGCode::changedTool);
        QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
        // Row 1 is tool 2 and column 1 is Xo. "0,5" has to reach the state as the number 0.5, not
        // as text.
        QVERIFY(model.setData(model.index(1, 1), "0,5"));
        QCOMPARE(g.getDataTool(2, "Xo", QVariant()), QVariant(0.5));
        // One edit makes one changedTool and one repaint. A second signal would mean that the cell
        // is written or announced twice on its way through the state and back.
        QCOMPARE(toolChanged.count(), 1);
        QCOMPARE(toolChanged.first().first().toInt(), 2);
        QCOMPARE(repainted.count(), 1);
        QCOMPARE(repainted.first().first().toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("0.500"));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QString("T2"));
    }

    void indexAndGCodeAreNeitherSelectedNorEdited()
    {
        ZqGCode g;
        fillTools(g);
        ZqGToolsTableModel model(&g);
        model.setHeaders("index,GCode,D,all");
        // Row 0 stands for all rows here; the columns are index, GCode, D and all.
        const auto flags = [&model](int c) { return model.flags(model.index(0, c)); };
        QVERIFY(!(flags(0) & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
        QVERIFY(!(flags(1) & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
        QVERIFY((flags(2) & Qt::ItemIsSelectable) && (flags(2) & Qt::ItemIsEditable));
        // The "all" column can be selected but not typed into.
        QVERIFY((flags(3) & Qt::ItemIsSelectable) && !(flags(3) & Qt::ItemIsEditable));
    }

    void defaultColumnsBecomeTheStatesHeaders()
    {
        ZqGCode g;
        fillTools(g);
        ZqGToolsTableModel model(&g);
        model.setHeaders(QString());
        const QStringList expected{"GCode", "Diam", "D", "H", "Xo", "Yo", "Zo", "all"};
        QCOMPARE(model.getHeaders(), expected);
        QCOMPARE(g.getDataTools().getShowHeaders(), expected);
        // allKeys() puts "index" first although it is not a default column, then the eight
        // defaults in their order: nine keys.
        QCOMPARE(model.allKeys().mid(0, 9), QStringList{"index"} + expected);
    }

    // The model follows records the state adds and drops, keeping the rows
    // that stay.
    void rowsFollowTheState()
    {
        ZqGCode g;
        fillTools(g);
        ZqGToolsTableModel model(&g);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders("GCode,D");
        // Starts at row 5. Tool 0 comes in above and moves it to 6, the removal of tool 3 brings
        // it back to 5, and tool 20 is added below it.
        QPersistentModelIndex tool6 = model.index(5, 1);
        g.setDataTool(0, "D", 8);
        g.removeTool(3);
        g.setTool(20, {{"D", 1}});
        // Six tools, plus 0 and 20, less 3, leave seven rows: 0, 1, 2, 4, 5, 6, 20.
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QString("0"));
        QCOMPARE(tool6.row(), 5);
        QCOMPARE(model.data(tool6).toString(), QString("6.000"));
        QCOMPARE(model.headerData(6, Qt::Vertical).toString(), QString("20"));
        // Replacing the whole table by an empty one has to remove the rows as well.
        g.setDataTools(ZqData());
        QCOMPARE(model.rowCount(), 0);
    }

    // A new current tool, tool-offset row or T word leaves the rows as they
    // are: the rows of the tool that had the mark and of the one that has it
    // now are repainted, and a record added after it still comes in as a row.
    void toolInUseRepaintsItsRows()
    {
        ZqGCode g;
        fillTools(g);
        g.setCurTool(3);
        // Current tool and offset row start on the same tool, so each can be seen to leave row 2
        // separately.
        g.setOffsetTool(3);
        ZqGToolsTableModel model(&g);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders("GCode,Xo");
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
        // Returns the rows repainted since the last call and empties the spy. Sorting makes the
        // order of the signals irrelevant, but a row announced twice stays twice in the list and
        // fails the comparison.
        const auto repaintedRows = [&repainted] {
            QList<int> rows;
            for (const QList<QVariant> &signal : qAsConst(repainted))
                rows << signal.first().toModelIndex().row();
            repainted.clear();
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        const auto colour = [&model](int row, int c) {
            return model.data(model.index(row, c), Qt::BackgroundRole).value<QColor>();
        };
        g.setCurTool(5);
        QCOMPARE(repaintedRows(), (QList<int>{2, 4}));
        QCOMPARE(colour(2, 0), QColor());
        QCOMPARE(colour(4, 0), active);
        g.setOffsetTool(6);
        QCOMPARE(repaintedRows(), (QList<int>{2, 5}));
        QCOMPARE(colour(2, 1), QColor());
        QCOMPARE(colour(5, 1), active);
        // No T word was in force before, so there is no old mark to take away and just the row of
        // tool 2 is repainted.
        QCOMPARE(g.loadStr("T2"), QString());
        QCOMPARE(repaintedRows(), (QList<int>{1}));
        QCOMPARE(colour(1, 0), programmed);
        // The counts cover all three changes above: none of them may rebuild the rows, which would
        // cost a view its selection and scroll position.
        QCOMPARE(inserted.count() + removed.count(), 0);
        g.setTool(7, {{"D", 7}});
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(), 7);
    }

    void selectListChangesNoCell()
    {
        ZqGCode g;
        fillTools(g);
        g.setCurTool(3);
        ZqGToolsTableModel model(&g);
        model.setHeaders("index,GCode,D");
        // Reads text, background and font of every cell, so a selection list that showed through
        // in any of the three would be noticed.
        const auto cells = [&model] {
            QVariantList all;
            for (int r = 0; r < model.rowCount(); ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    for (int role : {Qt::DisplayRole, Qt::BackgroundRole, Qt::FontRole})
                        all << model.data(model.index(r, c), role);
            return all;
        };
        const QVariantList before = cells();
        // 42 is larger than any tool number in the table.
        model.setSelectList({1, 3, 42});
        QCOMPARE(cells(), before);
    }

    // Records another thread writes while the operator changes the columns
    // are all kept: the columns go to the state alone, never a copy of the
    // whole table. The writer finds each of its values still in place when
    // it comes back to that tool.
    void columnsNeverWriteBackAStaleTable()
    {
        ZqGCode g;
        ZqGToolsTableModel model(&g);
        constexpr int tools = 40;
        constexpr int writes = 20000;
        std::atomic<int> lost{0};
        // Runs in the second thread. Tool numbers cycle through 0 to 39, so each of the 40 records
        // is written 500 times.
        QThread *writer = QThread::create([&g, &lost] {
            for (int i = 1; i <= writes; ++i) {
                // From the second round on the record must still hold what this thread wrote 40
                // steps earlier: at i = 41, tool 1 has to read 1. An older table written back in
                // between would show an earlier value and count as lost.
                if (i > tools && g.getDataTool(i % tools, "H", -1).toInt() != i - tools)
                    ++lost;
                g.setDataTool(i % tools, "H", i);
            }
        });
        writer->start();
        // Changes the columns for as long as the writer runs; the two lists alternate so that each
        // call is a real change.
        for (int i = 0; !writer->isFinished(); ++i)
            model.setHeaders(i % 2 ? "GCode,H,all" : "H,GCode");
        writer->wait();
        delete writer;
        QCOMPARE(lost.load(), 0);
        // Rows for the writer's last records may still be on their way to the model, so the event
        // loop gets time to bring them in.
        QTRY_COMPARE(model.rowCount(), tools);
        QCOMPARE(g.getDataTools().getShowHeaders(), model.getHeaders());
    }
};

QTEST_MAIN(tst_ZqGToolsTableModel)
#include "tst_zqgtoolstablemodel.moc"
