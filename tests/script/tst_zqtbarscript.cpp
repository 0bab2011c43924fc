/*
 * Runs script text on a hosted engine against a real tool bar and checks both sides: what the
 * script printed or was told, and which buttons, sliders and bar entries exist afterwards. A
 * script goes in through run() and its console lines come back from the recorder. Scripts that the
 * elements send leave the bar as runScript and return to the engine through the connection made in
 * init(). Removal is deferred, so tests that look for leftovers call flushDeletes() first.
 */
#include <QtTest>

#include "scriptprobe.h"
#include "zqdatacursor.h"
#include "zqevscripttimer.h"
#include "zqsliderscript.h"
#include "zqtbarscript.h"
#include "zqtbartool.h"
#include "zqtbuttonscript.h"

namespace {
// Carries out pending deleteLater() calls at once, for all objects. No event loop turns between
// two lines of a test, so without this a removed element would still be found among the bar's
// children.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A table whose cursor stands on the record of key 7, column "H".
class FakeTable : public ZqDataCursor
{
public:
    int curIndex() const override { return 7; }
    QString curData() const override { return QStringLiteral("H"); }
};
}

// A script tool bar on a real engine (hosted as the machine script is): the
// elements scripts make, their registration, removal and the scripts they send.
class tst_ZqTBarScript : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void duplicateNames();
    void nameOfAnotherGlobalRefused_data();
    void nameOfAnotherGlobalRefused();
    void removeElementsKeepsLockButtons();
    void removedElementsAreUnreachable();
    void resetSnippetRebuildsTheBar();
    void clickQueuesItsScriptOnce();
    void sliderDragQueuesOneTask();
    void enabledAndShownFollowTheBarEntry();
    void dataBars();
    void completionStartsAtAddButton();

private:
    QStringList run(const QString &script);
    std::unique_ptr<HostedScript> s;
    std::unique_ptr<ScriptRecorder> r;
    std::unique_ptr<ZqTBarScript> bar;
};

void tst_ZqTBarScript::init()
{
    s = std::make_unique<HostedScript>();
    r = std::make_unique<ScriptRecorder>(s->get());
    bar = std::make_unique<ZqTBarScript>("bar", s->get());
    (*s)->addObject(bar.get(), "TOOLBAR", "TOOLBAR.removeElements()");
    // Closes the loop from element to engine: without it a click or a slider move would emit and
    // nothing would run.
    connect(bar.get(), &ZqTBarScript::runScript, s->get(), [this](const QString &t) { (*s)->runScript(t, true); });
    // LIMIT and init are also the script variable and script function that
    // nameOfAnotherGlobalRefused() tries to take over.
    QVERIFY(s->load("var LIMIT = 5;\nfunction init() {}"));
    // Whatever loading reported is dropped, so that each test starts with empty lists.
    r->clear();
}

void tst_ZqTBarScript::cleanup()
{
    // The bar and the recorder were built on the host's engine, so they go before the host.
    bar.reset();
    r.reset();
    s.reset();
}

// Returns just the lines printed by the script given here; output of an earlier run() in the same
// test is not among them.
QStringList tst_ZqTBarScript::run(const QString &script)
{
    return r->run(*s, script);
}

void tst_ZqTBarScript::duplicateNames()
{
    QCOMPARE(run("TOOLBAR.addButton('GO', 'Start', 'x()', 'starts');"
                 "TOOLBAR.addButton('GO', 'Other', 'y()');"
                 "TOOLBAR.addButton('PLAIN');"
                 "SCRIPT.console(GO.isLock())"),
             QStringList("false"));
    ZqTButtonScript *go = bar->getButton("GO");
    QVERIFY(go);
    QCOMPARE(go->text(), QStringLiteral("Start"));
    QCOMPARE(go->toolTip(), QStringLiteral("starts"));
    // Three addButton() calls made two buttons: the second 'GO' was ignored and left text and tool
    // tip of the first as they were.
    QCOMPARE(bar->findChildren<ZqTButtonScript *>().size(), 2);
    QCOMPARE(bar->getButton("PLAIN")->text(), QStringLiteral("PLAIN"));
    QCOMPARE(bar->getButton("PLAIN")->toolTip(), QStringLiteral("PLAIN"));
    // Names are compared with their case.
    QVERIFY(!bar->getButton("go"));

    // A slider may share a button's name; it is the later global.
    QCOMPARE(run("TOOLBAR.addSlider('GO', 'z()'); TOOLBAR.addSlider('GO', 'w()');"
                 "SCRIPT.console(typeof GO.getValue)"),
             QStringList("function"));
    QCOMPARE(bar->findChildren<ZqSliderScript *>().size(), 1);
    // The bar still finds the button by name, although the script name GO now leads to the slider.
    QCOMPARE(bar->getButton("GO"), go);
}

