/*
 * Checks how a table model shows and edits records held in one of two stores: a ZqData, which
 * files records under integer keys, or a ZqDataList, which keeps them in a plain list. A test
 * fills a store, gives the model a pointer to it, sets the columns and compares the model's
 * answers with the store's content. The store is declared before the model, so it outlives it.
 * Functions ending in _data supply the table rows for the test of the same name without that
 * suffix.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>

#include "zqdata.h"
#include "zqdatalist.h"
#include "zqdatatablemodel.h"

namespace {

// Lets a record be written as a braced list with mixed value types. A field named twice keeps its
// later value, because insert() replaces the earlier one.
QVariantMap record(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap r;
    for (const auto &f : fields)
        r.insert(f.first, f.second);
    return r;
}

} // namespace

// The record model: columns from a comma list, the "all" column, number
// formatting, edits through commas, and record lists that grow and shrink.
class tst_ZqDataTableModel : public QObject
{
    Q_OBJECT
private slots:
    void columnList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("shown");
        // The text is split at commas, blanks around a name go and the empty part between ",,"
        // yields no column, so three of the four parts remain. The list handed to the store also
        // lacks "all".
        QTest::newRow("blanks and an empty part") << "GCode , D ,, all" << QStringList{"GCode", "D", "all"}
                                                  << QStringList{"GCode", "D"};
        // Empty text and blank text differ: "" selects the default columns, while three blanks
        // give a table without columns.
        QTest::newRow("empty: the default") << "" << QStringList{"index", "all"} << QStringList{"index"};
        QTest::newRow("blanks only: no column") << "   " << QStringList() << QStringList();
        QTest::newRow("only the first all goes") << "X,all,all" << QStringList{"X", "all", "all"}
                                                 << QStringList{"X", "all"};
    }

    void columnList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, shown);
        ZqData data;
        ZqDataTableModel model(&data);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Setting one other column first means the expected list cannot simply be what the model
        // started with, and it lets the tester watch a change from existing columns.
        model.setHeaders("A");
        model.setHeaders(text);
        QCOMPARE(model.getHeaders(), columns);
        QCOMPARE(model.columnCount(), columns.size());
        QCOMPARE(data.getShowHeaders(), shown);
    }

    // Columns index, D, all, the last one wide.
    void roles_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const QVariant none;
        QTest::newRow("index shows its raw text") << 0 << int(Qt::DisplayRole) << QVariant("5");
        // The stored 6 is shown with the default three decimals, but the edit role further down
        // gives a plain "6", so an editor does not open with padded zeros.
        QTest::newRow("a number with 3 decimals") << 1 << int(Qt::DisplayRole) << QVariant("6.000");
        QTest::newRow("text stays text") << 2 << int(Qt::DisplayRole) << QVariant("T3");
        // D and Name have columns of their own, which leaves H and Diam for "all". QVariantMap
        // iterates in key order, so Diam comes first although H is listed first in the record.
        QTest::newRow("all lists the rest by name") << 3 << int(Qt::DisplayRole) << QVariant("Diam:\"6\" H:\"10\"");
        QTest::newRow("edit: the text") << 1 << int(Qt::EditRole) << QVariant("6");
        QTest::newRow("edit: all has none") << 3 << int(Qt::EditRole) << none;
        QTest::newRow("centred") << 1 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignCenter));
        QTest::newRow("a number cell is white") << 1 << int(Qt::BackgroundRole) << none;
        QTest::newRow("the last column is white") << 3 << int(Qt::BackgroundRole) << none;
        QTest::newRow("tooltip: none") << 1 << int(Qt::ToolTipRole) << none;
    }

    void roles()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        ZqData data;
        data.setData(5, record({{"D", 6}, {"H", "10"}, {"Diam", 6}, {"Name", "T3"}}));
        ZqDataTableModel model(&data);
        model.setHeaders("index,D,Name,all");
        QCOMPARE(model.data(model.index(0, column), role), expected);
        // The vertical header gives the record's key, 5, and not the row number, 0.
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QString("5"));
        QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("D"));
    }

    void emptyCellIsGreyUnlessLast()
    {
        ZqData data;
        data.setData(1, record({{"D", 2}}));
        ZqDataTableModel model(&data);
        // The record holds D only, so H and Zo are both empty. Just H turns grey, because Zo is
        // the last column, which stays white even when empty.
        model.setHeaders("H,D,Zo");
        QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
        QVERIFY(!model.data(model.index(0, 2), Qt::BackgroundRole).isValid());
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString());
    }

    void decimals_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        QTest::newRow("2") << 2 << "0.12";
        QTest::newRow("negative is 0") << -1 << "0";
    }

    void decimals()
    {
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        ZqData data;
        data.setData(1, record({{"D", 0.12345}, {"H", 0.12345}}));
        ZqDataTableModel model(&data);
        model.setHeaders("D,H");
        // Decimals set for D leave H on the default: 0.12345 in H still reads 0.123, and changes
        // to 0.1 only when the default itself becomes 1.
        model.setDecimals("D", decimals);
        QCOMPARE(model.data(model.index(0, 0)).toString(), shown);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("0.123"));
        model.setDefDecimals(1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("0.1"));
    }

    void editsReadCommasAsPoints()
    {
        ZqData data;
        data.setData(4, record({{"D", 1}}));
        ZqDataTableModel model(&data);
        model.setHeaders("D,Name");
        // The comma is read as a decimal point and the store receives the number 1.25, not the
        // text, which is why the cell then reads "1.250" with three decimals.
        QVERIFY(model.setData(model.index(0, 0), "1,25"));
        QCOMPARE(data.getValue(4, "D"), QVariant(1.25));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString("1.250"));
        QVERIFY(model.setData(model.index(0, 1), "abc"));
        QCOMPARE(data.getValue(4, "Name"), QVariant("abc"));
        // A write under a role other than EditRole returns true here yet leaves "abc" in the
        // store, so true does not prove that a value was stored.
        QVERIFY(model.setData(model.index(0, 1), "x", Qt::DisplayRole));
        QCOMPARE(data.getValue(4, "Name"), QVariant("abc"));
        QVERIFY(!model.setData(QModelIndex(), "1"));
    }

    void numberKeysEditAsNumbers()
    {
        ZqDataList list;
        // The values are texts on purpose: a column listed in numKeys must hand its editor a
        // number even where the record holds a string.
        list.rows << record({{"gcode", "7"}}) << record({{"gcode", "x"}}) << record({{"gcode", "2.6"}});
        ZqDataTableModel model(&list);
        model.setHeaders("type,gcode");
        model.setDefDecimals(0);
        model.numKeys << "gcode";
        QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant(7.0));
        QCOMPARE(model.data(model.index(1, 1), Qt::EditRole), QVariant(0.0));
        // With zero decimals the text "2.6" gives 0.0, the same as the unreadable "x", and is not
        // rounded to 3. Once the column has one decimal, the same text gives 2.6.
        QCOMPARE(model.data(model.index(2, 1), Qt::EditRole), QVariant(0.0));
        model.setDecimals("gcode", 1);
        QCOMPARE(model.data(model.index(2, 1), Qt::EditRole), QVariant(2.6));
        // The type column is not in numKeys and the record has no such field, so the edit value is
        // an empty string and not 0.0.
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(QString()));
    }

    void fontIsBoldForNumbersAndScaled()
    {
        ZqData data;
        // D holds the text "3", not a numeric type, and its cell is still expected in bold, while
        // "T3" keeps the normal weight.
        data.setData(1, record({{"Name", "T3"}, {"D", "3"}}));
        ZqDataTableModel model(&data);
        model.setHeaders("Name,D");
        const auto font = [&model](int column) { return model.data(model.index(0, column), Qt::FontRole).value<QFont>(); };
        QCOMPARE(font(0).weight(), int(QFont::Normal));
        QCOMPARE(font(1).weight(), int(QFont::Bold));
        // The size is measured before scaling, since the default font differs between platforms;
        // the test can only compare against a multiple of it.
        const double size = font(0).pointSizeF();
        int layouts = 0;
        connect(&model, &QAbstractItemModel::layoutChanged, this, [&layouts] { ++layouts; });
        model.setScaleFont(1.5);
        QCOMPARE(font(0).pointSizeF(), size * 1.5);
        // Zero and negative factors are ignored without a signal: the factor stays 1.5 and the
        // layout count stays at the one from the valid call.
        model.setScaleFont(0);
        model.setScaleFont(-1);
        QCOMPARE(model.getScaleFont(), 1.5);
        QCOMPARE(layouts, 1);
    }

    void keyedTableCannotInsertOrRemove()
    {
        ZqData data;
        data.setData(1, record({}));
        ZqDataTableModel model(&data);
        // A refusal must also be silent, since a view would act on a row signal even if the store
        // had not changed. Both counts are added, so either signal fails the test.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(!model.insertRows(0, 1));
        QVERIFY(!model.removeRows(0, 1));
        QCOMPARE(inserted.count() + removed.count(), 0);
        QCOMPARE(data.count(), 1);
    }

    void recordListGrowsAndShrinks()
    {
        ZqDataList list;
        list.rows << record({{"type", "a"}}) << record({{"type", "b"}}) << record({{"type", "c"}});
        ZqDataTableModel model(&list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders("type,gcode");
        // Records in a list have no key, so the vertical header shows "?" in its place.
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QString("?"));
        // Inserting at 2 turns a, b, c into a, b, an empty record, c. Removing row 0 then leaves
        // b, empty, c, the state the checks below rely on.
        QVERIFY(model.insertRows(2, 1));
        QCOMPARE(list.rows.size(), 4);
        QVERIFY(list.rows.at(2).isEmpty());
        QCOMPARE(list.rows.at(3).value("type"), QVariant("c"));
        QVERIFY(model.removeRows(0, 1));
        QCOMPARE(list.rows.first().value("type"), QVariant("b"));
        // The spy starts after the valid removal, so it counts refused calls only. With three
        // rows, removing row 3 and inserting at 5 are both out of range and must not even announce
        // a change.
        QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        QVERIFY(!model.removeRows(3, 1));
        QVERIFY(!model.insertRows(5, 1));
        QCOMPARE(removing.count(), 0);
        QCOMPARE(list.rows.size(), 3);
        // Record b has no gcode field yet; the edit creates it, and the typed "3" is stored as the
        // number 3.0.
        QVERIFY(model.setData(model.index(0, 1), "3"));
        QCOMPARE(list.rows.first().value("gcode"), QVariant(3.0));
        QCOMPARE(list.showHeaders, QStringList({"type", "gcode"}));
    }

    void flagsLockIndexAndAll()
    {
        ZqData data;
        // The record is empty, so D being editable below shows that a cell needs no value before
        // it can be edited.
        data.setData(1, record({}));
        ZqDataTableModel model(&data);
        model.setHeaders("index,D,all");
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 2)) & Qt::ItemIsSelectable);
    }
};

QTEST_MAIN(tst_ZqDataTableModel)
#include "tst_zqdatatablemodel.moc"
