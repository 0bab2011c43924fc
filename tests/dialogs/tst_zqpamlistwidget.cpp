/*
 * Clicks through the dialog that lists a drive's motion profiles and compares its table, its list
 * and the drive's own pad. Three profiles are loaded afresh before each test function or data row,
 * so changes made by one case don't reach the next. Where an editor or message box is to open, a
 * callback is handed to whenOpen before the triggering click or signal; it fills in and closes the
 * window, and the results are compared right after the trigger returns. Small helpers turn lists,
 * table rows and editor state into plain values, so one comparison covers a whole row or list.
 */
#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include "whenopen.h"
#include "zqdrivefixture.h"
#include "zqpamlistwidget.h"
#include "zqpamwidget.h"

#include <memory>

namespace {

QStringList names(const QList<dataPad> &list)
{
    QStringList out;
    for (const dataPad &p : list)
        out << p.name;
    return out;
}

// Reads the displayed text, not the stored numbers, so unit conversion and formatting are compared
// too. Each cell in row r must have an item, since the pointer from item() is used without a null
// check.
QStringList row(const QTableWidget *table, int r)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << table->item(r, c)->text();
    return cells;
}

// Needs a header item set for each column; horizontalHeaderItem() returns null for a column
// without one.
QStringList headers(const QTableWidget *table)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << table->horizontalHeaderItem(c)->text();
    return texts;
}

// What the editor showed when it opened, and the state it was left in.
struct Opened
{
    QString name;
    // Both flags start as true and the tests expect false, so a callback that never ran fails the
    // test instead of passing it unnoticed.
    bool nameEnabled = true;
    bool vstEnabled = true;
    QString vstLabel;
    double vma = 0;
};

// The values are matched to the fields of Opened by position, so a field added or moved there
// needs the same change here. Call it before the callback alters the editor, or it records the
// test's own input.
Opened look(const ZqPamWidget *editor)
{
    return {editor->ui.cbEditName->currentText(), editor->ui.cbEditName->isEnabled(), editor->ui.sbVst->isEnabled(),
            editor->ui.labelVst->text(), editor->ui.sbVma->value()};
}

} // namespace

