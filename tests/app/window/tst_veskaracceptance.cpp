#include "fakehidtransport.h"
#include "machinefixture.h"
#include "modalanswer.h"
#include "rawfile.h"
#include "settledwindow.h"
#include "veskar.h"
#include "zqdatascwidget.h"
#include "zqdatatablemodel.h"
#include "zqdatatoolswidget.h"
#include "zqenternum.h"
#include "zqevscript.h"
#include "zqgaxislabel.h"
#include "zqlog.h"
#include "zqmessmanager.h"
#include "zqpaths.h"
#include "zqpositionwidget.h"
#include "zqtbarscript.h"
#include "zqtbuttonscript.h"
#include "zqvisualwidget.h"
#include "zqxhc.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

// The operator's whole road on the mill run.sh gives, on one window and one
// simulator, stage after stage: start, switch on, home, jog by keys and by
// the pendant, work zero, probing and tool length through the machine
// script's buttons, the tables, a program loaded through the menu, seen in
// the 3D view, run with pause, resume, stop and a start at a line, to its
// end; then a restart on the same folder. Each stage leaves a picture in
// VESKAR_SHOTS (NN-stage.png).
class tst_VeskarAcceptance : public QObject
{
    Q_OBJECT

private:
    MachineFixture f;
    std::unique_ptr<Veskar> w;
    FakeHidTransport *pendant = nullptr;   // owned by the machine's pendant
    // Every message box the program raises; the tool change's question is
    // answered Yes, anything else is acknowledged and counted as a fault.
    std::unique_ptr<ModalAnswer<QMessageBox>> boxes;
    QStringList unexpectedBoxes;
    QStringList toolChanges;
    bool refuseToolChange = false;
    int shot = 0;
    QString programFile;

    // Counts of 1/800 mm in the simulator, the drives' 2,4,200 Dim.
    static constexpr double mmPerCount = 1.0 / 800;
    // Machine positions where the stages leave the work zero.
    double zeroX = 0, zeroY = 0, zeroZ = 0;

    ZqGMachine *machine() const { return w->getMachine(); }

    ZqPositionWidget *panel() const
    {
        auto *dock = w->findChild<QDockWidget *>("DPosition");
        return dock ? dock->findChild<ZqPositionWidget *>() : nullptr;
    }

    ZqDrive *drive(const QString &name) const { return machine()->getDrive(name); }

    // Where the simulator's axis stands, in mm of the drive.
    double simPos(int axis) { return f.sim.state(QString("axis %1").arg(axis), "pos").toDouble() * mmPerCount; }

    bool atRest() const
    {
        if (machine()->isActiv())
            return false;
        for (ZqDrive *d : machine()->getDriveList())
            if (d->isActiv())
                return false;
        return true;
    }

    // At rest, and the simulator's axes where the drives say.
    bool settled()
    {
        if (!waitFor([this] { return atRest(); }, 60000))
            return false;
        return waitFor([this] {
            for (int i = 0; i < 3; ++i)
                if (qAbs(simPos(i) - machine()->getDriveList().at(i)->position()) > 2 * mmPerCount)
                    return false;
            return true;
        });
    }

    // Everything sent so far has reached the simulator and its answers are
    // in: it answers in order.
    bool roundTrip()
    {
        QObject context;
        bool answered = false;
        ZqDevice *device = machine()->getDevice();
        QObject::connect(device, &ZqDevice::changedVersion, &context, [&answered] { answered = true; },
                         Qt::QueuedConnection);
        device->callVersion();
        return waitFor([&answered] { return answered; });
    }

    bool clickPanel(const char *name)
    {
        QToolButton *button = panel()->findChild<QToolButton *>(name);
        if (!button || !waitFor([button] { return button->isEnabled(); }))
            return false;
        button->click();
        return true;
    }

