/*
 * Exercises ZqEditIOWidget, a row that selects one element of a controller module by its index,
 * against a simulated controller started once for the class. A test binds the row with
 * setModule(), which sets its label and range, then sets an index and looks at the menu, the
 * colour or the latch. Input changes go through m.sim and reach the row after a delay, so those
 * tests poll with QTRY macros. The simulated inputs outlast a test, so each test that raises one
 * lowers it again.
 */
#include <QtTest>

#include <QMenu>

#include "machinefixture.h"
#include "whenopen.h"
#include "zqaxiswidget.h"
#include "zqeditiowidget.h"
#include "zqencoder.h"
#include "zqmoduleioput.h"
#include "zqpwm.h"

namespace {

// Counts the style changes a widget goes through: each set style sheet is one.
class StyleChanges : public QObject
{
public:
    int count = 0;
    // Returning false lets the event go on to the widget, so counting doesn't alter what is being
    // counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// Accepts a null menu, since createMenu() returns null for a row that has nothing to offer; null
// and an empty menu both give an empty list.
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    if (menu)
        for (const QAction *a : menu->actions())
            texts << a->text();
    return texts;
}

} // namespace

// The element selector row over the simulated controller's modules: index
// ranges, the menus by module kind, the state colour and the latch.
class tst_ZqEditIOWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }

    // Stands among the slots but is not run as a test: QtTest runs slots that take no parameters
    // and return void.
    ZqModule *module(ZqModule::typeModule kind) { return m.device()->getModule(kind); }

    void rangesByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        // The upper limits are the element counts of the simulated controller, six inputs for
        // example, as index 0 means no input.
        QTest::newRow("inputs") << int(ZqModule::typeMIOPut) << true << "input" << 0 << 6;
        QTest::newRow("outputs") << int(ZqModule::typeMIOPut) << false << "output" << 0 << 12;
        QTest::newRow("axes") << int(ZqModule::typeMAxis) << true << "axis" << 0 << 3;
        // Encoders start at -1 because encoder 0 is a real element, with a menu of its own in
        // menusByKind().
        QTest::newRow("encoders") << int(ZqModule::typeMEncoder) << true << "encoder" << -1 << 3;
        QTest::newRow("PWM outputs") << int(ZqModule::typeMPWM) << false << "out PWM" << 0 << 2;
        QTest::newRow("analog inputs") << int(ZqModule::typeMAIOPut) << true << "ainput" << 0 << 3;
    }

    void rangesByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, input);
        QFETCH(QString, label);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeModule(kind)), input);
        QCOMPARE(row.ui.label->text(), label);
        QCOMPARE(row.ui.spinBox->minimum(), minimum);
        QCOMPARE(row.ui.spinBox->maximum(), maximum);
        // Beyond the range: the minimum.
        row.setValue(maximum + 1);
        // A plain spin box would stop at its maximum. Here input 7 of 6 becomes 0 and encoder 4
        // becomes -1, so an index that doesn't exist isn't turned into a neighbouring element.
        QCOMPARE(row.value(), minimum);
        QVERIFY(row.isEnable());
    }

    void unboundRowIsHidden()
    {
        ZqEditIOWidget row;
        row.show();
        // A row without a module ignores this request, so the check box stays hidden.
        row.setCheckable(true);
        QVERIFY(row.ui.checkBox->isHidden());
        row.setModule(nullptr, true);
        // Binding null hides the row even though show() was called before. isHidden() is used
        // because it tells the row's own state, whatever its parent shows.
        QVERIFY(row.isHidden());
        QVERIFY(!row.isEnable() && !row.isChecked());
        QVERIFY(!row.createMenu());
    }

    void checkBoxEnablesTheRow()
    {
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeMIOPut), true);
        row.setCheckable(true);
        QVERIFY(!row.ui.checkBox->isHidden());
        QSignalSpy toggled(&row, &ZqEditIOWidget::toggle);
        row.setChecked(false);
        // A real change gives two signals, while the repeated call below gives one. A receiver
        // must therefore cope with a toggle that changes nothing.
        QCOMPARE(toggled.count(), 2);
        QVERIFY(!row.ui.spinBox->isEnabled() && !row.ui.label->isEnabled());
        QVERIFY(!row.isChecked());
        QVERIFY(!row.createMenu());
        row.setChecked(false);
        QCOMPARE(toggled.count(), 3);
    }

    void menusByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("input");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("menu");
        QTest::newRow("input") << int(ZqModule::typeMIOPut) << true << 2 << QStringList{"invers", "latch input"};
        QTest::newRow("output as it starts") << int(ZqModule::typeMIOPut) << false << 5 << QStringList{"invers"};
        QTest::newRow("encoder") << int(ZqModule::typeMEncoder) << true << 0 << QStringList{"0", ">>0", "invers"};
        QTest::newRow("no encoder") << int(ZqModule::typeMEncoder) << true << -1 << QStringList();
        // The direction counts as well as the kind: an encoder bound as an output and a PWM bound
        // as an input get no menu.
        QTest::newRow("encoder as output") << int(ZqModule::typeMEncoder) << false << 0 << QStringList();
        QTest::newRow("analog input") << int(ZqModule::typeMAIOPut) << true << 0 << QStringList();
        QTest::newRow("axis") << int(ZqModule::typeMAxis) << true << 1 << QStringList{"edit"};
        QTest::newRow("PWM as input") << int(ZqModule::typeMPWM) << true << 0 << QStringList();
    }

    void menusByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, input);
        QFETCH(int, index);
        QFETCH(QStringList, menu);
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeModule(kind)), input);
        // The index comes after the module, because the range it is checked against belongs to the
        // module.
        row.setValue(index);
        // The caller owns the menu it gets, so the pointer here deletes it.
        std::unique_ptr<QMenu> shown(row.createMenu());
        QCOMPARE(entries(shown.get()), menu);
    }

    void pwmMenuShowsItsFrequency()
    {
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeMPWM), false);
        row.setValue(1);
        QVERIFY(row.getPWM());
        // Set before the menu is created, as the entry's text is made from the frequency at that
        // moment.
        row.getPWM()->setFreq(1000);
        std::unique_ptr<QMenu> menu(row.createMenu());
        QCOMPARE(entries(menu.get()), QStringList({"invers", "F:1000Hz"}));
    }

    void activeInputIsRed()
    {
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeMIOPut), true);
        row.setValue(5);
        m.sim.control("input 5 1");
        // Polls, because the change has to come from the simulator and then be picked up by the
        // row's periodic refresh.
        QTRY_COMPARE(row.ui.spinBox->styleSheet(), ZqEditIOWidget::activeStyle);
        m.sim.control("input 5 0");
        QTRY_COMPARE(row.ui.spinBox->styleSheet(), QString());
    }

    // The next input that changes, even one that drops, is selected.
    void latchSelectsTheNextInput()
    {
        m.sim.control("input 4 1");
        auto *io = static_cast<ZqModuleIOPut *>(module(ZqModule::typeMIOPut));
        // Waits until the controller reports the input as high. Latching earlier could take this
        // rise, and not the later drop, for the next change.
        QTRY_VERIFY(io->getInput(4)->isNow());
        ZqEditIOWidget row;
        row.setModule(io, true);
        row.setValue(1);
        std::unique_ptr<QMenu> menu(row.createMenu());
        // Entry 1 of an input's menu is "latch input", after "invers".
        menu->actions().at(1)->trigger();
        QVERIFY(row.isLatching());
        // While the row waits for an input its index can't be typed, so the operator and the latch
        // can't both set it.
        QVERIFY(!row.ui.spinBox->isEnabled());
        QTRY_COMPARE(row.ui.spinBox->styleSheet(), ZqEditIOWidget::latchStyle);
        m.sim.control("input 4 0");
        QTRY_COMPARE(row.value(), 4);
        QVERIFY(!row.isLatching());
        QVERIFY(row.ui.spinBox->isEnabled());
        // A second choice of the entry cancels the latch.
        menu.reset(row.createMenu());
        menu->actions().at(1)->trigger();
        // A new menu is created for each look, since the check mark shows the latch state at the
        // time of creation.
        menu.reset(row.createMenu());
        QVERIFY(menu->actions().at(1)->isChecked());
        menu->actions().at(1)->trigger();
        QVERIFY(!row.isLatching());
    }

    // The refresh sets a style sheet only when the state changed: a steady
    // state costs no re-polish every 50 ms.
    void steadyStateIsNotRestyled()
    {
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeMIOPut), true);
        row.setValue(6);
        m.sim.control("input 6 1");
        // The colour has to settle before the counter is installed, so that the change to active
        // isn't counted.
        QTRY_COMPARE(row.ui.spinBox->styleSheet(), ZqEditIOWidget::activeStyle);
        StyleChanges changes;
        row.ui.spinBox->installEventFilter(&changes);
        // invokeMethod() runs the slot by name, at once on this thread, so five refreshes pass
        // without waiting for the timer.
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(&row, "update");
        QCOMPARE(changes.count, 0);
        m.sim.control("input 6 0");
        QTRY_COMPARE(row.ui.spinBox->styleSheet(), QString());
        // One new style sheet may cause more than one event, so the test asks for some change and
        // then for no further ones, not for an exact number.
        const int once = changes.count;
        QVERIFY(once > 0);
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(&row, "update");
        QCOMPARE(changes.count, once);
    }

    // "edit" opens the axis page in spindle mode, with its own buttons.
    void editOpensTheAxisPage()
    {
        ZqEditIOWidget row;
        row.setModule(module(ZqModule::typeMAxis), false);
        row.setValue(2);
        QStringList kinds;
        bool buttons = false;
        whenOpen<ZqAxisWidget>(this, [&](ZqAxisWidget *page) {
            for (int i = 0; i < page->ui.cbTypeMotor->count(); ++i)
                kinds << page->ui.cbTypeMotor->itemText(i);
            buttons = page->ui.buttonBox->isVisible();
            // Closes the page, which lets trigger() return below.
            page->reject();
        });
        std::unique_ptr<QMenu> menu(row.createMenu());
        menu->actions().at(0)->trigger();
        // Also shows that the page opened at all: the flag stays false if the handler was not
        // called.
        QVERIFY(buttons);
        QCOMPARE(kinds.mid(0, 2), QStringList({"noMotor", "spindleStepMotor"}));
    }

private:
    MachineFixture m;
};

QTEST_MAIN(tst_ZqEditIOWidget)
#include "tst_zqeditiowidget.moc"
