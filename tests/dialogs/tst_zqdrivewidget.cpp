#include <QtTest>

#include <QPushButton>

#include "drivedialogfixture.h"
#include "zqenternum.h"
#include "zqerrorpidwidget.h"
#include "zqpamlistwidget.h"
#include "zqpamwidget.h"

// The drive settings dialog: the step-size definitions and correction,
// units and per-minute feeds, the axis tabs, what Save All writes and in
// which order, and what it refuses.
class tst_ZqDriveWidget : public QObject
{
    Q_OBJECT

    // What the functions change beyond the settings init() gives every
    // drive, as the started machine has it: put back before each function,
    // so that one that fails half-way leaves nothing to the next.
    struct Kept
    {
        QString axes;
        bool enabled = false;
        double offsets[4] = {};
        double orgPosition = 0, orgSize = 0, backDist = 0, freeDist = 0;
        int safeTimeout = 0;
        bool softLimitOff = false;
        QString profiles;
    };
    QMap<QString, Kept> kept;

private slots:
    void initTestCase()
    {
        QVERIFY(m.start());
        for (ZqDrive *d : m.machine->getDriveList()) {
            Kept &k = kept[d->getName()];
            k.axes = d->getIndexModuleAxisStr();
            k.enabled = d->isEnable();
            for (int i = 0; i < 4; ++i)
                k.offsets[i] = d->getOfstSlaveAxis(i);
            k.orgPosition = d->getOrgPosition();
            k.orgSize = d->getOrgSize();
            k.backDist = d->getBackDistFind();
            k.freeDist = d->getFreeDistFind();
            k.safeTimeout = d->getSafeAutoTimeout();
            k.softLimitOff = d->isDisableSoftLimit();
            k.profiles = d->getPad()->toString();
        }
    }
    void cleanupTestCase() { m.stop(); }
    void init()
    {
        // Axes another drive was left with are free again first.
        const QList<ZqDrive *> drives = m.machine->getDriveList();
        QList<ZqDrive *> rebound;
        for (ZqDrive *d : drives)
            if (d->getIndexModuleAxisStr() != kept[d->getName()].axes)
                rebound << d;
        for (ZqDrive *d : rebound)
            d->setIndexModuleAxisStr(QString());
        for (ZqDrive *d : rebound)
            d->setIndexModuleAxisStr(kept[d->getName()].axes);
        for (ZqDrive *d : drives) {
            const Kept &k = kept[d->getName()];
            QCOMPARE(d->getIndexModuleAxisStr(), k.axes);
            d->reset();
            d->setEnable(k.enabled);
            for (int i = 0; i < 4; ++i)
                d->setOffsetAxis(uchar(i), k.offsets[i]);
            d->setOrgPosition(k.orgPosition);
            d->setOrgSize(k.orgSize);
            d->setFindDistances(k.backDist, k.freeDist);
            QVERIFY(d->setSafeAutoTimeout(k.safeTimeout));
            d->setTruPosition(false);
            d->getPad()->fromString(k.profiles);
            QVERIFY(d->setKGear(1));
            d->setType(ZqDrive::Linear);
            QVERIFY(d->setDimension(ZqDriveDim::unitsPerSteps, 60, 1600));
            QVERIFY(d->setMinMaxPosition(-1000, 1000));
            d->setEndless(false);
            d->setFindFeeds(10, 5, 0);
            d->setHomePosition(0);
            QVERIFY(d->setLogicFindPos(ZqDrive::noFind));
            d->setDisableSoftLimit(k.softLimitOff);
        }
    }

