/*
 * Exercises the row menu of the tool table through one fixture that all tests share and that is
 * started once. Before each test and each data row, init() puts back the same four tools. Menus
 * are addressed by table row from zero, tools by number: rows 0 to 3 are tools 1, 2, 3 and 7.
 * Entries that ask for a number open a dialog, so a test arranges the reply before it runs the
 * entry.
 */
#include <QtTest>

#include "tabfixture.h"
#include "whenopen.h"
#include "zqdatatoolswidget.h"
#include "zqenternum.h"
#include "zqgtoolstablemodel.h"

namespace {

// Lies outside the 0 to 10000 range of keys, so it cannot be mistaken for a target.
constexpr int cancel = -1;

// Answers the next number question with a value, or cancels it.
void answer(QObject *context, int value, QString *label)
{
    // The value is captured as a copy because the lambda can run after answer() has returned. The
    // label is captured as a pointer, so the caller's string must live until the question is
    // answered.
    whenOpen<ZqEnterNum>(context, [value, label](ZqEnterNum *question) {
        *label = question->ui.label->text();
        // Cancelling leaves before setValue(), so the marker -1 never reaches the spin box.
        if (value == cancel) {
            question->reject();
            return;
        }
        question->ui.doubleSpinBox->setValue(value);
        question->accept();
    });
}

} // namespace

