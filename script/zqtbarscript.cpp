#include "zqtbarscript.h"

#include <QAction>

#include "zqevscript.h"
#include "zqlogscript.h"
#include "zqsliderscript.h"
#include "zqtbuttonscript.h"

ZqTBarScript::ZqTBarScript(const QString &title, ZqEVScript *script, QWidget *parent)
    : QToolBar(title, parent), engine(script)
{
}

void ZqTBarScript::addButton(const QString &name, const QString &txt, const QString &script, const QString &toolTip)
{
    if (getButton(name) || (engine && !engine->mayTakeName(name, tr("Button"))))
        return;
    ZqTButtonScript *button = createButton(name, txt, script, toolTip, false);
    if (engine)
        engine->setObject(button, name);
}

void ZqTBarScript::addLockButton(const QString &name, const QString &txt, const QString &script,
                                 const QString &toolTip)
{
    if (getButton(name))
        return;
    ZqTButtonScript *button = createButton(name, txt, script, toolTip, true);
    if (engine)
        engine->addObject(button, name, QString());
}

ZqTButtonScript *ZqTBarScript::createButton(const QString &name, const QString &txt, const QString &script,
                                            const QString &toolTip, bool locked)
{
    auto *button = new ZqTButtonScript(name, txt, script, this);
    button->setLock(locked);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setAction(addWidget(button));
    buttons.append(button);
    button->setIconSize(iconSize());
    connect(button, &ZqTButtonScript::sendRunScript, this, &ZqTBarScript::runScript);
    return button;
}

void ZqTBarScript::addSlider(const QString &name, const QString &script, const QString &toolTip)
{
    for (const ZqSliderScript *s : qAsConst(sliders)) {
        if (s->getName() == name)
            return;
    }
    if (engine && !engine->mayTakeName(name, tr("Slider")))
        return;
    auto *slider = new ZqSliderScript(name, script, this);
    if (!toolTip.isEmpty())
        slider->setToolTip(toolTip);
    slider->setAction(addWidget(slider));
    sliders.append(slider);
    if (engine)
        engine->setObject(slider, name);
    connect(slider, &ZqSliderScript::sendRunScript, this, &ZqTBarScript::forwardSliderScript);
}

// A drag changes the value far faster than a script runs: while the slider's
// script still waits in the engine, that run reads the newest value anyway.
void ZqTBarScript::forwardSliderScript(const QString &script)
{
    if (engine && engine->isWaiting(script)) {
        qCDebug(lcScript) << objectName() << "slider script waits already";
        return;
    }
    emit runScript(script);
}

// The elements go with their bar entries, deferred: a script of one of them
// may be the caller. Scripts that still name one reach no object once it is
// gone (the engine guards its registrations), and the completion skips it.
void ZqTBarScript::removeElements()
{
    for (int i = buttons.size() - 1; i >= 0; --i) {
        ZqTButtonScript *button = buttons.at(i);
        if (button->isLock())
            continue;
        buttons.removeAt(i);
        removeElement(button, button->getAction());
    }
    while (!sliders.isEmpty()) {
        ZqSliderScript *slider = sliders.takeFirst();
        removeElement(slider, slider->getAction());
    }
}

void ZqTBarScript::removeElement(QWidget *element, QAction *entry)
{
    removeAction(entry);
    element->hide();
    element->deleteLater();
    if (entry)
        entry->deleteLater();
}

ZqTButtonScript *ZqTBarScript::getButton(const QString &name) const
{
    for (ZqTButtonScript *button : buttons) {
        if (button->getName() == name)
            return button;
    }
    return nullptr;
}
