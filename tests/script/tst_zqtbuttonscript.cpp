/*
 * Tests the button without a script engine: the scripts it would run are read as strings from
 * sendRunScript. Sub-buttons are reached in two ways that must agree: findTButton() looks them up
 * by key, while column() counts the widgets that really exist, so one that no key reaches would
 * show up. Adding, searching, clearing and resetting the drop-down are checked against both.
 * Clearing deletes widgets later, so flushDeletes() comes before counting what is left.
 */
#include <QtTest>

#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "zqtbuttonscript.h"

namespace {
// Lists the script of each recorded signal in order, from the start of the spy; later comparisons
// in a test therefore include the earlier scripts.
QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy)
        list << call.at(0).toString();
    return list;
}

// The direct sub-buttons of `button`, wherever its drop-down column is.
QList<ZqTButtonScript *> column(ZqTButtonScript &button)
{
    QList<ZqTButtonScript *> subs;
    // The search for children is recursive and also yields deeper sub-buttons. The nearest script
    // button above each one decides: with "deep" under "0", the walk from "deep" stops at "0", so
    // it is not counted for the outer button.
    for (ZqTButtonScript *b : button.findChildren<ZqTButtonScript *>()) {
        QObject *owner = b->parent();
        // Menus and containers between a sub-button and its owner are stepped over, so the count
        // does not depend on how the column is built.
        while (owner && !qobject_cast<ZqTButtonScript *>(owner))
            owner = owner->parent();
        if (owner == &button)
            subs << b;
    }
    return subs;
}

// Executes queued deleteLater() calls now, since a test returns to the event loop too late for its
// own checks.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}

// The script button: its scripts, checkable state and its keyed drop-down of sub-buttons.
class tst_ZqTButtonScript : public QObject
{
    Q_OBJECT
private slots:
    void nameStandsInForText();
    void clickEmitsScript();
    void checkableEmitsOnStateChange();
    void subButtonKeys();
    void keysSortAsText();
    void nestedKeyFirst();
    void reusedKeyIsRefused();
    void clearMenuRemovesEverySubButton();
    void unknownParentAddsDirectly();
    void popupMode();
    void subButtonScriptsTravelUp();
    void icons();
    void resetKeepsLockTextAndIcon();
    void subSetters();
    void completionStartsAtSetIcon();
};

void tst_ZqTButtonScript::nameStandsInForText()
{
    ZqTButtonScript plain("GO", QString(), "x()");
    QCOMPARE(plain.text(), QStringLiteral("GO"));
    QCOMPARE(plain.toolTip(), QStringLiteral("GO"));
    QCOMPARE(plain.getName(), QStringLiteral("GO"));
    ZqTButtonScript named("GO", "Start", "x()");
    QCOMPARE(named.text(), QStringLiteral("Start"));
    named.setToolTip("runs x");
    QCOMPARE(named.toolTip(), QStringLiteral("runs x"));
}

void tst_ZqTButtonScript::clickEmitsScript()
{
    ZqTButtonScript button("b", "b", QString());
    QSignalSpy spy(&button, &ZqTButtonScript::sendRunScript);
    button.click();
    // A button without a script still emits, with an empty string; the receiver has to cope with
    // that.
    QCOMPARE(texts(spy), QStringList(QString()));
    button.setScript("go()");
    button.click();
    QCOMPARE(texts(spy), (QStringList{QString(), "go()"}));
}

void tst_ZqTButtonScript::checkableEmitsOnStateChange()
{
    ZqTButtonScript button("b", "b", "on()");
    button.setScriptRelease("off()");
    button.setCheckable(true);
    QSignalSpy spy(&button, &ZqTButtonScript::sendRunScript);
    // A checkable button sends one script for each change of state: "on()" when it becomes
    // checked, "off()" when released. A click does not send a second one of its own.
    button.click();
    QVERIFY(button.isChecked());
    button.click();
    button.setChecked(true);
    // The state is already set, so nothing is sent and the list ends after three scripts.
    button.setChecked(true);
    QCOMPARE(texts(spy), (QStringList{"on()", "off()", "on()"}));
}

void tst_ZqTButtonScript::subButtonKeys()
{
    ZqTButtonScript button("b", "b", QString());
    // The number returned is the count of sub-buttons minus one, which is also the new key as long
    // as all were added this way.
    QCOMPARE(button.addButtonMenu("first", "a()"), 0);
    QCOMPARE(button.addButtonMenu("second", "b()", "tip"), 1);
    // A refused text returns the same count minus one, here 1, and not the key "0" of the existing
    // "first".
    QCOMPARE(button.addButtonMenu("first", "c()"), 1); // that text is there
    QCOMPARE(column(button).size(), 2);
    ZqTButtonScript *second = ZqTButtonScript::findTButton(&button, "1");
    QVERIFY(second);
    QCOMPARE(second->text(), QStringLiteral("second"));
    QCOMPARE(second->toolTip(), QStringLiteral("tip"));
    QCOMPARE(ZqTButtonScript::findTButton(&button, "0")->text(), QStringLiteral("first"));
    // The refused call used up no key, so the next sub-button would get "2".
    QVERIFY(!ZqTButtonScript::findTButton(&button, "2"));
}

