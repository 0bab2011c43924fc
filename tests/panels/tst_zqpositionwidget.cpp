#include <QtTest>

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include "machinefixture.h"
#include "programbuilds.h"
#include "sgprobe.h"
#include "threadspy.h"
#include "timeleftprograms.h"
#include "zqaxis.h"
#include "whenopen.h"
#include "zqenternum.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqlabel.h"
#include "zqmoduleconnect.h"
#include "zqmoduleplanner.h"
#include "zqpositionwidget.h"
#include "zqvaluelabel.h"

namespace {

// The controller input the tests bind to the planner's start role.
constexpr int startInput = 5;
// The planner's run state as the controller reports it.
constexpr int plannerPaused = 2;

// The panel of a machine, shown in a window of its own, with its controls by name.
struct Panel
{
    explicit Panel(MachineFixture &m) : machine(m.machine.get())
    {
        widget = new ZqPositionWidget(machine, m.program.get(), &window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(widget);
        column->addWidget(editor);
        window.resize(420, 520);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    template<class T>
    T *child(const char *name) const
    {
        T *c = widget->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no %s", name);
        return c;
    }
    QToolButton *button(const char *name) const { return child<QToolButton>(name); }
    ZqValueLabel *percentF() const { return child<ZqValueLabel>("labelPercentF"); }
    ZqValueLabel *percentS() const { return child<ZqValueLabel>("labelPercentS"); }
    QMenu *mainMenu() const { return button("pbMenu")->menu(); }
    QAction *menuAction(QMenu *menu, const QString &text) const
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        qFatal("no menu entry %s", qPrintable(text));
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (const ZqGroupWidgetDrive &row : widget->driveRows())
            names << row.label->getName();
        return names;
    }
    ZqGroupWidgetDrive row(const QString &name) const
    {
        for (const ZqGroupWidgetDrive &row : widget->driveRows())
            if (row.label->getName() == name)
                return row;
        qFatal("no row %s", qPrintable(name));
    }
    void key(int key, bool press)
    {
        if (press)
            QTest::keyPress(widget, Qt::Key(key));
        else
            QTest::keyRelease(widget, Qt::Key(key));
    }

    ZqGMachine *machine;
    QWidget window;
    QLineEdit *editor = new QLineEdit(&window);   // an editor of the window outside the panel
    ZqPositionWidget *widget;
};

// A key event as the window system sends it: with its time stamp and, for
// repeats the toolkit recognised, the auto-repeat mark.
void sendKey(QWidget *to, QEvent::Type type, int key, ulong timestamp, bool repeat = false,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(type, key, modifiers, QString(), repeat);
    e.setTimestamp(timestamp);
    QApplication::sendEvent(to, &e);
}

// Key events written "p100" (press at time stamp 100), "r200" (release),
// "r200*" (release marked as auto-repeat).
void sendKeys(QWidget *to, int key, const QStringList &events)
{
    for (const QString &e : events)
        sendKey(to, e.startsWith('p') ? QEvent::KeyPress : QEvent::KeyRelease, key,
                e.mid(1).remove('*').toULong(), e.endsWith('*'));
}

void setMachineType(ZqGMachine *machine, int type)
{
    ZqGCodeData data = machine->getGCode()->getData();
    data->typeCode = type;
    machine->getGCode()->setData(data, false);
}

// Every entry of a menu and its sub-menus, by text.
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        texts << a->text();
        if (a->menu())
            texts << entries(a->menu());
    }
    return texts;
}

} // namespace

class tst_ZqPositionWidget : public QObject
{
    Q_OBJECT

    MachineFixture m;
    ZqDrive *drive(const QString &name) { return m.machine->getDrive(name); }

    // What the controller was told for axis 0 since the log was cleared,
    // from the first move on: "move" (a position or a continuous move
    // started) and "stop" (a smooth stop). A stop of an earlier test that
    // reaches the controller late comes before the first move.
    QStringList axisCommands()
    {
        static const QRegularExpression move(QStringLiteral("^[0-9A-F]{2} 01 (01|1C) [0-9A-F]{2} 00 "));
        static const QRegularExpression stop(QStringLiteral("^[0-9A-F]{2} 01 02 00$"));
        QStringList commands;
        for (const QString &frame : m.sim.logged(QStringLiteral("rx"))) {
            if (frame.contains(move))
                commands << QStringLiteral("move");
            else if (frame.contains(stop) && !commands.isEmpty())
                commands << QStringLiteral("stop");
        }
        return commands;
    }

    void startRun(ZqPositionWidget *panel)
    {
        QToolButton *start = panel->findChild<QToolButton *>(QStringLiteral("pbStart"));
        start->click();   // idle: the program is prepared from its first line
        QVERIFY(m.machine->isReadyRunList());
        start->click();   // the run list is ready: feeding starts
    }

    // The drive stands still, the machine is idle and its planner stopped
    // again (a generous bound: a loaded sanitizer build is slow to settle).
    bool settled(const QString &name)
    {
        return waitFor([this, name] {
            return !drive(name)->isActiv() && !m.machine->isBusy() && m.machine->isPossiblyManual();
        });
    }

    // A slow run along X, paused once under way, the machine script has
    // answered the pause, the controller has told where it paused and the
    // drives have read that they stand there (X reads a stopping axis
    // late). `modes` lead the run's first line.
    bool pausedInARun(Panel &p, const QString &modes = QString())
    {
        if (!m.loadProgram(modes + QStringLiteral("G1 X200 F60\nM30\n")))
            return false;
        const double x0 = drive("X")->position();
        startRun(p.widget);
        if (!waitFor([&] { return drive("X")->position() > x0 + 0.2; }))
            return false;
        p.button("pbPause")->click();
        auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        return waitFor([&] {
            return m.machine->isPause() && planner->getStatus() == plannerPaused && !m.machine->isRunMScript()
                   && planner->isPointReceived(ZqModulePlanner::point_pause) && m.machine->getPauseReturn().isEmpty();
        });
    }

private slots:
    void initTestCase()
    {
        // X2 carries no G-code letter; U is a drive whose name is no axis letter.
        m.drives = {{"X", "0"}, {"Y", "1"}, {"Z", "2"}, {"X2", "3"}, {"A", "4", 1}};
        m.simOptions << QStringLiteral("--axes") << QStringLiteral("5");
        m.config = m.configXml().replace(QStringLiteral("autoStartGCode=\"1\""),
                                         QStringLiteral("autoStartGCode=\"0\" hPause=\"40\""));
        m.editDevice = [](Taviro &d) {
            static_cast<ZqModulePlanner *>(d.getModule(ZqModule::typeMPlanner))->setInStart(startInput);
        };
        QVERIFY(m.start());
        QVERIFY(m.switchOnSettled());
    }

    void init()
    {
        m.machine->reset();
        setMachineType(m.machine.get(), ZqGMachine::typeMill);
        m.machine->setChangedXYDir(false);
        m.machine->getGCode()->loadStr(QStringLiteral("G49 G54"));
        m.machine->getGCode()->setOffsetSC(1, ZqGPoint());
        for (ZqDrive *d : m.machine->getDriveList())
            QVERIFY(settled(d->getName()));
    }