// The profile list of a drive: the table, add, edit and remove through the
// editor on a working copy, the refusal of a taken name, and accept.
class tst_ZqPamListWidget : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        drives = std::make_unique<ZqDriveFixture>();
        drive = drives->drive(QStringLiteral("X"));
        // The fields are name, Vst, Aac, Vma and Ade, with Ade given as a negative number. "main"
        // and "Main" differ only in letter case, which lets the later cases tell an exact name
        // match from a case-blind one.
        drive->getPad()->fromString(QStringLiteral("main,0,100,2000,-150;Main,1,200,300,-400;cut,2.5,50,60,-70"));
    }
    // Leaves drive dangling until init() sets it again, so nothing may use it between tests.
    void cleanup() { drives.reset(); }

    void table_data()
    {
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("last");
        QTest::newRow("per second") << false
                                    << QStringList{"Name", "Vst( mm/s)", "Aac( mm/s^2)", "Vma( mm/s)", "Ade( mm/s^2)"}
                                    << QStringList{"cut", "2.5", "50", "60", "70"};
        // Only the speeds are multiplied by 60: 2.5 becomes 150 and 60 becomes 3600, while 50 and
        // 70 stay per second squared. Ade is loaded as -70 but shown without its sign.
        QTest::newRow("per minute") << true
                                    << QStringList{"Name", "Vst( mm/m)", "Aac( mm/s^2)", "Vma( mm/m)", "Ade( mm/s^2)"}
                                    << QStringList{"cut", "150", "50", "3600", "70"};
    }

    void table()
    {
        QFETCH(bool, minutes);
        QFETCH(QStringList, header);
        QFETCH(QStringList, last);
        ZqPamListWidget list(drive);
        QCOMPARE(list.windowTitle(), QStringLiteral("motion parameters : X"));
        QCOMPARE(headers(list.ui.tableWidget).first(), QStringLiteral("Name"));
        // Before setUnit() the header shows the default unit, "1".
        QCOMPARE(headers(list.ui.tableWidget).at(1), QStringLiteral("Vst(1/s)"));
        list.setUnit(QStringLiteral(" mm"));
        list.setFminutes(minutes);
        QCOMPARE(list.ui.tableWidget->rowCount(), 3);
        QCOMPARE(headers(list.ui.tableWidget), header);
        QCOMPARE(row(list.ui.tableWidget, 2), last);
    }

    // The same switch again leaves the table as it is.
    void minuteSwitchUnchangedKeepsTheTable()
    {
        ZqPamListWidget list(drive);
        // The typed text is a marker: it survives only while the table isn't filled again, and a
        // refill puts "main" back.
        list.ui.tableWidget->item(0, 0)->setText(QStringLiteral("typed"));
        list.setFminutes(false);
        QCOMPARE(list.ui.tableWidget->item(0, 0)->text(), QStringLiteral("typed"));
        list.setFminutes(true);
        QCOMPARE(list.ui.tableWidget->item(0, 0)->text(), QStringLiteral("main"));
    }

    void remove_data()
    {
        QTest::addColumn<int>("current");   // -1: no current row
        QTest::addColumn<QStringList>("left");
        QTest::newRow("main") << 0 << QStringList{"main", "Main", "cut"};
        // "Main" is kept just like "main", so removal ignores letter case here, unlike the check
        // for taken names.
        QTest::newRow("Main") << 1 << QStringList{"main", "Main", "cut"};
        QTest::newRow("cut") << 2 << QStringList{"main", "Main"};
        QTest::newRow("no row") << -1 << QStringList{"main", "Main", "cut"};
    }

    void remove()
    {
        QFETCH(int, current);
        QFETCH(QStringList, left);
        ZqPamListWidget list(drive);
        // Row and column -1 leave the table without a current cell, the state in which the remove
        // button must change nothing.
        list.ui.tableWidget->setCurrentCell(current, current < 0 ? -1 : 0);
        list.ui.pbRem->click();
        QCOMPARE(names(list.getDataList()), left);
        QCOMPARE(list.ui.tableWidget->rowCount(), left.size());
        // The drive still has all three profiles even after "cut" left the list, because nothing
        // was accepted.
        QCOMPARE(names(drive->getPad()->getDataList()), QStringList({"main", "Main", "cut"}));
    }

    // A new profile comes from the editor per second with the unit "1",
    // whatever the list shows; accept hands the list to the drive.
    void addThenAccept()
    {
        ZqPamListWidget list(drive);
        list.setUnit(QStringLiteral(" mm"));
        list.setFminutes(true);
        Opened opened;
        whenOpen<ZqPamWidget>(this, [&opened](ZqPamWidget *editor) {
            opened = look(editor);
            editor->ui.cbEditName->setEditText(QStringLiteral("rapid"));
            editor->ui.sbVma->setValue(500);
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        list.ui.pbAdd->click();
        QCOMPARE(opened.name, QStringLiteral("newPad"));
        QVERIFY(!opened.vstEnabled);
        QCOMPARE(opened.vstLabel, QStringLiteral("Vst(1/sec)"));
        QCOMPARE(opened.vma, 100.0);
        QCOMPARE(names(list.getDataList()), QStringList({"main", "Main", "cut", "rapid"}));
        // The 500 entered per second appears as 500 * 60 = 30000 in the per-minute table; both
        // accelerations stay at 100.
        QCOMPARE(row(list.ui.tableWidget, 3), QStringList({"rapid", "0", "100", "30000", "100"}));
        QCOMPARE(names(drive->getPad()->getDataList()), QStringList({"main", "Main", "cut"}));
        // The list must be shown first, or the visibility check at the end would fail whatever
        // saving does. That check establishes that Save hands the profiles over without closing
        // the window.
        list.show();
        list.ui.buttonBox->button(QDialogButtonBox::Save)->click();
        QCOMPARE(names(drive->getPad()->getDataList()), QStringList({"main", "Main", "cut", "rapid"}));
        QCOMPARE(drive->getPad()->getDataList().last().Vma, 500.0);
        QVERIFY(list.isVisible());
    }

    // Editing shows the list's unit and minutes; main keeps its name.
    void editMain()
    {
        ZqPamListWidget list(drive);
        list.setUnit(QStringLiteral(" mm"));
        list.setFminutes(true);
        Opened opened;
        whenOpen<ZqPamWidget>(this, [&opened](ZqPamWidget *editor) {
            opened = look(editor);
            editor->ui.sbAac->setValue(2500);
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        // The column is arbitrary; the row of the current cell picks the profile to edit.
        list.ui.tableWidget->setCurrentCell(0, 2);
        list.ui.pbEdit->click();
        QCOMPARE(opened.name, QStringLiteral("main"));
        QVERIFY(!opened.nameEnabled);
        QVERIFY(!opened.vstEnabled);
        QCOMPARE(opened.vstLabel, QStringLiteral("Vst( mm/min)"));
        // 2000 per second is offered as 2000 * 60 = 120000 per minute. The last comparison below
        // finds 2000 again, so the conversion is undone on OK and an untouched speed keeps its
        // value.
        QCOMPARE(opened.vma, 120000.0);
        QCOMPARE(list.getDataList().first().Aac, 2500.0);
        QCOMPARE(list.getDataList().first().Vma, 2000.0);
    }

    void editCancelledKeepsTheList()
    {
        ZqPamListWidget list(drive);
        whenOpen<ZqPamWidget>(this, [](ZqPamWidget *editor) {
            editor->ui.sbVma->setValue(999);
            editor->ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
        });
        emit list.ui.tableWidget->cellDoubleClicked(2, 0);
        QCOMPARE(list.getDataList().at(2).Vma, 60.0);
        // Row 7 lies beyond the three profiles, and no callback is waiting for an editor: the
        // signal must be ignored.
        emit list.ui.tableWidget->cellDoubleClicked(7, 0);
        QCOMPARE(list.getDataList().size(), 3);
    }

    // A name another profile has (letter case counts) is refused with a
    // message and the editor opens again with the operator's values.
    void takenNameRefused_data()
    {
        QTest::addColumn<int>("row");   // -1: add
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("add main") << -1 << "main" << true;
        QTest::newRow("add cut") << -1 << "cut" << true;
        QTest::newRow("add MAIN") << -1 << "MAIN" << false;
        QTest::newRow("rename cut to Main") << 2 << "Main" << true;
        // A profile's own name doesn't count as taken, so OK without renaming is accepted.
        QTest::newRow("rename cut to cut") << 2 << "cut" << false;
        QTest::newRow("rename Main to main") << 1 << "main" << true;
    }

    void takenNameRefused()
    {
        // This local variable hides the helper function row() for the rest of the test.
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        ZqPamListWidget list(drive);
        const QList<dataPad> before = list.getDataList();
        QString warning;
        // Starts at a value the editor is never given, so 321 can only come from the reopened
        // editor.
        double reopenedVma = 0;
        whenOpen<ZqPamWidget>(this, [&](ZqPamWidget *editor) {
            editor->ui.cbEditName->setEditText(name);
            editor->ui.sbVma->setValue(321);
            // Registered before OK is clicked, since the message appears while that click is still
            // being handled. The third callback is likewise set up from inside the message's
            // callback, ready for the editor that follows it.
            whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
                warning = box->text();
                box->accept();
                whenOpen<ZqPamWidget>(this, [&](ZqPamWidget *again) {
                    reopenedVma = again->ui.sbVma->value();
                    again->ui.cbEditName->setEditText(QStringLiteral("other"));
                    again->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
                });
            });
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        if (row < 0)
            list.ui.pbAdd->click();
        else
            emit list.ui.tableWidget->cellDoubleClicked(row, 0);
        // An empty warning means that no message box was handled, which is what the accepted names
        // must give.
        QCOMPARE(!warning.isEmpty(), refused);
        const QString kept = refused ? QStringLiteral("other") : name;
        // A local copy, which keeps the reference taken below valid.
        QList<dataPad> after = list.getDataList();
        // Adding makes four profiles out of three; renaming replaces the entry in its row and
        // keeps the count.
        QCOMPARE(after.size(), before.size() + (row < 0 ? 1 : 0));
        const dataPad &edited = row < 0 ? after.last() : after.at(row);
        QCOMPARE(edited.name, kept);
        QCOMPARE(edited.Vma, 321.0);
        if (refused) {
            QVERIFY2(warning.contains(name), qPrintable(warning));
            QCOMPARE(reopenedVma, 321.0);
        }
        list.accept();
        QCOMPARE(drive->getPad()->getDataList().size(), after.size());
    }

private:
    std::unique_ptr<ZqDriveFixture> drives;
    // Borrowed from the fixture and never deleted here.
    ZqDrive *drive = nullptr;
};

// Provides the main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_ZqPamListWidget)
#include "tst_zqpamlistwidget.moc"