// The use column is evaluated after the refused calls, so its result proves that the old global
// survived; the holder column is the word expected in the message.
void tst_ZqTBarScript::nameOfAnotherGlobalRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("use"); // what the script still reaches under the name
    QTest::addColumn<QString>("result");
    QTest::newRow("registered object") << "HMAP" << "object" << "typeof HMAP.hit" << "function";
    QTest::newRow("the bar itself") << "TOOLBAR" << "object" << "typeof TOOLBAR.addButton" << "function";
    // This button sits on a second bar, which shows that names are checked across the whole engine
    // and not for one bar alone.
    QTest::newRow("lock button") << "buttonM3" << "object" << "buttonM3.isLock()" << "true";
    QTest::newRow("script function") << "init" << "function" << "typeof init" << "function";
    QTest::newRow("script variable") << "LIMIT" << "variable" << "LIMIT" << "5";
    QTest::newRow("built-in object") << "Math" << "object" << "Math.abs(-2)" << "2";
}

// A button or slider never takes the name of another global: the height
// map's functions, say, would be gone. The refusal is told and makes nothing.
void tst_ZqTBarScript::nameOfAnotherGlobalRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, holder);
    QFETCH(QString, use);
    QFETCH(QString, result);
    (*s)->addObject(&s->probe, "HMAP");
    // A separate bar keeps the lock button out of the checks below, which expect the tested bar to
    // have no button of that name and no entry at all.
    ZqTBarScript other("other", s->get());
    other.addLockButton("buttonM3", "M3", "m()");
    QCOMPARE(run(QStringLiteral("TOOLBAR.addButton('%1', 'x', 'y()'); TOOLBAR.addSlider('%1', 'z()');"
                                "SCRIPT.console(%2)")
                     .arg(name, use)),
             QStringList(result));
    QVERIFY(!bar->getButton(name));
    QVERIFY(bar->findChildren<ZqSliderScript *>().isEmpty());
    QVERIFY(bar->actions().isEmpty());
    const QString taken = QStringLiteral("\"%1\" not added: the name is taken by a script %2.|1").arg(name, holder);
    // Both calls are refused separately, the button first. For LIMIT the two texts start with
    // "Button" and "Slider" and name a script variable as the holder.
    QCOMPARE(r->messages, (QStringList{"Button " + taken, "Slider " + taken}));
}

void tst_ZqTBarScript::removeElementsKeepsLockButtons()
{
    bar->removeElements(); // empty: nothing happens
    for (int n = 3; n <= 9; ++n)
        bar->addLockButton(QStringLiteral("buttonM%1").arg(n), QStringLiteral("M%1").arg(n), "m()");
    // B is locked by the script itself and thereby joins the seven lock buttons, M3 to M9, that
    // survive; A and S go.
    QCOMPARE(run("TOOLBAR.addButton('A'); TOOLBAR.addSlider('S'); TOOLBAR.addButton('B');"
                 "B.setLock(); TOOLBAR.removeElements();"
                 "SCRIPT.console(buttonM3.isLock())"),
             QStringList("true"));
    flushDeletes();
    QStringList left;
    for (ZqTButtonScript *b : bar->findChildren<ZqTButtonScript *>())
        left << b->getName();
    // Sorting makes the comparison independent of the order of children. Capitals sort before
    // small letters, so B leads.
    left.sort();
    QCOMPARE(left, (QStringList{"B", "buttonM3", "buttonM4", "buttonM5", "buttonM6", "buttonM7", "buttonM8",
                                "buttonM9"}));
    QVERIFY(bar->findChildren<ZqSliderScript *>().isEmpty());
    // Eight entries, 7 + 1, show that A and S took their bar entries with them and left no gaps.
    QCOMPARE(bar->actions().size(), 8);
}

// A removed element goes later, with its bar entry; then nothing reaches it:
// a script naming it fails cleanly and the engine's record of it is empty.
void tst_ZqTBarScript::removedElementsAreUnreachable()
{
    // GONE can still be used after removeElements() in the same script, because its deletion has
    // only been queued.
    QCOMPARE(run("TOOLBAR.addButton('GONE'); TOOLBAR.addSlider('SLID'); TOOLBAR.removeElements();"
                 "GONE.setText('still here until the event loop turns'); SCRIPT.console('ok')"),
             QStringList("ok"));
    flushDeletes();
    const ZqScriptData data = (*s)->getData();
    // The records of both names stay in the list; what has become null is the object each one
    // points to.
    QCOMPARE(data.tempObjects.size(), 2);
    for (const ZqObjectScript &o : data.tempObjects)
        QVERIFY2(!o.object, qPrintable(o.name));
    for (const char *call : {"GONE.setText('x')", "SLID.getValue()"}) {
        r->clear();
        // The call is accepted even though its object is gone. The error arises when the script
        // runs, hence the wait before counting.
        QVERIFY((*s)->runScript(call));
        QVERIFY(s->waitIdle());
        QCOMPARE(r->errors.size(), 1);
    }
    // A record without an object does not block its name: the same name can be added again and
    // works as new.
    QCOMPARE(run("TOOLBAR.addButton('GONE', 'back'); SCRIPT.console(GONE.isShow())"), QStringList("true"));
    QCOMPARE(bar->getButton("GONE")->text(), QStringLiteral("back"));
}

