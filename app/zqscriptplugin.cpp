/*
 * Gives a plug-in's root object its defaults: no script names, tab, dock or menu entries, so a
 * plug-in overrides only what it offers.
 */
#include "zqscriptplugin.h"

#include <QLoggingCategory>

// A category of its own: plug-in libraries build this file without the
// rest of the program.
Q_LOGGING_CATEGORY(lcPlugin, "veskar.plugin", QtInfoMsg)

ZqScriptPlugin::ZqScriptPlugin(QObject *parent) : QObject(parent)
{
    qCDebug(lcPlugin) << "init ZqScriptPlugin";
}

ZqScriptPlugin::~ZqScriptPlugin()
{
    qCDebug(lcPlugin) << "~ZqScriptPlugin";
}

QString ZqScriptPlugin::getName()
{
    // metaObject() is virtual, so a derived class that declares Q_OBJECT yields its own name.
    return QString::fromLatin1(metaObject()->className());
}

QString ZqScriptPlugin::getNameObjectMScript()
{
    return QString();
}

QString ZqScriptPlugin::getNameObjectLScript()
{
    return QString();
}

QWidget *ZqScriptPlugin::addTabWidget(QWidget *)
{
    return nullptr;
}

QDockWidget *ZqScriptPlugin::addDockWidget(QWidget *)
{
    return nullptr;
}

void ZqScriptPlugin::addMenu(QMenu *)
{
}

void ZqScriptPlugin::setEnable(bool enabled)
{
    // Only traces; an override loses nothing else by not calling it.
    qCDebug(lcPlugin) << "ZqScriptPlugin::setEnabled" << enabled;
}