    void showTab(const QString &title)
    {
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->tabText(i) == title)
                tabs->setCurrentIndex(i);
    }

    QAction *menuAction(QMenu *menu, const QString &text) const
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // The whole window as the operator sees it, kept under its stage's
    // name; `doc` names a second copy, the picture docs/ takes from here.
    void picture(const QString &stage, const QString &doc = QString())
    {
        // The panel shows the state as of its last refresh: each of its
        // refresh timers fires once more first.
        QObject context;
        QSet<QTimer *> waiting;
        for (QTimer *t : panel()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!t->isActive() || t->isSingleShot())
                continue;
            waiting << t;
            connect(t, &QTimer::timeout, &context, [&waiting, t] { waiting.remove(t); });
        }
        QVERIFY(waitFor([&waiting] { return waiting.isEmpty(); }));
        const QString name = QStringLiteral("%1/%2-%3.png").arg(VESKAR_SHOTS).arg(++shot, 2, 10, QLatin1Char('0')).arg(stage);
        const QImage image = w->grab().toImage();
        QVERIFY2(image.save(name), qPrintable(name));
        if (!doc.isEmpty())
            QVERIFY(image.save(QStringLiteral(VESKAR_SHOTS "/") + doc));
    }

    // A held key as the window system delivers it: the press, then pairs of
    // release and press marked auto-repeat, each pair of one time stamp,
    // then the release; `moved` is waited for between the pairs.
    void holdKey(Qt::Key key, const std::function<bool()> &moved, int repeats = 3)
    {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        ulong stamp = 1000;
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
            e.setTimestamp(stamp);
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        };
        send(QEvent::KeyPress, false);
        for (int i = 0; i < repeats; ++i) {
            QVERIFY(waitFor(moved));
            stamp += 30;
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        QVERIFY(waitFor(moved));
        stamp += 30;
        send(QEvent::KeyRelease, false);
    }

    // One pendant report: feed selector, axis selector, wheel detents.
    void pendantReport(quint8 feed, quint8 axis, qint8 wheel)
    {
        const char report[] = {4, 0, 0, 0, char(feed), char(axis), char(wheel), 0};
        pendant->reads.append(QByteArray(report, sizeof report));
    }

    // The run has ended; when it has not within `ms`, what the machine told
    // meanwhile and where it stands go to the test's output.
    bool runEnded(int ms)
    {
        if (waitFor([this] { return !machine()->isRunGProgram() && !machine()->isReadyRunList(); }, ms))
            return true;
        tellState("run not ended");
        return false;
    }

    // Where the machine stands, what it told and which windows are open.
    void tellState(const char *why) const
    {
        QStringList windows;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                windows << QString("%1 \"%2\"").arg(t->metaObject()->className(), t->windowTitle());
        qWarning().noquote() << why << "- run" << machine()->isRunGProgram() << "ready list"
                             << machine()->isReadyRunList() << "auto" << machine()->isAuto() << "pause"
                             << machine()->isPause() << "busy" << machine()->isBusy() << "script"
                             << machine()->isRunMScript() << "\nwindows:" << windows.join(", ")
                             << "\nmessages:\n" + messages(INT_MAX).join('\n');
    }

    QStringList messages(int maxCode) const
    {
        QStringList texts;
        for (const errData &e : w->getMessManager()->getList())
            if (e.code <= maxCode)
                texts << QString("%1 (%2)").arg(e.text).arg(e.code);
        return texts;
    }

    ZqTButtonScript *scriptButton(const char *bar, const QString &name) const
    {
        auto *b = w->findChild<ZqTBarScript *>(bar);
        return b ? b->getButton(name) : nullptr;
    }

    // File, Load program, the name typed into the file dialog.
    // The menu loads nothing while the machine is busy: once it is not.
    void loadThroughMenu(const QString &file)
    {
        QVERIFY(waitFor([this] { return !machine()->isBusy() && !machine()->isAuto() && !machine()->isPause(); }, 60000));
        ModalAnswer<QFileDialog> choose([file](QFileDialog *d) {
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            QMetaObject::invokeMethod(d, "accept");
        });
        QAction *fileMenu = nullptr;
        for (QAction *menu : w->menuBar()->actions())
            if (menu->text() == QLatin1String("File"))
                fileMenu = menu;
        QVERIFY(fileMenu);
        QAction *load = menuAction(fileMenu->menu(), "Load program");
        QVERIFY(load);
        load->trigger();
        QCOMPARE(choose.texts, QStringList{QStringLiteral("Load program")});
        QCOMPARE(w->getProgram()->getFileName(), file);
        QVERIFY(waitFor([this] { return w->getProgram()->isReadyIndexData(); }));
    }

    void startWindow()
    {
        QVERIFY(showSettled(w));
        QVERIFY(pendant);
    }

    // The tables and the settings that must come back after a restart.
    QMap<QString, QString> kept()
    {
        const ZqGCode *g = machine()->getGCode();
        QMap<QString, QString> values;
        for (int sc : {1, 2})
            for (const char *axis : {"X", "Y", "Z"})
                values[QString("SC%1 %2").arg(sc).arg(axis)] = QString::number(g->getDataSCNum(sc, axis, 0), 'f', 4);
        for (int t : {1, 2})
            for (const char *key : {"H", "D"})
                values[QString("T%1 %2").arg(t).arg(key)] = QString::number(g->getDataToolNum(t, key, 0), 'f', 4);
        for (ZqDrive *d : machine()->getDriveList())
            values["drive " + d->getName()] = QString("%1 %2 %3").arg(d->getStepSize()).arg(d->minPosition()).arg(d->maxPosition());
        values["program"] = w->getProgram()->getFileName();
        return values;
    }

