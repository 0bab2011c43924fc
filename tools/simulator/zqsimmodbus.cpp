/*
 * Plays a Modbus master together with the slaves behind it. handle() keeps the interface choice
 * and passes calls to call(), which answers with what a test has prepared, with a time-out, or
 * with the frame slaveAnswer() builds from the request. Codes it does not know go to the bus base
 * class, whose device list decides which addresses respond.
 */
#include "zqsimmodbus.h"

#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdCall = 0x05, cmdInterface = 0x09, replyTimeout = 0xC8, replyAnswer = 0xC9 };
const quint8 interfaceUART = 4;
const quint8 exceptionIllegalFunction = 0x01;
}

ZqSimModbus::ZqSimModbus(ZqSimDevice *device, int devices)
    : ZqSimBusModule(device, kindModbus, QStringLiteral("modbus"), devices, 1, 2)
{
    setCommands({{cmdCall, 0}, {cmdInterface, 2}});
}

void ZqSimModbus::handle(quint8 code, ZqSimReader &r)
{
    if (code == cmdInterface) {
        m_interface = r.u8();
        m_port = r.u8();
    } else if (code == cmdCall) {
        call(r.rest());
    } else {
        ZqSimBusModule::handle(code, r);
    }
}

bool ZqSimModbus::slaveEnabled(quint8 address) const
{
    for (const Bus &d : m_devices)
        if (d.on && d.address == address)
            return true;
    return false;
}

void ZqSimModbus::call(const QByteArray &call)
{
    const Next next = m_next;
    // Cleared before replying, so a prepared answer or time-out serves one call only. A prepared
    // answer is sent even if no slave is enabled.
    m_next = Next::Slave;
    if (next == Next::Answer) {
        reply(replyAnswer, m_answer);
    } else if (next == Next::Timeout || m_interface != interfaceUART || call.size() < 2
               || !slaveEnabled(quint8(call[0]))) {
        reply(replyTimeout, call);
    } else {
        reply(replyAnswer, slaveAnswer(call));
    }
}

// The answer of a slave whose coils and registers all read 0; written values
// are echoed as a slave confirms them.
QByteArray ZqSimModbus::slaveAnswer(const QByteArray &call)
{
    const quint8 address = quint8(call[0]);
    const quint8 function = quint8(call[1]);
    // The quantity is big-endian in bytes 4 and 5; shorter calls count as 0.
    const int quantity = call.size() >= 6 ? (quint8(call[4]) << 8 | quint8(call[5])) : 0;
    ZqSimWriter w;
    w.u8(address);
    switch (function) {
    case 1: case 2: {
        // Eight coils share a byte, rounded up: 10 coils give 2 data bytes.
        const int n = qBound(0, (quantity + 7) / 8, 248);
        w.u8(function).u8(n).bytes(QByteArray(n, '\0'));
        break;
    }
    case 3: case 4: {
        // Two bytes per register: 3 registers give 6.
        const int n = qBound(0, quantity, 124) * 2;
        w.u8(function).u8(n).bytes(QByteArray(n, '\0'));
        break;
    }
    case 5: case 6: case 15: case 16:
        // Function, data address and value or quantity are echoed; the slave address is already
        // written.
        w.bytes(call.mid(1, 5));
        break;
    default:
        w.u8(function | 0x80).u8(exceptionIllegalFunction);
        break;
    }
    return w.data();
}

void ZqSimModbus::powerOn()
{
    ZqSimBusModule::powerOn();
    // No byte from the host can equal -1, so calls time out until an interface is chosen.
    m_interface = -1;
    m_port = 0;
}

QStringList ZqSimModbus::state() const
{
    QStringList out = ZqSimBusModule::state();
    out[0] += m_interface == interfaceUART ? QStringLiteral(" uart=%1").arg(m_port) : QStringLiteral(" uart=none");
    return out;
}
