/*
 * A tool button that sends script text by signal instead of running it, and that can hold a
 * drop-down of further buttons of its own class. Sub-buttons are kept by key, and their signal is
 * chained to their parent's, so a listener on the top button hears every level. The slots that act
 * on a sub-button look it up through sub() and do nothing when that gives null. The drop-down
 * exists from the start but is attached with the first sub-button and detached by clearMenu().
 */
#include "zqtbuttonscript.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "zqlogscript.h"

// Shared by all buttons and joined to a file name as it stands, so a folder must come with its
// trailing separator.
QString ZqTButtonScript::iconPath;

ZqTButtonScript::ZqTButtonScript(const QString &name, const QString &text, const QString &script, QWidget *parent)
    : QToolButton(parent), script(script), name(name)
{
    dropDown = new QMenu(this);
    // Without a text the button shows its name.
    QToolButton::setText(text.isEmpty() ? name : text);
    QWidget::setToolTip(name);
    menuWidget = new QWidget(this);
    menuLayout = new QVBoxLayout(menuWidget);
    menuLayout->setContentsMargins(2, 2, 2, 2);
    menuAction = new QWidgetAction(this);
    // The whole panel is a single menu entry; sub-buttons go into its layout, not into the menu
    // itself.
    menuAction->setDefaultWidget(menuWidget);
    dropDown->addAction(menuAction);
    // Both signals stay connected and the handlers choose by isCheckable(), so the kind of button
    // can change at any time and one press still sends one script.
    connect(this, &QAbstractButton::clicked, this, &ZqTButtonScript::onClicked);
    connect(this, &QAbstractButton::toggled, this, &ZqTButtonScript::onToggled);
    updatePopupMode();
}