private slots:
    void initTestCase()
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(QDir().mkpath(VESKAR_SHOTS));
        for (const QString &old : QDir(VESKAR_SHOTS).entryList({"*.png"}))
            QFile::remove(QDir(VESKAR_SHOTS).filePath(old));
        ZqXHC::setTransportFactory([this] {
            auto link = std::make_unique<FakeHidTransport>();
            pendant = link.get();
            return std::unique_ptr<ZqHidTransport>(std::move(link));
        });
        f.machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        QVERIFY(f.prepare());
        boxes = std::make_unique<ModalAnswer<QMessageBox>>([this](QMessageBox *box) {
            if (box->text().startsWith(QStringLiteral("Tool change"))) {
                toolChanges << box->text();
                box->button(refuseToolChange ? QMessageBox::No : QMessageBox::Yes)->click();
                return;
            }
            if (box->windowTitle() == QLatin1String("Confirmation:")) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
            unexpectedBoxes << box->windowTitle() + ": " + box->text();
            box->done(QMessageBox::Ok);
        });
    }

    void cleanupTestCase()
    {
        if (w)
            w->close();
        w.reset();
        ZqXHC::setTransportFactory({});
    }

    // The boxes' texts in the failure: a box under load is rare and says why.
    void cleanup() { QVERIFY2(unexpectedBoxes.isEmpty(), qPrintable(unexpectedBoxes.join(QStringLiteral(" | ")))); }

    // Started: the window enabled, nothing to tell.
    void starts()
    {
        startWindow();
        QCOMPARE(messages(0), QStringList());
        QCOMPARE(panel()->driveRows().size(), 3);
        picture("started");
    }

    // On, then homed in the configured order: Z first, then X and Y, each
    // against its switch in the simulator, and home at 0.
    void switchesOnAndHomes()
    {
        QVERIFY(clickPanel("pbOnMachine"));
        QVERIFY(waitFor([this] { return machine()->isEnable() && !machine()->isBusy(); }));
        const QVector<double> switchAt = {-121600, -161600, 41600};
        const QVector<double> orgPosition = {-2, -2, 2};
        QStringList order;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            for (ZqDrive *d : machine()->getDriveList())
                if (d->isFlag(DRF_TRUPOS) && !order.contains(d->getName()))
                    order << d->getName();
        });
        watch.start(5);
        QVERIFY(clickPanel("pbFindDrivePos"));
        QVERIFY(waitFor([&] { return order.size() == 3 && !machine()->isAuto() && atRest(); }, 120000));
        QCOMPARE(order.first(), QStringLiteral("Z"));
        for (int i = 0; i < 3; ++i) {
            const ZqDrive *d = machine()->getDriveList().at(i);
            const double place = f.sim.state(QString("axis %1").arg(i), "place").toDouble();
            QVERIFY2(qAbs(d->position() - orgPosition[i] - (place - switchAt[i]) * mmPerCount) <= 2 * mmPerCount,
                     qPrintable(d->getName()));
            QCOMPARE(d->position(), 0.0);
            QCOMPARE(simPos(i), 0.0);
        }
        picture("homed", "first-run-started.png");
    }

    // The spindle and coolant buttons of tool bar 1 run the machine
    // script's M-codes: flood coolant is output 6 of the controller.
    void spindleAndCoolantButtons()
    {
        ZqTButtonScript *flood = scriptButton("tb1", "buttonM8");
        ZqTButtonScript *off = scriptButton("tb1", "buttonM9");
        ZqTButtonScript *spindle = scriptButton("tb1", "buttonM3");
        ZqTButtonScript *stop = scriptButton("tb1", "buttonM5");
        QVERIFY(flood && off && spindle && stop);
        QCOMPARE(flood->toolTip(), QStringLiteral("Flood coolant on (M8)"));
        QVERIFY(waitFor([flood] { return flood->isEnabled() && flood->parentWidget()->isEnabled(); }));
        flood->click();
        QVERIFY(waitFor([this] { return machine()->getOutput(6); }));
        spindle->click();
        QVERIFY(waitFor([this] { return machine()->getStateSpindle() == 1; }));
        picture("spindle-and-coolant-on");
        off->click();
        stop->click();
        QVERIFY(waitFor([this] { return !machine()->getOutput(6) && machine()->getStateSpindle() == 0; }));
        QVERIFY(waitFor([this] { return !machine()->isRunMScript(); }));
    }

    // Held keys jog continuously and stop when let go: Right X+, Up Y+,
    // Page Down Z-.
    void jogsByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<int>("sign");
        QTest::newRow("X+ by Right") << int(Qt::Key_Right) << "X" << 1;
        QTest::newRow("Y+ by Up") << int(Qt::Key_Up) << "Y" << 1;
        QTest::newRow("Z- by Page Down") << int(Qt::Key_PageDown) << "Z" << -1;
    }

    void jogsByKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, axis);
        QFETCH(int, sign);
        ZqPositionWidget *p = panel();
        QCOMPARE(p->findChild<QToolButton *>("pbJogDist")->text(), QStringLiteral("JOG"));
        p->findChild<QDoubleSpinBox *>("sbPercentManual")->setValue(1);
        w->activateWindow();
        p->setFocus(Qt::OtherFocusReason);
        QVERIFY(waitFor([p] { return QApplication::focusWidget() == p; }));
        ZqDrive *d = drive(axis);
        double last = d->position();
        holdKey(Qt::Key(key), [&] {
            const double now = d->position();
            const bool on = (now - last) * sign > 0;
            if (on)
                last = now;
            return on;
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(settled());
        const double stopped = d->position();
        QVERIFY(stopped * sign > 0);
        // Let go, it stays: the simulator, asked once more after all that
        // was sent, has the axis where the drive stopped.
        QVERIFY(roundTrip());
        const int index = machine()->getDriveList().indexOf(d);
        QVERIFY(qAbs(simPos(index) - stopped) <= 2 * mmPerCount);
        QCOMPARE(d->position(), stopped);
        QVERIFY(!d->isActiv());
    }

    // The pendant's wheel jogs the selected axis by the selected step: the
    // machine's logic script does it, from the reports of the pendant.
    void jogsByPendant_data()
    {
        QTest::addColumn<int>("axisCode");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<int>("detents");
        QTest::addColumn<double>("distance");
        QTest::newRow("X +3 mm") << 0x11 << "X" << 3 << 3.0;
        QTest::newRow("Y +2 mm") << 0x12 << "Y" << 2 << 2.0;
        QTest::newRow("Z -1 mm") << 0x13 << "Z" << -1 << -1.0;
    }

    void jogsByPendant()
    {
        QFETCH(int, axisCode);
        QFETCH(QString, axis);
        QFETCH(int, detents);
        QFETCH(double, distance);
        QVERIFY(pendant && pendant->isOpen());
        ZqDrive *d = drive(axis);
        const double before = d->position();
        // 1 mm a detent (feed selector 0x10), the axis selected, then the wheel.
        pendantReport(0x10, quint8(axisCode), 0);
        QVERIFY(waitFor([this, axisCode] { return machine()->getXHC()->getSelectorA() == axisCode; }));
        pendantReport(0x10, quint8(axisCode), qint8(detents));
        QVERIFY(waitFor([&] { return qAbs(d->position() - (before + distance)) < 1e-6 && atRest(); }, 60000));
        QVERIFY(settled());
    }

    // Work zero in X and Y where the jogs left the tool: a click on the
    // work position of the drive's row, 0 entered.
    void setsWorkZero()
    {
        picture("jogged");
        ModalAnswer<ZqEnterNum> zero([](ZqEnterNum *d) {
            d->ui.doubleSpinBox->setValue(0);
            d->accept();
        });
        for (const ZqGroupWidgetDrive &row : panel()->driveRows()) {
            if (row.label->getName() == QLatin1String("Z"))
                continue;
            const QPoint at = row.label->areas().middle.center();
            QVERIFY(!at.isNull());
            QTest::mouseClick(row.label, Qt::LeftButton, {}, at);
        }
        QCOMPARE(zero.texts.size(), 2);
        QVERIFY(qAbs(machine()->getCurPositionSC("X")) < 1e-6);
        QVERIFY(qAbs(machine()->getCurPositionSC("Y")) < 1e-6);
        zeroX = drive("X")->position();
        zeroY = drive("Y")->position();
        QVERIFY(zeroX > 0 && zeroX < 300 && zeroY > 0 && zeroY < 500);
    }

    // The probe button under the coordinate systems touches the work 20 mm
    // below the tool and makes its top Z 0.
    void probesZ()
    {
        showTab("SC");
        const double z = drive("Z")->position();
        const double surface = z - 20;
        QVERIFY(f.sim.control(QString("surface 2 %1 -").arg(qRound(surface / mmPerCount))).contains("ok"));
        ZqTButtonScript *probe = scriptButton("tbsc", "PROBEZ");
        QVERIFY(probe);
        QVERIFY(waitFor([probe] { return probe->isEnabled() && probe->parentWidget()->isEnabled(); }));
        probe->click();
        QVERIFY(waitFor([this] { return machine()->isRunGProbe(); }));
        QVERIFY(waitFor([this] { return !machine()->isRunGProbe(); }, 60000));
        QVERIFY(settled());
        QVERIFY(machine()->isCompleteGProbe(0));
        QVERIFY2(qAbs(machine()->getGProbe(0, "Z") - surface) < 0.05, qPrintable(QString::number(machine()->getGProbe(0, "Z"))));
        // Back where it started, and that is 20 above the new zero.
        QVERIFY(qAbs(drive("Z")->position() - z) < 1e-6);
        QVERIFY(waitFor([this] { return qAbs(machine()->getCurPositionSC("Z") - 20) < 0.05; }));
        zeroZ = z - machine()->getCurPositionSC("Z");
        QVERIFY(f.sim.control("surface clear").contains("ok"));
        picture("probed-z");
    }

    // The tool table: T1 and T2 entered in the table, T1 then measured on
    // the tool setter by the button under the table.
    void toolTable()
    {
        showTab("Tools");
        auto *tools = w->findChild<ZqDataToolsWidget *>();
        QVERIFY(tools);
        ZqGCode *g = machine()->getGCode();
        // New rows come from the program's own table functions; the cells are
        // then edited as the table's editor commits them.
        g->setTool(1, {{"D", 6}});
        g->setTool(2, {{"D", 3}});
        ZqDataTableModel *model = tools->getModel();
        QTableView *view = tools->ui.tableViewData;
        QVERIFY(waitFor([model] { return model->rowCount() >= 2; }));
        int row2 = -1, row1 = -1, columnD = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->keyAt(r) == 2)
                row2 = r;
            if (model->keyAt(r) == 1)
                row1 = r;
        }
        columnD = model->getHeaders().indexOf("D");
        QVERIFY(row1 >= 0 && row2 >= 0 && columnD >= 0);
        QVERIFY(model->setData(model->index(row2, columnD), 3.175, Qt::EditRole));
        QCOMPARE(g->getDataToolNum(2, "D", 0), 3.175);

        // T1 selected, its length measured: the setter is 50 mm above the
        // gauge line at machine Z -190.
        view->setCurrentIndex(model->index(row1, 0));
        const double tip = -190 + 50;
        QVERIFY(f.sim.control(QString("surface 2 %1 -").arg(qRound(tip / mmPerCount))).contains("ok"));
        ZqTButtonScript *measure = scriptButton("tbtool", "TOOLLENGTH");
        QVERIFY(measure);
        const auto *planner = static_cast<ZqModulePlanner *>(machine()->getDevice()->getModule(ZqModule::typeMPlanner));
        const bool enabled = waitFor([measure] { return measure->isEnabled() && measure->parentWidget()->isEnabled(); });
        if (!enabled)
            tellState("tool buttons disabled");
        QVERIFY2(enabled,
                 qPrintable(QString("button %1, bar %2, machine manual %3, busy %4, on %5, planner %6, controller's planner %7")
                                .arg(measure->isEnabled())
                                .arg(measure->parentWidget()->isEnabled())
                                .arg(machine()->isPossiblyManual())
                                .arg(machine()->isBusy())
                                .arg(machine()->isEnable())
                                .arg(planner->getStatus())
                                .arg(f.sim.state("planner", "status"))));
        measure->click();
        QVERIFY(waitFor([g] { return g->getDataToolNum(1, "H", 0) != 0; }, 120000));
        QVERIFY2(qAbs(g->getDataToolNum(1, "H", 0) - 50) < 0.05, qPrintable(QString::number(g->getDataToolNum(1, "H", 0))));
        QVERIFY(settled());
        QVERIFY(waitFor([this] { return !machine()->isRunMScript(); }));
        QVERIFY(qAbs(drive("Z")->position()) < 1e-6);
        QVERIFY(f.sim.control("surface clear").contains("ok"));
        picture("tools");
    }

    // The coordinate systems: G55's X offset changed in the table.
    void coordinateSystems()
    {
        showTab("SC");
        auto *systems = w->findChild<ZqDataSCWidget *>();
        QVERIFY(systems);
        ZqDataTableModel *model = systems->getModel();
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->keyAt(r) == 2)
                row = r;
        const int column = model->getHeaders().indexOf("X");
        QVERIFY(row >= 0 && column >= 0);
        QVERIFY(model->setData(model->index(row, column), 123.5, Qt::EditRole));
        QCOMPARE(machine()->getGCode()->getDataSCNum(2, "X", 0), 123.5);
        // G54 holds what the work zero and the probe set.
        QVERIFY(qAbs(machine()->getGCode()->getDataSCNum(1, "X", 0) - zeroX) < 1e-6);
        picture("coordinate-systems");
    }

    // The program through File, Load program and its file dialog; its path
    // in the 3D view in the feed colour.
    void loadsAProgram()
    {
        programFile = writeRaw(f.dir, "part.ncc",
                               "(acceptance part)\n"   // 0
                               "G21 G90 G54\n"         // 1
                               "T1 M6\n"               // 2
                               "M3 S12000\n"           // 3
                               "M8\n"                  // 4
                               "G0 X0 Y0 Z5\n"         // 5
                               "G1 Z-1 F60\n"          // 6
                               "G1 X30\n"              // 7
                               "G1 Y20\n"              // 8
                               "G1 X0\n"               // 9
                               "G1 Y0\n"               // 10
                               "G0 Z5\n"               // 11
                               "M9\n"                  // 12
                               "M5\n"                  // 13
                               "G0 X40 Y25\n"          // 14
                               "M30\n");
        loadThroughMenu(programFile);
        if (QTest::currentTestFailed())
            return;

        // Back over the work zero, typed into the panel's command line.
        auto *command = panel()->findChild<QComboBox *>("cbExGCode");
        QVERIFY(command && waitFor([command] { return command->isEnabled(); }));
        command->lineEdit()->setText("G54 G0 X0 Y0");
        QTest::keyClick(command->lineEdit(), Qt::Key_Return);
        QVERIFY(waitFor([this] {
            return qAbs(machine()->getCurPositionSC("X")) < 1e-6 && qAbs(machine()->getCurPositionSC("Y")) < 1e-6;
        }, 60000));
        QVERIFY(settled());

        showTab("Visual");
        ZqVisualWidget *view = w->getVisual();
        QVERIFY(view->isVisible());
        QToolButton *fit = nullptr;
        for (QToolButton *b : view->findChildren<QToolButton *>())
            if (b->toolTip() == QLatin1String("view to window"))
                fit = b;
        QVERIFY(fit);
        fit->click();
        // The path stands where it runs: in machine coordinates, G54 applied.
        const QVector3D zero{float(zeroX), float(zeroY), float(zeroZ)};
        QVERIFY(waitFor([&] {
            return drawnAt(view, zero + QVector3D(15, 0, -1), Qt::blue) && drawnAt(view, zero + QVector3D(30, 10, -1), Qt::blue);
        }));
        picture("program-loaded", "first-run-program.png");
    }

    // Started, the tool change asked and answered, paused in the first cut,
    // resumed, stopped.
    void runsPausesResumesStops()
    {
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(machine()->isReadyRunList());
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(waitFor([this] { return !toolChanges.isEmpty(); }, 60000));
        QCOMPARE(machine()->getGCode()->getCurTool(), 1);
        // In the cut along X, the spindle and the flood coolant on.
        const auto inCut = [this] {
            const double x = machine()->getCurPositionSC("X");
            return qAbs(machine()->getCurPositionSC("Z") + 1) < 1e-3 && x > 3 && x < 20;
        };
        QVERIFY(waitFor(inCut, 60000));
        QVERIFY(machine()->getOutput(6));
        QCOMPARE(machine()->getStateSpindle(), 1);
        QVERIFY(clickPanel("pbPause"));
        QVERIFY(waitFor([this] { return machine()->isPause(); }));
        // Held: the simulator's X no longer moves between two questions.
        double held = qQNaN();
        QVERIFY(waitFor([&] {
            const double before = held;
            held = roundTrip() ? simPos(0) : qQNaN();
            return held == before;
        }, 60000));
        QVERIFY(machine()->getCurPositionSC("X") < 30);
        picture("paused");
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(waitFor([this] { return !machine()->isPause(); }));
        QVERIFY(waitFor([this, held] { return simPos(0) > held; }, 60000));
        QVERIFY(clickPanel("pbStop"));
        QVERIFY(runEnded(60000));
        QVERIFY(settled());
        QVERIFY(machine()->getCurPositionSC("X") < 30);
        QCOMPARE(toolChanges.size(), 1);
    }

    // Started again at the line of the cut along Y (through the panel's
    // menu), to the end: the simulator's axes stand at the program's last
    // point, the message log has the run and nothing went wrong.
    void startsAtALineAndFinishes()
    {
        ModalAnswer<ZqEnterNum> line([](ZqEnterNum *d) {
            d->ui.doubleSpinBox->setValue(8);
            d->accept();
        });
        auto *menuButton = panel()->findChild<QToolButton *>("pbMenu");
        QVERIFY(menuButton && menuButton->menu());
        QAction *programMenu = menuAction(menuButton->menu(), "Program");
        QVERIFY(programMenu && programMenu->menu());
        QAction *startAt = menuAction(programMenu->menu(), "Start at...");
        QVERIFY(startAt);
        startAt->trigger();
        QCOMPARE(line.texts.size(), 1);
        QVERIFY(machine()->isReadyRunList());
        // The prelude brings back the spindle and the coolant before the cut
        // goes on: every look at the machine while it cuts finds both on.
        // (The stop left the tool in the cut: the prelude lifts it first.)
        QStringList inCut;
        bool lifted = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            const double z = machine()->getCurPositionSC("Z");
            lifted = lifted || z > 0;
            if (!lifted || qAbs(z + 1) >= 1e-3)
                return;
            const int spindle = machine()->getStateSpindle();
            const bool coolant = machine()->getOutput(6);
            // The read-out lags the controller by up to a poll: a look that
            // finds either off asks the simulator where Z really stands, and
            // one already lifted out of the cut is no look in the cut.
            const double simZ = spindle == 1 && coolant ? z : simPos(2) - zeroZ;
            if (simZ > -0.5)
                return;
            inCut << QString("spindle %1 coolant %2 at X%3 Y%4 Z%5 line %6")
                         .arg(spindle)
                         .arg(coolant)
                         .arg(machine()->getCurPositionSC("X"))
                         .arg(machine()->getCurPositionSC("Y"))
                         .arg(simZ)
                         .arg(machine()->getRunClock().executedLine);
        });
        watch.start(5);
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(runEnded(120000));
        watch.stop();
        QVERIFY(!inCut.isEmpty());
        const QStringList off = QStringList(inCut).filter(QRegularExpression("^(?!spindle 1 coolant 1 )"));
        QVERIFY2(off.isEmpty(), qPrintable(QString("%1 of %2 looks in the cut: %3").arg(off.size()).arg(inCut.size()).arg(off.join(", "))));
        QVERIFY(settled());
        const QVector<double> end = {zeroX + 40, zeroY + 25, zeroZ + 5};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(simPos(i) - end[i]) <= 2 * mmPerCount,
                     qPrintable(QString("axis %1 at %2, not %3").arg(i).arg(simPos(i)).arg(end[i])));
        QVERIFY(!machine()->getOutput(6));
        QCOMPARE(machine()->getStateSpindle(), 0);
        QCOMPARE(messages(0), QStringList());
        // The run's time, in the list and in the day's message log.
        QVERIFY(waitFor([this] { return !messages(INT_MAX).filter("time: ").isEmpty(); }));
        QVERIFY(waitFor([] {
            QFile log(ZqLog::messageLogFile(QDate::currentDate()));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("time: ");
        }));
        picture("finished", "first-run-finished.png");
    }

    // A tool change the operator refuses stops the program where it stands:
    // nothing after the M6 moves, the coolant it had switched on goes off,
    // the tool in the spindle stays.
    void refusedToolChangeStops()
    {
        const QString file = writeRaw(f.dir, "change.ncc", "M7\nT2 M6\nG0 X10\nM30\n");
        loadThroughMenu(file);
        if (QTest::currentTestFailed())
            return;
        const QVector<double> before = {simPos(0), simPos(1), simPos(2)};
        refuseToolChange = true;
        const int asked = toolChanges.size();
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(clickPanel("pbStart"));
        const bool changeAsked = waitFor([&] { return toolChanges.size() > asked; }, 60000);
        if (!changeAsked)
            tellState("no tool change asked");
        QVERIFY(changeAsked);
        refuseToolChange = false;
        QVERIFY(runEnded(60000));
        QVERIFY(settled());
        QVERIFY(waitFor([this] { return !machine()->isRunMScript(); }));
        QCOMPARE(machine()->getGCode()->getCurTool(), 1);
        QVERIFY(!machine()->getOutput(5));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(simPos(i), before[i]);
        QCOMPARE(toolChanges.size(), asked + 1);
        // Load the part again, as the restart's last program.
        loadThroughMenu(programFile);
    }

    // Closed and started again on the same folder: the machine, the
    // coordinate systems, the tools and the last program are back.
    void restartKeepsEverything()
    {
        const QMap<QString, QString> before = kept();
        w->close();
        w.reset();
        startWindow();
        QCOMPARE(kept(), before);
        QCOMPARE(messages(0), QStringList());
        picture("restarted");
    }
};

QTEST_MAIN(tst_VeskarAcceptance)
#include "tst_veskaracceptance.moc"
