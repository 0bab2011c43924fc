/*
 * Answers with property bytes fixed at construction; create() knows no kind and returns nullptr
 * for each, which its caller must expect.
 */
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
    default: return nullptr;
    }
}
