#include "zqscriptplugin.h"

#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QVariantList>

// All a plug-in may give: an object in both scripts, a dock, a tab, a menu
// entry, script text for either script, and the machine's on and off.
class ZqSamplePlugin : public ZqScriptPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZqScriptPlugin_iid)
    Q_INTERFACES(ZqScriptPlugin)
    // Each setEnable the plug-in was told, in order.
    Q_PROPERTY(QVariantList enables MEMBER enables)

public:
    QString getNameObjectMScript() override { return QStringLiteral("SAMPLE"); }
    QString getNameObjectLScript() override { return QStringLiteral("SAMPLE"); }
    QWidget *addTabWidget(QWidget *parent) override
    {
        auto *tab = new QLabel(QStringLiteral("sample tab"), parent);
        tab->setObjectName(QStringLiteral("sampleTab"));
        return tab;
    }
    QDockWidget *addDockWidget(QWidget *parent) override
    {
        auto *dock = new QDockWidget(QStringLiteral("Sample"), parent);
        dock->setObjectName(QStringLiteral("sampleDock"));
        return dock;
    }
    void addMenu(QMenu *menu) override { menu->addAction(QStringLiteral("Sample action")); }

    Q_INVOKABLE void send(const QString &mText, const QString &lText)
    {
        emit runMScript(mText);
        emit runLScript(lText);
    }

public slots:
    void setEnable(bool enabled) override
    {
        ZqScriptPlugin::setEnable(enabled);
        enables.append(enabled);
    }

private:
    QVariantList enables;
};

#include "zqsampleplugin.moc"
