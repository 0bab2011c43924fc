#include "taviro.h"

#include "zqmoduleioput.h"
#include "zqmoduledcan.h"
#include "zqmoduledmodbus.h"
#include "zqmoduleoscp.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"
#include "zqmoduleuart.h"

#include <QHash>
#include <QMetaEnum>

Taviro::Taviro(QObject *parent)
    : ZqDevice(parent)
{
}

ZqModule *Taviro::createModule(typeModule kind)
{
    if (ZqModule *module = ZqDevice::createModule(kind))
        return module;
    if (!prerequisitesMet(kind))
        return nullptr;
    ZqModule *module = newModule(kind);
    addModule(module);
    return module;
}

// The axis, spindle and planner modules work on the I/O module's inputs; the
// planner also drives the spindle, so that one is adopted first.
bool Taviro::prerequisitesMet(typeModule kind)
{
    switch (kind) {
    case typeMAxis:
    case typeMSpindle:
        return createModule(typeMIOPut) != nullptr;
    case typeMPlanner:
        return createModule(typeMIOPut) != nullptr && createModule(typeMSpindle) != nullptr;
    default:
        return true;
    }
}

// Each module kind's class is added here as it is written. No frequency and no
// firmware module is created for this controller.
ZqModule *Taviro::newModule(typeModule kind)
{
    switch (kind) {
    case typeMIOPut: return new ZqModuleIOPut(this);
    case typeMDCan: return new ZqModuleDCan(this);
    case typeMUART: return new ZqModuleUART(this);
    case typeMDModbus: return new ZqModuleDModbus(this);
    case typeMOscp: return new ZqModuleOscp(this);
    case typeMPlanner: return new ZqModulePlanner(this);
    case typeMSpindle: return new ZqModuleSpindle(this);
    default:
        return nullptr;
    }
}

ZqModule *Taviro::createModule(const QString &name)
{
    if (ZqModule *module = ZqDevice::createModule(name))
        return module;
    static const QHash<QString, typeModule> kinds = {
        {QStringLiteral("ZqModuleDModbus"), typeMDModbus},
        {QStringLiteral("ZqModuleDCan"), typeMDCan},
        {QStringLiteral("ZqModuleIOPut"), typeMIOPut},
        {QStringLiteral("ZqModuleAIOPut"), typeMAIOPut},
        {QStringLiteral("ZqModuleEncoder"), typeMEncoder},
        {QStringLiteral("ZqModuleWhell"), typeMMPG},
        {QStringLiteral("ZqModuleMPG"), typeMMPG},
        {QStringLiteral("ZqModulePlanner"), typeMPlanner},
        {QStringLiteral("ZqModuleAxis"), typeMAxis},
        {QStringLiteral("ZqModulePWM"), typeMPWM},
        {QStringLiteral("ZqModuleUART"), typeMUART},
        {QStringLiteral("ZqModuleSpindle"), typeMSpindle},
        {QStringLiteral("ZqModuleOscp"), typeMOscp},
    };
    const auto found = kinds.constFind(name);
    if (found != kinds.constEnd())
        return createModule(found.value());
    bool known = false;
    const int kind = QMetaEnum::fromType<typeModule>().keyToValue(name.toLatin1().constData(), &known);
    return known ? createModule(typeModule(kind)) : nullptr;
}
