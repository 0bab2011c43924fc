#pragma once

// One module's element of the device configuration file, as written by the
// device and as read back into a fresh device.

#include "taviro.h"
#include "xmlhelpers.h"

#include <QPair>
#include <QTemporaryDir>

inline QPair<QString, QString> configRoundTrip(ZqDevice &device, ZqModule::typeModule kind)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(device.getName() + ".xml");
    if (!device.getModule(kind) || !device.writeToFile(file))
        return {};
    Taviro fresh;
    if (!fresh.initFromFile(file) || !fresh.getModule(kind))
        return {};
    return {writeModuleXml(device.getModule(kind)), writeModuleXml(fresh.getModule(kind))};
}
