/*
 * Opens the drive dialog ZqDriveWidget for drive "Y" and checks how its homing list, its field
 * states and its verification text follow the inputs set on axes 1 and 3. One fixture machine
 * serves the whole class, so init() restores the inputs and the homing values of "Y" before each
 * test and each data row. A test first changes the machine, then builds the dialog, which reads
 * that state as it opens. Later changes go through the dialog's fields and its axis pages, and
 * reach the drive when saveAll() succeeds.
 */
#include <QtTest>

#include <QPushButton>

#include "drivedialogfixture.h"

namespace {

// Reads the texts in list order, so a comparison with the result checks the order of the entries
// as well as their presence.
QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Selects a logic by the value kept as item data, because its row depends on which logics are
// offered. With "no Find", "only PORG", "only MORG" in the list, logic 8 is at row 2. The QVERIFY
// leaves this helper alone; the calling test runs on, though it is already marked as failed.
void choose(ZqDriveWidget &dialog, ZqDrive::typeLogiFind logic)
{
    const int item = dialog.ui.comboBoxLogicFind->findData(int(logic));
    QVERIFY(item >= 0);
    dialog.ui.comboBoxLogicFind->setCurrentIndex(item);
}

// The operator looks at the first axis page, then back at "main".
void visitAxisTab(ZqDriveWidget &dialog)
{
    // The list is rebuilt on the way back to page 0, so both steps are needed: setting index 0
    // while it is current would emit no change.
    dialog.ui.tabWidget->setCurrentIndex(1);
    dialog.ui.tabWidget->setCurrentIndex(0);
}

} // namespace

