#ifndef ZQSIMUART_H
#define ZQSIMUART_H

#include "zqsimmodule.h"

#include <QVector>

// The board's serial ports, each with its transmit line wired back to its own
// receive line: whatever the host sends out of a switched-on port comes back
// to the host as received bytes of that port.
class ZqSimUART : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimUART(ZqSimDevice *device, int ports);

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;

private:
    struct Port { quint32 baud = 9600; quint16 delay = 12; bool enable = false; };

    QVector<Port> m_ports;
};

#endif