    // Another definition shows the same units per step.
    void definitions_data()
    {
        QTest::addColumn<QList<int>>("types");          // stored, then chosen in turn
        QTest::addColumn<QList<double>>("shownA");      // after each choice
        QTest::addColumn<QList<double>>("shownB");      // 0: B hidden
        QTest::newRow("200 steps per unit")
            << QList<int>{0, 1, 2, 0} << QList<double>{0.005, 5, 200} << QList<double>{0, 1000, 0};
        QTest::newRow("60 units per 1600 steps")
            << QList<int>{2, 1, 0, 2} << QList<double>{0.0375, 26.66666667, 37.5} << QList<double>{0, 0, 1000};
    }

    void definitions()
    {
        QFETCH(QList<int>, types);
        QFETCH(QList<double>, shownA);
        QFETCH(QList<double>, shownB);
        ZqDrive *x = m.drive("X");
        QVERIFY(x->setDimension(ZqDriveDim::typeDim(types.first()), types.first() == 0 ? 200 : 60, 1600));
        ZqDriveWidget dialog(x, nullptr);
        for (int i = 1; i < types.size(); ++i) {
            dialog.ui.cbTypeDim->setCurrentIndex(types.at(i));
            emit dialog.ui.cbTypeDim->activated(types.at(i));
            QCOMPARE(dialog.ui.sbDimA->value(), shownA.at(i - 1));
            QCOMPARE(!dialog.ui.sbDimB->isHidden(), shownB.at(i - 1) != 0);
            if (shownB.at(i - 1) != 0)
                QCOMPARE(dialog.ui.sbDimB->value(), shownB.at(i - 1));
        }
        // Back at the stored definition, the same step size is saved.
        const double stepSize = x->getStepSize();
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(x->getDim().type, ZqDriveDim::typeDim(types.last()));
        QVERIFY(qAbs(x->getStepSize() - stepSize) < 1e-12);
    }