// Without a script a press opens the drop-down; with one a click runs it and
// pressing and holding opens the drop-down.
void ZqTButtonScript::updatePopupMode()
{
    setPopupMode(script.isEmpty() ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
}

void ZqTButtonScript::onClicked()
{
    // A checkable button also reports clicks; its script is sent by onToggled().
    if (isCheckable())
        return;
    qCDebug(lcScript) << "TButtonScript clicked - " << script;
    emit sendRunScript(script);
}

void ZqTButtonScript::onToggled(bool checked)
{
    if (!isCheckable())
        return;
    qCDebug(lcScript) << "TButtonScript pressed - " << (checked ? "true" : "false");
    // Going down sends the main script and coming up the release script, which is empty until
    // setScriptRelease() sets it.
    emit sendRunScript(checked ? script : scriptRelease);
}

void ZqTButtonScript::setIcon(const QString &file)
{
    if (file.isEmpty()) {
        QAbstractButton::setIcon(QIcon());
        return;
    }
    // A file found under the name as given wins; otherwise the name is looked for behind iconPath.
    QAbstractButton::setIcon(QIcon(QFile::exists(file) ? file : iconPath + file));
}

void ZqTButtonScript::setLock(bool _lock)
{
    lock = _lock;
}

bool ZqTButtonScript::isLock() const
{
    return lock;
}

void ZqTButtonScript::setShortcut(const QString &key)
{
    QAbstractButton::setShortcut(QKeySequence(key));
}

void ZqTButtonScript::setShow(bool show)
{
    // Acts on the bar's entry, so a button without one is left as it is. Sub-buttons get no entry
    // when they are made, which is why setVisibleSub() calls setVisible() on the widget.
    if (action)
        action->setVisible(show);
}

void ZqTButtonScript::setEnabled(bool en)
{
    QWidget::setEnabled(en);
}

void ZqTButtonScript::reset()
{
    // Clears scripts, drop-down and checkable state; name, text, icon and lock stay.
    script.clear();
    scriptRelease.clear();
    clearMenu();
    QAbstractButton::setCheckable(false);
}

// Every sub-button goes, with its own drop-down; deferred, since one of them
// may be the sender of the script that called this.
void ZqTButtonScript::clearMenu()
{
    for (const QPointer<ZqTButtonScript> &button : qAsConst(subButtons)) {
        // An entry whose button was deleted elsewhere has turned null.
        if (!button)
            continue;
        menuLayout->removeWidget(button);
        // Hidden at once, because the deletion waits for the event loop.
        button->hide();
        button->deleteLater();
    }
    // With the map emptied now, the same keys can be used again before the old buttons are gone,
    // and the next sub-button attaches the drop-down anew.
    subButtons.clear();
    setMenu(nullptr);
}

bool ZqTButtonScript::isShow() const
{
    return action ? action->isVisible() : isVisible();
}

bool ZqTButtonScript::isEnabled() const
{
    return action ? action->isEnabled() : QWidget::isEnabled();
}

bool ZqTButtonScript::isChecked() const
{
    return QAbstractButton::isChecked();
}

void ZqTButtonScript::setCheckable(bool en)
{
    QAbstractButton::setCheckable(en);
}

void ZqTButtonScript::setChecked(bool ch)
{
    // A changed state emits toggled() just as a press does, so on a checkable button this call
    // sends a script too.
    QAbstractButton::setChecked(ch);
}

void ZqTButtonScript::setText(const QString &_text)
{
    // Qt derives the shortcut again from a changed text, so one set earlier is lost: set the text
    // first, then the shortcut.
    QAbstractButton::setText(_text);
}

void ZqTButtonScript::setToolTip(const QString &_tooltip)
{
    QWidget::setToolTip(_tooltip);
}

void ZqTButtonScript::setScript(const QString &_script)
{
    script = _script;
    // Whether the script is empty decides how the drop-down opens, so the mode follows each new
    // script.
    updatePopupMode();
}

void ZqTButtonScript::setScriptRelease(const QString &_script)
{
    scriptRelease = _script;
}

void ZqTButtonScript::setScriptSub(const QVariant &key, const QString &_script)
{
    if (ZqTButtonScript *b = sub(key))
        b->setScript(_script);
}

void ZqTButtonScript::setScriptReleaseSub(const QVariant &key, const QString &_script)
{
    if (ZqTButtonScript *b = sub(key))
        b->setScriptRelease(_script);
}

// Whether that sub-button is checkable, not whether it is checked.
bool ZqTButtonScript::isCheckedSub(const QVariant &key) const
{
    const ZqTButtonScript *b = sub(key);
    return b && b->isCheckable();
}

void ZqTButtonScript::setChekableSub(const QVariant &key, bool en)
{
    if (ZqTButtonScript *b = sub(key))
        b->setCheckable(en);
}

void ZqTButtonScript::setChekedSub(const QVariant &key, bool ch)
{
    if (ZqTButtonScript *b = sub(key))
        b->setChecked(ch);
}

void ZqTButtonScript::setIconSub(const QVariant &key, const QString &file)
{
    if (ZqTButtonScript *b = sub(key))
        b->setIcon(file);
}

void ZqTButtonScript::setToolTipSub(const QVariant &key, const QString &txt)
{
    if (ZqTButtonScript *b = sub(key))
        b->setToolTip(txt);
}

void ZqTButtonScript::setTextSub(const QVariant &key, const QString &txt)
{
    if (ZqTButtonScript *b = sub(key))
        b->setText(txt);
}

void ZqTButtonScript::setShortcutSub(const QVariant &key, const QString &txt)
{
    if (ZqTButtonScript *b = sub(key))
        b->setShortcut(txt);
}

void ZqTButtonScript::setVisibleSub(const QVariant &key, bool en)
{
    if (ZqTButtonScript *b = sub(key))
        b->setVisible(en);
}

void ZqTButtonScript::setEnabledSub(const QVariant &key, bool en)
{
    if (ZqTButtonScript *b = sub(key))
        b->setEnabled(en);
}

int ZqTButtonScript::addButtonMenu(const QString &txt, const QString &script, const QString &toolTip)
{
    // The count serves as key, so buttons added only this way get "0", "1", "2" and so on.
    return addButtonMenu2(QString::number(subButtons.size()), txt, script, toolTip);
}

// Into the drop-down of the sub-button `parentkey`, or this button's own
// when no sub-button has that key. The result counts the receiver's sub-buttons.
int ZqTButtonScript::addButtonSubMenu(const QString &key, const QString &txt, const QString &script,
                                      const QString &toolTip, const QString &parentkey)
{
    ZqTButtonScript *receiver = findTButton(this, parentkey);
    return (receiver ? receiver : this)->addButtonMenu2(key, txt, script, toolTip);
}

int ZqTButtonScript::addButtonMenu2(const QString &key, const QString &txt, const QString &script,
                                    const QString &toolTip)
{
    // The answer for a refused call: with three sub-buttons a duplicate returns 2, while a new one
    // would return 3.
    const int last = subButtons.size() - 1;
    if (subButtons.contains(key)) {
        qCDebug(lcScript) << "TButtonScript" << name << "has a sub-button under" << key << "already";
        return last;
    }
    // A text already in use is refused as well, even under a new key.
    for (const QPointer<ZqTButtonScript> &b : qAsConst(subButtons)) {
        if (b && b->text() == txt)
            return last;
    }
    // The text also serves as the sub-button's name, and this button becomes its parent.
    auto *button = new ZqTButtonScript(txt, txt, script, this);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setIconSize(iconSize());
    // Signal to signal, so a script from a deeper level climbs through each parent in turn.
    connect(button, &ZqTButtonScript::sendRunScript, this, &ZqTButtonScript::sendRunScript);
    connect(button, &QAbstractButton::clicked, dropDown, &QMenu::close);
    if (subButtons.isEmpty()) {
        setMenu(dropDown);
        // The mode is set again here because reset() clears the script without touching it.
        updatePopupMode();
    }
    menuLayout->addWidget(button);
    subButtons.insert(key, button);
    return subButtons.size() - 1;
}

ZqTButtonScript *ZqTButtonScript::findTButton(const ZqTButtonScript *button, const QString &key)
{
    // Searches depth first: everything below one sub-button comes before its next sibling, and the
    // first match wins if a key occurs on several levels. The starting button itself is not
    // tested.
    for (auto it = button->subButtons.constBegin(); it != button->subButtons.constEnd(); ++it) {
        if (!it.value())
            continue;
        if (it.key() == key)
            return it.value();
        if (ZqTButtonScript *found = findTButton(it.value(), key))
            return found;
    }
    // Null tells addButtonSubMenu() to use its own drop-down.
    return nullptr;
}
