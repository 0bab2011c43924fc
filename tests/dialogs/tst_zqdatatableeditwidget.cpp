/*
 * Exercises a dialog that edits a list of records through a table model, checking the list it
 * hands back after each action. The helpers supply four records and set up the columns; the tests
 * then write cells through the model, press the add and remove buttons, run the dialog to its end,
 * or work the choice column's delegate directly. Results are read with dataList(), while the list
 * given to the constructor must stay as it was. Dialogs that open during a test are answered by a
 * handler registered beforehand.
 */
#include <QtTest>

#include <QComboBox>
#include <QMessageBox>

#include "whenopen.h"
#include "zqcomboboxdelegate.h"
#include "zqdatatableeditwidget.h"
#include "zqdatatablemodel.h"

namespace {

// The output-task pairs as the main window edits them.
ZqDataList pairs()
{
    // The records carry gcode 1 to 4 and device 11 to 14, so a value alone tells which row and
    // column it came from.
    ZqDataList list;
    for (int i = 1; i <= 4; ++i)
        list.rows << QVariantMap{{"type", "dout"}, {"gcode", i}, {"device", i + 10}};
    return list;
}

void configure(ZqDataTableEditWidget &d)
{
    d.model->setHeaders("type,gcode,device");
    d.model->setDefDecimals(0);
    // The columns named here are the ones that accept only numbers; "type" is left out because it
    // holds one of the choices set below.
    d.model->numKeys << "gcode" << "device";
    d.setCBDelegateColumns(0, "dout,aout");
}

QList<int> gcodes(const ZqDataList &list)
{
    QList<int> numbers;
    // A record without a gcode is shown as -1. A freshly added row has no such key, so its
    // position can be seen in the result.
    for (const QVariantMap &r : list.rows)
        numbers << (r.contains("gcode") ? r.value("gcode").toInt() : -1);
    return numbers;
}

} // namespace