// The eleventh sub-button's key "10" comes between "1" and "2": a key nested
// under "10" is found before the same key nested under "2".
void tst_ZqTButtonScript::keysSortAsText()
{
    ZqTButtonScript button("b", "b", QString());
    for (int i = 0; i < 11; ++i)
        QCOMPARE(button.addButtonMenu(QStringLiteral("item %1").arg(i), QString()), i);
    // The same key may exist under two different sub-buttons; it has to be unique only among those
    // of one owner.
    button.addButtonSubMenu("k", "under two", QString(), QString(), "2");
    button.addButtonSubMenu("k", "under ten", QString(), QString(), "10");
    QCOMPARE(ZqTButtonScript::findTButton(&button, "10")->text(), QStringLiteral("item 10"));
    QCOMPARE(ZqTButtonScript::findTButton(&button, "k")->text(), QStringLiteral("under ten"));
    // The setters for sub-buttons use the same search and change the first match, the one under
    // "10". The other is reached only by starting from "2".
    button.setTextSub("k", "found");
    QCOMPARE(ZqTButtonScript::findTButton(ZqTButtonScript::findTButton(&button, "2"), "k")->text(),
             QStringLiteral("under two"));
}

void tst_ZqTButtonScript::nestedKeyFirst()
{
    ZqTButtonScript button("b", "b", QString());
    button.addButtonSubMenu("1", "one", QString());
    button.addButtonSubMenu("5", "nested five", QString(), QString(), "1");
    // The search enters "1" with all it contains before it comes to "5", so this direct sub-button
    // is hidden behind the nested one when looked up from the outer button.
    button.addButtonSubMenu("5", "direct five", QString());
    QCOMPARE(ZqTButtonScript::findTButton(&button, "5")->text(), QStringLiteral("nested five"));
}

// A key already taken adds nothing: no sub-button is left in the column
// without a key, where nothing could reach or remove it.
void tst_ZqTButtonScript::reusedKeyIsRefused()
{
    ZqTButtonScript button("b", "b", QString());
    QCOMPARE(button.addButtonSubMenu("x", "first", "a()"), 0);
    // The refused call returns 0, the count of one minus one, exactly as the successful call did;
    // the return value alone does not tell them apart.
    QCOMPARE(button.addButtonSubMenu("x", "second", "b()"), 0);
    QCOMPARE(column(button).size(), 1);
    QCOMPARE(ZqTButtonScript::findTButton(&button, "x")->text(), QStringLiteral("first"));

    // addButtonMenu's key is the count of sub-buttons, "1" here: taken.
    ZqTButtonScript counted("c", "c", QString());
    QCOMPARE(counted.addButtonSubMenu("1", "keyed one", QString()), 0);
    // One sub-button exists, so the key would be "1", which was given by hand above. Mixing both
    // ways of adding can therefore block addButtonMenu().
    QCOMPARE(counted.addButtonMenu("counted", QString()), 0);
    QCOMPARE(column(counted).size(), 1);
    QCOMPARE(ZqTButtonScript::findTButton(&counted, "1")->text(), QStringLiteral("keyed one"));
}

void tst_ZqTButtonScript::clearMenuRemovesEverySubButton()
{
    ZqTButtonScript button("b", "b", "run()");
    button.addButtonMenu("a", QString());
    button.addButtonMenu("b", QString());
    // Nested one level down, to show that clearing reaches below the direct sub-buttons.
    button.addButtonSubMenu("deep", "deep", QString(), QString(), "0");
    QPointer<ZqTButtonScript> deep = ZqTButtonScript::findTButton(&button, "deep");
    QVERIFY(button.menu());
    button.clearMenu();
    // The menu and the keys are gone at once; the widgets themselves follow when the queued
    // deletions are carried out.
    QVERIFY(!button.menu());
    QVERIFY(!ZqTButtonScript::findTButton(&button, "0"));
    flushDeletes();
    QVERIFY(!deep);
    QCOMPARE(column(button).size(), 0);
    // Numbering starts again from 0, and the first addition creates a new menu.
    QCOMPARE(button.addButtonMenu("again", QString()), 0);
    QVERIFY(button.menu());
}

void tst_ZqTButtonScript::unknownParentAddsDirectly()
{
    ZqTButtonScript button("b", "b", QString());
    button.addButtonMenu("a", QString());
    // With no sub-button called "nobody", the new one lands in the button's own column. The return
    // value 1 confirms it: two direct sub-buttons, minus one.
    QCOMPARE(button.addButtonSubMenu("k", "direct", QString(), QString(), "nobody"), 1);
    QCOMPARE(column(button).size(), 2);
}

void tst_ZqTButtonScript::popupMode()
{
    ZqTButtonScript button("b", "b", QString());
    button.addButtonMenu("a", QString());
    // With no script to run, a press can open the drop-down at once. As soon as there is a script,
    // the click belongs to it and the menu opens when the button is held down.
    QCOMPARE(button.popupMode(), QToolButton::InstantPopup);
    button.setScript("go()");
    QCOMPARE(button.popupMode(), QToolButton::DelayedPopup);
    button.reset();
    // reset() also removes the script, yet the mode does not return to InstantPopup, because there
    // is no drop-down left to open.
    QCOMPARE(button.popupMode(), QToolButton::DelayedPopup);
}

