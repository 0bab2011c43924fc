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
    // Four axes as the TQR71B default has, maximal step frequency 100 kHz.
    case kindAxis: return new ZqSimPlainModule(device, kind, QStringLiteral("axis"), ZqSimWriter().u8(4).i32(100000));
    default: return nullptr;
    }
}