// The record-list editor: rows added and removed at the selection, choice
// columns, number columns that take only finite numbers, and a cancelled
// dialog that leaves the caller's list alone.
class tst_ZqDataTableEditWidget : public QObject
{
    Q_OBJECT
private slots:
    // A number column's entry that is no finite number is refused: the cell
    // keeps its number and a warning names the column and the row. (The
    // table's own editor of a number cell lets no such text be typed; the
    // model refuses it from any editor.)
    void numberColumnsTakeFiniteNumbers_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QVariant>("stored");
        // The model's row 1 is called row 2 in the warning, which counts from one. The stored
        // value expected is the one from pairs(), 2 for gcode and 12 for device.
        QTest::newRow("inf") << 1 << "inf" << "gcode, row 2: \"inf\" is not a finite number." << QVariant(2);
        QTest::newRow("nan") << 2 << "nan" << "device, row 2: \"nan\" is not a finite number." << QVariant(12);
        QTest::newRow("text") << 1 << "abc" << "gcode, row 2: \"abc\" is not a number." << QVariant(2);
        // A comma is accepted as the decimal separator, and the cell then holds the number 7.0,
        // not the text.
        QTest::newRow("a number") << 2 << "7,0" << "" << QVariant(7.0);
    }
    void numberColumnsTakeFiniteNumbers()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(QVariant, stored);
        ZqDataTableEditWidget d(pairs());
        configure(d);
        d.show();
        QString text;
        // Declared after the text, this object is destroyed before it, so a handler tied to it
        // does not outlive the string it writes to. In the valid row no box opens, and the wait
        // should end with the test.
        QObject scope;
        whenOpen<QMessageBox>(&scope, [&text](QMessageBox *box) {
            text = box->text();
            box->accept();
        });
        QCOMPARE(d.model->setData(d.model->index(1, column), typed), warning.isEmpty());
        // The box may open only after setData() has returned, so its text is waited for.
        if (!warning.isEmpty())
            QTRY_COMPARE(text, warning);
        QCOMPARE(d.dataList().rows.at(1).value(d.model->headerKey(column)), stored);
    }

    void addAndRemove_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selectedRows");
        QTest::addColumn<QList<int>>("result");
        QTest::newRow("add at the top") << "pbAdd" << QList<int>{} << QList<int>{-1, 1, 2, 3, 4};
        // Index 2 is the third row, gcode 3; the new row takes that place and pushes it down.
        QTest::newRow("add above the third row") << "pbAdd" << QList<int>{2} << QList<int>{1, 2, -1, 3, 4};
        // Rows 1 and 3 are selected, but only row 1, gcode 2, goes; gcode 4 stays.
        QTest::newRow("remove the first selected") << "pbRemove" << QList<int>{1, 3} << QList<int>{1, 3, 4};
        QTest::newRow("remove nothing") << "pbRemove" << QList<int>{} << QList<int>{1, 2, 3, 4};
    }

    void addAndRemove()
    {
        QFETCH(QString, button);
        QFETCH(QList<int>, selectedRows);
        QFETCH(QList<int>, result);
        ZqDataTableEditWidget d(pairs());
        configure(d);
        // The Select flag adds to the selection, so several rows build up. One cell in column 1 is
        // enough to mark its row.
        for (int row : selectedRows)
            d.ui.tableView->selectionModel()->select(d.model->index(row, 1), QItemSelectionModel::Select);
        // The button is looked up by object name, so the names in the data rows must match those
        // in the form.
        d.findChild<QPushButton *>(button)->click();
        QCOMPARE(gcodes(d.dataList()), result);
    }

    void cancelLeavesTheListAndOkHandsItBack_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("cancel") << false;
        QTest::newRow("ok") << true;
    }

    void cancelLeavesTheListAndOkHandsItBack()
    {
        QFETCH(bool, ok);
        const ZqDataList list = pairs();
        ZqDataTableEditWidget d(list);
        configure(d);
        // The handler has to be in place before exec(), which does not return until the dialog is
        // accepted or rejected.
        whenOpen<ZqDataTableEditWidget>(this, [ok](ZqDataTableEditWidget *open) {
            open->model->setData(open->model->index(0, 2), "5,0");
            // Nothing is selected, so the new row goes to the top and the record just edited moves
            // from row 0 to row 1, where the checks below look for it.
            open->ui.pbAdd->click();
            ok ? open->accept() : open->reject();
        });
        const int result = d.exec();
        QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // This holds for OK as well: the caller's list is not written to, and the changes are
        // fetched with dataList().
        QCOMPARE(gcodes(list), QList<int>({1, 2, 3, 4}));
        QCOMPARE(list.rows.first().value("device"), QVariant(11));
        if (ok) {
            QCOMPARE(gcodes(d.dataList()), QList<int>({-1, 1, 2, 3, 4}));
            QCOMPARE(d.dataList().rows.at(1).value("device"), QVariant(5.0));
            QCOMPARE(d.model->data(d.model->index(1, 2), Qt::EditRole), QVariant(5.0));
        }
    }

    void choiceColumn_data()
    {
        QTest::addColumn<QString>("choices");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("written");
        QTest::newRow("a choice") << "dout,aout" << "aout" << QStringList{"dout", "aout"} << "aout";
        // "pwm" is not among the choices, so the editor falls back to the first one, and closing
        // it writes "dout" even though nobody picked anything.
        QTest::newRow("no choice: the first") << "dout,aout" << "pwm" << QStringList{"dout", "aout"} << "dout";
        // The empty part keeps its place in the list, so an empty cell matches it and is not
        // replaced by "dout".
        QTest::newRow("an empty part is a choice") << "dout,,aout" << "" << QStringList{"dout", "", "aout"} << "";
    }

    void choiceColumn()
    {
        QFETCH(QString, choices);
        QFETCH(QString, cell);
        QFETCH(QStringList, offered);
        QFETCH(QString, written);
        ZqDataList list;
        list.rows << QVariantMap{{"type", cell}};
        ZqDataTableEditWidget d(list);
        d.model->setHeaders("type,gcode");
        d.setCBDelegateColumns(0, choices);
        auto *delegate = qobject_cast<ZqComboBoxDelegate *>(d.ui.tableView->itemDelegateForColumn(0));
        QVERIFY(delegate);
        const QModelIndex index = d.model->index(0, 0);
        // The editor is owned here and declared after the dialog, so it is deleted before the
        // viewport it was created on.
        std::unique_ptr<QWidget> editor(delegate->createEditor(d.ui.tableView->viewport(), {}, index));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(box && !box->isEditable());
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, offered);
        // The cell is loaded and written back with no choice made in between, which shows what
        // merely opening and closing the editor does to it.
        delegate->setEditorData(box, index);
        delegate->setModelData(box, d.model, index);
        QCOMPARE(d.dataList().rows.first().value("type").toString(), written);
    }
};

QTEST_MAIN(tst_ZqDataTableEditWidget)
#include "tst_zqdatatableeditwidget.moc"
