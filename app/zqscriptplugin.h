#pragma once

#include <QObject>
#include <QString>

class QDockWidget;
class QMenu;
class QWidget;

// The root object of a plug-in library. A plug-in derives its class
// directly from this one, declares Q_INTERFACES(ZqScriptPlugin) and
// Q_PLUGIN_METADATA(IID ZqScriptPlugin_iid), and builds this class's source
// into its library. The window loads it once the machine is ready: it
// registers the object in the scripts under the names it gives, places its
// dock, tab and menu entries, runs the script text it emits and tells it
// when the machine is switched on or off.
class ZqScriptPlugin : public QObject
{
    Q_OBJECT

public:
    explicit ZqScriptPlugin(QObject *parent = nullptr);
    ~ZqScriptPlugin() override;

    // The tab title; by default the plug-in's class name.
    virtual QString getName();
    // Global names in the machine and the logic script; empty: not registered.
    virtual QString getNameObjectMScript();
    virtual QString getNameObjectLScript();
    // A central tab, a dock for the right area; null: none.
    virtual QWidget *addTabWidget(QWidget *parent);
    virtual QDockWidget *addDockWidget(QWidget *parent);
    // Entries of the window's "Plugins" menu.
    virtual void addMenu(QMenu *menu);

signals:
    // Script text for the machine or the logic script; may be emitted from any thread.
    void runMScript(QString script);
    void runLScript(QString script);

public slots:
    // The machine was switched on or off.
    virtual void setEnable(bool enabled);
};

#define ZqScriptPlugin_iid "zqscript.sctriptplugin.ver.1.0.1"
Q_DECLARE_INTERFACE(ZqScriptPlugin, "zqscript.sctriptplugin.ver.1.0.1")
