/*
 * Answers the serial port commands: handle reads the port index, turns away one that is out of
 * range, then echoes, stores a setting or logs. Transmitted bytes go through receive, the same
 * entry a test uses, and return to the host as replies. The enable flag, delay and baud rate are
 * kept per port and shown by state, but do not affect the echo.
 */
#include "zqsimuart.h"

#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdTransmit = 0x01, cmdEnable = 0x03, cmdDelay = 0x04, cmdBaud = 0x80, cmdGet = 0x81, replyReceived = 0x14 };
const quint8 errorSize = 1;
// A received chunk fills at most one frame: length, kind, code and index come first.
const int maxChunk = 251;
}

ZqSimUART::ZqSimUART(ZqSimDevice *device, int ports)
    : ZqSimModule(device, kindUART, QStringLiteral("uart")), m_ports(ports)
{
    // The 6 for baud covers the zero byte, the index and the four-byte rate that handle reads.
    setCommands({{cmdTransmit, 1}, {cmdEnable, 2}, {cmdDelay, 3}, {cmdBaud, 6}, {cmdGet, 2}});
}

bool ZqSimUART::receive(int index, const QByteArray &bytes)
{
    if (index < 0 || index >= m_ports.size())
        return false;
    // 600 bytes go out as replies of 251, 251 and 98; an empty array sends none and still returns
    // true.
    for (int pos = 0; pos < bytes.size(); pos += maxChunk)
        reply(replyReceived, ZqSimWriter().u8(index).bytes(bytes.mid(pos, maxChunk)));
    return true;
}

void ZqSimUART::handle(quint8 code, ZqSimReader &r)
{
    if (code == cmdBaud)
        r.u8();   // the zero byte before the index
    const quint8 i = r.u8();
    if (!validIndex(i, m_ports.size()))
        return;
    Port &p = m_ports[i];
    switch (code) {
    case cmdTransmit: receive(i, r.rest()); return;
    case cmdEnable: p.on = r.u8() != 0; return;
    case cmdDelay: p.delay = r.u16(); return;
    case cmdBaud: {
        const quint32 baud = r.u32();
        // A zero rate is answered with an error and the port keeps its previous rate.
        if (baud == 0)
            error(errorSize, i);
        else
            p.baud = baud;
        return;
    }
    case cmdGet:
        // The host decodes no answer to this request.
        m_device->log()->event(name(), QStringLiteral("data request for port %1 not answered").arg(i));
        return;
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
        out << QStringLiteral("uart %1 baud=%2 delay=%3 on=%4").arg(i).arg(m_ports[i].baud)
                   .arg(m_ports[i].delay).arg(m_ports[i].on);
    return out;
}