void tst_ZqTButtonScript::subButtonScriptsTravelUp()
{
    ZqTButtonScript button("b", "b", QString());
    button.addButtonMenu("a", "a()");
    button.addButtonSubMenu("deep", "deep", "deep()", QString(), "0");
    ZqTButtonScript *a = ZqTButtonScript::findTButton(&button, "0");
    ZqTButtonScript *deep = ZqTButtonScript::findTButton(&button, "deep");
    QSignalSpy spy(&button, &ZqTButtonScript::sendRunScript);
    button.menu()->popup(QPoint(0, 0));
    // The menu has to be on screen first, or finding it hidden after the click would prove
    // nothing.
    QVERIFY(QTest::qWaitForWindowExposed(button.menu()));
    a->click();
    QVERIFY(!button.menu()->isVisible());
    deep->click();
    // The spy listens to the outermost button alone. The script of "deep" passes through "a" on
    // its way up and still arrives once.
    QCOMPARE(texts(spy), (QStringList{"a()", "deep()"}));
}

void tst_ZqTButtonScript::icons()
{
    QTemporaryDir dir;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir.filePath("only-here.png")));
    // The folder is static and applies to all buttons, which is why the test empties it again at
    // the end.
    ZqTButtonScript::iconPath = dir.path() + "/";
    ZqTButtonScript button("b", "b", QString());
    button.setIcon("only-here.png");
    QVERIFY(!button.icon().isNull());
    button.setIcon();
    QVERIFY(button.icon().isNull());
    // A path into Qt's resources is used as it stands, even while an icon folder is set.
    button.setIcon(":/qt-project.org/styles/commonstyle/images/up-16.png");
    QVERIFY(!button.icon().isNull());
    button.setIcon("missing.png");
    // An icon made from a missing file need not be null itself, so the test asks for a pixmap.
    QVERIFY(button.icon().pixmap(16).isNull());
    ZqTButtonScript::iconPath.clear();
}

void tst_ZqTButtonScript::resetKeepsLockTextAndIcon()
{
    ZqTButtonScript button("b", "shown", "run()");
    button.setIcon(":/qt-project.org/styles/commonstyle/images/up-16.png");
    button.setLock();
    button.setScriptRelease("off()");
    button.setCheckable(true);
    button.addButtonMenu("a", QString());
    button.reset();
    QVERIFY(button.isLock());
    QCOMPARE(button.text(), QStringLiteral("shown"));
    QVERIFY(!button.icon().isNull());
    QVERIFY(!button.isCheckable());
    QVERIFY(!button.menu());
    QSignalSpy spy(&button, &ZqTButtonScript::sendRunScript);
    button.click();
    // One click gives one empty script, which shows that both "run()" and "off()" were forgotten.
    QCOMPARE(texts(spy), QStringList(QString()));
}

// Keys arrive as any script value and are used as text; unknown ones are ignored.
void tst_ZqTButtonScript::subSetters()
{
    ZqTButtonScript button("b", "b", QString());
    button.addButtonMenu("a", "a()");
    ZqTButtonScript *a = ZqTButtonScript::findTButton(&button, "0");
    // The numbers 0 and 0.0 and the text "0" all name the same sub-button, since each becomes the
    // text "0".
    button.setChekableSub(0, true);
    QVERIFY(button.isCheckedSub(0.0));
    // Asking about an unknown key gives false, the same answer as for an unchecked sub-button.
    QVERIFY(!button.isCheckedSub("7"));
    button.setScriptReleaseSub("0", "off()");
    QSignalSpy spy(&button, &ZqTButtonScript::sendRunScript);
    // Setting the state from a script counts as a change like a click does, so the scripts of the
    // sub-button travel up here too.
    button.setChekedSub(0, true);
    button.setChekedSub(0, false);
    QCOMPARE(texts(spy), (QStringList{"a()", "off()"}));
    button.setToolTipSub(0, "tip");
    button.setShortcutSub(0, "Ctrl+K");
    button.setEnabledSub(0, false);
    button.setTextSub("nobody", "x");
    QCOMPARE(a->toolTip(), QStringLiteral("tip"));
    QCOMPARE(a->shortcut(), QKeySequence("Ctrl+K"));
    QVERIFY(!a->QWidget::isEnabled());
}

void tst_ZqTButtonScript::completionStartsAtSetIcon()
{
    ZqTButtonScript button("b", "b", QString());
    // Index 53 is the first method after the hidden ones. Moving sendRunScript or adding a method
    // ahead of setIcon changes it.
    QCOMPARE(button.property("hideMethodCount").toInt(), 53);
    QCOMPARE(button.metaObject()->method(52).name(), QByteArray("sendRunScript"));
    QCOMPARE(button.metaObject()->method(53).name(), QByteArray("setIcon"));
}

QTEST_MAIN(tst_ZqTButtonScript)
#include "tst_zqtbuttonscript.moc"
