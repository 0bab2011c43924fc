/*
 * Builds settings pages for axis 3 of a simulated machine, changes their controls and compares the
 * result with the axis getters or with the commands the simulator logged. One machine serves
 * nearly all tests; init() restores only the motor kind, so inputs, actions, encoder and PID
 * records carry over and each test sets those it relies on. Editors and message boxes are handled
 * by whenOpen callbacks, which have to be registered before the click, because the click returns
 * only after the dialog has closed.
 */
#include <QtTest>

#include <QMessageBox>

#include "machinefixture.h"
#include "simdevice.h"
#include "whenopen.h"
#include "zqaxiswidget.h"
#include "zqerrorpidwidget.h"
#include "zqmparaxiswidget.h"
#include "zqpamwidget.h"
#include "zqpidwidget.h"
#include "zqrefusedwrites.h"

namespace {

// The groups in the order of the table rows below: Output pulse, Step Motor
// Parametr, Encoder, PID, Error pos, Input, Output, Dynamic, Sub.
QString shownGroups(const ZqAxisWidget &page)
{
    // Gives one mark per group, x for shown and - for hidden. A step motor's "x----xxx-" thus
    // means Output pulse, Input, Output and Dynamic.
    QString shown;
    // isHidden() tells whether a group itself was hidden. The page is never shown in these tests,
    // so isVisible() would be false for every group.
    for (const QGroupBox *group : {page.ui.gbTypePulse, page.ui.gbMParPlus, page.ui.gbEncoder, page.ui.gbPID,
                                   page.ui.gbErrorPos, page.ui.gbInput, page.ui.gbOutput, page.ui.gbDynamic,
                                   page.ui.gbOffset})
        shown += group->isHidden() ? QLatin1Char('-') : QLatin1Char('x');
    return shown;
}

// The command codes the simulator received for one axis, in order, without
// the polls.
QList<int> axisCommands(SimProcess &sim, int axis)
{
    // In a logged frame the second byte is the module kind, the third the command and the fourth
    // the axis, all in hexadecimal. Shorter frames have no axis byte and are skipped.
    QList<int> codes;
    for (const QString &hex : sim.logged("rx")) {
        const QStringList bytes = hex.split(' ');
        if (bytes.size() < 4 || bytes.at(1) != QLatin1String("01"))
            continue;
        const int code = bytes.at(2).toInt(nullptr, 16);
        // The limit is decimal 100, which is 0x64: a frame with command 0x81, or 129, is left out.
        if (code < 100 && bytes.at(3).toInt(nullptr, 16) == axis)
            codes << code;
    }
    return codes;
}

} // namespace

