#include "zqscriptplugin.h"

// A base class of the plug-in's own between it and ZqScriptPlugin.
class ZqIndirectBase : public ZqScriptPlugin
{
    Q_OBJECT
};

class ZqIndirectPlugin : public ZqIndirectBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZqScriptPlugin_iid)
    Q_INTERFACES(ZqScriptPlugin)

public:
    QString getNameObjectMScript() override { return QStringLiteral("INDIRECT"); }
};

#include "zqindirectplugin.moc"
