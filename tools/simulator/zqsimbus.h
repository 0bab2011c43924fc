#ifndef ZQSIMBUS_H
#define ZQSIMBUS_H

#include "zqsimmodule.h"

#include <QVector>

// Devices on one of the board's field buses (CAN, and the base of Modbus):
// address, on/off and the remote elements bound to the board's own.
class ZqSimBus : public ZqSimModule
{
    Q_OBJECT
public:
    // Widths in bytes of the device address and of a remote element's remote index.
    ZqSimBus(ZqSimDevice *device, quint8 kind, const QString &name, int devices, int addressBytes,
             int remoteBytes);

    void powerOn() override;
    QStringList state() const override;

protected:
    struct Remote { quint8 kind; quint8 local; quint16 remote; };
    struct Device { quint16 address = 0; bool enable = false; QVector<Remote> remotes; };

    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    const QVector<Device> &devices() const { return m_devices; }

private:
    static quint16 read(ZqSimReader &r, int bytes);

    QVector<Device> m_devices;
    int m_addressBytes;
    int m_remoteBytes;
};

#endif