    // Measured 90 where 100 was shown: fewer units per step, more steps per unit.
    void correction_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("corrected");
        QTest::newRow("step on size") << 0 << 200.0 << 200 * 100 / 90.0;
        QTest::newRow("one step size") << 1 << 0.04 << 0.036;
        QTest::newRow("ratio A/B") << 2 << 60.0 << 54.0;
    }

    void correction()
    {
        QFETCH(int, type);
        QFETCH(double, a);
        QFETCH(double, corrected);
        ZqDrive *x = m.drive("X");
        QVERIFY(x->setDimension(ZqDriveDim::typeDim(type), a, 1600));
        ZqDriveWidget dialog(x, nullptr);
        QStringList asked;
        double second = 0;
        whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *ask) {
            asked << ask->ui.label->text();
            QCOMPARE(ask->ui.doubleSpinBox->value(), 90.0);
            whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *again) {
                asked << again->ui.label->text();
                second = again->ui.doubleSpinBox->value();
                again->ui.doubleSpinBox->setValue(100);
                again->accept();
            });
            ask->accept();
        });
        dialog.ui.pbCorrectStepSize->click();
        QCOMPARE(asked, QStringList({"Enter real distance(measure)", "Enter calc distance(display)"}));
        QCOMPARE(second, 90.0);
        QCOMPARE(dialog.ui.sbDimA->value(), double(qRound64(corrected * 1e8)) / 1e8);
        QCOMPARE(x->getDim().A, a);
        QCOMPARE(saveAll(dialog), QString());
        QVERIFY(qAbs(x->getDim().A - corrected) < 1e-12);
    }

    // Rotary shows degrees; per minute the feeds are shown times 60 and
    // written back per second; Linear renames every unit at once.
    void unitsAndMinutes()
    {
        ZqDrive *y = m.drive("Y");
        y->setType(ZqDrive::Rotary);
        y->setFindFeeds(10, 1.0 / 3, 0);
        y->setOrgSize(2);
        ZqDriveWidget dialog(y, nullptr);
        QSignalSpy units(&dialog, &ZqDriveWidget::changedUnit);
        dialog.setFminutes(true);
        QCOMPARE(dialog.getUnit(), QStringLiteral(" gr"));
        for (QDoubleSpinBox *box : {dialog.ui.sbBackFindPosition, dialog.ui.sbOrgPosition, dialog.ui.sbOrgSize,
                                    dialog.ui.sbMLIM, dialog.ui.sbPLIM})
            QCOMPARE(box->suffix(), QStringLiteral(" gr"));
        QCOMPARE(dialog.ui.sbVfind1->value(), 600.0);
        QCOMPARE(dialog.ui.sbVfind1->suffix(), QStringLiteral(" gr/m"));
        QCOMPARE(dialog.ui.sbVfind2->value(), 20.0);
        dialog.ui.cbTypeDrive->setCurrentIndex(ZqDrive::Linear);
        QCOMPARE(units.count(), 1);
        QCOMPARE(units.last().first().toString(), QStringLiteral(" mm"));
        QCOMPARE(dialog.ui.sbVback->suffix(), QStringLiteral(" mm/m"));
        QCOMPARE(dialog.getAxisPages().at(1)->ui.sbOffset->suffix(), QStringLiteral(" mm"));
        QCOMPARE(dialog.getPamListWidget()->ui.tableWidget->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Vst( mm/m)"));
        dialog.ui.sbVback->setValue(30);
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(y->getType(), ZqDrive::Linear);
        QCOMPARE(y->getFeedVFind1(), 10.0);
        QCOMPARE(y->getFeedVFind2(), 1.0 / 3);
        QCOMPARE(y->getFeedVBack(), 0.5);
        QCOMPARE(y->getOrgSize(), 2.0);
    }

    // Opening builds a page per axis of the drive without binding them
    // again: the drive stays on. "apply" binds the edited list and puts its
    // pages right after "main", with the drive's offsets; the safe timeout
    // then follows the number of pages alone.
    void axisTabs()
    {
        ZqDrive *y = m.drive("Y");
        y->setOffsetAxis(1, 0.75);
        y->setEnable(true);
        ZqDriveWidget dialog(y, nullptr);
        QVERIFY(y->isEnable());
        QCOMPARE(tabTitles(dialog), QStringList({"main", "Axis-1", "Axis-3", "motion parametrs"}));
        QCOMPARE(dialog.getAxisPages().at(1)->getOffset(), 0.75);
        QCOMPARE(dialog.getAxisPages().at(0)->getOffset(), 0.0);
        QVERIFY(!dialog.ui.sbSafeTimeout->isEnabled());
        QVERIFY(!dialog.ui.pbApplyAxis->isEnabled());
        dialog.ui.lineEditAxis->setText(QStringLiteral("3"));
        QVERIFY(dialog.ui.pbApplyAxis->isEnabled());
        dialog.ui.pbApplyAxis->click();
        QCOMPARE(y->getIndexModuleAxisStr(), QStringLiteral("3"));
        QCOMPARE(tabTitles(dialog), QStringList({"main", "Axis-3", "motion parametrs"}));
        QVERIFY(!dialog.ui.sbSafeTimeout->isEnabled());
        QVERIFY(!dialog.ui.pbApplyAxis->isEnabled());
        dialog.ui.lineEditAxis->setText(QStringLiteral("1,3"));
        dialog.ui.pbApplyAxis->click();
        QCOMPARE(tabTitles(dialog), QStringList({"main", "Axis-1", "Axis-3", "motion parametrs"}));
        QCOMPARE(dialog.getAxisPages().at(1)->getOffset(), 0.75);
        QVERIFY(dialog.ui.sbSafeTimeout->isEnabled());
    }

    // "apply" refuses a list naming an axis the controller lacks or another
    // drive moves, saying which: the drive keeps its axes and its pages.
    void applyRefusesWrongBindings_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("no such axis") << "9" << "The controller has no axis 9: its axes are 0 to %1.";
        QTest::newRow("X's axis") << "0" << "Axis 0 is moved by the drive X.";
        QTest::newRow("Y's slave axis") << "2,3" << "Axis 3 is moved by the drive Y.";
        QTest::newRow("named twice") << "2,2" << "Axis 2 is named twice.";
        QTest::newRow("no number") << "z" << "\"z\" is not an axis index.";
    }
    void applyRefusesWrongBindings()
    {
        QFETCH(QString, typed);
        QFETCH(QString, named);
        ZqDrive *z = m.drive("Z");
        ZqDriveWidget dialog(z, nullptr);
        dialog.ui.lineEditAxis->setText(typed);
        const QString text = boxText([&dialog] { dialog.ui.pbApplyAxis->click(); });
        const int count = m.module<ZqModuleAxis>(ZqModule::typeMAxis)->getCount();
        QCOMPARE(text, "The axes are not bound. " + (named.contains("%1") ? named.arg(count - 1) : named));
        QCOMPARE(z->getIndexModuleAxisStr(), QStringLiteral("2"));
        QCOMPARE(tabTitles(dialog), QStringList({"main", "Axis-2", "motion parametrs"}));
        QVERIFY(dialog.ui.pbApplyAxis->isEnabled());
    }

    // What "apply" bound is not kept when the dialog is cancelled.
    void cancelBindsTheOpeningAxesAgain()
    {
        ZqDrive *z = m.drive("Z");
        ZqDriveWidget dialog(z, nullptr);
        dialog.ui.lineEditAxis->setText(QString());
        dialog.ui.pbApplyAxis->click();
        QCOMPARE(z->getIndexModuleAxisStr(), QString());
        QCOMPARE(tabTitles(dialog), QStringList({"main", "motion parametrs"}));
        dialog.reject();
        QCOMPARE(z->getIndexModuleAxisStr(), QStringLiteral("2"));
    }

    // Every field reaches the drive; the limits go to the main axis in the
    // step size saved with them, the gear factor is 1 again and the
    // position is no longer homed, changed or not.
    void saveWritesTheMainTab()
    {
        ZqDrive *x = m.drive("X");
        QVERIFY(x->setKGear(2));
        x->setTruPosition(true);
        ZqDriveWidget dialog(x, nullptr);
        dialog.ui.cbTypeDim->setCurrentIndex(ZqDriveDim::unitsPerStep);
        emit dialog.ui.cbTypeDim->activated(ZqDriveDim::unitsPerStep);
        dialog.ui.sbDimA->setValue(0.01);
        dialog.ui.sbMLIM->setValue(-50);
        dialog.ui.sbPLIM->setValue(250);
        dialog.ui.sbOrgPosition->setValue(3.5);
        dialog.ui.sbBackFindPosition->setValue(12.25);
        dialog.ui.sbOrgSize->setValue(4);
        dialog.ui.sbVfind1->setValue(20);
        dialog.ui.sbVfind2->setValue(4);
        dialog.ui.sbVback->setValue(7);
        dialog.ui.sbBackDist->setValue(1.5);
        dialog.ui.sbFreeDist->setValue(2.5);
        dialog.ui.sbSafeTimeout->setValue(750);
        dialog.ui.cbTypeDrive->setCurrentIndex(ZqDrive::Rotary);
        dialog.ui.gbLimit->setChecked(false);
        dialog.ui.cbBackFind->setChecked(true);
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(x->getDim().kGear, 1.0f);
        QCOMPARE(x->getDim().type, ZqDriveDim::unitsPerStep);
        QCOMPARE(x->getStepSize(), 0.01 / 16);
        QCOMPARE(x->minPosition(), -50.0);
        QCOMPARE(x->maxPosition(), 250.0);
        QCOMPARE(x->mainAxis()->getMinPos(), -80000);
        QCOMPARE(x->mainAxis()->getMaxPos(), 400000);
        QCOMPARE(x->getOrgPosition(), 3.5);
        QCOMPARE(x->getHomePosition(), 12.25);
        QCOMPARE(x->getOrgSize(), 4.0);
        QCOMPARE(x->getFeedVFind1(), 20.0);
        QCOMPARE(x->getFeedVFind2(), 4.0);
        QCOMPARE(x->getFeedVBack(), 7.0);
        QCOMPARE(x->getBackDistFind(), 1.5);
        QCOMPARE(x->getFreeDistFind(), 2.5);
        QCOMPARE(x->getSafeAutoTimeout(), 750);
        QCOMPARE(x->getType(), ZqDrive::Rotary);
        QCOMPARE(x->getLogicFindPos(), ZqDrive::noFindHome);
        QVERIFY(x->isFlag(DRF_INF));
        QVERIFY(x->isDisableSoftLimit());
        QVERIFY(!x->isFlag(DRF_TRUPOS));
    }

    // Numbers the fields would round go back as the drive holds them.
    void untouchedFieldsKeepTheDrive()
    {
        ZqDrive *x = m.drive("X");
        QVERIFY(x->setDimension(ZqDriveDim::unitsPerSteps, 60.123456789, 1600.5));
        QVERIFY(x->setMinMaxPosition(-12.345, 678.905));
        x->setFindFeeds(0.04, 1.23456, 0.01);
        ZqDriveWidget dialog(x, nullptr);
        dialog.setFminutes(true);
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(x->getDim().A, 60.123456789);
        QCOMPARE(x->getDim().B, 1600.5);
        QCOMPARE(x->minPosition(), -12.345);
        QCOMPARE(x->maxPosition(), 678.905);
        QCOMPARE(x->getFeedVFind1(), 0.04);
        QCOMPARE(x->getFeedVFind2(), 1.23456);
        QCOMPARE(x->getFeedVBack(), 0.01);
    }

    // Each slave page's offset goes to the drive in page order; the page
    // gets the new step size before it writes its axis.
    void slaveOffsets()
    {
        ZqDrive *y = m.drive("Y");
        ZqDriveWidget dialog(y, nullptr);
        dialog.getAxisPages().at(1)->ui.sbOffset->setValue(-1.25);
        dialog.ui.sbDimA->setValue(30);
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(y->getOfstSlaveAxis(1), -1.25);
        QCOMPARE(y->getOfstSlaveAxis(0), 0.0);
        double stepSize = 0;
        whenOpen<ZqErrorPidWidget>(this, [&stepSize](ZqErrorPidWidget *editor) {
            stepSize = editor->getStepSize();
            editor->reject();
        });
        ZqAxisWidget *page = dialog.getAxisPages().at(0);
        page->ui.cbTypeMotor->setCurrentIndex(page->ui.cbTypeMotor->findData(int(ZqAxis::AXIS_errStepMotor)));
        page->ui.pbEditErrorPid->click();
        QCOMPARE(stepSize, 30.0 / 1600 / 16);
        QCOMPARE(y->getStepSize(), 30.0 / 1600 / 16);
    }

    // A profile added on the profile tab under a taken name is refused; the
    // renamed one reaches the drive with Save All.
    void profileTab()
    {
        ZqDrive *z = m.drive("Z");
        ZqDriveWidget dialog(z, nullptr);
        ZqPamListWidget *profiles = dialog.getPamListWidget();
        QCOMPARE(dialog.ui.tabWidget->indexOf(profiles), 2);
        QString warning;
        whenOpen<ZqPamWidget>(this, [&](ZqPamWidget *editor) {
            editor->ui.cbEditName->setEditText(QStringLiteral("main"));
            whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
                warning = box->text();
                box->accept();
                whenOpen<ZqPamWidget>(this, [](ZqPamWidget *again) {
                    again->ui.cbEditName->setEditText(QStringLiteral("slow"));
                    again->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
                });
            });
            editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        profiles->ui.pbAdd->click();
        QVERIFY2(warning.contains(QStringLiteral("main")), qPrintable(warning));
        QVERIFY(!z->getPad()->findData(QStringLiteral("slow")));
        QCOMPARE(saveAll(dialog), QString());
        QVERIFY(z->getPad()->findData(QStringLiteral("slow")));
        QVERIFY(z->getPad()->findData(QStringLiteral("main")));
    }

    void speedsWithinTheDrivesTop_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");    // mm/min; the drive's top is 350 mm/s
        QTest::addColumn<QString>("told");     // empty: taken
        const QString above = QStringLiteral("main > Feed > %1: 99999999 is above 21000.0 mm/m, the maximum speed of the "
                                             "drive's motion profile \"main\"\n"
                                             "Nothing was written: correct the field or cancel.");
        QTest::newRow("Find 1 above") << "sbVfind1" << "99999999" << above.arg("Find 1");
        QTest::newRow("Find 2 above") << "sbVfind2" << "21000.1" << QString(above).replace("99999999", "21000.1").arg("Find 2");
        QTest::newRow("Find 1 at the top") << "sbVfind1" << "21000" << QString();
    }

    // A search speed beyond what the drive's axes go (the maximum speed of
    // its profile "main") is red and refused at Save All, naming the top;
    // nothing is written.
    void speedsWithinTheDrivesTop()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        ZqDrive *x = m.drive("X");
        x->getPad()->fromString(QStringLiteral("main,0,1000,350,-1500"));
        ZqAxis *a = m.axis(0);
        const auto in = [a](ZqAxis::typeInputAxis role) { return int(a->getInput(role)->getIndex()); };
        const auto act = [a](ZqAxis::typeInputAxis role) { return int(a->getActIn(role)); };
        const auto keep = qScopeGuard([this, org = in(ZqAxis::AXIS_inORG), orgAct = act(ZqAxis::AXIS_inORG),
                                       pel = in(ZqAxis::AXIS_inPEL), pelAct = act(ZqAxis::AXIS_inPEL),
                                       mel = in(ZqAxis::AXIS_inMEL), melAct = act(ZqAxis::AXIS_inMEL)] {
            m.setInputs(0, org, orgAct, pel, pelAct, mel, melAct);
        });
        m.setInputs(0, 2, 1, 0, 0, 0, 0);
        ZqDriveWidget dialog(x, nullptr);
        dialog.setFminutes(true);
        QComboBox *logic = dialog.ui.comboBoxLogicFind;
        logic->setCurrentIndex(logic->findData(int(ZqDrive::onlyPORG)));
        dialog.ui.sbBackDist->setValue(2);
        auto *box = dialog.findChild<ZqDoubleSpinBox *>(field);
        QVERIFY(box && box->isEnabled());
        box->selectAll();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->isRefused(), !told.isEmpty());
        QCOMPARE(saveAll(dialog), told);
        QCOMPARE(dialog.result() == QDialog::Accepted, told.isEmpty());
        if (told.isEmpty()) {
            QCOMPARE(x->getFeedVFind1(), 350.0);
            return;
        }
        QCOMPARE(x->getFeedVFind1(), 10.0);
        QCOMPARE(x->getFeedVFind2(), 5.0);
    }

    // Jogging (the profile "manual") faster than "main" is refused at Save
    // All on the profile page, its speed red, naming the top.
    void jogWithinTheDrivesTop()
    {
        ZqDrive *x = m.drive("X");
        x->getPad()->fromString(QStringLiteral("main,0,1000,350,-1500;manual,0,1000,400,-1500"));
        ZqDriveWidget dialog(x, nullptr);
        dialog.setFminutes(true);
        ZqPamListWidget *profiles = dialog.getPamListWidget();
        QCOMPARE(profiles->ui.tableWidget->item(1, 3)->foreground().color(), QColor(Qt::red));
        QCOMPARE(saveAll(dialog), QStringLiteral("Jogging (profile \"manual\"): Vma 24000 mm/m is above 21000 mm/m, the "
                                                 "maximum speed of the profile \"main\".\n"
                                                 "Nothing was written: correct the profile or cancel."));
        QCOMPARE(dialog.ui.tabWidget->currentWidget(), profiles);
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(x->getPad()->getData(QStringLiteral("manual")).Vma, 400.0);
        QCOMPARE(x->getFeedVFind1(), 10.0);
    }

    // Every path that stores the profiles applies the checks of Save All:
    // the profile page's own Save too, and Save All pressed on that page
    // right after lowering "main" in its editor. Lowering "main" below the
    // drive's first search speed (1500 mm/m) or leaving jogging faster than
    // it is refused, naming why, and nothing is written; the periodic save
    // has nothing to write that was refused here.
    void profilesCheckedAtEverySave_data()
    {
        QTest::addColumn<QString>("press");      // "Save All" or the page's "Save"
        QTest::addColumn<double>("mainTo");      // mm/m typed for "main"; 0: not edited
        QTest::addColumn<bool>("homing");        // a search logic: Find 1 in use
        QTest::addColumn<QString>("told");
        const QString lowered = "The drive's search speed Find 1, 1500 mm/m, is above 600 mm/m, the maximum speed of the "
                                "profile \"main\".";
        const QString field = "main > Feed > Find 1: 1500.0 is above 600.0 mm/m, the maximum speed of the drive's "
                              "motion profile \"main\"";
        const QString jog = "Jogging (profile \"manual\"): Vma 24000 mm/m is above 21000 mm/m, the maximum speed of "
                            "the profile \"main\".";
        QTest::newRow("page Save, main lowered") << "Save" << 600.0 << false << lowered;
        QTest::newRow("page Save, jogging faster") << "Save" << 0.0 << false << jog;
        // Without a homing logic Find 1 is greyed out, not red, and still written.
        QTest::newRow("Save All on the page, main lowered") << "Save All" << 600.0 << false << lowered;
        QTest::newRow("Save All on the page, main lowered, homing") << "Save All" << 600.0 << true << field;
        QTest::newRow("Save All on the page, jogging faster") << "Save All" << 0.0 << false << jog;
    }
    void profilesCheckedAtEverySave()
    {
        QFETCH(QString, press);
        QFETCH(double, mainTo);
        QFETCH(bool, homing);
        QFETCH(QString, told);
        ZqDrive *x = m.drive("X");
        const QString profiles = mainTo > 0 ? "main,0,1000,350,-1500;manual,0,1000,5,-1500"
                                            : "main,0,1000,350,-1500;manual,0,1000,400,-1500";
        x->getPad()->fromString(profiles);
        x->setFindFeeds(25, -1, -1);
        ZqAxis *a = m.axis(0);
        const int org = a->getInput(ZqAxis::AXIS_inORG)->getIndex();
        const int orgAct = a->getActIn(ZqAxis::AXIS_inORG);
        const auto keep = qScopeGuard([this, org, orgAct] { m.setInputs(0, org, orgAct, 0, 0, 0, 0); });
        if (homing)
            m.setInputs(0, 2, 1, 0, 0, 0, 0);
        ZqDriveWidget dialog(x, nullptr);
        dialog.setFminutes(true);
        if (homing) {
            QComboBox *logic = dialog.ui.comboBoxLogicFind;
            logic->setCurrentIndex(logic->findData(int(ZqDrive::onlyPORG)));
            QVERIFY(dialog.ui.sbVfind1->isEnabled());
        }
        dialog.show();
        ZqPamListWidget *page = dialog.getPamListWidget();
        dialog.ui.tabWidget->setCurrentWidget(page);
        if (mainTo > 0) {
            whenOpen<ZqPamWidget>(this, [mainTo](ZqPamWidget *editor) {
                editor->ui.sbVma->setValue(mainTo);
                editor->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
            });
            page->ui.tableWidget->setCurrentCell(0, 0);
            page->ui.pbEdit->click();
            QCOMPARE(page->topSpeed(), mainTo / 60);
        }
        QAbstractButton *button = press == "Save" ? page->ui.buttonBox->button(QDialogButtonBox::Save)
                                                  : dialog.ui.buttonBox->button(QDialogButtonBox::SaveAll);
        const QString shown = boxText([button] { button->click(); });
        QVERIFY2(shown.contains(told) && shown.contains("Nothing was written"), qPrintable(shown));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(x->getPad()->toString(), profiles);
        QCOMPARE(x->getFeedVFind1(), 25.0);
    }

    // While the drive runs a homing sequence Save All writes nothing.
    void refusedWhileHoming()
    {
        ZqDrive *x = m.drive("X");
        ZqDriveWidget dialog(x, nullptr);
        dialog.ui.sbPLIM->setValue(500);
        dialog.ui.sbDimA->setValue(30);
        QVERIFY(x->setMovFind());
        const QString warning = saveAll(dialog);
        QVERIFY2(warning.contains(QStringLiteral("homing")), qPrintable(warning));
        QVERIFY(dialog.isVisible());
        QCOMPARE(x->maxPosition(), 1000.0);
        QCOMPARE(x->getDim().A, 60.0);
        QCOMPARE(dialog.saveDataDrive().size(), 1);
        QCOMPARE(x->maxPosition(), 1000.0);
        x->reset();
        QCOMPARE(saveAll(dialog), QString());
        QCOMPARE(x->maxPosition(), 500.0);
    }

    // Settings the drive refuses are named in one warning, the dialog
    // stays open and the rest is written.
    void refusedWritesInOneWarning()
    {
        ZqDrive *x = m.drive("X");
        ZqDriveWidget dialog(x, nullptr);
        dialog.ui.gbLimit->setChecked(false);
        dialog.ui.sbMLIM->setValue(20);
        dialog.ui.sbPLIM->setValue(10);
        dialog.ui.sbVfind1->setValue(0);
        dialog.ui.sbOrgPosition->setValue(8);
        int boxes = 0;
        QString warning;
        QObject scope;
        whenOpen<QMessageBox>(&scope, [&](QMessageBox *box) {
            ++boxes;
            warning = box->text();
            box->accept();
        });
        dialog.show();
        dialog.ui.buttonBox->button(QDialogButtonBox::SaveAll)->click();
        QCOMPARE(boxes, 1);
        QVERIFY2(warning.contains(QStringLiteral("Limits")) && warning.contains(QStringLiteral("Find 1")),
                 qPrintable(warning));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(x->getOrgPosition(), 8.0);
        QCOMPARE(x->getFeedVFind1(), 10.0);
        QCOMPARE(x->maxPosition(), 1000.0);
    }

    // Return and Escape neither confirm nor cancel the dialog, nor hide a page.
    void keysDoNothing()
    {
        ZqDrive *y = m.drive("Y");
        ZqDriveWidget dialog(y, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter})
            QTest::keyClick(&dialog, Qt::Key(key));
        QVERIFY(dialog.isVisible());
        ZqAxisWidget *page = dialog.getAxisPages().at(0);
        dialog.ui.tabWidget->setCurrentWidget(page);
        QTest::keyClick(page->ui.sbDelaySCurveMs, Qt::Key_Escape);
        QTest::keyClick(page->ui.sbDelaySCurveMs, Qt::Key_Return);
        dialog.ui.tabWidget->setCurrentWidget(dialog.getPamListWidget());
        QTest::keyClick(dialog.getPamListWidget()->ui.tableWidget, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.getPamListWidget()->isHidden());
        dialog.ui.tabWidget->setCurrentWidget(page);
        QVERIFY(page->isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

private:
    DriveDialogFixture m;
};

QTEST_MAIN(tst_ZqDriveWidget)
#include "tst_zqdrivewidget.moc"
