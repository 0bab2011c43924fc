#pragma once

#include "zqmodule.h"
#include "zqversion.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// One controller as discovery found it, or as a device describes itself.
struct ZqDeviceInfo
{
    QString name;
    QString typeFW;
    QString portName;        // empty for a network controller
    QHostAddress address;    // null for a serial controller
    QString uid;             // 96-bit UID as 24 hexadecimal digits
    ZqVersion version;
    QList<ZqModule::typeModule> modules;
};

Q_DECLARE_METATYPE(ZqDeviceInfo)
