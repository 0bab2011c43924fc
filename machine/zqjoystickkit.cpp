/*
 * Hands out the installed joystick kit, else a default owned by the application object; a deleted
 * kit reads as null and is passed over.
 */
#include "zqjoystickkit.h"

#include "zqsdljoystickkit.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<ZqJoystickKit> installed;
QPointer<ZqJoystickKit> standard;
}

ZqJoystickKit *ZqJoystickKit::getInstance()
{
    if (installed)
        return installed;
    if (!standard)
        standard = new ZqSdlJoystickKit(QCoreApplication::instance());
    return standard;
}

void ZqJoystickKit::setInstance(ZqJoystickKit *kit)
{
    installed = kit;
}
