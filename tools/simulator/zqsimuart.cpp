#include "zqsimuart.h"

#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 {
    cmdTransmit = 0x01, cmdEnable = 0x03, cmdDelay = 0x04, cmdBaud = 0x80, cmdData = 0x81,
    replyReceived = 0x14
};
}

ZqSimUART::ZqSimUART(ZqSimDevice *device, int ports)
    : ZqSimModule(device, kindUART, QStringLiteral("uart")), m_ports(ports)
{
    setCommands({{cmdTransmit, 1}, {cmdEnable, 2}, {cmdDelay, 3}, {cmdBaud, 6}, {cmdData, 2}});
}

void ZqSimUART::handle(quint8 code, ZqSimReader &r)
{
    if (code == cmdBaud)
        r.u8();   // the zero byte before the index
    const quint8 index = r.u8();
    if (!validIndex(index, m_ports.size()))
        return;
    Port &port = m_ports[index];
    switch (code) {
    case cmdTransmit: {
        const QByteArray data = r.rest();
        if (port.enable)
            reply(replyReceived, ZqSimWriter().u8(index).bytes(data));
        else
            m_device->log()->event(name(), QStringLiteral("port %1 off, %2 bytes not sent").arg(index).arg(data.size()));
        break;
    }
    case cmdEnable: port.enable = r.u8() != 0; break;
    case cmdDelay: port.delay = r.u16(); break;
    case cmdBaud: port.baud = r.u32(); break;
    default: break;   // data request: the board does not answer it
    }
}

void ZqSimUART::powerOn()
{
    for (Port &p : m_ports)
        p = Port();
}

QByteArray ZqSimUART::properties() const
{
    return ZqSimWriter().u8(m_ports.size());
}

QStringList ZqSimUART::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_ports.size(); ++i)
        out << QStringLiteral("uart port %1 baud=%2 delay=%3 enable=%4")
                   .arg(i).arg(m_ports[i].baud).arg(m_ports[i].delay).arg(m_ports[i].enable);
    return out;
}
