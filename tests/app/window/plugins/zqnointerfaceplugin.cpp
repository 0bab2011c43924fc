#include "zqscriptplugin.h"

// Derives from ZqScriptPlugin but does not answer its interface id.
class ZqNoInterfacePlugin : public ZqScriptPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZqScriptPlugin_iid)

public:
    QString getNameObjectMScript() override { return QStringLiteral("NOINTERFACE"); }
};

#include "zqnointerfaceplugin.moc"
