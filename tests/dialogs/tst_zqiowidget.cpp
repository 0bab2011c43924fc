/*
 * Checks the I/O monitor, a tab widget with one table per kind of input or output, from its models
 * up to real mouse clicks. The first tests build an offline device from chosen modules and look at
 * tabs, headers and flags. The others share one running simulated machine: a double click in the
 * monitor goes to the device, on to the simulated controller, and back as a report taken by the
 * device thread. That is why most results are awaited with QTRY. Dialogs are answered by handlers
 * that are set up before the click which opens them.
 */
#include <QtTest>

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableView>

#include "machinefixture.h"
#include "whenopen.h"
#include "zqencoder.h"
#include "zqenternum.h"
#include "zqiotablemodel.h"
#include "zqiowidget.h"
#include "zqmoduleaioput.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulepwm.h"
#include "zqpwm.h"

namespace {

QStringList tabTexts(const QTabWidget &tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i)
        texts << tabs.tabText(i);
    return texts;
}

// The number of sections is given by the caller, so the same helper serves rows and columns.
QStringList headers(const QAbstractItemModel *model, Qt::Orientation orientation, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << model->headerData(i, orientation, Qt::DisplayRole).toString();
    return texts;
}

// A device offline with the given modules: 2 inputs and 1 output, 2 PWM
// outputs, 2 analog inputs (the module's least) and 1 analog output, 2 encoders.
void addModules(Taviro &device, const QList<int> &kinds)
{
    for (int kind : kinds) {
        ZqModule *module = device.createModule(ZqModule::typeModule(kind));
        switch (kind) {
        case ZqModule::typeMIOPut: static_cast<ZqModuleIOPut *>(module)->Init(2, 1); break;
        case ZqModule::typeMPWM: static_cast<ZqModulePWM *>(module)->InitOut(2); break;
        case ZqModule::typeMAIOPut: static_cast<ZqModuleAIOPut *>(module)->Init(1, 1); break;
        case ZqModule::typeMEncoder: module->Init(2); break;
        }
    }
}

// Holds the device thread inside the first report of one element, once it
// has read the flags, until the test has done its change; notes what the
// element shows as the next report of it starts.
struct HeldReport
{
    // The members are static because the hook is a static function without an object of its own.
    // They are atomics and semaphores because the test thread and the device thread both use them.
    static inline std::atomic<ZqIOPut *> element{nullptr};
    // Never set back to 0, so the helper can hold a report once per run of the program.
    static inline std::atomic<int> reports{0};
    // -1 means that no second report has started yet; after that it is 0 or 1.
    static inline std::atomic<int> invBeforeNext{-1};
    static inline QSemaphore reached{0};
    static inline QSemaphore go{0};

    static void hook(ZqIOPut *e)
    {
        // Reports of other elements pass at once; just the chosen one is held.
        if (e != element)
            return;
        const int n = ++reports;
        if (n == 1) {
            reached.release();
            // The wait ends after five seconds at the latest, so a test that stops early does not
            // block the device thread for good.
            go.tryAcquire(1, 5000);
        } else if (n == 2) {
            invBeforeNext = e->isInv();
        }
    }
};

// QIcon has no comparison, so the cache key stands in for it. Two keys agree only when both icons
// are copies of the same one, which means stateIcon() has to hand out the same icon for the same
// arguments.
qint64 iconKey(const QAbstractItemModel *model, int row, int column)
{
    return model->data(model->index(row, column), Qt::DecorationRole).value<QIcon>().cacheKey();
}

} // namespace