// The axis settings page over the simulated controller: the groups per
// motor kind, the stop actions, the uniqueness checks, what saving writes
// and in which order, and the PID editors it opens.
class tst_ZqAxisWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }
    // Runs before each data row too, so a kind saved by one test does not decide which groups or
    // list entries the next page starts with.
    void init() { axis(3)->setTypeMotor(ZqAxis::AXIS_stepMotor); }

    void groupsPerMotorKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("slave");
        QTest::addColumn<bool>("spindle");
        QTest::addColumn<QString>("shown");
        // For the step motor kinds a slave shows Sub in place of Dynamic; with no motor it shows
        // both. An encoder kind adds Encoder and PID, an err kind adds Error pos, and the spindle
        // kind shows no group except Sub on a slave.
        QTest::newRow("noMotor") << 0 << false << false << "-------x-";
        QTest::newRow("noMotor, slave") << 0 << true << false << "-------xx";
        QTest::newRow("stepMotor") << 1 << false << false << "x----xxx-";
        QTest::newRow("stepMotor, slave") << 1 << true << false << "x----xx-x";
        QTest::newRow("errStepMotor") << 5 << false << false << "x---xxxx-";
        QTest::newRow("encoderStepMotor") << 2 << false << false << "xxxxxxxx-";
        QTest::newRow("encoderStepMotor, slave") << 2 << true << false << "xxxxxxx-x";
        QTest::newRow("errEncoderStepMotor") << 4 << false << false << "x-xxxxxx-";
        QTest::newRow("spindleStepMotor") << 3 << false << true << "---------";
        QTest::newRow("spindleStepMotor, slave") << 3 << true << true << "--------x";
    }

    void groupsPerMotorKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, slave);
        QFETCH(bool, spindle);
        QFETCH(QString, shown);
        ZqAxisWidget page(axis(3), slave, 1.5, nullptr);
        // Must come before findData: the list depends on the mode, and kind 3 is not in the list
        // of an ordinary axis, so the search would give -1.
        page.setEditSpindle(spindle);
        const int item = page.ui.cbTypeMotor->findData(kind);
        QVERIFY(item >= 0);
        page.ui.cbTypeMotor->setCurrentIndex(item);
        QCOMPARE(shownGroups(page), shown);
        // The page is built with an offset of 1.5 in both cases, but only a slave reports it; any
        // other axis answers 0.
        QCOMPARE(page.getOffset(), slave ? 1.5 : 0.0);
        QVERIFY(!page.ui.cbTypeMotor->isHidden());
    }

    void motorListPerMode()
    {
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QStringList items;
        for (int i = 0; i < page.ui.cbTypeMotor->count(); ++i)
            items << page.ui.cbTypeMotor->itemText(i);
        // The list is not in the order of the kind numbers: errStepMotor, kind 5, is the third
        // entry. Tests therefore pick an entry with findData and not by its number.
        QCOMPARE(items, QStringList({"noMotor", "stepMotor", "errStepMotor", "encoderStepMotor",
                                     "errEncoderStepMotor"}));
        QCOMPARE(page.typeMotor(), int(ZqAxis::AXIS_stepMotor));
    }

    // A stored kind the mode does not offer is kept and marked; saving the
    // page unchanged does not switch the motor off.
    void kindNotOfferedIsKept()
    {
        axis(3)->setTypeMotor(ZqAxis::AXIS_encoderStepMotor);
        axis(3)->setEncoder(2);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        page.setEditSpindle(true);
        QCOMPARE(page.ui.cbTypeMotor->currentText(), QStringLiteral("encoderStepMotor (not available)"));
        QCOMPARE(page.typeMotor(), int(ZqAxis::AXIS_encoderStepMotor));
        // The setters and the page before this point may have sent commands of their own; only
        // those of the save are to be looked at.
        QVERIFY(m.clearSimLog());
        page.saveDataAxis();
        QCOMPARE(axis(3)->getTypeMotor(), ZqAxis::AXIS_encoderStepMotor);
        QCOMPARE(int(axis(3)->getEncoder()), 2);
        // Commands reach the simulator's log with a delay. Waiting for the pulse command shows
        // that the save has arrived; on a log still empty, the next check would pass without
        // meaning anything.
        QTRY_VERIFY(axisCommands(m.sim, 3).contains(ZqAxis::cmdTypePulse));
        QVERIFY(!axisCommands(m.sim, 3).contains(ZqAxis::cmdTypeMotor));
        // Chosen by the operator, it is written.
        page.ui.cbTypeMotor->setCurrentIndex(page.ui.cbTypeMotor->findData(int(ZqAxis::AXIS_noMotor)));
        page.saveDataAxis();
        QCOMPARE(axis(3)->getTypeMotor(), ZqAxis::AXIS_noMotor);
        // A kind without encoder stores 255, so the 2 from before is not left behind on an axis
        // that has no motor.
        QCOMPARE(int(axis(3)->getEncoder()), 255);
    }

    // No encoder (255) shows -1; an encoder kind saved with -1 writes 255.
    void encoderIndex()
    {
        axis(3)->setEncoder(255);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QCOMPARE(page.ui.encoder->value(), -1);
        page.ui.cbTypeMotor->setCurrentIndex(page.ui.cbTypeMotor->findData(int(ZqAxis::AXIS_encoderStepMotor)));
        page.saveDataAxis();
        QCOMPARE(int(axis(3)->getEncoder()), 255);
        // The kind stays an encoder kind between the two saves, so only the box decides: -1
        // becomes 255, and 1 is written as it is.
        page.ui.encoder->setValue(1);
        page.saveDataAxis();
        QCOMPARE(int(axis(3)->getEncoder()), 1);
        QCOMPARE(axis(3)->getTypeMotor(), ZqAxis::AXIS_encoderStepMotor);
    }

    // Switching a limit or alarm row on sets an emergency stop, the home
    // row a slow-down stop; the stored actions survive construction.
    void inputRowSetsItsAction()
    {
        // A slow-down stop is stored although the row is off. It must still be there after
        // construction, and only switching the row on by hand replaces it with the emergency stop.
        axis(3)->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInSdStop);
        axis(3)->setInPEL(0);
        axis(3)->setInORG(0);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QCOMPARE(page.getActInPEL(), int(ZqIOPut::actInSdStop));
        QVERIFY(!page.ui.editInPEL->isChecked());
        page.ui.editInPEL->getButton()->click();
        QCOMPARE(page.getActInPEL(), int(ZqIOPut::actInEmgStop));
        page.ui.editInORG->getButton()->click();
        QCOMPARE(page.getActInORG(), int(ZqIOPut::actInSdStop));
        // The second click switches the row off again. Its action box is disabled but keeps its
        // choice, while the input index reads 0.
        page.ui.editInORG->getButton()->click();
        QVERIFY(!page.ui.cbActInORG->isEnabled());
        QCOMPARE(page.getActInORG(), int(ZqIOPut::actInSdStop));
        QCOMPARE(page.getIndexInORG(), 0);
    }

    void uniqueInputs_data()
    {
        QTest::addColumn<QList<int>>("alm_org_pel_mel");   // -1: row unchecked
        QTest::addColumn<bool>("unique");
        // Alarm and home may share input 1 but not input 5. Input 0 means none and may occur more
        // than once, so {0, 0, 4, 4} fails because of the two limits alone.
        QTest::newRow("alarm and home on input 1") << QList<int>{1, 1, 2, 3} << true;
        QTest::newRow("alarm and home on input 5") << QList<int>{5, 5, 2, 3} << false;
        QTest::newRow("limits on one input") << QList<int>{0, 0, 4, 4} << false;
        QTest::newRow("unchecked counts as 0") << QList<int>{-1, 0, 4, 6} << true;
        QTest::newRow("all apart") << QList<int>{2, 3, 4, 5} << true;
    }

    void uniqueInputs()
    {
        QFETCH(QList<int>, alm_org_pel_mel);
        QFETCH(bool, unique);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        const QList<ZqEditIOWidget *> rows = {page.ui.editInALM, page.ui.editInORG, page.ui.editInPEL,
                                              page.ui.editInMEL};
        for (int i = 0; i < rows.size(); ++i) {
            // -1 leaves the row unchecked with the value 0.
            rows[i]->setChecked(alm_org_pel_mel[i] >= 0);
            rows[i]->setValue(qMax(0, alm_org_pel_mel[i]));
        }
        QCOMPARE(page.isUniqueInputs(), unique);
    }

    void uniqueOutputs_data()
    {
        QTest::addColumn<bool>("bothChecked");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("unique");
        QTest::newRow("both on 4") << true << 4 << false;
        QTest::newRow("one unchecked") << false << 4 << true;
        // Output 0 means none, so two checked rows on 0 do not collide, and an unchecked row does
        // not count whatever its number.
        QTest::newRow("both on 0") << true << 0 << true;
    }

    void uniqueOutputs()
    {
        QFETCH(bool, bothChecked);
        QFETCH(int, index);
        QFETCH(bool, unique);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        page.ui.editOutENB->setChecked(true);
        page.ui.editOutENB->setValue(index);
        page.ui.editOutRALM->setChecked(bothChecked);
        page.ui.editOutRALM->setValue(index);
        QCOMPARE(page.isUniqueOutputs(), unique);
    }

    // Every setting in its order; unchecked rows write 0, the S-curve in seconds.
    void saveWritesInOrder()
    {
        // The axis keeps this time in seconds and the page shows milliseconds: 0.25 appears as
        // 250, and 120 is saved as 0.12.
        axis(3)->setDelaySCurve(0.25f, true);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QCOMPARE(page.geDelaytSCurveMs(), 250.0);
        page.ui.sbDelaySCurveMs->setValue(120);
        page.ui.editInALM->setChecked(true);
        page.ui.editInALM->setValue(6);
        page.ui.editInMEL->setChecked(false);
        page.ui.editOutENB->setChecked(true);
        page.ui.editOutENB->setValue(9);
        page.ui.cbTypePulse->setCurrentIndex(2);
        page.ui.cbInvDir->setChecked(true);
        page.ui.cbInvStep->setChecked(false);
        page.ui.cbTypeMotor->setCurrentIndex(page.ui.cbTypeMotor->findData(int(ZqAxis::AXIS_errStepMotor)));
        // Cleared after the controls are set and right before saving, so the log can be compared
        // as a whole list: one command too many fails just like a missing one.
        QVERIFY(m.clearSimLog());
        // saveDataAxis() returns what could not be written; an empty list means that every setting
        // was accepted.
        QVERIFY(page.saveDataAxis().isEmpty());
        const QList<int> order = {ZqAxis::cmdDelaySCurve, ZqAxis::cmdInput,      ZqAxis::cmdInput,
                                  ZqAxis::cmdInput,       ZqAxis::cmdInput,      ZqAxis::cmdOutput,
                                  ZqAxis::cmdActIn,       ZqAxis::cmdActIn,      ZqAxis::cmdActIn,
                                  ZqAxis::cmdActIn,       ZqAxis::cmdTypePulse,  ZqAxis::cmdEncoder,
                                  ZqAxis::cmdTypeMotor};
        // Waits until the log equals the full list, as the commands come in one after another. The
        // motor kind is the last of them, after the inputs, actions, pulse type and encoder.
        QTRY_COMPARE(axisCommands(m.sim, 3), order);
        QCOMPARE(axis(3)->getDelaySCurve(), 0.12f);
        QCOMPARE(int(axis(3)->getInput(ZqAxis::AXIS_inALM)->getIndex()), 6);
        QCOMPARE(int(axis(3)->getInput(ZqAxis::AXIS_inMEL)->getIndex()), 0);
        QCOMPARE(int(axis(3)->getOutput(ZqAxis::AXIS_outENB)->getIndex()), 9);
        QCOMPARE(axis(3)->getTypePulse(), ZqAxis::AXIS_pulseAB);
        // Only the direction is inverted, which gives 1.
        QCOMPARE(int(axis(3)->getOutSDinv()), 1);
        // errStepMotor works without an encoder, so the save writes 255.
        QCOMPARE(int(axis(3)->getEncoder()), 255);
        QCOMPARE(axis(3)->getTypeMotor(), ZqAxis::AXIS_errStepMotor);
    }

    void stepSizeRefusesZero()
    {
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        page.setStepSize(0.01);
        // 0 and -1 are ignored, and the 0.01 from before stays. The editor turns lengths into
        // counts with this size, so 0 would leave it nothing to divide by. The page's own value is
        // seen only through the editor it opens.
        page.setStepSize(0);
        page.setStepSize(-1);
        double shown = 0;
        whenOpen<ZqErrorPidWidget>(this, [&shown](ZqErrorPidWidget *editor) {
            shown = editor->getStepSize();
            editor->reject();
        });
        page.ui.cbTypeMotor->setCurrentIndex(page.ui.cbTypeMotor->findData(int(ZqAxis::AXIS_errStepMotor)));
        page.ui.pbEditErrorPid->click();
        QCOMPARE(shown, 0.01);
    }

    void pidEditorWritesOnOk()
    {
        ZqPidData pid;
        pid.P = 2;
        pid.I = 0.5f;
        axis(3)->setPidData(pid);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QString title;
        whenOpen<ZqPidWidget>(this, [&title](ZqPidWidget *editor) {
            title = editor->windowTitle();
            editor->ui.sbD->setValue(0.125);
            editor->accept();
        });
        page.ui.pbEditPid->click();
        QCOMPARE(title, QStringLiteral("Pid: Axis 3"));
        QCOMPARE(axis(3)->getPidData().D, 0.125f);
        QCOMPARE(axis(3)->getPidData().I, 0.5f);
    }

    // A record the axis refuses (minimum error above the maximum) is named
    // in a warning and the editor stays open with the operator's values.
    void refusedErrorPidKeepsTheEditorOpen()
    {
        ZqErrorPidData stored;
        stored.Emax = 40;
        axis(3)->setErrorPidData(stored);
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        page.setStepSize(0.01);
        QString warning;
        double keptEmin = 0;
        whenOpen<ZqErrorPidWidget>(this, [&](ZqErrorPidWidget *editor) {
            editor->ui.sbEmin->setValue(1);   // 100 counts, above Emax
            // Each callback is registered just before the step that opens its window: accept() on
            // the editor raises the warning, and closing the warning brings the editor back.
            // Registered after accept(), this one would come too late.
            whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
                warning = box->text();
                box->accept();
                whenOpen<ZqErrorPidWidget>(this, [&](ZqErrorPidWidget *again) {
                    keptEmin = again->ui.sbEmin->value();
                    again->reject();
                });
            });
            editor->accept();
        });
        page.ui.pbEditErrorPid->click();
        QVERIFY2(warning.contains(QStringLiteral("Error pos")), qPrintable(warning));
        // The reopened editor still shows 1, not the stored minimum, while the axis keeps 0 and
        // 40: the record is refused as a whole.
        QCOMPARE(keptEmin, 1.0);
        QCOMPARE(axis(3)->getErrorPidData().Emin, 0.0f);
        QCOMPARE(axis(3)->getErrorPidData().Emax, 40.0f);
    }

    // The plus-direction set in the profile editor per 16 counts, its name
    // and start speed locked; unchanged, OK writes the set back as stored.
    void stepMotorParametersInTheProfileEditor()
    {
        // The arguments are acceleration, deceleration, start speed and top speed, as the checks
        // on the stored set show.
        QVERIFY(axis(3)->setMPar(ZqMParAxis(1234.5f, -2000.25f, 7, 160000), ZqAxis::MPAR_stepMotorPlus));
        ZqAxisWidget page(axis(3), false, 0, nullptr);
        QList<double> shown;
        bool locked = false;
        whenOpen<ZqPamWidget>(this, [&](ZqPamWidget *editor) {
            shown = {editor->ui.sbVst->value(), editor->ui.sbAac->value(), editor->ui.sbVma->value(),
                     editor->ui.sbAde->value()};
            locked = !editor->ui.cbEditName->isEnabled() && !editor->ui.sbVst->isEnabled()
                     && editor->ui.cbEditName->currentText() == QLatin1String("stepMototPlus");
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        page.ui.pbEditParSMPlus->click();
        // 1234.5 / 16 = 77.15625 is shown as 77.16, 160000 / 16 as 10000, and 2000.25 / 16 =
        // 125.015625 as 125.02 without its sign. The start speed box shows 0 although 7 is stored.
        QCOMPARE(shown, (QList<double>{0, 77.16, 10000, 125.02}));
        QVERIFY(locked);
        const auto stored = [this] { return axis(3)->getStepMotorMParPlus(); };
        // Computed back from the box, 77.16 * 16 would be 1234.56. An untouched box must therefore
        // give back the stored number, and the locked start speed must stay 7 and not become the 0
        // it shows.
        QCOMPARE(stored().Aac, 1234.5f);
        QCOMPARE(stored().Ade, -2000.25f);
        QCOMPARE(stored().Vst, 7.0f);
        QCOMPARE(stored().Vma, 160000.0f);
        whenOpen<ZqPamWidget>(this, [](ZqPamWidget *editor) {
            editor->ui.sbVma->setValue(20000);
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        page.ui.pbEditParSMPlus->click();
        // An edited box is converted back, 20000 * 16 = 320000, and the start speed still keeps
        // its 7.
        QCOMPARE(stored().Vma, 320000.0f);
        QCOMPARE(stored().Vst, 7.0f);
    }

    // Shown per 16 counts; unchanged, the set comes back exactly.
    void motorParameterRow()
    {
        ZqMParAxisWidget row;
        const ZqMParAxis par(1234.5678f, -160000.1f, 7, 160000);
        row.setMPar(par);
        QCOMPARE(row.ui.sbFmax->value(), 10000.0);
        // The box shows the deceleration without its sign and rounded to three decimals. Reading
        // the set from the boxes would lose both, since 10000.006 * 16 is 160000.096, so the row
        // has to remember what it was given.
        QCOMPARE(row.ui.sbAdec->value(), 10000.006);
        const ZqMParAxis back = row.getMPar();
        QCOMPARE(back.Aac, par.Aac);
        QCOMPARE(back.Ade, par.Ade);
        QCOMPARE(back.Vst, par.Vst);
        QCOMPARE(back.Vma, par.Vma);
        row.ui.sbFmax->setValue(20000);
        QCOMPARE(row.getMPar().Vma, 320000.0f);
    }

    // The controller drops its axis module (error 20 of kind 1) while the
    // page is open: saving and the editors write nothing and say why.
    void axisGoneWhileOpen()
    {
        // Uses a device of its own, because the shared machine must keep its axis module for the
        // other tests.
        SimDevice d;
        QVERIFY(d.start(testAddress(1)));
        // A QPointer turns null when the axis is deleted, which gives the test something to wait
        // for; a plain pointer would dangle.
        QPointer<ZqAxis> gone = d.module<ZqModuleAxis>(ZqModule::typeMAxis)->getAxis(0);
        ZqAxisWidget page(gone, false, 0);
        QVERIFY(d.sim.unlistModule(ZqModule::typeMAxis));
        d.sim.control("error 0 20 1");
        QTRY_VERIFY(gone.isNull());
        // The page outlives its axis. Saving has to notice this before it touches the axis, and it
        // returns the single reason in place of a list of settings.
        QCOMPARE(page.saveDataAxis(), QStringList{ZqRefusedWrites::moduleGone()});
        QStringList warnings;
        for (QPushButton *editor : {page.ui.pbEditPid, page.ui.pbEditErrorPid, page.ui.pbEditParSMPlus}) {
            QObject scope;
            whenOpen<QMessageBox>(&scope, [&warnings](QMessageBox *box) {
                warnings << box->text();
                box->reject();
            });
            editor->click();
        }
        // One warning per button: none of the three opened its editor or stayed silent.
        QCOMPARE(warnings.size(), 3);
        for (const QString &text : warnings)
            QVERIFY2(text.contains(ZqRefusedWrites::moduleGone()), qPrintable(text));
    }

private:
    // Looks the axis up on every call and keeps no pointer to it. The cast relies on typeMAxis
    // standing for a ZqModuleAxis.
    ZqAxis *axis(int n) { return static_cast<ZqModuleAxis *>(m.device()->getModule(ZqModule::typeMAxis))->getAxis(n); }

    MachineFixture m;
};

// Pages and dialogs are widgets and need a QApplication, which the variant without a GUI does not
// create.
QTEST_MAIN(tst_ZqAxisWidget)
#include "tst_zqaxiswidget.moc"
