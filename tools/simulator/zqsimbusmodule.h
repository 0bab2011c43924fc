#ifndef ZQSIMBUSMODULE_H
#define ZQSIMBUSMODULE_H

#include "zqsimmodule.h"

#include <QVector>

// Devices on a field bus (CAN, and the base of Modbus): each with an address,
// an on/off switch and the bindings of local elements to remote indices.
class ZqSimBusModule : public ZqSimModule
{
    Q_OBJECT
public:
    // Addresses and remote indices travel in addressBytes and remoteBytes bytes.
    ZqSimBusModule(ZqSimDevice *device, quint8 kind, const QString &name, int devices,
                   int addressBytes, int remoteBytes);

    void powerOn() override;
    QStringList state() const override;

protected:
    struct Remote { quint8 kind; quint8 local; quint16 remote; };
    struct Bus { quint16 address = 0; bool on = false; QVector<Remote> remotes; };

    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;

    QVector<Bus> m_devices;

private:
    int m_addressBytes;
    int m_remoteBytes;
};

#endif