// The I/O monitor: its tabs per module set, the models' headers, cells and
// icons, and the double-click actions reaching the simulated controller.
class tst_ZqIOWidget : public QObject
{
    Q_OBJECT
private slots:
    // One machine serves the whole run, so settings left by one test are there for the next. The
    // tests keep apart by working on different rows: outputs 3, 4, 5 and 6, for example, belong to
    // one test each.
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }

    void tabsPerModuleSet_data()
    {
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("none") << QList<int>() << QStringList();
        QTest::newRow("digital") << QList<int>{ZqModule::typeMIOPut} << QStringList{"DIN", "DOUT"};
        // The encoder module is created first, yet its tab comes last: the order of the tabs does
        // not follow the order of the modules.
        QTest::newRow("PWM and encoders") << QList<int>{ZqModule::typeMEncoder, ZqModule::typeMPWM}
                                          << QStringList{"OUTPWM", "ENC"};
        QTest::newRow("all") << QList<int>{ZqModule::typeMAIOPut, ZqModule::typeMEncoder, ZqModule::typeMPWM,
                                           ZqModule::typeMIOPut}
                             << QStringList{"DIN", "DOUT", "OUTPWM", "AIN", "AOUT", "ENC"};
    }

    void tabsPerModuleSet()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(QStringList, tabs);
        // Declared before the monitor and therefore destroyed after it, so the monitor never
        // outlives the device it shows.
        Taviro device;
        addModules(device, kinds);
        ZqIOWidget monitor;
        // The device has to be set before Init(), which is when the tabs for its modules are
        // expected to appear.
        monitor.setDevice(&device);
        monitor.Init();
        QCOMPARE(tabTexts(monitor), tabs);
    }

    void headersPerModel_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("DIN") << "DIN" << 2 << QStringList{"in", "inv", "label"};
        QTest::newRow("DOUT") << "DOUT" << 1 << QStringList{"out", "inv", "label"};
        QTest::newRow("OUTPWM") << "OUTPWM" << 2 << QStringList{"value", "Freq", "inv"};
        QTest::newRow("AIN") << "AIN" << 2 << QStringList{"ainput", "inv"};
        QTest::newRow("AOUT") << "AOUT" << 1 << QStringList{"aoutput", "inv"};
        QTest::newRow("ENC") << "ENC" << 2 << QStringList{"count"};
    }

    void headersPerModel()
    {
        QFETCH(QString, tab);
        QFETCH(int, rows);
        QFETCH(QStringList, columns);
        Taviro device;
        addModules(device, {ZqModule::typeMIOPut, ZqModule::typeMPWM, ZqModule::typeMAIOPut, ZqModule::typeMEncoder});
        ZqIOWidget monitor;
        monitor.setDevice(&device);
        monitor.Init();
        const QAbstractItemModel *model = monitor.view(tab)->model();
        QAbstractItemModelTester tester(const_cast<QAbstractItemModel *>(model));
        QCOMPARE(model->rowCount(), rows);
        QCOMPARE(headers(model, Qt::Horizontal, model->columnCount()), columns);
        // Row 0 has an empty header, the others their element index.
        QCOMPARE(headers(model, Qt::Vertical, rows).first(), QString());
        // DOUT and AOUT have a single row here, so there is no second header to read.
        if (rows > 1)
            QCOMPARE(headers(model, Qt::Vertical, rows).at(1), QStringLiteral("1"));
        // Offline, no element is enabled: no cell takes a double click but
        // an encoder's, which switches it on.
        QCOMPARE(model->flags(model->index(0, 0)), tab == "ENC" ? Qt::ItemIsEnabled : Qt::NoItemFlags);
        // One row past the end: the index is invalid, and the model has to answer with an invalid
        // value.
        QVERIFY(!model->data(model->index(rows, 0), Qt::DisplayRole).isValid());
    }

    void cellsShowTheElements()
    {
        ZqIOWidget monitor;
        monitor.setDevice(m.device());
        monitor.Init();
        // Output 1 sits in row 1. Its frequency is displayed in Hz with two decimals and its value
        // with three.
        auto *pwm = static_cast<ZqModulePWM *>(m.device()->getModule(ZqModule::typeMPWM))->getOut(1);
        pwm->setFreq(50);
        pwm->setOut(0.5f);
        const QAbstractItemModel *pwms = monitor.view("OUTPWM")->model();
        QTRY_COMPARE(pwms->data(pwms->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("50.00Hz"));
        QTRY_COMPARE(pwms->data(pwms->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("0.500"));

        // An input's state follows the controller.
        const QAbstractItemModel *ins = monitor.view("DIN")->model();
        // Created before the input changes, so the signal cannot slip by before the spy listens.
        QSignalSpy changed(ins, &QAbstractItemModel::dataChanged);
        // Switches the input on the controller's side; the monitor learns of it through a report.
        m.sim.control("input 5 1");
        QTRY_COMPARE(iconKey(ins, 5, 0), ZqIOTableModel::stateIcon(true).cacheKey());
        // The row is announced, so the view reads it again.
        QTRY_VERIFY(!changed.isEmpty() && changed.last().at(0).toModelIndex().row() == 5);
        // Checks the way back to the off icon and leaves the input as it was found.
        m.sim.control("input 5 0");
        QTRY_COMPARE(iconKey(ins, 5, 0), ZqIOTableModel::stateIcon(false).cacheKey());
    }

    // An output inverted since its last value is marked in its "inv" column.
    void changedInversionIsMarked()
    {
        ZqIOWidget monitor;
        monitor.setDevice(m.device());
        monitor.Init();
        const QAbstractItemModel *outs = monitor.view("DOUT")->model();
        ZqIOPut *out = io()->getOutput(6);
        QTRY_VERIFY(out->isEnable());
        // Before the change the icon is the unmarked one, so the mark seen later comes from this
        // inversion.
        QCOMPARE(iconKey(outs, 6, 1), ZqIOTableModel::stateIcon(out->isInv()).cacheKey());
        const bool inv = out->isInv();
        out->setInv(!inv);
        // The second argument of stateIcon() selects the marked icon.
        QTRY_COMPARE(iconKey(outs, 6, 1), ZqIOTableModel::stateIcon(!inv, true).cacheKey());
        // Returning to the old inversion has to remove the mark: it shows a difference from the
        // last value, not that a change once took place.
        out->setInv(inv);
        QTRY_COMPARE(iconKey(outs, 6, 1), ZqIOTableModel::stateIcon(inv).cacheKey());
    }

    // The operator inverts an output while the device thread takes a report
    // sent before it: the monitor keeps the inversion sent until a report
    // confirms it.
    void inversionDuringAReport()
    {
        ZqIOWidget monitor;
        show(monitor, "DOUT");
        ZqIOPut *out = io()->getOutput(5);
        QTRY_VERIFY(out->isEnable());
        const bool inv = out->isInv();
        // The element is chosen before the hook is installed, so the hook has its target from the
        // first report it sees.
        HeldReport::element = out;
        ZqIOPut::reportReadHook = &HeldReport::hook;
        // Runs on every way out, a failed check included. The hook is removed first so that no new
        // report gets held, then go is released in case the device thread is still waiting inside
        // one.
        const auto unhook = qScopeGuard([] {
            ZqIOPut::reportReadHook = nullptr;
            HeldReport::element = nullptr;
            HeldReport::go.release();
        });
        out->setOut(!out->isNow());   // answered by a report of the old inversion
        // From here on the device thread stands inside the report: it has read the old flags but
        // has not finished with them.
        QVERIFY(HeldReport::reached.tryAcquire(1, 5000));
        whenOpen<QMessageBox>(this, [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        doubleClick(monitor, "DOUT", 5, 1);
        // Has to hold while the old report is still being taken, so the monitor shows the
        // operator's choice without waiting for the controller.
        QCOMPARE(out->isInv(), !inv);
        HeldReport::go.release();
        QTRY_VERIFY(HeldReport::invBeforeNext != -1);
        // If the held report had put its old inversion back, the element would show it when the
        // next report starts. The wait above rules out the initial -1, which would also convert to
        // true.
        QCOMPARE(bool(HeldReport::invBeforeNext), !inv);
        QTRY_COMPARE(m.sim.state("ioput out 5", "inv"), QString::number(!inv));
        QCOMPARE(out->isInv(), !inv);
        // Whether the icon is marked depends on the previous value the element holds by now, so
        // the expectation is worked out from that flag: marked exactly when inversion and flagPrev
        // differ.
        const bool prev = out->getFlags() & ZqIOPut::flagPrev;
        QTRY_COMPARE(iconKey(monitor.view("DOUT")->model(), 5, 1),
                     ZqIOTableModel::stateIcon(!inv, !inv != prev).cacheKey());
    }

    void outputStateSwitchesWithoutAQuestion()
    {
        ZqIOWidget monitor;
        show(monitor, "DOUT");
        QTRY_VERIFY(io()->getOutput(3)->isEnable());
        bool asked = false;
        QObject watch;
        // Expected not to run. Should a question appear after all, it is closed at once and the
        // test fails on the flag instead of hanging in a modal box.
        whenOpen<QMessageBox>(&watch, [&asked](QMessageBox *box) {
            asked = true;
            box->reject();
        });
        doubleClick(monitor, "DOUT", 3, 0);
        QTRY_COMPARE(m.sim.state("ioput out 3", "value"), QStringLiteral("1"));
        QVERIFY(!asked);
        // A double click switches what the monitor shows: the controller's
        // report of the output on must have come back first.
        QTRY_VERIFY(io()->getOutput(3)->isNow());
        doubleClick(monitor, "DOUT", 3, 0);
        QTRY_COMPARE(m.sim.state("ioput out 3", "value"), QStringLiteral("0"));
    }

    void invertAsksFirst_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("state");
        QTest::newRow("input") << "DIN" << 3 << "invert input Taviro 3 ?" << "ioput in 3";
        QTest::newRow("output") << "DOUT" << 4 << "invert output Taviro::MIOPut 4 ?" << "ioput out 4";
    }

    void invertAsksFirst()
    {
        QFETCH(QString, tab);
        QFETCH(int, row);
        QFETCH(QString, question);
        QFETCH(QString, state);
        ZqIOWidget monitor;
        show(monitor, tab);
        const QString before = m.sim.state(state, "inv");
        // The cell takes no click until its element is enabled, so the double click has to wait
        // for the flags.
        QTRY_VERIFY(monitor.view(tab)->model()->flags(monitor.view(tab)->model()->index(row, 1)) != Qt::NoItemFlags);
        QString asked;
        whenOpen<QMessageBox>(this, [&asked](QMessageBox *box) {
            asked = box->text();
            // No comes first: the question must have appeared and the controller must keep its
            // inversion.
            box->button(QMessageBox::No)->click();
        });
        doubleClick(monitor, tab, row, 1);
        QCOMPARE(asked, question);
        QCOMPARE(m.sim.state(state, "inv"), before);
        whenOpen<QMessageBox>(this, [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        doubleClick(monitor, tab, row, 1);
        QTRY_VERIFY(m.sim.state(state, "inv") != before);
        // Inverted a second time to put the shared machine back as it was.
        whenOpen<QMessageBox>(this, [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        doubleClick(monitor, tab, row, 1);
        QTRY_COMPARE(m.sim.state(state, "inv"), before);
    }

    // The entry starts with the present label; Cancel keeps it, a confirmed
    // empty text clears it.
    void labelEntry()
    {
        ZqIOWidget monitor;
        show(monitor, "DIN");
        ZqIOPut *in = io()->getInput(2);
        QTRY_VERIFY(in->isEnable());
        in->setLabel(QStringLiteral("door"));
        QString started;
        whenOpen<QInputDialog>(this, [&started](QInputDialog *dialog) {
            started = dialog->textValue();
            // The text is emptied before the dialog is cancelled, so a monitor that took the text
            // without looking at the result would lose "door".
            dialog->setTextValue(QString());
            dialog->reject();
        });
        doubleClick(monitor, "DIN", 2, 2);
        QCOMPARE(started, QStringLiteral("door"));
        QCOMPARE(in->getLabel(), QStringLiteral("door"));
        whenOpen<QInputDialog>(this, [](QInputDialog *dialog) {
            dialog->setTextValue(QStringLiteral("guard door"));
            dialog->accept();
        });
        doubleClick(monitor, "DIN", 2, 2);
        QCOMPARE(in->getLabel(), QStringLiteral("guard door"));
        const QAbstractItemModel *ins = monitor.view("DIN")->model();
        // The new label is also read through the model, to show that the cell follows the element.
        QCOMPARE(ins->data(ins->index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("guard door"));
        whenOpen<QInputDialog>(this, [](QInputDialog *dialog) {
            dialog->setTextValue(QString());
            dialog->accept();
        });
        doubleClick(monitor, "DIN", 2, 2);
        QCOMPARE(in->getLabel(), QString());
    }

    // A disabled PWM output takes no double click; enabled, its frequency
    // dialog keeps to 1 to 30000 Hz and the value reaches the controller.
    void pwmFrequency()
    {
        ZqIOWidget monitor;
        show(monitor, "OUTPWM");
        ZqPWM *pwm = static_cast<ZqModulePWM *>(m.device()->getModule(ZqModule::typeMPWM))->getOut(0);
        pwm->setEnable(false);
        // The switch-off is complete only when the element itself reads as off; a click before
        // that could still open the dialog.
        QTRY_VERIFY(!pwm->isOn());
        bool opened = false;
        // On the heap so that it can be deleted halfway through the test. That takes its handler
        // away; left in place, it could reject the dialog that the enabled output opens next.
        auto *watch = new QObject;
        whenOpen<ZqEnterNum>(watch, [&opened](ZqEnterNum *dialog) {
            opened = true;
            dialog->reject();
        });
        doubleClick(monitor, "OUTPWM", 0, 1);
        QVERIFY(!opened);
        delete watch;
        pwm->setEnable(true);
        QTRY_VERIFY(pwm->isOn());
        double minimum = 0, maximum = 0;
        // The limits are copied while the dialog is open, since it is out of reach once the double
        // click returns. Capturing locals by reference works because the handler runs during that
        // double click.
        whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *dialog) {
            minimum = dialog->ui.doubleSpinBox->minimum();
            maximum = dialog->ui.doubleSpinBox->maximum();
            dialog->ui.doubleSpinBox->setValue(2000);
            dialog->accept();
        });
        doubleClick(monitor, "OUTPWM", 0, 1);
        QCOMPARE(minimum, 1.0);
        QCOMPARE(maximum, 30000.0);
        QTRY_COMPARE(m.sim.state("pwm out 0", "freq"), QStringLiteral("2000"));
        // The value column uses the same kind of dialog with an upper limit of 1 instead of 30000.
        whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *dialog) {
            maximum = dialog->ui.doubleSpinBox->maximum();
            dialog->ui.doubleSpinBox->setValue(0.25);
            dialog->accept();
        });
        doubleClick(monitor, "OUTPWM", 0, 0);
        QCOMPARE(maximum, 1.0);
        QTRY_COMPARE(m.sim.state("pwm out 0", "value"), QStringLiteral("0.25"));
        // Leaves the output switched off for whatever runs later on the shared machine.
        pwm->setEnable(false);
    }

    // An encoder that is off can be switched on: its cell takes the click.
    void encoderEnableToggles()
    {
        ZqIOWidget monitor;
        show(monitor, "ENC");
        ZqEncoder *encoder = static_cast<ZqModuleEncoder *>(m.device()->getModule(ZqModule::typeMEncoder))->getEncoder(1);
        // The test starts from an encoder that is off, which is also why the first question has to
        // offer enabling it.
        QVERIFY(!encoder->isOn());
        QString asked;
        whenOpen<QMessageBox>(this, [&asked](QMessageBox *box) {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        doubleClick(monitor, "ENC", 1, 0);
        QCOMPARE(asked, QStringLiteral("set enable encoder Taviro 1 ?"));
        QTRY_COMPARE(m.sim.state("encoder 1", "on"), QStringLiteral("1"));
        // The controller's answer has to reach the element before the second click, because the
        // question is worded after the state the element shows.
        QTRY_VERIFY(encoder->isOn());
        whenOpen<QMessageBox>(this, [&asked](QMessageBox *box) {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        doubleClick(monitor, "ENC", 1, 0);
        QCOMPARE(asked, QStringLiteral("set disable encoder Taviro 1 ?"));
        QTRY_COMPARE(m.sim.state("encoder 1", "on"), QStringLiteral("0"));
    }

private:
    // The cast is unchecked and relies on the module type asked for, so it fits a machine that has
    // a digital I/O module.
    ZqModuleIOPut *io() { return static_cast<ZqModuleIOPut *>(m.device()->getModule(ZqModule::typeMIOPut)); }

    // Puts the monitor on screen with the wanted tab in front, because mouse events need a table
    // that is laid out. The QVERIFY at the end leaves this helper only: the test is marked as
    // failed, but its caller goes on.
    void show(ZqIOWidget &monitor, const QString &tab)
    {
        monitor.setDevice(m.device());
        monitor.Init();
        monitor.resize(500, 700);
        monitor.setCurrentWidget(monitor.view(tab));
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    }

    // Sends real mouse events to one cell, so the view's own handling, flags included, decides
    // whether the action starts. When a dialog opens, the call returns after the dialog has been
    // closed.
    void doubleClick(ZqIOWidget &monitor, const QString &tab, int row, int column)
    {
        QTableView *view = monitor.view(tab);
        const QModelIndex index = view->model()->index(row, column);
        // Has to come before visualRect(): the rectangle of a row scrolled out of sight lies
        // outside the viewport, and the click would miss the cell.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // The single click makes this cell the pressed one. Without it the view would treat the
        // double click as a plain press, and nothing would be triggered.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Started once in initTestCase() and stopped in cleanupTestCase(); the tests with an offline
    // device of their own do not touch it.
    MachineFixture m;
};

QTEST_MAIN(tst_ZqIOWidget)
#include "tst_zqiowidget.moc"
