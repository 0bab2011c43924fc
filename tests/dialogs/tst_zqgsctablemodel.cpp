/*
 * Checks the coordinate-system table model against the G-code state it displays. Edits enter
 * through setData() and are looked up in the state; changes made in the state come back as
 * repaints or new rows. Column numbers in a test hold only for the header list it passed to
 * setHeaders(). Two tests also attach Qt's model tester, which watches the model's signals and
 * indexes while the state changes.
 */
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QColor>

#include "zqgcode.h"
#include "zqgsctablemodel.h"

// The coordinate-system table on screen: the active system's colour, edits
// through the G-code state and its default columns.
class tst_ZqGSCTableModel : public QObject
{
    Q_OBJECT
private slots:
    void activeSystemIsColoured()
    {
        ZqGCode g;
        // Systems 1 to 3 become rows 0 to 2, so system 2, made active below, is row 1 and reads
        // G55.
        for (int sc = 1; sc <= 3; ++sc)
            g.setDataSC(sc, "X", sc * 10);
        g.setSC(2);
        ZqGSCTableModel model(&g);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders("index,GCode,Y,X");
        // A cell without a background yields an invalid variant, turned here into a default QColor
        // so it can be compared with QColor().
        const auto colour = [&model](int row, int column) {
            const QVariant v = model.data(model.index(row, column), Qt::BackgroundRole);
            return v.isValid() ? v.value<QColor>() : QColor();
        };
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("G55"));
        QCOMPARE(colour(1, 0), QColor(250, 100, 100));
        QCOMPARE(colour(1, 1), QColor(250, 100, 100));
        QCOMPARE(colour(0, 1), QColor());
        // Y was never given a value for this system, and an empty cell is grey even in the active
        // row; X next to it holds 20 and has no colour.
        QCOMPARE(colour(1, 2), QColor(Qt::lightGray));
        QCOMPARE(colour(1, 3), QColor());
        // Both rows are repainted: the one that loses the colour too.
        QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
        g.setSC(3);
        // The first argument of dataChanged is the top left index, so its row names the repainted
        // system. The comparison is exact: one signal for row 1, then one for row 2.
        QList<int> rows;
        for (const QList<QVariant> &signal : qAsConst(repainted))
            rows << signal.first().toModelIndex().row();
        QCOMPARE(rows, (QList<int>{1, 2}));
        QCOMPARE(colour(1, 0), QColor());
        QCOMPARE(colour(2, 0), QColor(250, 100, 100));
    }

    void editGoesThroughTheState()
    {
        ZqGCode g;
        g.setDataSC(1, "X", 1);
        ZqGSCTableModel model(&g);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders(QString());
        // An empty header string selects the default columns, and the state has to hold the same
        // list afterwards.
        QCOMPARE(model.getHeaders(), QStringList({"MAC", "GCode", "X", "Y", "Z", "all"}));
        QCOMPARE(g.getDataSC().getShowHeaders(), model.getHeaders());
        // Column 3 is Y in the default list. The comma counts as a decimal point, so "-2,5" is
        // stored as the number -2.5 and displayed with three decimals.
        QVERIFY(model.setData(model.index(0, 3), "-2,5"));
        QCOMPARE(g.getDataSC(1, "Y", QVariant()), QVariant(-2.5));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("-2.500"));
        // System 7 is new to the state and comes in as row 1, right after system 1: a row number
        // does not tell the system number.
        g.setSC(7, {{"X", 3}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("G154 P1"));
    }

    // A cell the interpreter reads as a number takes only a finite one within
    // its bound, and says why it refuses; any other column takes any text.
    void cellsTakeWhatTheInterpreterTakes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");   // invalid: refused, X keeps 1
        QTest::addColumn<QString>("why");
        QTest::newRow("decimal comma") << "X" << "2,5" << QVariant(2.5) << "";
        QTest::newRow("at the bound") << "X" << "-1e9" << QVariant(-1e9) << "";
        // A cleared cell is stored as an empty string, which is a valid variant and so is not
        // mistaken for a refusal.
        QTest::newRow("cleared") << "X" << "" << QVariant(QString()) << "";
        QTest::newRow("text column") << "MAC" << "vice <b>1e400" << QVariant("vice <b>1e400") << "";
        QTest::newRow("text") << "X" << "abc" << QVariant() << "G54, X: \"abc\" is not a number";
        QTest::newRow("beyond the bound") << "X" << "1e12" << QVariant() << "G54, X: \"1e12\" is out of range (-1000000000 to 1000000000)";
        QTest::newRow("overflow") << "Y" << "1e400" << QVariant() << "G54, Y: \"1e400\" is not a finite number";
        // 1e308 still fits a double and fails on the bound, whereas 1e400 above overflows and is
        // reported as not finite.
        QTest::newRow("rotation beyond") << "Rot" << "1e308" << QVariant() << "G54, Rot: \"1e308\" is out of range (-1000000000 to 1000000000)";
        QTest::newRow("nan") << "Z" << "nan" << QVariant() << "G54, Z: \"nan\" is not a finite number";
        QTest::newRow("inf") << "Z" << "-inf" << QVariant() << "G54, Z: \"-inf\" is not a finite number";
    }
    void cellsTakeWhatTheInterpreterTakes()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(QString, why);
        ZqGCode g;
        g.setDataSC(1, "X", 1);
        ZqGSCTableModel model(&g);
        model.setHeaders("GCode,X,Y,Z,Rot,MAC");
        QSignalSpy refused(&model, &ZqDataTableModel::refusedEntry);
        // A copy of the full record, so a refused entry is seen to leave the other columns alone
        // as well.
        const QVariantMap before = g.getSC(1);
        // The return value of setData() has to agree with the row: true where a stored value is
        // given, false where the entry is refused.
        QCOMPARE(model.setData(model.index(0, model.getHeaders().indexOf(column)), typed), stored.isValid());
        if (stored.isValid()) {
            QCOMPARE(g.getSC(1).value(column), stored);
            QCOMPARE(refused.count(), 0);
        } else {
            QCOMPARE(g.getSC(1), before);
            QCOMPARE(refused.count(), 1);
            QCOMPARE(refused.first().first().toString(), why);
        }
    }
};

QTEST_MAIN(tst_ZqGSCTableModel)
#include "tst_zqgsctablemodel.moc"
