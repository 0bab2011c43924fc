#include "zqsimplainmodule.h"

#include "zqsimwriter.h"

ZqSimPlainModule::ZqSimPlainModule(ZqSimDevice *device, quint8 kind, const QString &name,
                                   const QByteArray &properties)
    : ZqSimModule(device, kind, name), m_properties(properties)
{
}

ZqSimPlainModule *ZqSimPlainModule::create(ZqSimDevice *device, quint8 kind)
{
    switch (kind) {
    case kindMPG: return new ZqSimPlainModule(device, kind, QStringLiteral("mpg"), ZqSimWriter().u8(1));
    case kindPWM: return new ZqSimPlainModule(device, kind, QStringLiteral("pwm"), ZqSimWriter().u8(3));
    case kindPlanner: return new ZqSimPlainModule(device, kind, QStringLiteral("planner"), ZqSimWriter().u8(64));
    case kindEncoder: return new ZqSimPlainModule(device, kind, QStringLiteral("encoder"), ZqSimWriter().u8(4));
    case kindCan: return new ZqSimPlainModule(device, kind, QStringLiteral("can"), ZqSimWriter().u8(2));
    case kindAIOPut: return new ZqSimPlainModule(device, kind, QStringLiteral("aioput"), ZqSimWriter().u8(4).u8(2));
    case kindUART: return new ZqSimPlainModule(device, kind, QStringLiteral("uart"), ZqSimWriter().u8(2));
    case kindModbus: return new ZqSimPlainModule(device, kind, QStringLiteral("modbus"), ZqSimWriter().u8(2));
    case kindSpindle: return new ZqSimPlainModule(device, kind, QStringLiteral("spindle"), ZqSimWriter().u8(1));
    case kindOscp: return new ZqSimPlainModule(device, kind, QStringLiteral("oscp"), ZqSimWriter().u8(4));
    default: return nullptr;
    }
}
