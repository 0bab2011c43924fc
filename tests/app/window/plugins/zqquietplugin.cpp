#include "zqscriptplugin.h"

// Gives nothing of its own: accepted all the same.
class ZqQuietPlugin : public ZqScriptPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZqScriptPlugin_iid)
    Q_INTERFACES(ZqScriptPlugin)
};

#include "zqquietplugin.moc"
