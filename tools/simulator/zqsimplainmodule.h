#ifndef ZQSIMPLAINMODULE_H
#define ZQSIMPLAINMODULE_H

#include "zqsimmodule.h"

// A module whose commands the simulator does not play yet (axes, planner,
// spindle): it reports its element counts, so the host builds it and becomes
// ready, and logs the rest.
class ZqSimPlainModule : public ZqSimModule
{
    Q_OBJECT
public:
    static ZqSimPlainModule *create(ZqSimDevice *device, quint8 kind);

protected:
    QByteArray properties() const override { return m_properties; }
    void handle(quint8, ZqSimReader &) override {}

private:
    ZqSimPlainModule(ZqSimDevice *device, quint8 kind, const QString &name, const QByteArray &properties);

    QByteArray m_properties;
};

#endif
