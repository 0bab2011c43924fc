#ifndef ZQSIMMODBUS_H
#define ZQSIMMODBUS_H

#include "zqsimbus.h"

// The board as Modbus master on one of its serial ports. The slaves on the
// line are the configured devices: a switched-on device answers a raw call
// addressed to it by echoing the call (as Modbus writes answer); a call to
// anyone else, or with no port chosen, times out.
class ZqSimModbus : public ZqSimBus
{
    Q_OBJECT
public:
    ZqSimModbus(ZqSimDevice *device, int devices);

    void powerOn() override;
    QStringList state() const override;

protected:
    void handle(quint8 code, ZqSimReader &r) override;

private:
    void call(const QByteArray &data);

    int m_interface = -1;
    quint8 m_port = 0;
};

#endif
