// Plug-in libraries: loaded from the plug-in folder next to the program,
// registered in the scripts and given their dock, tab and menu entries.

#include "veskar.h"

#include "zqevscripttimer.h"
#include "zqgmachine.h"
#include "zqlogapp.h"
#include "zqpaths.h"
#include "zqscriptplugin.h"

#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QPluginLoader>
#include <QTabWidget>

QString Veskar::pluginFolder()
{
    return ZqPaths::programFile(QStringLiteral("plugins"));
}

// The names the plug-ins have always had, and this platform's own.
QStringList Veskar::pluginPatterns()
{
    return {QStringLiteral("*.dll"), QStringLiteral("*.so")};
}

QList<ZqScriptPlugin *> Veskar::getPlugins() const
{
    QList<ZqScriptPlugin *> live;
    for (ZqScriptPlugin *plugin : plugins)
        if (plugin)
            live << plugin;
    return live;
}

void Veskar::initPlugins()
{
    const QDir folder(pluginFolder());
    for (const QString &name : folder.entryList(pluginPatterns(), QDir::Files, QDir::Name | QDir::IgnoreCase))
        loadPlugin(name);
}

// Only a file of the plug-in folder is loaded, by its full path: a bare
// name is never looked up in the working folder or the library path,
// where another file of that name could stand.
bool Veskar::loadPlugin(const QString &fileName)
{
    const QDir folder(pluginFolder());
    const QString path = QDir::cleanPath(folder.absoluteFilePath(fileName));
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(folder.absolutePath())) {
        qCWarning(lcApp) << "Veskar::loadPlugin: not in the plug-in folder:" << fileName;
        return false;
    }
    qCDebug(lcApp) << "Veskar::loadPlugin" << path << QFile::exists(path);
    QPluginLoader loader(path);
    QObject *root = loader.instance();
    if (!root) {
        qCDebug(lcApp) << "no plug-in:" << loader.errorString();
        return false;
    }
    qCDebug(lcApp) << "pobj->metaObject()->className()" << root->metaObject()->className();
    // A class of the plug-in's own between it and the base is not accepted.
    const QMetaObject *base = root->metaObject()->superClass();
    if (!base || qstrcmp(base->className(), "ZqScriptPlugin") != 0)
        return false;
    auto *plugin = qobject_cast<ZqScriptPlugin *>(root);
    if (!plugin) {
        qCWarning(lcApp) << "Error load plugin:" << path;
        return false;
    }
    plugins.append(plugin);
    const QString mName = plugin->getNameObjectMScript();
    if (!mName.isEmpty())
        mScript->addObject(plugin, mName);
    const QString lName = plugin->getNameObjectLScript();
    if (!lName.isEmpty())
        lScript->addObject(plugin, lName);
    if (QDockWidget *dock = plugin->addDockWidget(this)) {
        addDockWidget(Qt::RightDockWidgetArea, dock);
        dockMenu->addAction(dock->toggleViewAction());
    }
    if (QWidget *tab = plugin->addTabWidget(this))
        tabs->addTab(tab, plugin->getName());
    plugin->addMenu(pluginsMenu);
    pluginsMenu->setEnabled(!pluginsMenu->actions().isEmpty());
    // The engines queue the text from any thread: the plug-in's own may emit.
    connect(plugin, &ZqScriptPlugin::runMScript, this, [this](const QString &text) { mScript->runScript(text, true); },
            Qt::DirectConnection);
    connect(plugin, &ZqScriptPlugin::runLScript, this, [this](const QString &text) { lScript->runScript(text, true); },
            Qt::DirectConnection);
    connect(machine, &ZqGMachine::changedEnable, plugin, &ZqScriptPlugin::setEnable);
    return true;
}
