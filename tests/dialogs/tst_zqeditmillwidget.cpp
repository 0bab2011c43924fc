/*
 * Runs the machine settings dialog ZqEditMillWidget on a simulated machine and compares what it
 * shows, refuses and writes. Each test and data row starts a new SettingsMachine, as most of them
 * change its settings. OK first lets the extra pages in tabDialogs and the dialog's own fields
 * object; such an objection keeps the dialog open with nothing written. Otherwise the settings are
 * written, and a single one that the machine refuses goes to refusedSettings() while the rest are
 * kept. Several tests call saveDataMill() directly, whose result tells whether a restart is
 * needed.
 */
#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include "settingsfixture.h"
#include "whenopen.h"
#include "zqdoublespinbox.h"
#include "zqeditgcode.h"
#include "zqeditiowidget.h"
#include "zqeditmillwidget.h"
#include "zqgdrive.h"
#include "zqmoduleaxis.h"
#include "zqmoduleconnect.h"
#include "zqmodulespindle.h"
#include "zqspindle.h"
#include "zqspindlewidget.h"

namespace {

// Answers the next message box with `button` and keeps its text.
void answerBox(QObject *context, QMessageBox::StandardButton button, QString *text)
{
    // Has to be called before the step that raises the box, since that step waits for the answer.
    // The text is copied before the click, which closes the box.
    whenOpen<QMessageBox>(context, [button, text](QMessageBox *box) {
        *text = box->text();
        box->button(button)->click();
    });
}

} // namespace

// The machine settings over a machine on its simulator: OK without edits
// changes nothing, what the operator changed is written, refused settings
// are listed, and the drive list is edited only as the operator agrees.
class tst_ZqEditMillWidget : public QObject
{
    Q_OBJECT

    // The dialog shown with the spindle's page as the tab "Spindle", as the
    // window opens it, and a changed pause speed that OK would write.
    static ZqSpindleWidget *withSpindlePage(ZqEditMillWidget &d, ZqSpindle *spindle)
    {
        // The dialog is the parent and deletes the page, so callers must not use the pointer after
        // the dialog is gone.
        auto *page = new ZqSpindleWidget(spindle, &d);
        d.ui.tabWidget->addTab(page, "Spindle");
        // Adding the tab makes the page visible; this list is what makes OK ask the page and write
        // it.
        d.tabDialogs << page;
        d.show();
        // The planner starts at 0.53, so a write of these 25 percent would show in the saved files
        // and in getKFpause().
        d.ui.sbPerFpause->setValue(25);
        return page;
    }

    // OK on a dialog that must refuse to write: the box it raises is
    // answered and its text kept in `told`, and the dialog stays open on
    // `tab`.
    static void okStaysOpenOn(ZqEditMillWidget &d, QWidget *tab, QString *told)
    {
        // A static function has no test object to offer as the context, so a local one is used.
        QObject scope;
        answerBox(&scope, QMessageBox::Ok, told);
        d.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        // A failing check returns from this helper and not from the test, which is why callers ask
        // currentTestFailed() afterwards.
        QVERIFY(d.isVisible());
        // Rejected is also the value a dialog starts with, so this proves that it was not
        // accepted, while the check above proves that it was not closed.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.ui.tabWidget->currentWidget(), tab);
    }

private slots:
    void init()
    {
        m = std::make_unique<SettingsMachine>();
        QVERIFY(m->startSettled());
    }
    void cleanup() { m.reset(); }

