#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "machinefixture.h"
#include "sgprobe.h"
#include "whenopen.h"
#include "zqenternum.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqlabel.h"
#include "zqmoduleplanner.h"
#include "zqpositionwidget.h"
#include "zqvaluelabel.h"

namespace {

// The controller input the tests bind to the planner's start role.
constexpr int startInput = 5;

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

    // The drive stands still, the machine is idle and its planner stopped again.
    bool settled(const QString &name)
    {
        return waitFor([this, name] {
            return !drive(name)->isActiv() && !m.machine->isBusy() && m.machine->isPossiblyManual();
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
        const double before = m.machine->getCurPositionSC(QStringLiteral("Z"));
        whenOpen<QMenu>(&scope, [](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->text() == QLatin1String("calc H tool")) {
                    whenOpen<ZqEnterNum>(menu, [](ZqEnterNum *d) {
                        d->ui.doubleSpinBox->setValue(d->ui.doubleSpinBox->value() + 3);
                        d->accept();
                    });
                    a->trigger();
                }
            menu->close();
        });
        emit p.row("Z").label->changedPress(QStringLiteral("Z"), ZqGAxisLabel::pressName);
        QCOMPARE(m.machine->getCurPositionSC(QStringLiteral("Z")), before + 3);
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

    // Ctrl alone clicks stop anywhere in the window; Escape resets only from the panel.
    void keyboardStop()
    {
        Panel p(m);
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QSignalSpy stops(p.button("pbStop"), &QToolButton::clicked);
        p.editor->setFocus();
        QTRY_VERIFY(p.editor->hasFocus());
        QTest::keyPress(p.editor, Qt::Key_Control);
        QTest::keyRelease(p.editor, Qt::Key_Control);
        QCOMPARE(stops.count(), 1);
        QLineEdit elsewhere;
        QTest::keyPress(&elsewhere, Qt::Key_Control);
        QCOMPARE(stops.count(), 1);

        QVERIFY(m.loadProgram(QStringLiteral("G1 X1 F60\n")));
        p.button("pbStart")->click();
        QVERIFY(m.machine->isReadyRunList());
        QTest::keyClick(p.editor, Qt::Key_Escape);
        QVERIFY(m.machine->isReadyRunList());
        p.widget->setFocus();
        QTRY_VERIFY(p.widget->hasFocus());
        QTest::keyClick(p.widget, Qt::Key_Escape);
        QVERIFY(!m.machine->isReadyRunList());

        // Tab in the command line gives the keys back to the panel.
        QLineEdit *command = p.child<QComboBox>("cbExGCode")->lineEdit();
        command->setFocus();
        QTRY_VERIFY(command->hasFocus());
        QTest::keyClick(command, Qt::Key_Tab);
        QVERIFY(p.widget->hasFocus());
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
// shows nothing of it, sends nothing and offers no run controls.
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
        QVERIFY(p.child<QLabel>("labelStatusME")->text().isEmpty());
        QVERIFY(!p.button("pbStart")->isEnabled());
        QVERIFY(!p.button("pbPause")->isEnabled());
        QVERIFY(!p.button("pbStop")->isEnabled());
        QVERIFY(!p.widget->isIdle());
        p.button("pbPlusFper")->click();
        QCOMPARE(m.machine->getPercentF(), 102.5f);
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
    return status;
}

#include "tst_zqpositionwidget.moc"
