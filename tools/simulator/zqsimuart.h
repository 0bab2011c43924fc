#ifndef ZQSIMUART_H
#define ZQSIMUART_H

#include "zqsimmodule.h"

#include <QVector>

// The controller's own serial ports. Nothing is wired to them, so what the
// host transmits comes straight back; tests can feed received bytes too.
class ZqSimUART : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimUART(ZqSimDevice *device, int ports);

    // Bytes arriving at a port; false when there is no such port.
    bool receive(int index, const QByteArray &bytes);

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;

private:
    struct Port { quint32 baud = 9600; quint16 delay = 12; bool on = false; };

    QVector<Port> m_ports;
};

#endif