    // With the G-code page, as the window opens it.
    void okWithoutEditsChangesNothing()
    {
        // A snapshot of the saved files by name, compared line by line at the end, so that a
        // change in a setting not checked singly is found too.
        const QMap<QString, QByteArray> before = m->saved();
        ZqEditMillWidget d(m->machine.get());
        // Declared after the dialog and so destroyed before it: the page leaves the tab widget
        // before the dialog deletes its children.
        ZqEditGCode page(m->machine.get());
        d.ui.tabWidget->addTab(&page, "GCode");
        d.tabDialogs << &page;
        // The fields show less than is stored: 0.53 as 53 percent, 12.3456 rounded to 12.35, and a
        // distance of 150 as 100.
        QCOMPARE(d.ui.sbPerFpause->value(), 53);
        QCOMPARE(d.ui.sbHPause->value(), 12.35);
        QCOMPARE(d.ui.sbDistZG1->value(), 100.0);
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isNeedClose());
        QCOMPARE(d.refusedSettings(), QStringList());
        QCOMPARE(m->planner()->getKFpause(), 0.53f);
        QCOMPARE(m->planner()->getSmoothAng(), 7.125f);
        // Writing back what the field shows would turn this into 12.35 and the distance below into
        // 100. A field that was not edited must therefore leave its setting alone.
        QCOMPARE(m->machine->getPauseHeight(), double(float(12.3456)));
        QCOMPARE(m->machine->getDistG1StartAt(), 150.0);
        QCOMPARE(m->machine->getFeedG1StartAt(), 6000.0);
        QCOMPARE(m->machine->getGCode()->state().ofstBackLongDrill, 150.0);
        QCOMPARE(m->machine->getGCode()->state().maxErrorIJK, 3.5);
        const QStringList changed = SettingsMachine::changedLines(before, m->saved());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));
    }

    void cancelWritesNothing()
    {
        const QMap<QString, QByteArray> before = m->saved();
        ZqEditMillWidget d(m->machine.get());
        // exec() blocks, so the edits are made from a handler that runs once the dialog is open.
        whenOpen<ZqEditMillWidget>(this, [](ZqEditMillWidget *open) {
            open->ui.sbPerFpause->setValue(10);
            // Would drop three of the four drives if it were written; the count at the end checks
            // that they remain.
            open->ui.leDrivesStr->setText("X");
            open->ui.rbPlasma->setChecked(true);
            open->ui.editInPause->setChecked(false);
            open->reject();
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        const QStringList changed = SettingsMachine::changedLines(before, m->saved());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));
        QCOMPARE(m->machine->getDriveList().size(), 4);
    }

    // A page that refuses its write (a spindle table cell that is no number)
    // keeps the dialog open on that page with what the operator typed, and
    // nothing of the dialog is written; corrected, OK writes it all.
    void refusingPageKeepsTheDialogOpen()
    {
        const QMap<QString, QByteArray> before = m->saved();
        ZqSpindle *spindle = m->module<ZqModuleSpindle>(ZqModule::typeMSpindle)->getSpindle(0);
        ZqEditMillWidget d(m->machine.get());
        ZqSpindleWidget *page = withSpindlePage(d, spindle);
        // A valid edit on the page that refuses: it must be held back together with the bad cell,
        // and it is written after the correction.
        page->ui.sbAccSOut->setValue(77);
        // Table rows count from 0 here and from 1 in the message, so row 3 is reported as "Row 4".
        page->ui.twCalcSout->setItem(3, 0, new QTableWidgetItem("abc"));
        page->ui.twCalcSout->setItem(3, 1, new QTableWidgetItem("0.5"));
        QString text;
        okStaysOpenOn(d, page, &text);
        // Goes no further if the helper failed, as the checks below assume that OK was refused.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(text.startsWith("Spindle: Row 4 of the table") && text.endsWith("Nothing was written."), qPrintable(text));
        // What was typed stays in the page and in the dialog, so the operator corrects one cell
        // and doesn't enter the rest again.
        QCOMPARE(page->ui.twCalcSout->item(3, 0)->text(), QString("abc"));
        QCOMPARE(page->ui.sbAccSOut->value(), 77.0);
        QCOMPARE(d.ui.sbPerFpause->value(), 25);
        const QStringList changed = SettingsMachine::changedLines(before, m->saved());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));

        page->ui.twCalcSout->item(3, 0)->setText("12000");
        d.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The 25 percent set by withSpindlePage() arrive as 0.25 in the planner, which shows that
        // the dialog's own values were written along with the page.
        QCOMPARE(m->planner()->getKFpause(), 0.25f);
        QCOMPARE(spindle->getAcc(), 77.0f);
    }

    // A field shown red (the spindle's accel beyond its range, typed, and
    // the field left) keeps OK from closing, names the field and why, and
    // nothing is written; the entry stays as typed until it is corrected.
    void redFieldKeepsTheDialogOpen()
    {
        const QMap<QString, QByteArray> before = m->saved();
        ZqSpindle *spindle = m->module<ZqModuleSpindle>(ZqModule::typeMSpindle)->getSpindle(0);
        ZqEditMillWidget d(m->machine.get());
        ZqSpindleWidget *page = withSpindlePage(d, spindle);
        ZqDoubleSpinBox *accel = page->ui.sbAccSOut;
        // Selecting the text first makes the keys replace the old number instead of adding to it.
        accel->selectAll();
        QTest::keyClicks(accel, "99999999");
        // Leaving the field is what ends the entry. The event is sent by hand, so the test doesn't
        // depend on the window having the keyboard focus.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(accel, &leave);
        // Moves to another tab, so that OK has to bring the operator back to the page with the red
        // field.
        d.ui.tabWidget->setCurrentIndex(0);
        // The number isn't cut to the range: 99999 in its place would be a value that nobody
        // typed.
        QCOMPARE(accel->text(), QString("99999999"));
        QVERIFY(accel->isRefused());
        QString text;
        okStaysOpenOn(d, page, &text);
        if (QTest::currentTestFailed())
            return;
        // The path names the tab, the group and the field, followed by the typed text and the
        // permitted range.
        QCOMPARE(text, QString("Spindle > Time (S/sec^2) > accel: 99999999 is outside the range 0 to 99999\n"
                               "Nothing was written: correct the field or cancel."));
        const QStringList changed = SettingsMachine::changedLines(before, m->saved());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));

        // This time the field isn't left before OK, which has to take the typed value all the
        // same.
        accel->selectAll();
        QTest::keyClicks(accel, "500");
        d.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(spindle->getAcc(), 500.0f);
        QCOMPARE(m->planner()->getKFpause(), 0.25f);
    }

    // Jog percents that are no finite numbers are refused on the tab they
    // are typed on, naming the field; the machine keeps its list.
    void percentListRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("text") << "1,abc,100" << "\"abc\" is not a number.";
        // Qt's number conversion reads "inf" and "nan" as valid doubles, so they need a check of
        // their own and get another message than "abc".
        QTest::newRow("inf") << "inf,10" << "\"inf\" is not a finite number.";
        QTest::newRow("nan") << "10,nan" << "\"nan\" is not a finite number.";
        // An empty entry between two commas is refused here, unlike in the drive list, where it is
        // skipped.
        QTest::newRow("empty entry") << "10,,20" << "\"\" is not a number.";
    }
    void percentListRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, named);
        // Read before the dialog opens, as the list that must still be there after the refusal.
        const QString list = m->machine->getPercentManualStr();
        ZqEditMillWidget d(m->machine.get());
        d.show();
        d.ui.lePercentManual->setText(typed);
        QString text;
        okStaysOpenOn(d, d.ui.tab_3, &text);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(text, "Percent manual: " + named + "\nNothing was written.");
        QCOMPARE(m->machine->getPercentManualStr(), list);
        d.reject();
    }

    void changedValuesAreWritten()
    {
        ZqEditMillWidget d(m->machine.get());
        d.ui.sbPerFpause->setValue(25);
        d.ui.sbHPause->setValue(-5.5);
        d.ui.sbDistZG1->setValue(20);
        d.ui.sbSmoothAng->setValue(3.5);
        d.ui.sbFbls->setValue(300.3);
        d.ui.lePercentManual->setText("1,10,100");
        d.ui.cbActSafeProbe->setCurrentIndex(1);
        // False means that none of these changes needs a restart.
        QVERIFY(!d.saveDataMill());
        QCOMPARE(m->planner()->getKFpause(), 0.25f);
        QCOMPARE(m->machine->getPauseHeight(), -5.5);
        QCOMPARE(m->machine->getDistG1StartAt(), 20.0);
        // The feed belongs to the same start-up move as the distance but was not edited, so it
        // keeps its value.
        QCOMPARE(m->machine->getFeedG1StartAt(), 6000.0);
        QCOMPARE(m->planner()->getSmoothAng(), 3.5f);
        // The feed passes through a float, and 300.3 has no exact float value, so the expected
        // number is rounded in the same way.
        QCOMPARE(m->machine->getFeedVBacklash(), double(300.3f));
        QCOMPARE(m->machine->getPercentManualStr(), QString("1,10,100"));
        QCOMPARE(m->machine->getActSafeProbe(), 1);
    }

    // Each on/off setting reaches its own flag of the machine, both ways,
    // and the next dialog opens with it. Switch i is on where bit b of i
    // is: every two switches differ in one pattern at least.
    void switchesAreWritten()
    {
        // Pairs the object name of a check box with the getter of the flag it must set; a mix-up
        // of two boxes shows as a wrong pair.
        const std::pair<const char *, bool (ZqGMachine::*)() const> switches[] = {
            {"cbHPause", &ZqGMachine::isPauseHeightOn},
            {"cbAutoStart", &ZqGMachine::isAutoStartGCode},
            {"cbAutoSetSafeProbe", &ZqGMachine::isEnableAutoSafeProbe},
            {"cbUseMPG", &ZqGMachine::isUseMPG},
            {"cbUseGModel", &ZqGMachine::isUseGModel},
            {"cbEnG28Z", &ZqGMachine::isEnableG28StartAt},
        };
        // With b = 1 switches 1, 3 and 5 are on, with b = 2 switches 2 and 3, with b = 4 switches
        // 4 and 5. Switch 0 is on in the inverted patterns alone, so without them it would not be
        // tested as on.
        for (int b : {1, 2, 4}) {
            for (bool inverted : {false, true}) {
                const auto on = [b, inverted](int i) { return bool(i & b) != inverted; };
                ZqEditMillWidget d(m->machine.get());
                for (int i = 0; i < 6; ++i)
                    d.findChild<QCheckBox *>(switches[i].first)->setChecked(on(i));
                QVERIFY(!d.saveDataMill());
                // A second dialog reads the flags back from the machine, which checks loading as
                // well as writing.
                ZqEditMillWidget again(m->machine.get());
                for (int i = 0; i < 6; ++i) {
                    // The raw pointer is needed because unique_ptr has no ->* operator for a
                    // pointer to member.
                    QVERIFY2((m->machine.get()->*switches[i].second)() == on(i), switches[i].first);
                    QVERIFY2(again.findChild<QCheckBox *>(switches[i].first)->isChecked() == on(i), switches[i].first);
                }
            }
        }
    }

    // Index 0 is no input: such a row opens unchecked, and unchecking a row
    // unbinds its role.
    void inputRows()
    {
        ZqEditMillWidget d(m->machine.get());
        QVERIFY(d.ui.editInProbe->isChecked());
        QCOMPARE(d.ui.editInProbe->value(), 3);
        QVERIFY(!d.ui.editInStop->isChecked());
        QCOMPARE(d.ui.editInEMG->value(), 1);
        d.ui.editInPause->setChecked(false);
        // The row has to be checked as well as given an index, as an unchecked row stands for no
        // input.
        d.ui.editInStop->setChecked(true);
        d.ui.editInStop->setValue(6);
        d.saveDataMill();
        QCOMPARE(m->planner()->getInput(ZqModulePlanner::inPlanner_pause)->getIndex(), 0);
        QCOMPARE(m->planner()->getInput(ZqModulePlanner::inPlanner_stop)->getIndex(), 6);
        // The probe row was not touched and must keep input 3 while its neighbours change.
        QCOMPARE(m->planner()->getInput(ZqModulePlanner::inPlanner_probe)->getIndex(), 3);
        // The emergency stop belongs to the axis module and not to the planner, so its row is
        // checked there.
        auto *axes = m->module<ZqModuleAxis>(ZqModule::typeMAxis);
        QCOMPARE(axes->getInput(ZqModuleAxis::inMAXIS_EMGStop)->getIndex(), 1);
    }

    void connectionTimes_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("heart");
        QTest::addColumn<int>("storedTimeout");
        QTest::addColumn<int>("storedHeart");
        QTest::addColumn<bool>("refused");
        // Marks a row whose times must stay as they are; the test replaces it with the values of
        // the connection.
        constexpr int kept = -1;
        QTest::newRow("both clamped") << 20000 << 3000 << 10000 << 1000 << false;
        // A time-out of 500 with a heartbeat of 800 would run out before the next beat, so the
        // pair is refused and neither number is stored.
        QTest::newRow("time-out below the heartbeat") << 500 << 800 << kept << kept << true;
    }

    void connectionTimes()
    {
        QFETCH(int, timeout);
        QFETCH(int, heart);
        QFETCH(int, storedTimeout);
        QFETCH(int, storedHeart);
        QFETCH(bool, refused);
        auto *connection = m->module<ZqModuleConnect>(ZqModule::typeMConnect);
        // The present times have to be read before the dialog can write, or the comparison would
        // be made with the result itself.
        if (refused) {
            storedTimeout = connection->getTimeoutConnect();
            storedHeart = connection->getTimeHeart();
        }
        ZqEditMillWidget d(m->machine.get());
        d.ui.sbTimeoutMs->setValue(timeout);
        d.ui.sbHeartMs->setValue(heart);
        d.ui.sbSmoothAng->setValue(2);
        QString warning;
        if (refused)
            answerBox(this, QMessageBox::Ok, &warning);
        d.accept();
        QCOMPARE(int(connection->getTimeoutConnect()), storedTimeout);
        QCOMPARE(int(connection->getTimeHeart()), storedHeart);
        QCOMPARE(d.refusedSettings().size(), refused ? 1 : 0);
        // The warning must give both numbers. In the row without a refusal it stays empty, so both
        // sides are false.
        QCOMPARE(warning.contains("500") && warning.contains("800"), refused);
        // The other settings are written all the same.
        QCOMPARE(m->planner()->getSmoothAng(), 2.0f);
        // Unlike a red field or a page that refuses, refused times don't keep the dialog open.
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // "yes", "no" or "" (no question) answers the question before a drive goes.
    void driveList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("drives");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("refused");
        // Blanks, lower case and empty entries are evened out before the comparison, so these four
        // rows equal the present list and need no restart.
        QTest::newRow("blanks after the commas") << "X, Y, Z, U2" << "" << "X,Y,Z,U2" << false << false;
        QTest::newRow("lower case") << "x,y,z,u2" << "" << "X,Y,Z,U2" << false << false;
        QTest::newRow("a trailing comma") << "X,Y,Z,U2," << "" << "X,Y,Z,U2" << false << false;
        QTest::newRow("two commas in a row") << "X,,Y,Z,U2" << "" << "X,Y,Z,U2" << false << false;
        // Adding a drive needs a restart but no question, which is asked when a drive would be
        // removed.
        QTest::newRow("a new name") << "X,Y,Z,U2, w" << "" << "X,Y,Z,U2,W" << true << false;
        QTest::newRow("removing, agreed") << "X,Y,U2" << "yes" << "X,Y,U2" << true << false;
        // Saying no keeps the old list in full, so nothing is left to restart for.
        QTest::newRow("removing, refused") << "X,Y,U2" << "no" << "X,Y,Z,U2" << false << false;
        QTest::newRow("removing and adding") << "X,Y,U2,W" << "yes" << "X,Y,U2,W" << true << false;
        // One bad entry rejects the whole list, including the names that are fine.
        QTest::newRow("a name that is no name") << "X,Y,Z,U2,1A" << "" << "X,Y,Z,U2" << false << true;
        QTest::newRow("a name twice") << "X,Y,Z,U2,Y" << "" << "X,Y,Z,U2" << false << true;
    }

    void driveList()
    {
        QFETCH(QString, text);
        QFETCH(QString, answer);
        QFETCH(QString, drives);
        QFETCH(bool, restart);
        QFETCH(bool, refused);
        ZqEditMillWidget d(m->machine.get());
        QCOMPARE(d.ui.leDrivesStr->text(), QString("X,Y,Z,U2"));
        d.ui.leDrivesStr->setText(text);
        QString question;
        if (!answer.isEmpty())
            answerBox(this, answer == "yes" ? QMessageBox::Yes : QMessageBox::No, &question);
        QCOMPARE(d.saveDataMill(), restart);
        QCOMPARE(m->machine->getDrivesStr(","), drives);
        QCOMPARE(!d.refusedSettings().isEmpty(), refused);
        // The question has to name Z, the drive that would go. Without a question the text is
        // empty and both sides are false.
        QCOMPARE(question.contains("Z"), !answer.isEmpty());
        // The comparison is case sensitive: "X,Y,Z,U2, w" doesn't end with "W", which fits, as
        // that row asks no question. For "X,Y,U2,W" the question must also name the drive to be
        // added.
        QCOMPARE(question.contains("W"), text.endsWith("W"));
        if (drives.endsWith("W")) {
            // The new drive has to be a ZqGDrive that knows its machine, not just a name in the
            // list.
            auto *w = qobject_cast<ZqGDrive *>(m->machine->ZqMachine::getDrive("W"));
            QVERIFY(w);
            QCOMPARE(w->getGMachine(), m->machine.get());
        }
    }

    void restartFlag_data()
    {
        QTest::addColumn<int>("xyToggles");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("restart");
        QTest::newRow("nothing") << 0 << "rbMill" << false;
        QTest::newRow("X/Y swap") << 1 << "rbMill" << true;
        // Two toggles bring the box back to its first state; the restart depends on the difference
        // from the stored value, not on the box having been touched.
        QTest::newRow("X/Y swap toggled back") << 2 << "rbMill" << false;
        QTest::newRow("turning") << 0 << "rbTurn" << true;
    }

    void restartFlag()
    {
        QFETCH(int, xyToggles);
        QFETCH(QString, type);
        QFETCH(bool, restart);
        ZqEditMillWidget d(m->machine.get());
        QVERIFY(d.ui.rbMill->isChecked());
        for (int i = 0; i < xyToggles; ++i)
            d.ui.cbChangeXYDir->toggle();
        // For "rbMill" this checks a button that is already checked, so the row leaves the machine
        // type as it was.
        d.findChild<QRadioButton *>(type)->setChecked(true);
        d.accept();
        QCOMPARE(d.isNeedClose(), restart);
        QCOMPARE(m->machine->getGCode()->state().typeCode, type == "rbTurn" ? 1 : 0);
        QCOMPARE(m->machine->getChangedXYDir(), xyToggles == 1);
    }

    // The Z drive's travel is -1000 to 1000.
    void verifyError_data()
    {
        QTest::addColumn<bool>("lift");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QString>("errors");
        QTest::newRow("no lift") << false << 2000.0 << false << "";
        // The limits themselves are permitted: 1000 passes and 1000.5 does not.
        QTest::newRow("at the limit") << true << 1000.0 << false << "";
        QTest::newRow("above the limit") << true << 1000.5 << false << "Pause height off-axis position\n";
        QTest::newRow("below the limit") << true << -1001.0 << false << "Pause height off-axis position\n";
        QTest::newRow("limits off") << true << 2000.0 << true << "";
    }

    void verifyError()
    {
        QFETCH(bool, lift);
        QFETCH(double, height);
        QFETCH(bool, endless);
        QFETCH(QString, errors);
        // Set on the drive itself, as the travel that the pause height is compared with belongs to
        // Z and not to this dialog.
        m->machine->ZqMachine::getDrive("Z")->setEndless(endless);
        ZqEditMillWidget d(m->machine.get());
        d.ui.cbHPause->setChecked(lift);
        d.ui.sbHPause->setValue(height);
        QCOMPARE(d.verifyError(), errors);
        QString shown;
        answerBox(this, QMessageBox::Ok, &shown);
        // The button has to show the text verifyError() returns, or "No error!!!" when that is
        // empty.
        d.ui.pbVerError->click();
        QCOMPARE(shown, errors.isEmpty() ? QString("No error!!!") : errors);
    }

    void keysLeaveTheDialogOpen()
    {
        ZqEditMillWidget d(m->machine.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // By default Escape rejects a QDialog and Enter presses its default button. The keys go to
        // the dialog and to a line edit, because a key that the field doesn't use is passed on to
        // the dialog.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(&d, key);
            QTest::keyClick(d.ui.leStrFindDrivePos, key);
        }
        QVERIFY(d.isVisible());
        // The value 0 is both Rejected and the starting value, so this rules out an accept, while
        // the visibility above rules out an Escape that closed the dialog.
        QCOMPARE(d.result(), 0);
    }

private:
    std::unique_ptr<SettingsMachine> m;
};

QTEST_MAIN(tst_ZqEditMillWidget)
#include "tst_zqeditmillwidget.moc"
