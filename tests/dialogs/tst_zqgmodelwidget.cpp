/*
 * Checks how the kinematic-model dialog carries frames between a ZqGModel and its editable text. A
 * test fills the model from sample(), opens the dialog on it, edits table cells or the axis line,
 * and closes with accept() or reject(); getData() then tells what reached the model. Table rows
 * are axes, column 0 holds the offset and column 1 the direction. Comparisons are exact, so a
 * value that lost digits on its way through the text would fail.
 */
#include <QtTest>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "whenopen.h"

#include "zqgmodel.h"
#include "zqgmodelwidget.h"

namespace {

// The values are picked to expose losses: 123.4567 and 1e-7 suffer under a short fixed format, and
// A's offset 1 to 6 has six different parts, so a partial edit shows which of them were kept.
ZqGModelData sample()
{
    ZqGModelData d;
    d.strAxis = "X,Y,Z,A";
    d.axis[ZqGModelData::axisX].offset = ZqFrame(123.4567, 0.1, 1e-7, 0, 0, 90);
    d.axis[ZqGModelData::axisX].direction = ZqFrame(1, 0, 0);
    d.axis[ZqGModelData::axisA].offset = ZqFrame(1, 2, 3, 4, 5, 6);
    d.axis[ZqGModelData::axisA].rotary = true;
    return d;
}

// Plain == without a tolerance is intended, since an untouched frame has to come back bit for bit.
// A NaN on either side makes the frames differ.
bool same(const ZqFrame &a, const ZqFrame &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.a == b.a && a.b == b.b && a.c == b.c;
}

bool same(const ZqGModelData &a, const ZqGModelData &b)
{
    for (int i = 0; i < ZqGModelData::axisCount; ++i)
        if (!same(a.axis[i].offset, b.axis[i].offset) || !same(a.axis[i].direction, b.axis[i].direction)
            || a.axis[i].rotary != b.axis[i].rotary)
            return false;
    return a.strAxis == b.strAxis;
}

} // namespace

// The kinematic-model dialog: frames shown with every digit, kept exactly
// unless edited, edited as three or six numbers.
class tst_ZqGModelWidget : public QObject
{
    Q_OBJECT
private slots:
    void okWithoutEditsKeepsEveryDigit()
    {
        ZqGModel model;
        model.setData(sample());
        ZqGModelWidget d(&model);
        QCOMPARE(d.windowTitle(), QString("GModel"));
        // The small value has to appear as 1e-07; with six fixed decimals it would read 0.000000
        // and be lost on OK.
        QCOMPARE(d.ui.tableWidget->item(0, 0)->text(), QString("X 123.4567,Y 0.1,Z 1e-07,A 0,B 0,C 90"));
        QCOMPARE(d.ui.tableWidget->verticalHeaderItem(3)->text(), QString("GA"));
        QCOMPARE(d.ui.lineEdit->text(), QString("X,Y,Z,A"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(same(model.getData(), sample()));
    }

    void editedCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ZqFrame>("offset");
        // Three numbers replace x, y and z and leave the angles alone: 5,6,7 typed over 1 to 6
        // gives 5,6,7,4,5,6. The axis letters may be left out.
        QTest::newRow("three numbers: x, y, z") << "5,6,7" << ZqFrame(5, 6, 7, 4, 5, 6);
        QTest::newRow("six numbers") << "X 1.5,Y 0,Z 0,A 0,B 30,C 0" << ZqFrame(1.5, 0, 0, 0, 30, 0);
        QTest::newRow("two numbers: unchanged") << "5,6" << ZqFrame(1, 2, 3, 4, 5, 6);
        QTest::newRow("empty: unchanged") << "" << ZqFrame(1, 2, 3, 4, 5, 6);
    }

    void editedCells()
    {
        QFETCH(QString, text);
        QFETCH(ZqFrame, offset);
        ZqGModel model;
        model.setData(sample());
        ZqGModelWidget d(&model);
        d.ui.tableWidget->item(ZqGModelData::axisA, 0)->setText(text);
        // Edited in every row, so the axis list is seen to be stored even when the cell's text is
        // one that leaves the frame unchanged.
        d.ui.lineEdit->setText("X,Y,Z,A,C");
        d.accept();
        const ZqGModelData after = model.getData();
        QVERIFY(same(after.axis[ZqGModelData::axisA].offset, offset));
        QVERIFY(after.axis[ZqGModelData::axisA].rotary);
        // Editing A must not pass X through its text again: X's offset stays exactly as it was.
        QVERIFY(same(after.axis[ZqGModelData::axisX].offset, sample().axis[ZqGModelData::axisX].offset));
        QCOMPARE(after.strAxis, QString("X,Y,Z,A,C"));
    }

    // A frame part that is no finite number is refused on OK, naming the
    // frame: the dialog stays open and the model keeps every frame.
    void notFiniteRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("inf offset") << 0 << "X inf,Y 0,Z 0" << "GA Offset: \"inf\" is not a finite number.";
        QTest::newRow("nan offset") << 0 << "X 1,Y nan,Z 0,A 0,B 0,C 0" << "GA Offset: \"nan\" is not a finite number.";
        QTest::newRow("text direction") << 1 << "1,2,abc" << "GA Direction: \"abc\" is not a number.";
        QTest::newRow("-inf direction") << 1 << "0,0,-inf" << "GA Direction: \"-inf\" is not a finite number.";
    }
    void notFiniteRefused()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        ZqGModel model;
        model.setData(sample());
        ZqGModelWidget d(&model);
        d.show();
        QTableWidget *table = d.ui.tableWidget;
        // The text goes in through a real cell editor and key presses, unlike the setText() of the
        // other tests, so it also passes whatever the editor itself lets through.
        table->editItem(table->item(ZqGModelData::axisA, column));
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return commits the editor through the event loop, so the cell may get its new text only
        // a little later.
        QTRY_COMPARE(table->item(ZqGModelData::axisA, column)->text(), typed);
        QString text;
        QObject scope;
        // Set up before the click, because the click on OK returns only after the message box has
        // been closed. The text is copied out while the box still exists.
        whenOpen<QMessageBox>(&scope, [&text](QMessageBox *box) {
            text = box->text();
            box->accept();
        });
        d.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(text, named + "\nNothing was written.");
        QVERIFY(d.isVisible());
        // The whole model is compared, not just row A: one refused part has to hold back every
        // frame.
        QVERIFY(same(model.getData(), sample()));
    }

    void cancelKeepsTheModel()
    {
        ZqGModel model;
        model.setData(sample());
        ZqGModelWidget d(&model);
        // Both kinds of edit are made, a cell and the axis list, so that reject() is seen to drop
        // each of them.
        d.ui.tableWidget->item(0, 0)->setText("9,9,9");
        d.ui.lineEdit->setText("X");
        d.reject();
        QVERIFY(same(model.getData(), sample()));
    }
};

QTEST_MAIN(tst_ZqGModelWidget)
#include "tst_zqgmodelwidget.moc"
