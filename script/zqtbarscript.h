#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolBar>

class ZqEVScript;
class ZqSliderScript;
class ZqTButtonScript;

// A tool bar whose buttons and sliders the machine script builds at run
// time. Each element is a global of the bar's engine under its own name for
// the current run, never under the name of another global (the script
// would lose that object); a lock button (made by the window) is one for
// good and outlives removeElements(), which the engine runs before every new
// run. Element scripts leave through runScript(), which the window queues
// on the bar's engine.
class ZqTBarScript : public QToolBar
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    ZqTBarScript(const QString &title, ZqEVScript *script, QWidget *parent = nullptr);

    // The tool bar base's methods and our signal, which completion leaves out.
    int getHideMethodCount() const { return QToolBar::staticMetaObject.methodCount() + 1; }

    void addLockButton(const QString &name, const QString &txt, const QString &script,
                       const QString &toolTip = QString());
    ZqTButtonScript *getButton(const QString &name) const;

signals:
    void runScript(const QString &script);

public:
    Q_INVOKABLE void addButton(const QString &name, const QString &txt = QString(),
                               const QString &script = QString(), const QString &toolTip = QString());
    Q_INVOKABLE void addSlider(const QString &name, const QString &script = QString(),
                               const QString &toolTip = QString());
    Q_INVOKABLE void removeElements();

private:
    ZqTButtonScript *createButton(const QString &name, const QString &txt, const QString &script,
                                  const QString &toolTip, bool locked);
    void forwardSliderScript(const QString &script);
    void removeElement(QWidget *element, QAction *entry);

    QPointer<ZqEVScript> engine;
    QList<ZqTButtonScript *> buttons;
    QList<ZqSliderScript *> sliders;
};
