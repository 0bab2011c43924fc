#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariant>

#include <QAction>
class QMenu;
class QVBoxLayout;
class QWidgetAction;

// A button that scripts put on a script tool bar. A plain button emits its
// script when clicked; a checkable one its script when checked and its
// release script when unchecked. It may carry a drop-down column of
// sub-buttons, addressed by key; their scripts travel up through it.
class ZqTButtonScript : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    ZqTButtonScript(const QString &name, const QString &text, const QString &script, QWidget *parent = nullptr);

    // The tool button base's methods and our signal, which completion leaves out.
    int getHideMethodCount() const { return QToolButton::staticMetaObject.methodCount() + 1; }

    // Tried in front of an icon name that does not exist as given.
    static QString iconPath;

    QString getName() const { return name; }
    QAction *getAction() const { return action; }
    void setAction(QAction *a) { action = a; }

    // Depth-first through the keys as text ("10" sorts between "1" and "2"),
    // a nested key before an equal one further down; never `button` itself.
    static ZqTButtonScript *findTButton(const ZqTButtonScript *button, const QString &key);
    // Adds a direct sub-button under `key`; a key or a text already there adds nothing.
    int addButtonMenu2(const QString &key, const QString &txt, const QString &script, const QString &toolTip);

    using QAbstractButton::setIcon;
    using QAbstractButton::setShortcut;

signals:
    void sendRunScript(const QString &script);

public slots:
    void setIcon(const QString &file = QString());
    void setLock(bool lock = true);
    bool isLock() const;
    void setShortcut(const QString &key);
    void setShow(bool show);
    void setEnabled(bool en);
    void reset();
    void clearMenu();

public:
    Q_INVOKABLE bool isShow() const;
    Q_INVOKABLE bool isEnabled() const;
    Q_INVOKABLE bool isChecked() const;
    Q_INVOKABLE void setCheckable(bool en);
    Q_INVOKABLE void setChecked(bool ch);
    Q_INVOKABLE void setText(const QString &_text);
    Q_INVOKABLE void setToolTip(const QString &_tooltip);
    Q_INVOKABLE void setScript(const QString &_script = QString());
    Q_INVOKABLE void setScriptRelease(const QString &_script = QString());
    Q_INVOKABLE void setScriptSub(const QVariant &key, const QString &_script = QString());
    Q_INVOKABLE void setScriptReleaseSub(const QVariant &key, const QString &_script = QString());
    Q_INVOKABLE bool isCheckedSub(const QVariant &key) const;
    Q_INVOKABLE void setChekableSub(const QVariant &key, bool en);
    Q_INVOKABLE void setChekedSub(const QVariant &key, bool ch);
    Q_INVOKABLE void setIconSub(const QVariant &key, const QString &file = QString());
    Q_INVOKABLE void setToolTipSub(const QVariant &key, const QString &txt);
    Q_INVOKABLE void setTextSub(const QVariant &key, const QString &txt);
    Q_INVOKABLE void setShortcutSub(const QVariant &key, const QString &txt);
    Q_INVOKABLE void setVisibleSub(const QVariant &key, bool en);
    Q_INVOKABLE void setEnabledSub(const QVariant &key, bool en);
    Q_INVOKABLE int addButtonMenu(const QString &txt, const QString &script, const QString &toolTip = QString());
    Q_INVOKABLE int addButtonSubMenu(const QString &key, const QString &txt, const QString &script,
                                     const QString &toolTip = QString(), const QString &parentkey = QString());

private:
    ZqTButtonScript *sub(const QVariant &key) const { return findTButton(this, key.toString()); }
    void updatePopupMode();
    void onClicked();
    void onToggled(bool checked);

    QString script;
    QString scriptRelease;
    QWidgetAction *menuAction = nullptr; // the drop-down's one item: the column
    QWidget *menuWidget = nullptr;       // the column of direct sub-buttons
    QMenu *dropDown = nullptr;           // attached while there are sub-buttons
    QPointer<QAction> action;            // the bar's entry; none for sub-buttons
    QString name;
    bool lock = false;
    QMap<QString, QPointer<ZqTButtonScript>> subButtons; // by key, as the column holds them
    QVBoxLayout *menuLayout = nullptr;
};
