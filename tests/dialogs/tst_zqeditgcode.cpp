/*
 * Edits the G-code settings page ZqEditGCode and reads the result from the state of the machine's
 * interpreter. Each test gets its own SettingsMachine, so a start-up line kept by one test can't
 * reach the next. The page can refuse a line in two ways, because the interpreter can't read it or
 * because a program is running, and both raise a message box. The handler for that box is
 * registered before accept(), which doesn't return until the box is answered.
 */
#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include "settingsfixture.h"
#include "whenopen.h"
#include "zqeditgcode.h"

namespace {
const ZqGPoint nine(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The G-code settings page: Save stores and stays open, a new start-up line
// is applied only to an idle machine and only when the interpreter reads it.
class tst_ZqEditGCode : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m = std::make_unique<SettingsMachine>();
        QVERIFY(m->start());
    }
    void cleanup() { m.reset(); }

    void saveStoresAndStaysOpen()
    {
        ZqEditGCode page(m->machine.get());
        page.show();
        // The same fixture holds 150 and 3.5 in tst_ZqEditMillWidget, so the fields show what they
        // can display and not the stored values.
        QCOMPARE(page.ui.sbOffsetDrill->value(), 99.99);
        QCOMPARE(page.ui.sbMaxErrorIJK->value(), 3.0);
        page.ui.strRunProgram->setText("G90 G17");
        page.ui.strInit->setText("G64 P0.1 Q0.2");
        page.ui.sbOffsetDrill->setValue(2.5);
        page.ui.sbMaxErrorIJK->setValue(0.01);
        page.ui.buttonBox->button(QDialogButtonBox::Save)->click();
        QVERIFY(page.isVisible());
        const ZqGCodeState &s = m->machine->getGCode()->state();
        QCOMPARE(s.strRunProgram, QString("G90 G17"));
        QCOMPARE(s.strInit, QString("G64 P0.1 Q0.2"));
        // The words of the line pass through a float, so the expected value must too: double(0.1f)
        // is about 0.1000000015, too far from 0.1 for QCOMPARE.
        QCOMPARE(s.smoothG64P, double(0.1f));
        QCOMPARE(s.smoothG64Q, double(0.2f));
        QCOMPARE(s.ofstBackLongDrill, 2.5);
        QCOMPARE(s.maxErrorIJK, 0.01);
    }

    // The line is checked by the interpreter before it is kept.
    void unreadableLineIsShownAndTheOldKept()
    {
        ZqEditGCode page(m->machine.get());
        // P0.1 is readable and G999 is not; the line must be refused as a whole, so P stays at
        // 0.05.
        page.ui.strInit->setText("G64 P0.1 G999");
        QString warning;
        whenOpen<QMessageBox>(this, [&warning](QMessageBox *box) {
            warning = box->text();
            box->accept();
        });
        page.accept();
        const ZqGCodeState &s = m->machine->getGCode()->state();
        QCOMPARE(s.strInit, QString("G64 P0.05 Q0.05"));
        QCOMPARE(s.smoothG64P, double(0.05f));
        QVERIFY2(warning.contains("G999") && warning.contains("G64 P0.05 Q0.05"), qPrintable(warning));
    }

    // Never into the interpreter of a running program.
    void startUpLineWaitsForAnIdleMachine()
    {
        QVERIFY(m->switchOnSettled());
        m->machine->setDrivesFinded();
        // The long, slow first move keeps the machine active while the page tries to apply its
        // line.
        QVERIFY(m->loadProgram("G1 X300 F100\nG1 X0\nM30\n"));
        QVERIFY(m->machine->runGProgramKPoint(0, 0, false, nine, QString()));
        m->machine->startMov();
        QVERIFY(waitFor([this] { return m->machine->isActiv(); }));
        ZqEditGCode page(m->machine.get());
        page.ui.strInit->setText("G64 P0.5 Q0.5");
        QString warning;
        whenOpen<QMessageBox>(this, [&warning](QMessageBox *box) {
            warning = box->text();
            box->accept();
        });
        page.accept();
        QVERIFY(!warning.isEmpty());
        // A reference to the live state, so the checks after the second accept() see the new
        // values.
        const ZqGCodeState &s = m->machine->getGCode()->state();
        QCOMPARE(s.strInit, QString("G64 P0.05 Q0.05"));
        m->machine->stopMov();
        QVERIFY(waitFor([this] { return !m->machine->isActiv() && !m->machine->isBusy(); }));
        // Stopping takes effect over time, so both waits must pass before the line can be
        // accepted.
        QVERIFY(waitFor([this] { return !m->machine->isReadyRunList(); }));
        // The same page still holds the refused text, and accepting it again now applies it.
        page.accept();
        QCOMPARE(s.strInit, QString("G64 P0.5 Q0.5"));
        QCOMPARE(s.smoothG64P, 0.5);
    }

private:
    std::unique_ptr<SettingsMachine> m;
};

QTEST_MAIN(tst_ZqEditGCode)
#include "tst_zqeditgcode.moc"