// The homing logics the drive dialog offers for its axis pages' inputs, the
// fields each logic enables, and the verification before Save All.
class tst_ZqDriveWidgetFind : public QObject
{
    Q_OBJECT
private slots:
    // A failure here makes QtTest skip the test functions, so none of them runs without a started
    // machine.
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }
    void init()
    {
        // Y on axes 1 and 3: home sensors 2 and 3, plus limits 4 and 5,
        // minus limit 6, none with a stop action.
        m.setInputs(1, 2, 0, 4, 0, 6, 0);
        m.setInputs(3, 3, 0, 5, 0, 6, 0);
        ZqDrive *y = m.drive("Y");
        // The drive outlives a test, and storedLogic() saves other logics into it, so the logic
        // must be put back here.
        QVERIFY(y->setLogicFindPos(ZqDrive::noFind));
        // The verification rows rely on this range: a back position of 150 lies outside it, while
        // the home position 0 set below lies inside.
        QVERIFY(y->setMinMaxPosition(-100, 100));
        y->setEndless(false);
        y->setHomePosition(0);
        // The search feeds must not be zero, or the verification rows that don't ask for "feeds=0"
        // would report missing search speeds too.
        y->setFindFeeds(10, 5, 0);
        // The first value is the back distance. At 2 it makes the second search feed count, which
        // the two speed lines of "only PORG, no feeds" need.
        y->setFindDistances(2, 1);
    }

    // Home, plus and minus inputs with actions per page: index, action.
    void offeredLogics_data()
    {
        // The six numbers go to setInputs() in this order. Index 0 stands for no sensor, and
        // action 0 for a sensor without a stop action.
        QTest::addColumn<QList<int>>("axis1");   // org, act, pel, act, mel, act
        QTest::addColumn<QList<int>>("axis3");
        QTest::addColumn<QStringList>("offered");
        // A logic is offered when both axes fit it. "only ORG" needs home sensors without an
        // action on both, "only PORG" and "only MORG" need an action on both.
        QTest::newRow("home sensors, no actions")
            << QList<int>{2, 0, 0, 0, 0, 0} << QList<int>{3, 0, 0, 0, 0, 0} << QStringList{"no Find", "only ORG"};
        // Axis 1 has a home action and axis 3 has none, so neither the plain nor the two directed
        // home searches fit both axes.
        QTest::newRow("one home with an action")
            << QList<int>{2, 1, 0, 0, 0, 0} << QList<int>{3, 0, 0, 0, 0, 0} << QStringList{"no Find"};
        QTest::newRow("both homes with actions") << QList<int>{2, 1, 0, 0, 0, 0} << QList<int>{3, 2, 0, 0, 0, 0}
                                                 << QStringList{"no Find", "only PORG", "only MORG"};
        // Both plus limits have action 2, yet "only PEL" is withheld, because axis 1 has its limit
        // on input 1, which doesn't count as a sensor to search for.
        QTest::newRow("plus limit on the always-on input")
            << QList<int>{0, 0, 1, 2, 0, 0} << QList<int>{0, 0, 5, 2, 0, 0} << QStringList{"no Find"};
        // The actions may differ between the axes: 1 and 2 on the homes, 2 and 1 on the minus
        // limits. Any value but 0 counts here as an action.
        QTest::newRow("every sensor with an action")
            << QList<int>{2, 1, 4, 2, 6, 2} << QList<int>{3, 1, 5, 2, 6, 1}
            << QStringList{"no Find", "only PORG", "only MORG", "only PEL", "only MEL"};
        QTest::newRow("home on input 1") << QList<int>{1, 0, 0, 0, 0, 0} << QList<int>{3, 0, 0, 0, 0, 0}
                                         << QStringList{"no Find"};
    }

    void offeredLogics()
    {
        QFETCH(QList<int>, axis1);
        QFETCH(QList<int>, axis3);
        QFETCH(QStringList, offered);
        m.setInputs(1, axis1[0], axis1[1], axis1[2], axis1[3], axis1[4], axis1[5]);
        m.setInputs(3, axis3[0], axis3[1], axis3[2], axis3[3], axis3[4], axis3[5]);
        // The inputs have to be set before this line, since the first list is built from them when
        // the dialog opens.
        ZqDriveWidget dialog(m.drive("Y"), nullptr);
        QCOMPARE(entries(dialog.ui.comboBoxLogicFind), offered);
    }

    // A page's change shows when the operator comes back to "main"; the
    // chosen logic stays while offered.
    void listFollowsThePages()
    {
        ZqDriveWidget dialog(m.drive("Y"), nullptr);
        choose(dialog, ZqDrive::onlyORG);
        QList<ZqAxisWidget *> pages = dialog.getAxisPages();
        // The combo box rows follow the action enum, so an enum value can serve as the index.
        pages.at(0)->ui.cbActInORG->setCurrentIndex(ZqIOPut::actInSdStop);
        // The page has changed but the list has not, as the operator hasn't come back to "main"
        // yet.
        QCOMPARE(entries(dialog.ui.comboBoxLogicFind), QStringList({"no Find", "only ORG"}));
        visitAxisTab(dialog);
        // Only axis 1 has a home action now, so "only ORG" goes, and with it the logic chosen
        // above.
        QCOMPARE(entries(dialog.ui.comboBoxLogicFind), QStringList({"no Find"}));
        pages.at(1)->ui.cbActInORG->setCurrentIndex(ZqIOPut::actInSdStop);
        visitAxisTab(dialog);
        QCOMPARE(entries(dialog.ui.comboBoxLogicFind), QStringList({"no Find", "only PORG", "only MORG"}));
        choose(dialog, ZqDrive::onlyMORG);
        // With actions on both plus limits the list is rebuilt with other contents, so the choice
        // has to survive the rebuild and not merely an unchanged list.
        pages.at(1)->ui.cbActInPEL->setCurrentIndex(ZqIOPut::actInEmgStop);
        pages.at(0)->ui.cbActInPEL->setCurrentIndex(ZqIOPut::actInEmgStop);
        visitAxisTab(dialog);
        QCOMPARE(dialog.ui.comboBoxLogicFind->currentText(), QStringLiteral("only MORG"));
    }

    // The stored logic, home variant or not; one not offered opens as
    // "no Find" and is saved as such.
    void storedLogic_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("saved");
        // A home variant is shown as its plain logic plus the checked back box, and saving joins
        // the two again.
        QTest::newRow("only PEL home") << int(ZqDrive::onlyPELHome) << "only PEL" << true << int(ZqDrive::onlyPELHome);
        QTest::newRow("only PEL") << int(ZqDrive::onlyPEL) << "only PEL" << false << int(ZqDrive::onlyPEL);
        QTest::newRow("no find home") << int(ZqDrive::noFindHome) << "no Find" << true << int(ZqDrive::noFindHome);
        // When the stored logic can't be offered its home part is dropped too: the box opens
        // unchecked, and noFind is saved rather than noFindHome.
        QTest::newRow("only ORG, not offered") << int(ZqDrive::onlyORGHome) << "no Find" << false << int(ZqDrive::noFind);
    }

    void storedLogic()
    {
        QFETCH(int, stored);
        QFETCH(QString, selected);
        QFETCH(bool, back);
        QFETCH(int, saved);
        // No home and no minus sensors, and plus limits with actions on both axes, leave "only
        // PEL" as the one search that can be offered.
        m.setInputs(1, 0, 0, 4, 1, 0, 0);
        m.setInputs(3, 0, 0, 5, 2, 0, 0);
        ZqDrive *y = m.drive("Y");
        QVERIFY(y->setLogicFindPos(ZqDrive::typeLogiFind(stored)));
        ZqDriveWidget dialog(y, nullptr);
        QCOMPARE(dialog.ui.comboBoxLogicFind->currentText(), selected);
        QCOMPARE(dialog.ui.cbBackFind->isChecked(), back);
        QCOMPARE(dialog.ui.sbBackFindPosition->isEnabled(), back);
        // An empty text means that the save raised no objection; without that the value read back
        // next would prove nothing.
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(int(y->getLogicFindPos()), saved);
    }

    // Which fields each logic enables, and the origin field's label.
    void fieldRules_data()
    {
        QTest::addColumn<int>("logic");
        QTest::addColumn<bool>("back");
        QTest::addColumn<double>("backDist");
        // OrgSize OrgPosition SafeTimeout BackFindPosition Vback Vfind1 Vfind2 BackDist FreeDist
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("label");
        // Each mask has one character per field, x for enabled, in the order given above.
        // "xxx--x---" is origin size, origin position, safe time-out and first search feed.
        QTest::newRow("no Find") << 0 << false << 2.0 << "---------" << "position";
        // Going back without a search enables the back position but not the back feed, which the
        // row "only ORG, back" does enable.
        QTest::newRow("no Find, back") << 0 << true << 2.0 << "---x-----" << "position";
        QTest::newRow("only ORG") << 1 << false << 2.0 << "xxx--x---" << "inORG position";
        QTest::newRow("only ORG, back") << 1 << true << 2.0 << "xxxxxx---" << "inORG position";
        QTest::newRow("only PEL") << 2 << false << 2.0 << "-xx--xxxx" << "inPEL position";
        QTest::newRow("only MEL, back") << 3 << true << 2.0 << "-xxxxxxxx" << "inMEL position";
        // A back distance of 0 turns off the second search feed, the seventh character, while both
        // distance fields stay open so that the distance can be entered again.
        QTest::newRow("only PORG, no back distance") << 7 << false << 0.0 << "-xx--x-xx" << "inORG position";
        QTest::newRow("only MORG") << 8 << false << 2.0 << "-xx--xxxx" << "inORG position";
    }

    void fieldRules()
    {
        QFETCH(int, logic);
        QFETCH(bool, back);
        QFETCH(double, backDist);
        QFETCH(QString, enabled);
        QFETCH(QString, label);
        // "only ORG" (1) needs homes without an action, the directed searches need homes with one.
        // Both limits have action 1 in either case, so each logic of the table can be chosen.
        m.setInputs(1, 2, logic == 1 ? 0 : 1, 4, 1, 6, 1);
        m.setInputs(3, 3, logic == 1 ? 0 : 1, 5, 1, 6, 1);
        m.drive("Y")->setFindDistances(backDist, 1);
        ZqDriveWidget dialog(m.drive("Y"), nullptr);
        choose(dialog, ZqDrive::typeLogiFind(logic));
        dialog.ui.cbBackFind->setChecked(back);
        QString shown;
        // The order here must match the masks of fieldRules_data(). The casts give the braced list
        // a single element type. isEnabled() also turns false when a parent widget is disabled, so
        // the mask shows what the operator can really edit.
        for (const QWidget *field : {static_cast<QWidget *>(dialog.ui.sbOrgSize), static_cast<QWidget *>(dialog.ui.sbOrgPosition),
                                     static_cast<QWidget *>(dialog.ui.sbSafeTimeout), static_cast<QWidget *>(dialog.ui.sbBackFindPosition),
                                     static_cast<QWidget *>(dialog.ui.sbVback), static_cast<QWidget *>(dialog.ui.sbVfind1),
                                     static_cast<QWidget *>(dialog.ui.sbVfind2), static_cast<QWidget *>(dialog.ui.sbBackDist),
                                     static_cast<QWidget *>(dialog.ui.sbFreeDist)})
            shown += field->isEnabled() ? QLatin1Char('x') : QLatin1Char('-');
        QCOMPARE(shown, enabled);
        QVERIFY(dialog.ui.cbBackFind->isEnabled());
        QCOMPARE(dialog.ui.labelOrgPosition->text(), label);
    }

    // The second search feed follows the back distance, whatever the logic.
    void secondFeedFollowsBackDistance()
    {
        ZqDriveWidget dialog(m.drive("Y"), nullptr);
        // "no Find" is selected, so the field opens disabled although init() set a back distance
        // of 2.
        QVERIFY(!dialog.ui.sbVfind2->isEnabled());
        // Going from 2 to 0 and then to 1 changes the value twice; the field reacts to the change,
        // not to the distance it opened with.
        dialog.ui.sbBackDist->setValue(0);
        dialog.ui.sbBackDist->setValue(1);
        QVERIFY(dialog.ui.sbVfind2->isEnabled());
        dialog.ui.sbBackDist->setValue(0);
        QVERIFY(!dialog.ui.sbVfind2->isEnabled());
    }

    void verifyCorrect()
    {
        ZqDriveWidget dialog(m.drive("Y"), nullptr);
        dialog.show();
        QCOMPARE(boxText([&dialog] { dialog.ui.pbVerError->click(); }), QStringLiteral("No error!!!"));
    }

    // The lines in their order; Save All shows the same text and writes nothing.
    void verification_data()
    {
        QTest::addColumn<int>("logic");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        // Axis 3 already has its home on input 3, so moving its plus limit there uses one input
        // twice.
        QTest::newRow("inputs not unique")
            << 0 << "axis3 pel=3" << "input numbers are not unique(Axis-3)\n";
        QTest::newRow("outputs not unique")
            << 0 << "axis1 outputs=7" << "output numbers are not unique(Axis-1)\n";
        // The back position 0 is outside 5 to 5 as well, yet one line is expected: with invalid
        // limits the back position is not reported.
        QTest::newRow("limits equal") << 0 << "limits=5,5 back" << "invalid movement limits\n";
        QTest::newRow("limits equal, group off") << 0 << "limits=5,5 off back" << "";
        QTest::newRow("back position outside") << 0 << "home=150 back" << "invalid back position\n";
        QTest::newRow("back position outside, not used") << 0 << "home=150" << "";
        QTest::newRow("only MEL, no action on Axis-3")
            << 3 << "axis3 mel-action=0" << "no sensor installed action (inMEL)(Axis-3)\n";
        QTest::newRow("only PEL, no sensor on Axis-1")
            << 2 << "axis1 pel=0" << "no sensor installed to search (inPEL)(Axis-1)\n";
        // The directed search uses both feeds and so gives two lines, while "only ORG" below has
        // no second feed and gives one.
        QTest::newRow("only PORG, no feeds")
            << 7 << "feeds=0" << "search speed not set V1\nsearch speed not set\n";
        QTest::newRow("only ORG, no feeds") << 1 << "feeds=0" << "search speed not set V1\n";
        // Pins the order of the report: the inputs and outputs of the pages, the limits, the
        // sensors of the chosen logic, then the speeds.
        QTest::newRow("in order")
            << 2 << "axis1 pel=0 axis3 pel=3 limits=5,5 feeds=0"
            << "input numbers are not unique(Axis-3)\ninvalid movement limits\n"
               "no sensor installed to search (inPEL)(Axis-1)\nsearch speed not set V1\nsearch speed not set\n";
    }

    void verification()
    {
        QFETCH(int, logic);
        QFETCH(QString, setup);
        QFETCH(QString, text);
        const bool org = logic == ZqDrive::onlyORG;
        m.setInputs(1, 2, org ? 0 : 1, 4, 1, 6, 1);
        m.setInputs(3, 3, org ? 0 : 1, 5, 1, 6, 1);
        ZqDrive *y = m.drive("Y");
        ZqDriveWidget dialog(y, nullptr);
        // The logic is chosen while the sensors still fit it; the steps below then take a sensor
        // or an action away, which is what the verification must find.
        choose(dialog, ZqDrive::typeLogiFind(logic));
        // The pages change on an axis tab, after the list was built.
        dialog.ui.tabWidget->setCurrentIndex(2);
        const QStringList steps = setup.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Stays null until an "axis1" or "axis3" step selects a page, so a setup must name the
        // axis before any step that edits its inputs or outputs.
        ZqAxisWidget *page = nullptr;
        for (const QString &step : steps) {
            const QString value = step.section(QLatin1Char('='), 1);
            if (step == QLatin1String("axis1") || step == QLatin1String("axis3")) {
                page = dialog.getAxisPages().at(step == QLatin1String("axis1") ? 0 : 1);
            } else if (step.startsWith(QLatin1String("pel="))) {
                // "pel=0" unchecks the row and sets index 0; any other number checks it first and
                // then selects that input.
                page->ui.editInPEL->setChecked(value.toInt() != 0);
                page->ui.editInPEL->setValue(value.toInt());
            } else if (step.startsWith(QLatin1String("mel-action="))) {
                page->ui.cbActInMEL->setCurrentIndex(value.toInt());
            } else if (step.startsWith(QLatin1String("outputs="))) {
                // Gives both outputs of the page the same index, which is what makes them not
                // unique.
                for (ZqEditIOWidget *row : {page->ui.editOutENB, page->ui.editOutRALM}) {
                    row->setChecked(true);
                    row->setValue(value.toInt());
                }
            } else if (step.startsWith(QLatin1String("limits="))) {
                dialog.ui.sbMLIM->setValue(value.section(QLatin1Char(','), 0, 0).toDouble());
                dialog.ui.sbPLIM->setValue(value.section(QLatin1Char(','), 1, 1).toDouble());
            } else if (step == QLatin1String("off")) {
                dialog.ui.gbLimit->setChecked(false);
            } else if (step == QLatin1String("back")) {
                dialog.ui.cbBackFind->setChecked(true);
            } else if (step.startsWith(QLatin1String("home="))) {
                dialog.ui.sbBackFindPosition->setValue(value.toDouble());
            } else if (step == QLatin1String("feeds=0")) {
                dialog.ui.sbVfind1->setValue(0);
                dialog.ui.sbVfind2->setValue(0);
            } else {
                // Stops the row at a misspelled step, which would otherwise be skipped and leave
                // the dialog unchanged.
                QFAIL(qPrintable(step));
            }
        }
        dialog.show();
        QCOMPARE(boxText([&dialog] { dialog.ui.pbVerError->click(); }), text.isEmpty() ? "No error!!!" : text);
        // Rows without an error end here, so the save below is tried just for settings that must
        // be refused.
        if (text.isEmpty())
            return;
        // A valid edit that serves as a marker: if the refused save wrote anything, the drive
        // would return 42 at the end.
        dialog.ui.sbOrgPosition->setValue(42);
        QCOMPARE(saveAll(dialog), text);
        QVERIFY(dialog.isVisible());
        QVERIFY(y->getOrgPosition() != 42);
    }

private:
    DriveDialogFixture m;
};

// Builds main() with an application object. The moc file is included below it because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(tst_ZqDriveWidgetFind)
#include "tst_zqdrivewidgetfind.moc"
