#include "zqsimmodbus.h"

#include "zqsimclock.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdCall = 0x05, cmdInterface = 0x09, replyTimeout = 0xC8, replyAnswer = 0xC9 };
const quint8 interfaceUART = 4;
// Time a slave takes to answer, and the master's wait for an answer.
const int answerMs = 5;
const int timeoutMs = 100;
}

ZqSimModbus::ZqSimModbus(ZqSimDevice *device, int devices)
    : ZqSimBus(device, kindModbus, QStringLiteral("modbus"), devices, 1, 2)
{
    setCommands({{cmdCall, 0}, {cmdInterface, 2}});
}

void ZqSimModbus::handle(quint8 code, ZqSimReader &r)
{
    if (code == cmdCall) {
        call(r.rest());
    } else if (code == cmdInterface) {
        m_interface = r.u8();
        m_port = r.u8();
    } else {
        ZqSimBus::handle(code, r);
    }
}

void ZqSimModbus::call(const QByteArray &data)
{
    bool answered = false;
    if (m_interface == interfaceUART && !data.isEmpty())
        for (const Device &d : devices())
            answered = answered || (d.enable && d.address == quint8(data[0]));
    if (answered)
        clock()->schedule(answerMs, [this, data] { reply(replyAnswer, data); });
    else
        clock()->schedule(timeoutMs, [this, data] { reply(replyTimeout, data); });
}

void ZqSimModbus::powerOn()
{
    ZqSimBus::powerOn();
    m_interface = -1;
    m_port = 0;
}

QStringList ZqSimModbus::state() const
{
    QStringList out = ZqSimBus::state();
    out[0] += QStringLiteral(" interface=%1 port=%2").arg(m_interface).arg(m_port);
    return out;
}
