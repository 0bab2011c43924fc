/*
 * Tests the table model that presents a height map, reading cells through the model and checking
 * that edits and new grids pass between model and map. Each test builds its own map and gives the
 * model a pointer to it, so no state carries over. Columns follow the map's X index, while rows
 * run against Y: with ny rows, row r shows j = ny - 1 - r.
 */
#include <QtTest>

#include <cmath>

#include "zqheightmap.h"
#include "zqheightmaptablemodel.h"

class tst_ZqHeightMapTableModel : public QObject
{
    Q_OBJECT
private slots:
    void emptyMapIsAnEmptyTable()
    {
        ZqHeightMap m;
        ZqHeightMapTableModel model(&m);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void highestYIsTheTopRow()
    {
        ZqHeightMap m;
        m.create(3, 2);
        m.setValue(2, 1, 0.5);
        m.setValue(0, 0, -1e-7);
        ZqHeightMapTableModel model(&m);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.rowCount(), 2);
        // With two rows, row 0 shows j = 2 - 1 - 0 = 1, so this cell is element (2, 1).
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("0.5"));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QString("-1e-07"));
        // Element (1, 0) was never set; a created grid holds NaN until then.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("nan"));
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // The header counts table rows: row 1 reads "1" although it shows j = 0.
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QString("1"));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    }

    void editsReachTheMap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::newRow("comma decimal") << "1,25" << 1.25;
        QTest::newRow("point decimal") << "-0.5" << -0.5;
        // Text that is no number is still accepted and stores 0.
        QTest::newRow("no number") << "abc" << 0.0;
    }
    void editsReachTheMap()
    {
        QFETCH(QString, text);
        QFETCH(double, stored);
        ZqHeightMap m;
        m.create(3, 2);
        ZqHeightMapTableModel model(&m);
        QSignalSpy element(&m, &ZqHeightMap::changedElement);
        QVERIFY(model.setData(model.index(0, 2), text));
        QCOMPARE(m.getValueGrid(2, 1), stored);
        QCOMPARE(element.size(), 1);
        // The signal carries the map's indices (2, 1), not the cell's row and column (0, 2).
        QCOMPARE(element[0], QVariantList({2, 1}));
    }

    void newGridResetsTheModel()
    {
        ZqHeightMap m;
        ZqHeightMapTableModel model(&m);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        m.create(4, 5);
        QVERIFY(reset.size() >= 1);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.rowCount(), 5);
    }
};

QTEST_GUILESS_MAIN(tst_ZqHeightMapTableModel)
#include "tst_zqheightmaptablemodel.moc"