    void rowOrder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("showString");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("mill") << int(ZqGMachine::typeMill) << QString() << QStringList{"X", "Y", "Z", "A", "X2"};
        QTest::newRow("turn") << int(ZqGMachine::typeTurn) << QString() << QStringList{"Y", "Z", "X", "A", "X2"};
        QTest::newRow("shown ZYX") << int(ZqGMachine::typeMill) << "ZYX" << QStringList{"Z", "Y", "X", "A", "X2"};
    }
    void rowOrder()
    {
        QFETCH(int, type);
        QFETCH(QString, showString);
        QFETCH(QStringList, order);
        setMachineType(m.machine.get(), type);
        Panel p(m);
        p.widget->setShowString(showString);
        p.widget->setShowAllDrive(false);
        QCOMPARE(p.rowNames(), order);
        QVERIFY(p.row("A").widget->isVisible());
        QVERIFY(!p.row("X2").widget->isVisible());
        p.widget->setShowAllDrive(true);
        QVERIFY(p.row("X2").widget->isVisible());
    }

    void workPositions()
    {
        Panel p(m);
        ZqGCode *g = m.machine->getGCode();
        m.machine->setCurPositionSC(QStringLiteral("X"), 12.5);
        g->setDataTool(1, QStringLiteral("H"), 5.0);
        g->setDataTool(1, QStringLiteral("Hw"), 0.5);
        QCOMPARE(g->loadStr(QStringLiteral("G43 H1")), QString());
        p.widget->updatePosition();
        QCOMPARE(p.row("X").label->texts().middle, QStringLiteral("12.500"));
        QCOMPARE(p.row("Z").label->texts().middle, QStringLiteral("-5.500"));
        QVERIFY(p.row("X2").label->texts().middle.isEmpty());
        setMachineType(m.machine.get(), ZqGMachine::typeTurn);   // diameter mode is a turning mode
        g->setXDiam(true);
        p.widget->updatePosition();
        QCOMPARE(p.row("X").label->texts().middle, QStringLiteral("25.000"));
        g->setXDiam(false);
    }

    // The work-zero entry ("X(G54)="): a number the interpreter would refuse
    // is marked and not taken, OK greyed; a number it takes is kept to the
    // last decimal typed, in the system's offset.
    void workZeroEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("beyond the bound") << "99999999999" << false;
        QTest::newRow("three decimals") << "98765.432" << true;
        QTest::newRow("negative, at the bound") << "-999999999.999" << true;
    }
    void workZeroEntry()
    {
        QObject scope;   // ends the pop-up watcher with the test
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        Panel p(m);
        ZqGCode *g = m.machine->getGCode();
        QString label;
        bool refused = false;
        bool okGreyed = false;
        whenOpen<ZqEnterNum>(&scope, [&](ZqEnterNum *d) {
            label = d->ui.label->text();
            ZqDoubleSpinBox *spin = d->ui.doubleSpinBox;
            spin->selectAll();
            QTest::keyClicks(spin, typed);
            refused = spin->isRefused();
            QPushButton *ok = d->ui.buttonBox->button(QDialogButtonBox::Ok);
            okGreyed = !ok->isEnabled();
            QTest::mouseClick(ok, Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        const ZqGPoint before = g->getOffsetSC(1);
        emit p.row("X").label->changedPress(QStringLiteral("X"), ZqGAxisLabel::pressMiddle);
        QCOMPARE(label, QStringLiteral("X(G54)="));
        QCOMPARE(refused, !taken);
        QCOMPARE(okGreyed, !taken);
        if (!taken) {
            QCOMPARE(g->getOffsetSC(1), before);
            return;
        }
        const double position = m.machine->getCurPositionSC(QStringLiteral("X"));
        QVERIFY2(qAbs(position - typed.toDouble()) < 1e-6, qPrintable(QString::number(position, 'f', 6)));
    }

    void colours_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("100") << 100.0 << QColor(Qt::black);
        QTest::newRow("100.1") << 100.1 << QColor(Qt::red);
        QTest::newRow("99.9") << 99.9 << QColor(Qt::blue);
        QTest::newRow("150") << 150.0 << QColor(Qt::red);
    }
    void colours()
    {
        QFETCH(double, percent);
        QFETCH(QColor, colour);
        Panel p(m);
        m.machine->setPercentF(percent);
        m.machine->setPercentS(percent);
        p.widget->updatePosition();
        QCOMPARE(p.percentF()->palette().color(QPalette::WindowText), colour);
        QCOMPARE(p.percentS()->palette().color(QPalette::WindowText), colour);
        auto *labelS = p.child<ZqLabel>("labelS");
        QCOMPARE(labelS->palette().color(QPalette::WindowText), QColor(Qt::black));
        const QStringList states = {"reset", "init", "wait spindle", "starts", "run", "pause", "complete"};
        QVERIFY(states.contains(p.child<QLabel>("labelStatusME")->text()));
    }

    void overrides()
    {
        m.machine->setPercentF(50);
        m.machine->setPercentS(50);
        auto *mp = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        QTRY_COMPARE(mp->getKF(), 0.5f);
        Panel p(m);
        QCOMPARE(p.percentF()->text(), QStringLiteral("(100.0%)"));
        QCOMPARE(mp->getKF(), 1.0f);
        QCOMPARE(mp->getKSOut(), 1.0f);

        QSignalSpy feed(m.machine.get(), &ZqGMachine::changedPercentSpeed);
        for (int i = 0; i < 41; ++i)
            p.button("pbMinusFper")->click();
        QCOMPARE(p.percentF()->value(), 0.0);
        QCOMPARE(feed.count(), 40);
        QCOMPARE(m.machine->getPercentF(), 0.0f);
        for (int i = 0; i < 41; ++i)
            p.button("pbMinusSper")->click();
        QCOMPARE(float(p.percentS()->value()), 0.1f);
        QCOMPARE(m.machine->getPercentS(), 0.1f);

        m.machine->setPercentF(299);
        QCOMPARE(p.percentF()->value(), 299.0);
        feed.clear();
        p.button("pbPlusFper")->click();
        p.button("pbPlusFper")->click();
        QCOMPARE(p.percentF()->value(), 300.0);
        QCOMPARE(feed.count(), 1);
        QCOMPARE(mp->getKF(), 3.0f);
        QVERIFY(p.button("pbPlusFper")->autoRepeat());

        // "+" and "-" follow the focus element: none at start, then the feed.
        QCOMPARE(p.widget->focusElement(), 'J');
        m.machine->setPercentF(100);
        QTest::keyClick(p.widget, Qt::Key_Plus);
        QCOMPARE(p.percentF()->value(), 100.0);
        QTest::keyClick(p.widget, Qt::Key_F);
        QVERIFY(p.percentF()->text().endsWith(QStringLiteral("%)*")));
        QTest::keyClick(p.widget, Qt::Key_Plus);
        QCOMPARE(m.machine->getPercentF(), 102.5f);
    }

    // The machine reports its states from several threads, queued: one
    // computed before a later change may land last. Such a report changes
    // nothing the panel shows nor, through the overrides it writes back,
    // the machine.
    void staleReportChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariant>("stale");
        QTest::newRow("busy") << QByteArray("changedBusy") << QVariant(true);
        QTest::newRow("run list ready") << QByteArray("changedReadyRunList") << QVariant(true);
        QTest::newRow("run mode fixed") << QByteArray("changedPossibleEditModeRun") << QVariant(false);
        QTest::newRow("feed override") << QByteArray("changedPercentSpeed") << QVariant(40.0);
        QTest::newRow("spindle override") << QByteArray("changedPercentSOut") << QVariant(40.0);
        QTest::newRow("manual percent") << QByteArray("changedPercentManual") << QVariant(40.0);
    }
    void staleReportChangesNothing()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QVariant, stale);
        Panel p(m);
        m.machine->setPercentF(120);
        m.machine->setPercentS(80);
        m.machine->setPercentManual(30);
        QMenu *menu = p.mainMenu();
        const auto shown = [&] {
            return QVariantList{p.button("pbFindDrivePos")->isEnabled(),
                                p.menuAction(menu, QStringLiteral("Program"))->isEnabled(),
                                p.menuAction(menu, QStringLiteral("Mode"))->isEnabled(),
                                p.percentF()->value(), p.percentS()->value(),
                                p.child<QDoubleSpinBox>("sbPercentManual")->value(),
                                double(m.machine->getPercentF()), double(m.machine->getPercentS()),
                                m.machine->getPercentManual()};
        };
        const QVariantList before = shown();
        QCOMPARE(before, (QVariantList{true, true, true, 120.0, 80.0, 30.0, 120.0, 80.0, 30.0}));
        const bool sent = stale.type() == QVariant::Bool
                              ? QMetaObject::invokeMethod(m.machine.get(), signal.constData(), Q_ARG(bool, stale.toBool()))
                              : QMetaObject::invokeMethod(m.machine.get(), signal.constData(), Q_ARG(double, stale.toDouble()));
        QVERIFY(sent);
        QCOMPARE(shown(), before);
        m.machine->setPercentF(100);
        m.machine->setPercentS(100);
        m.machine->setPercentManual(100);
    }

    void startPauseStop()
    {
        QObject scope;   // ends the pop-up watchers with the test
        Panel p(m);
        QVERIFY(m.loadProgram(QStringLiteral("G1 X200 F60\nM30\n")));
        QToolButton *start = p.button("pbStart");
        const auto startRun = [this, start] {
            start->click();   // idle: the program is prepared from its first line
            QVERIFY(m.machine->isRunGProgram());
            QVERIFY(m.machine->isReadyRunList());
            const double x0 = drive("X")->position();
            start->click();   // the run list is ready: feeding starts
            QTRY_VERIFY(drive("X")->position() > x0 + 0.2);
        };

        // Running, not paused: stop at once, without a question.
        startRun();
        p.button("pbStop")->click();
        QVERIFY(!m.machine->isRunGProgram());
        QVERIFY(settled("X"));

        startRun();
        p.button("pbPause")->click();
        QTRY_VERIFY(m.machine->isPause());
        // Continues, does not start anew; refused until the machine script
        // has answered the pause.
        QTRY_VERIFY((start->click(), !m.machine->isPause()));
        QVERIFY(m.machine->isRunGProgram());

        p.button("pbPause")->click();
        QTRY_VERIFY(m.machine->isPause());
        QString asked;
        whenOpen<QMessageBox>(&scope, [&asked](QMessageBox *box) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        p.button("pbStop")->click();
        QCOMPARE(asked, QStringLiteral("reset task?"));
        QVERIFY(m.machine->isPause());
        whenOpen<QMessageBox>(&scope, [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        p.button("pbStop")->click();
        QVERIFY(!m.machine->isPause());
        QVERIFY(!m.machine->isRunGProgram());

        // A start right after that reset runs, while the planner may still
        // report the paused run.
        startRun();
        p.button("pbStop")->click();
        QVERIFY(settled("X"));
    }

    // A step jog during a pause: the read-out of the axis moved shows the
    // move back to the pause point in place of its speed, whole, counted as
    // the read-out counts (a lathe's X in diameters) and with its decimals,
    // and keeps its size; the others show nothing. A refused Start names the
    // same move; the step back clears it and the run goes on.
    void pauseReturnBesideTheAxis_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("modes");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<double>("shownPerStep");
        QTest::newRow("mill Y") << int(ZqGMachine::typeMill) << QString() << "Y" << 1.0;
        QTest::newRow("lathe X on diameter") << int(ZqGMachine::typeTurn) << "G7 " << "X" << 2.0;
    }
    void pauseReturnBesideTheAxis()
    {
        QFETCH(int, type);
        QFETCH(QString, modes);
        QFETCH(QString, axis);
        QFETCH(double, shownPerStep);
        setMachineType(m.machine.get(), type);
        const auto radius = qScopeGuard([this] { m.machine->getGCode()->setXDiam(false); });
        // Not homed: Start refuses the move back and names it.
        for (ZqDrive *d : m.machine->getDriveList())
            d->setTruPosition(false);
        Panel p(m);
        QVERIFY(pausedInARun(p, modes));
        // The move back a read-out shows, empty for none.
        const auto shown = [&p](const QString &axis) {
            return p.row(axis).label->getPauseReturn() ? p.row(axis).label->texts().speed : QString();
        };
        QStringList others{"X", "Y", "Z", "A"};
        others.removeOne(axis);
        // Where the pause left them, nothing is off.
        p.widget->updatePosition();
        for (const QString &other : others + QStringList{axis})
            QCOMPARE(shown(other), QString());

        const int narrowest = p.row(axis).widget->minimumSizeHint().width();
        p.button("pbJogDist")->click();
        p.button("pbJogDist")->click();   // steps of 1
        m.machine->setPercentManual(100);
        const double at = drive(axis)->position();
        p.key(Qt::Key_Up, true);   // the row's axis plus
        p.key(Qt::Key_Up, false);
        // The step has ended where it should before the distance is read:
        // a label read mid-step shows part of it.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(drive(axis)->position() - (at + 1)) < 1e-9 && !drive(axis)->isActiv(), 10000);
        // One step back, give or take the count the pause point may stand off the axis.
        const double count = drive(axis)->getStepSize() * shownPerStep;
        QTRY_VERIFY2(!shown(axis).isEmpty() && qAbs(shown(axis).toDouble() + shownPerStep) <= count + 1e-9,
                     qPrintable(shown(axis)));
        // All three decimals, as the read-out: "-1.000", a diameter "-2.000".
        QVERIFY2(QRegularExpression(QStringLiteral("^-\\d+\\.\\d{3}$")).match(shown(axis)).hasMatch(),
                 qPrintable(shown(axis)));
        QCOMPARE(p.row(axis).label->texts().speedColor, QColor(Qt::red));
        for (const QString &other : others)
            QCOMPARE(shown(other), QString());
        // The read-out keeps the size of the others.
        QApplication::processEvents();
        QCOMPARE(p.row(axis).label->height(), p.row(others.first()).label->height());
        // The distance does not widen its row: in the window's narrow dock
        // that pushed the jog buttons out of sight.
        const int wide = p.row(axis).widget->minimumSizeHint().width();
        QVERIFY2(wide <= narrowest, qPrintable(QString::number(wide) + " > " + QString::number(narrowest)));

        // The refusal names the move as the read-out shows it.
        ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
        p.button("pbStart")->click();
        QTRY_VERIFY(!spyTexts(messages, 1).filter(QStringLiteral("Move back")).isEmpty());
        const QString refused = spyTexts(messages, 1).filter(QStringLiteral("Move back")).first();
        QVERIFY2(refused.contains(axis + ' ' + shown(axis)), qPrintable(refused + " / " + shown(axis)));
        QVERIFY(m.machine->isPause());

        const double off = drive(axis)->position();
        QTRY_VERIFY(!drive(axis)->isActiv() && m.machine->isPossiblyManual());
        p.key(Qt::Key_Down, true);
        p.key(Qt::Key_Down, false);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(drive(axis)->position() - (off - 1)) < 1e-9, 10000);
        QTRY_COMPARE(shown(axis), QString());
        const double paused = drive("X")->position();
        p.button("pbStart")->click();
        QTRY_VERIFY(!m.machine->isPause());
        QTRY_VERIFY(drive("X")->position() > paused + 0.2);
        p.button("pbStop")->click();
        QVERIFY(settled("X"));
    }

    // Stop pressed while the move back to the pause point runs: the move
    // stops before "reset task?" is asked, so no warning that it stopped
    // short comes with the question; No leaves the machine paused.
    void stopDuringTheMoveBack()
    {
        QObject scope;
        Panel p(m);
        // The move back goes only on homed axes; the other tests jog unhomed ones.
        m.machine->setDrivesFinded();
        const auto unhome = qScopeGuard([this] {
            for (ZqDrive *d : m.machine->getDriveList())
                d->setTruPosition(false);
        });
        QVERIFY(pausedInARun(p));
        p.button("pbJogDist")->click();
        p.button("pbJogDist")->click();   // steps of 1
        m.machine->setPercentManual(100);
        const double y0 = drive("Y")->position();
        for (int i = 1; i <= 3; ++i) {
            QTRY_VERIFY(!drive("Y")->isActiv() && m.machine->isPossiblyManual());
            p.key(Qt::Key_Up, true);
            p.key(Qt::Key_Up, false);
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(drive("Y")->position() - (y0 + i)) < 1e-9 && !drive("Y")->isActiv(), 10000);
        }
        m.machine->setPercentManual(1);
        ZqPauseReturn *back = m.machine->getReturnMove();
        p.button("pbStart")->click();
        QTRY_VERIFY(back->isRunning() && drive("Y")->position() < y0 + 2.99);
        ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
        bool backRanAtQuestion = true;
        whenOpen<QMessageBox>(&scope, [&](QMessageBox *box) {
            backRanAtQuestion = back->isRunning();
            box->button(QMessageBox::No)->click();
        });
        p.button("pbStop")->click();
        QVERIFY(!backRanAtQuestion);
        QVERIFY(m.machine->isPause());
        QTRY_VERIFY(!drive("Y")->isActiv());
        QCOMPARE(spyTexts(messages, 1).filter(QStringLiteral("move back")), QStringList());
        m.machine->setPercentManual(100);
        m.machine->reset();
    }

    void startInputClicksStart()
    {
        Panel p(m);
        QSignalSpy clicks(p.button("pbStart"), &QToolButton::clicked);
        QCOMPARE(m.sim.control(QStringLiteral("input %1 1").arg(startInput)).value(0), QStringLiteral("ok"));
        QTRY_COMPARE(clicks.count(), 1);
        QVERIFY(!p.button("pbStart")->isDown());
        // Off does nothing; the next on clicks once more.
        QCOMPARE(m.sim.control(QStringLiteral("input %1 0").arg(startInput)).value(0), QStringLiteral("ok"));
        QCOMPARE(m.sim.control(QStringLiteral("input %1 1").arg(startInput)).value(0), QStringLiteral("ok"));
        QTRY_COMPARE(clicks.count(), 2);
        QCOMPARE(m.sim.control(QStringLiteral("input %1 0").arg(startInput)).value(0), QStringLiteral("ok"));
    }

    void keyMap_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<bool>("plusButton");
        QTest::addColumn<bool>("plusMove");
        const int mill = ZqGMachine::typeMill, turn = ZqGMachine::typeTurn, plasma = ZqGMachine::typePlasma;
        QTest::newRow("mill up") << mill << false << int(Qt::Key_Up) << "Y" << true << true;
        QTest::newRow("mill down") << mill << false << int(Qt::Key_Down) << "Y" << false << false;
        QTest::newRow("mill left") << mill << false << int(Qt::Key_Left) << "X" << false << false;
        QTest::newRow("mill right") << mill << false << int(Qt::Key_Right) << "X" << true << true;
        QTest::newRow("mill page up") << mill << false << int(Qt::Key_PageUp) << "Z" << true << true;
        QTest::newRow("mill page down") << mill << false << int(Qt::Key_PageDown) << "Z" << false << false;
        QTest::newRow("mill swapped up") << mill << true << int(Qt::Key_Up) << "Y" << true << false;
        QTest::newRow("mill swapped right") << mill << true << int(Qt::Key_Right) << "X" << true << false;
        QTest::newRow("mill swapped page up") << mill << true << int(Qt::Key_PageUp) << "Z" << true << true;
        QTest::newRow("plasma up") << plasma << false << int(Qt::Key_Up) << "Y" << true << true;
        QTest::newRow("turn up") << turn << false << int(Qt::Key_Up) << "X" << true << true;
        QTest::newRow("turn left") << turn << false << int(Qt::Key_Left) << "Z" << false << false;
        QTest::newRow("turn right") << turn << false << int(Qt::Key_Right) << "Z" << true << true;
        QTest::newRow("turn page down") << turn << false << int(Qt::Key_PageDown) << "Y" << false << false;
        QTest::newRow("turn swapped up") << turn << true << int(Qt::Key_Up) << "X" << true << false;
        QTest::newRow("turn swapped left") << turn << true << int(Qt::Key_Left) << "Z" << false << false;
        QTest::newRow("A") << mill << false << int(Qt::Key_A) << "A" << true << true;
        QTest::newRow("Z key") << turn << true << int(Qt::Key_Z) << "A" << false << false;
    }
    void keyMap()
    {
        QFETCH(int, type);
        QFETCH(bool, swap);
        QFETCH(int, key);
        QFETCH(QString, axis);
        QFETCH(bool, plusButton);
        QFETCH(bool, plusMove);
        setMachineType(m.machine.get(), type);
        m.machine->setChangedXYDir(swap);
        Panel p(m);
        const ZqGroupWidgetDrive row = p.row(axis);
        QToolButton *shown = plusButton ? row.plus : row.minus;
        p.key(key, true);
        QVERIFY(shown->isDown());
        QVERIFY(row.drive->isFlag(DRF_VEL));
        QCOMPARE(row.drive->isFlag(DRF_VELPLUS), plusMove);
        p.key(key, false);
        QVERIFY(!shown->isDown());
        QVERIFY(settled(axis));
    }

    // A continuous jog is stopped by its release whatever Shift and the
    // step are by then; so is one whose step is changed while it runs.
    void jogRelease_data()
    {
        QTest::addColumn<int>("steps");   // clicks on the step button before
        QTest::addColumn<QList<int>>("keys");   // key codes, negative: release
        const int shift = Qt::Key_Shift, right = Qt::Key_Right;
        QTest::newRow("JOG") << 0 << QList<int>{right, -right};
        QTest::newRow("fast, Shift let go first") << 2 << QList<int>{shift, right, -shift, -right};
        QTest::newRow("fast, arrow let go first") << 2 << QList<int>{shift, right, -right, -shift};
        QTest::newRow("Shift during a continuous jog") << 0 << QList<int>{right, shift, -right, -shift};
        QTest::newRow("Shift let go during a fast jog") << 0 << QList<int>{shift, right, -shift, -right};
    }
    void jogRelease()
    {
        QFETCH(int, steps);
        QFETCH(QList<int>, keys);
        Panel p(m);
        for (int i = 0; i < steps; ++i)
            p.button("pbJogDist")->click();
        const double x0 = drive("X")->position();
        for (int k : keys) {
            p.key(qAbs(k), k > 0);
            if (k == Qt::Key_Right)
                QTRY_VERIFY(qAbs(drive("X")->position() - x0) > 0.01);
        }
        QVERIFY(settled("X"));
    }

    void stepChangeStopsJog()
    {
        Panel p(m);
        const double x0 = drive("X")->position();
        p.key(Qt::Key_Right, true);
        QTRY_VERIFY(drive("X")->position() > x0 + 0.01);
        p.button("pbJogDist")->click();
        QVERIFY(settled("X"));
        p.key(Qt::Key_Right, false);
    }

    void steps()
    {
        QObject scope;   // ends the pop-up watchers with the test
        Panel p(m);
        QToolButton *step = p.button("pbJogDist");
        QStringList seen;
        for (int i = 0; i < 5; ++i) {
            step->click();
            seen << step->text();
        }
        QCOMPARE(seen, (QStringList{"5.00", "1.00", "0.10", "0.01", "JOG"}));

        whenOpen<ZqEnterNum>(&scope, [](ZqEnterNum *d) {
            QCOMPARE(d->ui.label->text(), QStringLiteral("Enter step one move"));
            d->ui.doubleSpinBox->setValue(0.5);
            d->accept();
        });
        p.menuAction(step->menu(), QStringLiteral("Set step"))->trigger();
        QCOMPARE(step->text(), QStringLiteral("0.5"));
        QCOMPARE(p.widget->calcStepMov(), 0.5f);

        const double x0 = drive("X")->position();
        const double place0 = m.sim.state(QStringLiteral("axis 0"), QStringLiteral("place")).toDouble();
        p.key(Qt::Key_Right, true);
        p.key(Qt::Key_Right, false);
        QTRY_COMPARE(drive("X")->position(), x0 + 0.5);
        // The simulator's axis went there too, to within a step (one count a step here).
        const double moved = (m.sim.state(QStringLiteral("axis 0"), QStringLiteral("place")).toDouble() - place0)
                             * drive("X")->getStepSize();
        QVERIFY2(qAbs(moved - 0.5) <= drive("X")->getStepSize(), qPrintable(QString::number(moved)));
        QVERIFY(settled("X"));
        step->click();
        QCOMPARE(step->text(), QStringLiteral("1.00"));
    }

    void driveMenu_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("gcode");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("Z") << "Z" << "G49" << QStringList{"Z", "0", "1/2", "set H pause", "Find", "Teach", "Enable"}
                           << QStringList{"calc H tool", "pid"};
        QTest::newRow("X2 on an encoder axis") << "X2" << "G49" << QStringList{"Enable", "pid"} << QStringList{};
        QTest::newRow("Z under G43 H1") << "Z" << "G43 H1" << QStringList{"calc H tool"} << QStringList{};
        QTest::newRow("Z under G43 H0") << "Z" << "G43 H0" << QStringList{} << QStringList{"calc H tool"};
        QTest::newRow("X") << "X" << "G43 H1" << QStringList{"1/2", "Reset alarm"}
                           << QStringList{"set H pause", "calc H tool"};
        QTest::newRow("X2") << "X2" << "G49" << QStringList{"X2", "0", "Verify"} << QStringList{"1/2"};
    }
    void driveMenu()
    {
        QObject scope;   // ends the pop-up watchers with the test
        QFETCH(QString, name);
        QFETCH(QString, gcode);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Panel p(m);
        m.machine->getGCode()->loadStr(gcode);
        ZqAxis *axis = drive(QStringLiteral("X2"))->mainAxis();
        const bool encoder = QByteArray(QTest::currentDataTag()).contains("encoder");
        axis->setTypeMotor(encoder ? ZqAxis::AXIS_encoderStepMotor : ZqAxis::AXIS_stepMotor);
        QStringList shown;
        whenOpen<QMenu>(&scope, [&shown](QMenu *menu) {
            shown = entries(menu);
            menu->close();
        });
        emit p.row(name).label->changedPress(name, ZqGAxisLabel::pressName);
        QVERIFY(!shown.isEmpty());
        for (const QString &e : present)
            QVERIFY2(shown.contains(e), qPrintable(e));
        for (const QString &e : absent)
            QVERIFY2(!shown.contains(e), qPrintable(e));
        axis->setTypeMotor(ZqAxis::AXIS_stepMotor);
    }

    // "pid" → "Axis 3" asks the window for the PID editor of that axis.
    void pidEntryAsksForTheEditor()
    {
        QObject scope;
        Panel p(m);
        ZqAxis *axis = drive(QStringLiteral("X2"))->mainAxis();
        axis->setTypeMotor(ZqAxis::AXIS_encoderStepMotor);
        QList<QPair<ZqAxis *, QString>> asked;
        QObject::connect(p.widget, &ZqPositionWidget::editPidRequested, &scope,
                         [&asked](ZqAxis *a, const QString &title) { asked.append({a, title}); });
        whenOpen<QMenu>(&scope, [](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->menu() && a->text() == QLatin1String("pid"))
                    a->menu()->actions().first()->trigger();
            menu->close();
        });
        emit p.row(QStringLiteral("X2")).label->changedPress(QStringLiteral("X2"), ZqGAxisLabel::pressName);
        axis->setTypeMotor(ZqAxis::AXIS_stepMotor);
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first, axis);
        QCOMPARE(asked.first().second, QStringLiteral("Axis %1").arg(axis->getIndex()));
    }

    // The table keeps H without the wear: the applied length H + Hw is the
    // one that makes the work Z read what was entered.
    void calcHTool_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("G43") << "G43 H1";
        QTest::newRow("G44") << "G44 H1";
    }
    void calcHTool()
    {
        QObject scope;   // ends the pop-up watchers with the test
        QFETCH(QString, mode);
        Panel p(m);
        ZqGCode *g = m.machine->getGCode();
        g->setDataTool(1, QStringLiteral("H"), 5.0);
        g->setDataTool(1, QStringLiteral("Hw"), 1.0);
        QCOMPARE(g->loadStr(mode), QString());
        // A jog of an earlier test may have stopped Z between the box's
        // steps: the work Z must read what was entered, as the box rounds it.
        double entered = qQNaN();
        whenOpen<QMenu>(&scope, [&entered](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->text() == QLatin1String("calc H tool")) {
                    whenOpen<ZqEnterNum>(menu, [&entered](ZqEnterNum *d) {
                        d->ui.doubleSpinBox->setValue(d->ui.doubleSpinBox->value() + 3);
                        entered = d->ui.doubleSpinBox->value();
                        d->accept();
                    });
                    a->trigger();
                }
            menu->close();
        });
        const double before = m.machine->getCurPositionSC(QStringLiteral("Z"));
        emit p.row("Z").label->changedPress(QStringLiteral("Z"), ZqGAxisLabel::pressName);
        QVERIFY(!qIsNaN(entered));
        QVERIFY(qAbs(entered - (before + 3)) < 0.01);
        QVERIFY2(qAbs(m.machine->getCurPositionSC(QStringLiteral("Z")) - entered) < 1e-9,
                 qPrintable(QString::number(m.machine->getCurPositionSC(QStringLiteral("Z")), 'g', 17)));
        QCOMPARE(g->getDataToolNum(1, QStringLiteral("Hw"), 0), 1.0);
    }

    // A left click switches an effective safe probe off and otherwise on,
    // remembering the opposite for the automatic switch; the right click's
    // menu sets the action and toggles the probe simulation.
    void probeIndicator()
    {
        QObject scope;   // ends the pop-up watchers with the test
        Panel p(m);
        ZqGMachine *machine = m.machine.get();
        auto *indicator = p.child<QLabel>("labelInProbe");
        machine->setEnableAutoSafeProbe(true);
        machine->setActSafeProbe(2);
        machine->setSafeProbe(false);
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(machine->isSafeProbe());
        QVERIFY(!machine->isAutoSafeProbe());
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(!machine->isSafeProbe());
        QVERIFY(machine->isAutoSafeProbe());

        const auto choose = [&scope](const QString &entry, QStringList *checked) {
            whenOpen<QMenu>(&scope, [entry, checked](QMenu *menu) {
                checked->clear();
                for (QAction *a : menu->actions())
                    if (a->isChecked())
                        *checked << a->text();
                for (QAction *a : menu->actions())
                    if (a->text() == entry)
                        a->trigger();
                menu->close();
            });
        };
        QStringList checked;
        choose(QStringLiteral("SD stop"), &checked);
        QTest::mouseClick(indicator, Qt::RightButton);
        QCOMPARE(checked, (QStringList{"autoset", "EMG stop"}));
        QCOMPARE(machine->getActSafeProbe(), 1);

        choose(QStringLiteral("Simulation"), &checked);
        QTest::mouseClick(indicator, Qt::RightButton);
        QVERIFY(SGProbe::simulation);
        choose(QStringLiteral("Simulation"), &checked);
        QTest::mouseClick(indicator, Qt::RightButton);
        QCOMPARE(checked, (QStringList{"autoset", "Simulation"}));
        QVERIFY(!SGProbe::simulation);

        // The action stored reaches the planner at the next switch: none with 0.
        choose(QStringLiteral("no action"), &checked);
        QTest::mouseClick(indicator, Qt::RightButton);
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(!machine->isSafeProbe());
        machine->setActSafeProbe(2);
        machine->setSafeProbe(false);
    }

    // Control alone, pressed and released, clicks stop anywhere in the
    // window; with another key, a click or the wheel between it stops nothing.
    void controlStop_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("elsewhere");   // pressed in a window of its own
        QTest::addColumn<int>("stops");
        QTest::newRow("Control alone") << QString() << false << 1;
        QTest::newRow("Ctrl+C in the editor") << "C" << false << 0;
        QTest::newRow("Ctrl+wheel") << "wheel" << false << 0;
        QTest::newRow("Ctrl+click") << "click" << false << 0;
        QTest::newRow("another window") << QString() << true << 0;
    }
    void controlStop()
    {
        QFETCH(QString, between);
        QFETCH(bool, elsewhere);
        QFETCH(int, stops);
        Panel p(m);
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QSignalSpy clicks(p.button("pbStop"), &QToolButton::clicked);
        p.editor->setFocus();
        QTRY_VERIFY(p.editor->hasFocus());
        QLineEdit other;
        QWidget *to = elsewhere ? &other : p.editor;
        QTest::keyPress(to, Qt::Key_Control);
        if (between == "C") {
            QTest::keyPress(to, Qt::Key_C, Qt::ControlModifier);
            QTest::keyRelease(to, Qt::Key_C, Qt::ControlModifier);
        } else if (between == "wheel") {
            QWheelEvent wheel(QPointF(5, 5), QPointF(p.editor->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(p.editor, &wheel);
        } else if (between == "click") {
            QTest::mouseClick(p.editor, Qt::LeftButton, Qt::ControlModifier);
        }
        QCOMPARE(clicks.count(), 0);   // never on the press
        QTest::keyRelease(to, Qt::Key_Control);
        QCOMPARE(clicks.count(), stops);
    }

    // Space clicks pause wherever the keyboard is in the window, except in a
    // text entry, where it types.
    void spacePause_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<QString>("typed");
        QTest::newRow("the panel") << "panel" << 1 << QString();
        QTest::newRow("an editor") << "editor" << 0 << " ";
        QTest::newRow("a read-only editor") << "read-only" << 1 << QString();
        QTest::newRow("another window") << "elsewhere" << 0 << " ";
    }
    void spacePause()
    {
        QFETCH(QString, where);
        QFETCH(int, pauses);
        QFETCH(QString, typed);
        Panel p(m);
        QSignalSpy clicks(p.button("pbPause"), &QToolButton::clicked);
        QLineEdit other;
        p.editor->setReadOnly(where == "read-only");
        QLineEdit *editor = where == "elsewhere" ? &other : p.editor;
        QTest::keyClick(where == "panel" ? static_cast<QWidget *>(p.widget) : editor, Qt::Key_Space);
        QCOMPARE(clicks.count(), pauses);
        QCOMPARE(editor->text(), typed);
    }

    // Escape resets only from the panel; Tab in the command line gives the
    // keys back to the panel.
    void escapeAndTab()
    {
        Panel p(m);
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QVERIFY(m.loadProgram(QStringLiteral("G1 X1 F60\n")));
        p.button("pbStart")->click();
        QVERIFY(m.machine->isReadyRunList());
        QTest::keyClick(p.editor, Qt::Key_Escape);
        QVERIFY(m.machine->isReadyRunList());
        p.widget->setFocus();
        QTRY_VERIFY(p.widget->hasFocus());
        QTest::keyClick(p.widget, Qt::Key_Escape);
        QVERIFY(!m.machine->isReadyRunList());

        QLineEdit *command = p.child<QComboBox>("cbExGCode")->lineEdit();
        command->setFocus();
        QTRY_VERIFY(command->hasFocus());
        QTest::keyClick(command, Qt::Key_Tab);
        QVERIFY(p.widget->hasFocus());
    }

    // A command pasted into the command line runs whole or is refused
    // whole, saying why: a long comment is no reason to cut it, and a paste
    // longer than any G-code line is not cut into a shorter command. A
    // sub-program call runs the loaded program's sub-program, as the same
    // line in the program does, and one it does not hold is refused.
    void commandLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("x");   // where it moves X; NaN: refused
        QTest::addColumn<QString>("refusal");
        const QString comment = QStringLiteral("G0 X1.5 (%1)");
        QTest::newRow("a long comment, kept whole") << comment.arg(QString(40000, 'c')) << 1.5 << QString();
        const QString tooLong = "The command is not run: a line of it is longer than 65536 bytes, which no G-code line needs.";
        QTest::newRow("longer than any G-code line") << comment.arg(QString(70000, 'c')) << qQNaN() << tooLong;
        // Two bytes a character: 80 000 bytes in fewer characters than the limit.
        QTest::newRow("non-ASCII, longer in bytes") << comment.arg(QString(40000, QChar(0xe9))) << qQNaN() << tooLong;
        QTest::newRow("sub-program of the loaded program") << "M98 P100" << 3.25 << QString();
        QTest::newRow("no such sub-program") << "M98 P9999" << qQNaN() << "The sub-program O9999 is not in the program \"prog\".";
    }
    void commandLine()
    {
        QFETCH(QString, command);
        QFETCH(double, x);
        QFETCH(QString, refusal);
        Panel p(m);
        QVERIFY(m.loadProgram(QStringLiteral("G0 X5\nM30\nO100\nG0 X2\nG0 X3.25\nM99\n")));
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        const double x0 = drive("X")->position();
        ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
        // What the command caused: every message but the link's own news,
        // which a loaded host may bring at any time (a long ping).
        const QObject *link = m.device();
        const auto caused = [&messages, link] {
            QList<QList<QVariant>> calls;
            for (const QList<QVariant> &call : messages) {
                const QObject *sender = call.at(0).value<QObject *>();
                while (sender && sender != link)
                    sender = sender->parent();
                if (!sender)
                    calls << call;
            }
            return calls;
        };
        // Keys go to the box, which hands them to its line.
        auto *box = p.child<QComboBox>("cbExGCode");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QApplication::clipboard()->setText(command);
        QTest::keySequence(box, QKeySequence::Paste);
        QTest::keyClick(box, Qt::Key_Return);
        if (qIsNaN(x)) {
            QTRY_COMPARE(spyTexts(caused(), 1), QStringList{refusal});
            QCOMPARE(caused().at(0).at(2).toInt(), -1);
            QVERIFY(!m.machine->isReadyRunList());
            QCOMPARE(drive("X")->position(), x0);
            return;
        }
        QVERIFY(m.machine->isReadyRunList());
        p.button("pbStart")->click();
        // Within one step of the controller's.
        QTRY_VERIFY2(qAbs(drive("X")->position() - x) < 0.01, qPrintable(QString::number(drive("X")->position())));
        QVERIFY(settled("X"));
        QVERIFY2(caused().isEmpty(), qPrintable(spyTexts(caused(), 1).join('|')));
    }

    // One hold of a jog key is one jog, however the window system repeats
    // it: marked repeats, unmarked press and release pairs of one time
    // stamp, or presses without releases. Only the real release stops it.
    void heldKeyJogsOnce_data()
    {
        QTest::addColumn<int>("stepClicks");   // on the step button before: 0 JOG, 2 a step of 1.00
        QTest::addColumn<QStringList>("hold");
        const QStringList unmarked{"p100", "r200", "p200", "r240", "p240", "r280", "p280"};
        QTest::newRow("marked repeats") << 0 << QStringList{"p100", "r200*", "p200*", "r240*", "p240*"};
        QTest::newRow("unmarked pairs of one time stamp") << 0 << unmarked;
        QTest::newRow("presses without releases") << 0 << QStringList{"p100", "p200", "p240", "p280"};
        QTest::newRow("a step of 1.00, unmarked pairs") << 2 << unmarked;
    }
    void heldKeyJogsOnce()
    {
        QFETCH(int, stepClicks);
        QFETCH(QStringList, hold);
        Panel p(m);
        for (int i = 0; i < stepClicks; ++i)
            p.button("pbJogDist")->click();
        const double x0 = drive("X")->position();
        QCOMPARE(m.sim.control(QStringLiteral("log clear")).last(), QStringLiteral("ok"));
        sendKeys(p.widget, Qt::Key_Right, hold);
        QVERIFY(p.row("X").plus->isDown());
        if (stepClicks == 0)
            QVERIFY(drive("X")->isFlag(DRF_VEL));
        QTRY_COMPARE(axisCommands(), QStringList{"move"});
        sendKeys(p.widget, Qt::Key_Right, {"r900"});
        QTRY_VERIFY(!p.row("X").plus->isDown());
        QVERIFY(settled("X"));
        QCOMPARE(axisCommands().count(QStringLiteral("move")), 1);
        if (stepClicks > 0)
            QCOMPARE(drive("X")->position(), x0 + 1);
        else
            QVERIFY(drive("X")->position() > x0);
    }

    // A jog key whose release never reaches the panel: the jog ends when the
    // panel loses the focus or its window is deactivated, also with the
    // focus in a button of the panel, where the panel sees no focus loss.
    void lostReleaseStopsOnFocusLoss_data()
    {
        QTest::addColumn<bool>("focusInButton");
        QTest::addColumn<bool>("deactivate");   // else the focus moves to the editor
        QTest::newRow("focus to the editor") << false << false;
        QTest::newRow("window deactivated") << false << true;
        QTest::newRow("window deactivated, focus in a button") << true << true;
    }
    void lostReleaseStopsOnFocusLoss()
    {
        QFETCH(bool, focusInButton);
        QFETCH(bool, deactivate);
        Panel p(m);
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        // A button takes the arrows itself and passes Page Up on to the panel.
        QWidget *focus = focusInButton ? static_cast<QWidget *>(p.button("pbJogDist")) : p.widget;
        const int key = focusInButton ? Qt::Key_PageUp : Qt::Key_Right;
        const QString axis = focusInButton ? QStringLiteral("Z") : QStringLiteral("X");
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        const double x0 = drive(axis)->position();
        sendKeys(focus, key, {"p100"});
        QTRY_VERIFY(drive(axis)->position() > x0 + 0.01);
        QWidget other;
        if (deactivate) {
            other.show();
            QApplication::setActiveWindow(&other);
            QTRY_VERIFY(!p.window.isActiveWindow());
        } else {
            p.editor->setFocus();
        }
        QVERIFY(!p.row(axis).plus->isDown());
        QVERIFY(settled(axis));
    }

    // The feed read-out during a run is the executing element's feed with
    // the override: the controller's planner moves the axes on its own.
    void feedOfTheExecutingElement()
    {
        Panel p(m);
        QVERIFY(m.loadProgram(QStringLiteral("G1 X60 F120\nM30\n")));
        const double x0 = drive("X")->position();
        startRun(p.widget);
        QTRY_VERIFY(drive("X")->position() > x0 + 0.1);
        QTRY_COMPARE(p.child<QLabel>("labelF")->text(), QStringLiteral("F:120"));
        p.percentF()->setValue(150);
        QTRY_COMPARE(p.child<QLabel>("labelF")->text(), QStringLiteral("F:180"));
        p.button("pbStop")->click();
        QVERIFY(settled("X"));
        QTRY_COMPARE(p.child<QLabel>("labelF")->text(), QStringLiteral("F:0"));
        p.percentF()->setValue(100);
    }

    // The progress of a new run starts at 0, not at the line the last run
    // ended on; the time left does not grow while a pause moves nothing.
    void progressAndTimeLeft()
    {
        Panel p(m);
        auto *bar = p.child<QProgressBar>("proBar");
        auto *left = p.child<QLabel>("labelTimeLeft");
        const auto refresh = [&p] { QVERIFY(QMetaObject::invokeMethod(p.widget, "updateProgress")); };
        // A program longer than what is read before its start, its last run
        // stopped on the way with some progress shown.
        QString lines;
        for (int i = 0; i < 400; ++i)
            lines += QStringLiteral("G1 X%1 F120\n").arg(i % 2 ? 1 : 2);
        QVERIFY(m.loadProgram(lines + QStringLiteral("M30\n")));
        startRun(p.widget);
        QTRY_VERIFY((refresh(), bar->value() >= 5));
        m.machine->reset();
        QVERIFY(settled("X"));

        // From the start again: its lines are read on into the controller,
        // whose clock stands still.
        const auto release = qScopeGuard([this] { m.sim.control(QStringLiteral("speed 10")); });
        QCOMPARE(m.sim.control(QStringLiteral("speed 0")).last(), QStringLiteral("ok"));
        startRun(p.widget);
        QTRY_VERIFY(m.machine->getRunClock().line > m.machine->getRunClock().startLine
                    && m.machine->getRunClock().elapsedMs > 1200);
        refresh();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
        m.machine->reset();
        QCOMPARE(m.sim.control(QStringLiteral("speed 10")).last(), QStringLiteral("ok"));
        QVERIFY(settled("X"));

        startRun(p.widget);
        QTRY_VERIFY(m.machine->getRunClock().movingMs > 500
                    && m.machine->getRunClock().line > m.machine->getRunClock().startLine);
        p.button("pbPause")->click();
        // Paused once the controller says so; the machine's flag comes first.
        auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        QTRY_VERIFY(m.machine->isPause() && planner->getStatus() == plannerPaused);
        refresh();
        const QTime before = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
        QVERIFY2(before.isValid(), qPrintable(left->text()));
        const ZqGMachine::RunClock paused = m.machine->getRunClock();
        QTRY_VERIFY(m.machine->getRunClock().elapsedMs > paused.elapsedMs + 2500);
        refresh();
        // Lines read on during the pause may shorten the estimate; the wait never lengthens it.
        const QTime after = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
        QVERIFY2(after.isValid() && after <= before, qPrintable(left->text()));
        QCOMPARE(m.machine->getRunClock().movingMs, paused.movingMs);
        m.machine->reset();
    }

    // "Time left" is the work still to go from the start of the line in
    // execution, at the pace the controller kept over the lines it
    // completed, less the time it has spent on that line; work counts the
    // lines by the time their feeds take (a count of lines would be far off
    // on the second program). Until the lines completed hold a tenth of the
    // run's work, the pace counts only in part and the planned time the
    // rest: the time left lies between the two figures. The bar is the share
    // of the same work done, so the two tell the same story. How close the
    // estimate comes to the time a run really takes is a figure of the
    // panel's benchmark.
    void timeLeftEstimates_data()
    {
        QTest::addColumn<QVector<QPointF>>("moves");   // X and F of each line
        QTest::newRow("uniform lines") << uniformMoves();
        QTest::newRow("long slow lines, then short quick ones") << slowThenQuickMoves();
        QTest::newRow("a first long move") << firstLongMove();
    }
    void timeLeftEstimates()
    {
        QFETCH(QVector<QPointF>, moves);
        Panel p(m);
        auto *bar = p.child<QProgressBar>("proBar");
        auto *left = p.child<QLabel>("labelTimeLeft");
        QVERIFY(m.loadProgram(movesProgram(moves)));
        m.program->updateShowTraj();
        QVERIFY(waitForBuilds(m.program.get()));
        // The feed seconds of the lines up to each, from X0 where the
        // preview starts a program: worked out from the moves, not asked of
        // the preview.
        QVector<double> through;
        double x = 0;
        for (const QPointF &move : moves) {
            through << through.value(through.size() - 1) + std::abs(move.x() - x) / move.y() * 60;
            x = move.x();
        }
        const auto secondsThrough = [&through](int line) {
            return line < 0 ? 0.0 : through.at(qMin(line, through.size() - 1));
        };
        const double whole = through.last();
        // The seconds left at the pace of the lines completed and as
        // planned, at the clock's moment; the pace alone counts once a tenth
        // of the run's work is done.
        struct Figures
        {
            double pace, plan;
            bool paceAlone;
        };
        const auto figures = [&](const ZqGMachine::RunClock &c) {
            const double before = secondsThrough(c.baseLine - 1), upToNow = secondsThrough(c.executedLine - 1);
            const double inLine = (c.movingMs - c.lineMovingMs) / 1000.0;
            const double plan = whole - upToNow - inLine;
            const double done = upToNow - before;
            const double pace = done > 0 ? c.lineMovingMs / 1000.0 * (whole - upToNow) / done - inLine : plan;
            return Figures{qMax(0.0, pace), qMax(0.0, plan), done >= (whole - before) / 10};
        };

        struct Sample
        {
            double low, high;   // the figures of the clock read after and before the panel's
            int shown;
            int bar;
            double work;   // percent of the feed time done
        };
        QVector<Sample> samples;
        QTimer sampling;
        connect(&sampling, &QTimer::timeout, this, [&] {
            const ZqGMachine::RunClock before = m.machine->getRunClock();
            QVERIFY(QMetaObject::invokeMethod(p.widget, "updateProgress"));
            const ZqGMachine::RunClock after = m.machine->getRunClock();
            const QTime shown = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
            // The same line in execution from one read to the other.
            if (!shown.isValid() || before.executedLine != after.executedLine || before.baseLine != after.baseLine
                || before.baseLine < 0)
                return;
            const Figures a = figures(after), b = figures(before);
            const double low = a.paceAlone ? a.pace : qMin(a.pace, a.plan);
            const double high = b.paceAlone ? b.pace : qMax(b.pace, b.plan);
            samples.append({low, high, QTime(0, 0).secsTo(shown), bar->value(),
                            secondsThrough(before.executedLine - 1) / whole * 100});
        });
        startRun(p.widget);
        sampling.start(200);
        QVERIFY(waitFor([this] { return !m.machine->isRunGProgram(); }, 120000));
        sampling.stop();

        QVERIFY2(samples.size() > 20, qPrintable(QString::number(samples.size())));
        for (const Sample &s : qAsConst(samples)) {
            // Whole seconds, cut; the preview keeps its times in single precision.
            QVERIFY2(s.shown >= std::floor(s.low - 1e-3) && s.shown <= s.high + 1e-3,
                     qPrintable(QStringLiteral("%1 s left shown, %2 to %3 s by the pace and the plan")
                                    .arg(s.shown).arg(s.low).arg(s.high)));
        }
        for (const Sample &s : qAsConst(samples)) {
            // Cut to whole percent.
            QVERIFY2(s.bar >= std::floor(s.work) - 1 && s.bar <= s.work + 0.01,
                     qPrintable(QStringLiteral("%1 % shown, %2 % of the work done").arg(s.bar).arg(s.work)));
        }
        for (int i = 1; i < samples.size(); ++i)
            QVERIFY(samples[i].bar >= samples[i - 1].bar);
        QVERIFY(samples.last().bar >= 90);
    }

    // A short line, then a long move: while the long move runs, the time
    // left only falls, and never stands above the run's planned time; it
    // was the pace of the short line stretched over the whole move, growing
    // with every second of it.
    void timeLeftFallsThroughAFirstLongMove()
    {
        Panel p(m);
        auto *left = p.child<QLabel>("labelTimeLeft");
        // From X0, where the preview starts the program.
        QVERIFY(m.machine->runGCode(QStringLiteral("G90 G0 X0")));
        m.machine->startMov();
        QVERIFY(waitFor([this] {
            return qAbs(m.machine->getCurrentPositionActivSC().x) < 1e-6 && !m.machine->isReadyRunList();
        }) && settled("X"));
        const QVector<QPointF> moves = firstLongMove();
        QVERIFY(m.loadProgram(movesProgram(moves)));
        m.program->updateShowTraj();
        QVERIFY(waitForBuilds(m.program.get()));
        double planned = 0, x = 0;
        for (const QPointF &move : moves) {
            planned += std::abs(move.x() - x) / move.y() * 60;
            x = move.x();
        }
        QVector<int> shownInLongMove;
        QTimer sampling;
        connect(&sampling, &QTimer::timeout, this, [&] {
            const ZqGMachine::RunClock before = m.machine->getRunClock();
            QVERIFY(QMetaObject::invokeMethod(p.widget, "updateProgress"));
            const QTime shown = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
            if (shown.isValid() && before.executedLine == 1 && m.machine->getRunClock().executedLine == 1)
                shownInLongMove << QTime(0, 0).secsTo(shown);
        });
        startRun(p.widget);
        sampling.start(100);
        QVERIFY(waitFor([this] { return !m.machine->isRunGProgram(); }, 120000));
        sampling.stop();

        QVERIFY2(shownInLongMove.size() > 10, qPrintable(QString::number(shownInLongMove.size())));
        QStringList all;
        for (int s : qAsConst(shownInLongMove))
            all << QString::number(s);
        for (int i = 1; i < shownInLongMove.size(); ++i)
            QVERIFY2(shownInLongMove[i] <= shownInLongMove[i - 1], qPrintable(all.join(' ')));
        QVERIFY2(shownInLongMove.first() <= planned, qPrintable(all.join(' ')));
        QVERIFY2(shownInLongMove.last() < shownInLongMove.first(), qPrintable(all.join(' ')));
    }

    // The time left against the run itself, on the simulator's own clock at
    // its fixed speed: the time left over the time moved so far is checked
    // against the time the simulator still took over the time it had taken.
    // Long rapids come first and feed moves after, so an estimate that left
    // the rapids out, or took them at another speed, would be far off.
    void timeLeftAgainstTheSimulatorClock()
    {
        Panel p(m);
        auto *left = p.child<QLabel>("labelTimeLeft");
        // The simulator moves rapids at 100000 counts a second: the drives'
        // rapid speed is made that.
        const QString quick = QStringLiteral("main,0,2000,%1,-2000").arg(100000 * 60.0 / 1600 / 16);
        QStringList pads;
        for (const QString &name : {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}) {
            pads << drive(name)->getPad()->toString();
            drive(name)->getPad()->fromString(quick);
        }
        const auto restore = qScopeGuard([&] {
            for (const QString &name : {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")})
                drive(name)->getPad()->fromString(pads.takeFirst());
        });
        QString program;
        for (int i = 0; i < 30; ++i)
            program += QStringLiteral("G0 X300\nG0 X0\n");
        for (int i = 0; i < 20; ++i)
            program += QStringLiteral("G1 X10 F300\nG1 X0\n");
        QVERIFY(m.loadProgram(program + QStringLiteral("M30\n")));
        m.program->updateShowTraj();
        QVERIFY(waitForBuilds(m.program.get()));
        const auto simSeconds = [this] { return m.sim.control(QStringLiteral("time")).value(0).toDouble() / 1000; };

        struct Sample
        {
            double shown, movedHost, simAt;
        };
        QVector<Sample> samples;
        QTimer sampling;
        connect(&sampling, &QTimer::timeout, this, [&] {
            const ZqGMachine::RunClock clock = m.machine->getRunClock();
            QVERIFY(QMetaObject::invokeMethod(p.widget, "updateProgress"));
            const QTime shown = QTime::fromString(left->text(), QStringLiteral("hh:mm:ss"));
            if (shown.isValid() && clock.executedLine > clock.baseLine + 1)
                samples.append({double(QTime(0, 0).secsTo(shown)), clock.movingMs / 1000.0, simSeconds()});
        });
        // Started on a standing clock, so that the run's first move starts
        // at a known time of the simulator's.
        const auto release = qScopeGuard([this] { m.sim.control(QStringLiteral("speed 10")); });
        QCOMPARE(m.sim.control(QStringLiteral("speed 0")).last(), QStringLiteral("ok"));
        startRun(p.widget);
        QTRY_VERIFY(m.sim.state("planner", "count").toInt() > 0);
        const double simStart = simSeconds();
        QCOMPARE(m.sim.control(QStringLiteral("speed 10")).last(), QStringLiteral("ok"));
        sampling.start(200);
        QVERIFY(waitFor([this] { return !m.machine->isRunGProgram(); }, 120000));
        const double simEnd = simSeconds();
        sampling.stop();

        int checked = 0;
        for (const Sample &s : qAsConst(samples)) {
            // The share still to go, as the simulator ran it, in the host's
            // seconds moved so far. Until a tenth of the work is done the
            // estimate leans on the planned time, which the simulator's
            // fast clock beats tenfold: compared from a fifth of the run on.
            if (s.simAt - simStart < (simEnd - simStart) / 5)
                continue;
            const double expected = s.movedHost * (simEnd - s.simAt) / (s.simAt - simStart);
            if (expected < 3)
                continue;
            ++checked;
            // Whole seconds, cut; the ends of the run read through the planner's poll.
            QVERIFY2(s.shown >= std::floor(expected * 0.7) && s.shown <= expected * 1.3,
                     qPrintable(QStringLiteral("%1 s left shown, %2 s by the simulator's clock")
                                    .arg(s.shown).arg(expected)));
        }
        QVERIFY2(checked >= 5, qPrintable(QString::number(checked)));
    }

    // After a stop the modal line shows the state of the element where
    // motion stopped, not that of the lines read ahead of it.
    void modalLineAfterStop()
    {
        Panel p(m);
        QVERIFY(m.loadProgram(QStringLiteral("G17 G90 G1 X60 F120\nG18 G91 G1 X1\nM30\n")));
        const double x0 = drive("X")->position();
        startRun(p.widget);
        QTRY_VERIFY(drive("X")->position() > x0 + 0.1);
        QTRY_VERIFY(m.machine->getGCode()->getActivGCodeString().contains(QStringLiteral("G91 ")));
        p.button("pbStop")->click();
        QVERIFY(settled("X"));
        QVERIFY(QMetaObject::invokeMethod(p.widget, "updatePosition"));
        const QString modal = p.child<QLabel>("labelGCode")->text();
        QVERIFY2(modal.contains(QStringLiteral("G17 ")) && modal.contains(QStringLiteral("G90 ")), qPrintable(modal));
        QVERIFY2(!modal.contains(QStringLiteral("G18 ")) && !modal.contains(QStringLiteral("G91 ")), qPrintable(modal));
    }

    void startAtM6_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("line");   // -1: nothing starts
        QTest::newRow("no M6") << "G0 X1\nG0 X2\n" << -1;
        QTest::newRow("M6 on line 1") << "G0 X1\nT1 M6\nG0 X2\nG0 X3\n" << 2;
    }
    void startAtM6()
    {
        QObject scope;   // ends the pop-up watchers with the test
        QFETCH(QString, program);
        QFETCH(int, line);
        Panel p(m);
        QVERIFY(m.loadProgram(program));
        QString told;
        whenOpen<QMessageBox>(&scope, [&told](QMessageBox *box) {
            told = box->text();
            box->accept();
        });
        whenOpen<QInputDialog>(&scope, [](QInputDialog *d) {
            QCOMPARE(d->comboBoxItems(), QStringList{"Line 1 : T1 M6"});
            d->accept();
        });
        QMenu *programMenu = p.menuAction(p.mainMenu(), QStringLiteral("Program"))->menu();
        p.menuAction(programMenu, QStringLiteral("Start at M6..."))->trigger();
        if (line < 0) {
            QCOMPARE(told, QStringLiteral("The program has no line with M6."));
            QVERIFY(!m.machine->isReadyRunList());
        } else {
            QVERIFY(m.machine->isReadyRunList());
            QCOMPARE(m.machine->getRunClock().startLine, line);
        }
    }
};

