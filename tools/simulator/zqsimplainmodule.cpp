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
    case kindPlanner: return new ZqSimPlainModule(device, kind, QStringLiteral("planner"), ZqSimWriter().u8(64));
    case kindSpindle: return new ZqSimPlainModule(device, kind, QStringLiteral("spindle"), ZqSimWriter().u8(1));
    default: return nullptr;
    }
}
