/*
 * Exercises the G-drive settings page on simulated drives without showing it on screen. A test
 * builds the page on one drive, checks what the widgets display, sets them directly, calls
 * accept() and then reads the drive back. A fresh machine is made before each test and dropped
 * after it, so a changed letter or backlash does not reach the next one. The pages are locals of
 * the tests and are gone before the machine that owns their drives.
 */
#include <QtTest>

#include "settingsfixture.h"
#include "zqgdrive.h"
#include "zqgdrivewidget.h"

namespace {

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// The G-drive page over the simulated machine (G-drives X, Y, Z and U2,
// which answers to U with a backlash of 25): the backlash shown as full
// play, the letters free on the machine, and the letter written only when
// the operator changed it.
class tst_ZqGDriveWidget : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m = std::make_unique<SettingsMachine>();
        // A failure here makes Qt Test skip the test function, so no test runs on a machine that
        // has not settled.
        QVERIFY(m->startSettled());
    }
    void cleanup() { m.reset(); }

    ZqGDrive *drive(const QString &name) { return m->machine->getDrive(name, false); }

    void saveWithoutEditsChangesNothing()
    {
        // Taken before the page exists, so anything that opening or accepting it writes shows up
        // as a changed line.
        const QMap<QString, QByteArray> before = m->saved();
        ZqGDriveWidget page(drive("U2"));
        QCOMPARE(page.ui.sbBacklash->value(), 20.0);
        // X, Y and Z are left out because other drives hold them; U stays because it is this
        // drive's own letter.
        QCOMPARE(items(page.ui.cbGName), QStringList({"A", "B", "C", "U"}));
        QCOMPARE(page.ui.cbGName->currentText(), QString("U"));
        QVERIFY(page.ui.gbGName->isChecked());
        QVERIFY(page.ui.gbGName->isEnabled());
        page.accept();
        QCOMPARE(drive("U2")->getHalfBacklash(), 12.5);
        QCOMPARE(drive("U2")->getGName(), QString("U"));
        const QStringList changed = SettingsMachine::changedLines(before, m->saved());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));
    }

    void backlashIsShownAsFullPlay_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("half");
        QTest::newRow("0.025 opens as 0.05") << 0.025 << 0.05 << 0.1 << 0.05;
        QTest::newRow("typed 0.05 is stored as 0.025") << 0.5 << 1.0 << 0.05 << 0.025;
    }

    void backlashIsShownAsFullPlay()
    {
        QFETCH(double, stored);
        QFETCH(double, shown);
        QFETCH(double, typed);
        QFETCH(double, half);
        ZqGDrive *x = drive("X");
        // setBacklash() takes the full play while getHalfBacklash() returns half of it, hence the
        // doubling: a stored 0.025 goes in as 0.05.
        x->setBacklash(2 * stored);
        ZqGDriveWidget page(x);
        QCOMPARE(page.ui.sbBacklash->value(), shown);
        page.ui.sbBacklash->setValue(typed);
        page.accept();
        QCOMPARE(x->getHalfBacklash(), half);
    }

    void lettersOfTheMachine()
    {
        ZqGDriveWidget x(drive("X"));
        QCOMPARE(items(x.ui.cbGName), QStringList({"X", "A", "B", "C"}));
        QVERIFY(!x.ui.gbGName->isEnabled());
        QCOMPARE(x.ui.cbGName->currentText(), QString("X"));
        ZqGDriveWidget u(drive("U2"));
        u.ui.cbGName->setCurrentText("B");
        u.accept();
        QCOMPARE(drive("U2")->getGName(), QString("B"));
        // An unchecked group means no letter at all: accepting the same page again replaces B with
        // an empty name.
        u.ui.gbGName->setChecked(false);
        u.accept();
        QCOMPARE(drive("U2")->getGName(), QString());
    }

    void unitFollowsTheDriveDialog()
    {
        ZqGDriveWidget page(drive("X"));
        QCOMPARE(page.ui.sbBacklash->suffix(), QString(" unit"));
        page.setUnit("mm");
        QCOMPARE(page.ui.sbBacklash->suffix(), QString(" mm"));
    }

private:
    std::unique_ptr<SettingsMachine> m;
};

QTEST_MAIN(tst_ZqGDriveWidget)
#include "tst_zqgdrivewidget.moc"
