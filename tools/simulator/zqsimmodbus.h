#ifndef ZQSIMMODBUS_H
#define ZQSIMMODBUS_H

#include "zqsimbusmodule.h"

// The Modbus master on one of the controller's serial ports. Calls to an
// enabled slave address are answered as a slave with zeroed data would answer;
// other calls time out. A test can set the next answer or force a time-out.
class ZqSimModbus : public ZqSimBusModule
{
    Q_OBJECT
public:
    ZqSimModbus(ZqSimDevice *device, int devices);

    void setNextAnswer(const QByteArray &answer) { m_next = Next::Answer; m_answer = answer; }
    void setNextTimeout() { m_next = Next::Timeout; }

    void powerOn() override;
    QStringList state() const override;

protected:
    void handle(quint8 code, ZqSimReader &r) override;

private:
    enum class Next { Slave, Answer, Timeout };
    void call(const QByteArray &call);
    bool slaveEnabled(quint8 address) const;
    static QByteArray slaveAnswer(const QByteArray &call);

    int m_interface = -1;
    quint8 m_port = 0;
    Next m_next = Next::Slave;
    QByteArray m_answer;
};

#endif