// A controller that has no planner (nothing configured yet): the panel
// shows no run state of it, sends nothing and offers no run controls.
class tst_ZqPositionWidgetNoPlanner : public QObject
{
    Q_OBJECT

private slots:
    void noPlanner()
    {
        MachineFixture m;
        m.config = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<VeskarConfig/>\n");
        QVERIFY(m.start());
        QVERIFY(!m.device() || !m.device()->getModule(ZqModule::typeMPlanner));
        Panel p(m);
        for (const char *refresh : {"updatePosition", "updateProgress", "updateFlashButtons"})
            QVERIFY(QMetaObject::invokeMethod(p.widget, refresh));
        // Nor a link: the state says that no controller answers.
        QVERIFY(!m.device() || !m.device()->getModuleConnect());
        QCOMPARE(p.child<QLabel>("labelStatusME")->text(), QStringLiteral("no controller"));
        QVERIFY(!p.button("pbStart")->isEnabled());
        QVERIFY(!p.button("pbPause")->isEnabled());
        QVERIFY(!p.button("pbStop")->isEnabled());
        QVERIFY(!p.widget->isIdle());
        p.button("pbPlusFper")->click();
        QCOMPARE(m.machine->getPercentF(), 102.5f);
    }
};

// A machine of its own, whose link times out soon.
class tst_ZqPositionWidgetSilentController : public QObject
{
    Q_OBJECT

private slots:
    // A controller that falls silent in a run: the state reads "no
    // controller", in red, not the planner's last report, until it answers.
    void stateWithoutController()
    {
        MachineFixture lost;
        // The link is missed within a second of silence, not the fixture's ten.
        lost.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(1000, 0); };
        QVERIFY(lost.start());
        QVERIFY(lost.switchOnSettled());
        Panel p(lost);
        auto *state = p.child<QLabel>("labelStatusME");
        const auto colour = [state] { return state->palette().color(QPalette::WindowText); };
        QVERIFY(lost.loadProgram(QStringLiteral("G1 X200 F60\nM30\n")));
        p.button("pbStart")->click();
        p.button("pbStart")->click();
        QTRY_COMPARE(state->text(), QStringLiteral("run"));
        QCOMPARE(colour(), QColor(Qt::black));
        QCOMPARE(lost.sim.control(QStringLiteral("silence 3000")).last(), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("no controller"), 10000);
        QCOMPARE(colour(), QColor(Qt::red));
        QVERIFY(!p.child<QLabel>("labelConnect")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(lost.device()->getModuleConnect()->isConnect(), 10000);
        QTRY_VERIFY(state->text() != QStringLiteral("no controller"));
        QCOMPARE(colour(), QColor(Qt::black));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        tst_ZqPositionWidget t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        tst_ZqPositionWidgetNoPlanner t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        tst_ZqPositionWidgetSilentController t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_zqpositionwidget.moc"