// Every enable runs TOOLBAR.removeElements() before init(), which makes the
// elements again; a button a script locked stays, but unnamed.
void tst_ZqTBarScript::resetSnippetRebuildsTheBar()
{
    QCOMPARE(run("TOOLBAR.addButton('KEEP'); KEEP.setLock(true); TOOLBAR.addButton('TEMP');"
                 "SCRIPT.console('made')"),
             QStringList("made"));
    // The pointer turns null when its button is destroyed, which tells a rebuilt TEMP from a kept
    // one.
    QPointer<ZqTButtonScript> temp = bar->getButton("TEMP");
    (*s)->setEnable(false);
    // The old TEMP must be off the bar before init() adds its own; otherwise the call would count
    // as a duplicate and the text would not become "new".
    QVERIFY(s->load("function init() { TOOLBAR.addButton('TEMP', 'new'); }"));
    flushDeletes();
    QVERIFY(!temp);
    QCOMPARE(bar->getButton("TEMP")->text(), QStringLiteral("new"));
    QVERIFY(bar->getButton("KEEP"));
    QCOMPARE(run("SCRIPT.console(typeof KEEP)"), QStringList("undefined"));
}

void tst_ZqTBarScript::clickQueuesItsScriptOnce()
{
    QCOMPARE(run("TOOLBAR.addButton('HIT', '', 'PROBE.hit()'); SCRIPT.console('made')"), QStringList("made"));
    bar->getButton("HIT")->click();
    // The click only queues the script, so the counter is read once the engine has nothing left to
    // do.
    QVERIFY(s->waitIdle());
    QCOMPARE(s->probe.hits.load(), 1);
}

// A drag moves the value far faster than scripts run: one task waits at a
// time, and it reads the newest value.
void tst_ZqTBarScript::sliderDragQueuesOneTask()
{
    // The script counts its own run and prints the value it finds while running, not the one that
    // queued it.
    QCOMPARE(run("TOOLBAR.addSlider('FEED', 'PROBE.hit(); SCRIPT.console(FEED.getValue())');"
                 "SCRIPT.console('made')"),
             QStringList("made"));
    auto *slider = bar->findChild<ZqSliderScript *>();
    r->clear();
    // The slider starts at 0 with a range up to 99, so each of these 99 steps is a real change and
    // emits.
    for (int v = 1; v <= 99; ++v)
        slider->setValue(v);
    QVERIFY(s->waitIdle());
    QCOMPARE(s->probe.hits.load(), 1);
    QCOMPARE(r->console, QStringList("99"));
    // Changes that find a task already waiting are dropped silently, without a message for the
    // operator.
    QVERIFY(r->messages.isEmpty());
    QVERIFY((*s)->isEnable());
    // Once the waiting task has run, the next change queues one again, so the count becomes 2.
    slider->setValue(50);
    QVERIFY(s->waitIdle());
    QCOMPARE(s->probe.hits.load(), 2);
}

// setEnabled acts on the button, isEnabled and isShow read its bar entry.
void tst_ZqTBarScript::enabledAndShownFollowTheBarEntry()
{
    QCOMPARE(run("TOOLBAR.addButton('B'); B.setEnabled(false); SCRIPT.console(B.isEnabled());"
                 "B.setShow(false); SCRIPT.console(B.isShow())"),
             (QStringList{"true", "false"}));
    ZqTButtonScript *b = bar->getButton("B");
    // The call is qualified because the button's own isEnabled() answers for the bar entry and
    // would return true here.
    QVERIFY(!b->QWidget::isEnabled());
    // Inside a tool bar a widget's visibility follows its action, so that is what setShow() has to
    // change.
    QVERIFY(!b->getAction()->isVisible());
}

void tst_ZqTBarScript::dataBars()
{
    ZqTBarData sc("sc", s->get());
    // Without a table the bar answers -1 and an empty text, so a script can tell that no record is
    // current.
    QCOMPARE(sc.curIndex(), -1);
    QCOMPARE(sc.curData(), QString());
    FakeTable table;
    sc.setDataWidget(&table);
    QCOMPARE(sc.curIndex(), 7);
    QCOMPARE(sc.curData(), QStringLiteral("H"));

    ZqTBarTool tools("tools", s->get());
    QCOMPARE(tools.selectTool(), -1);
    tools.setDataWidget(&table);
    (*s)->addObject(&tools, "TOOLS");
    // Scripts see the same record through the tool bar; the number 7 arrives as text because
    // console lines are strings.
    QCOMPARE(run("SCRIPT.console(TOOLS.selectTool()); SCRIPT.console(TOOLS.selectData())"),
             (QStringList{"7", "H"}));
}

void tst_ZqTBarScript::completionStartsAtAddButton()
{
    QCOMPARE(bar->property("hideMethodCount").toInt(), 46);
    // Checks both sides of the boundary: runScript is the last hidden method, at 45, and addButton
    // the first one offered, at 46. A method declared before addButton moves it.
    QCOMPARE(bar->metaObject()->method(45).name(), QByteArray("runScript"));
    QCOMPARE(bar->metaObject()->method(46).name(), QByteArray("addButton"));
}

QTEST_MAIN(tst_ZqTBarScript)
#include "tst_zqtbarscript.moc"