// The row menu of the tool tab: offered only while the machine is idle;
// current tool, copy, paste, copy to and swap of whole records.
class tst_ZqDataToolsWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QtTest runs none of the tests when a check fails in initTestCase(), so no test works on
        // a fixture that did not start.
        QVERIFY(t.start());
    }
    void cleanupTestCase() { t.stop(); }

    // Tools 1, 2, 3 (with D and H) and 7 (with Xo).
    void init()
    {
        ZqData tools;
        for (int n : {1, 2, 3})
            tools.setData(n, {{"D", n}, {"H", n * 10}, {"GCode", QString("T%1").arg(n)}});
        tools.setData(7, {{"Xo", 5}, {"GCode", "T7"}});
        // The whole table is replaced, which also removes records that an earlier test added, such
        // as tool 9 from copyTo().
        t.gcode()->setDataTools(tools);
    }

    void clickOnARowHeaderOpensItsMenu()
    {
        QHeaderView *rows = t.tab->ui.tableViewData->verticalHeader();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        // Aims at the vertical middle of row 1's header section, five pixels from the left edge,
        // so the spot follows the actual row height.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(5, rows->sectionViewportPosition(1) + rows->sectionSize(1) / 2));
        QMenu *menu = t.tab->findChild<QMenu *>();
        QVERIFY(menu);
        // QtTest runs the slots in the order of declaration, so nothing has been copied yet and
        // paste appears in brackets; after a copy, copyThenPaste() expects it without them.
        QCOMPARE(t.entries(menu), QStringList({"set current", "copy to...", "copy", "[paste]", "swap", "close"}));
        menu->close();
    }

    void menuWaitsForAnActiveMachine()
    {
        t.m.machine->setAuto();
        std::unique_ptr<QMenu> busy(t.tab->createRowMenu(0));
        // The machine is released before the comparison because a failing QCOMPARE returns at once
        // and would leave the shared machine busy for later tests. The menu built while it was
        // busy keeps its single entry.
        t.m.machine->resetAuto();
        QCOMPARE(t.entries(busy.get()), QStringList({"close"}));
        std::unique_ptr<QMenu> idle(t.tab->createRowMenu(0));
        QCOMPARE(t.entries(idle.get()).size(), 6);
    }

    void setCurrentMakesTheToolAndItsOffsetsCurrent()
    {
        t.run(1, "set current");
        QCOMPARE(t.gcode()->getCurTool(), 2);
        QCOMPARE(t.gcode()->getOffsetTool(), 2);
    }

    void copyThenPaste()
    {
        t.run(2, "copy");
        std::unique_ptr<QMenu> menu(t.tab->createRowMenu(3));
        QVERIFY(t.entries(menu.get()).contains("paste"));
        // One copy of tool 3 serves two pastes, to tool 7 in row 3 and to tool 1 in row 0. The
        // target keeps its own index and GCode, while the other fields are replaced and not
        // merged, so tool 7 loses its Xo.
        t.run(3, "paste");
        t.run(0, "paste");
        for (int tool : {7, 1}) {
            const QVariantMap pasted = t.gcode()->getTool(tool);
            QCOMPARE(pasted.value("D"), QVariant(3));
            QCOMPARE(pasted.value("H"), QVariant(30));
            QCOMPARE(pasted.value("index"), QVariant(tool));
            QCOMPARE(pasted.value("GCode"), QVariant(QString("T%1").arg(tool)));
            QVERIFY(!pasted.contains("Xo"));
        }
        QCOMPARE(t.gcode()->getTool(3).value("index"), QVariant(3));
    }

    void copyTo_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("tools");
        QTest::newRow("a new key") << 9 << QList<int>{1, 2, 3, 7, 9};
        QTest::newRow("its own key") << 2 << QList<int>{1, 2, 3, 7};
        QTest::newRow("cancelled") << cancel << QList<int>{1, 2, 3, 7};
    }

    void copyTo()
    {
        QFETCH(int, target);
        QFETCH(QList<int>, tools);
        QString label;
        answer(this, target, &label);
        t.run(1, "copy to...");
        QCOMPARE(label, QString("Enter index:"));
        QCOMPARE(t.gcode()->getDataTools().keys(), tools);
        // A cancelled copy has no target, so the check falls back to the source, tool 2. Its H of
        // 20 is also what a finished copy must hold.
        const int key = target == cancel ? 2 : target;
        QCOMPARE(t.gcode()->getTool(key).value("H"), QVariant(20));
        QCOMPARE(t.gcode()->getTool(2).value("GCode"), QVariant("T2"));
        QCOMPARE(t.model->rowCount(), tools.size());
    }

    // A key typed outside 0 to 10000 is refused in the question: nothing is
    // stored, never under the nearest bound.
    void typedKeyOutsideIsRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::newRow("copy to 20000") << "copy to..." << "20000";
        QTest::newRow("copy to -3") << "copy to..." << "-3";
        QTest::newRow("swap with 20000") << "swap" << "20000";
    }
    void typedKeyOutsideIsRefused()
    {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        // Created after init() has filled the table, so it counts only changes caused by the menu
        // entry.
        QSignalSpy changed(t.gcode(), &ZqGCode::changedTool);
        decltype(t)::Typed seen;
        t.typeKey(this, typed, &seen);
        t.run(1, entry);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(t.gcode()->getDataTools().keys(), (QList<int>{1, 2, 3, 7}));
        QCOMPARE(t.gcode()->getTool(2).value("H"), QVariant(20));
        QVERIFY(seen.okGreyed);
        QVERIFY(seen.stayedOpen);
    }

    void swap_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QVariantMap>("first");
        QTest::addColumn<QVariantMap>("other");
        // Index and GCode stay with the tool number and the other fields move. Tool 5 receives D 1
        // and H 10, and as it had nothing to give back, tool 1 keeps just its two identifying
        // fields.
        QTest::newRow("with a tool that has no record")
            << 5 << QVariantMap{{"index", 1}, {"GCode", "T1"}}
            << QVariantMap{{"index", 5}, {"GCode", "T5"}, {"D", 1}, {"H", 10}};
        QTest::newRow("with tool 7") << 7 << QVariantMap{{"index", 1}, {"GCode", "T1"}, {"Xo", 5}}
                                     << QVariantMap{{"index", 7}, {"GCode", "T7"}, {"D", 1}, {"H", 10}};
        QTest::newRow("cancelled") << cancel << QVariantMap{{"index", 1}, {"GCode", "T1"}, {"D", 1}, {"H", 10}}
                                   << QVariantMap{{"index", 7}, {"GCode", "T7"}, {"Xo", 5}};
    }

    void swap()
    {
        QFETCH(int, target);
        QFETCH(QVariantMap, first);
        QFETCH(QVariantMap, other);
        QString label;
        answer(this, target, &label);
        t.run(0, "swap");
        QCOMPARE(label, QString("Enter index tool:"));
        // Whole records are compared, so a field left behind by the swap fails the test as much as
        // a missing one.
        QCOMPARE(t.gcode()->getTool(1), first);
        // After a cancel, tool 7 is read instead, whose expected record is the unchanged one.
        QCOMPARE(t.gcode()->getTool(target == cancel ? 7 : target), other);
    }

private:
    TabFixture<ZqDataToolsWidget, ZqGToolsTableModel> t;
};

QTEST_MAIN(tst_ZqDataToolsWidget)
#include "tst_zqdatatoolswidget.moc"
