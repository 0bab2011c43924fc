/*
 * Takes the host's set-up commands for devices on a field bus and holds the result in m_devices,
 * for state to print. A command picks its entry by index, and bindings are appended to that
 * entry's list until it is full. The table is protected, so derived classes can reach it too.
 */
#include "zqsimbusmodule.h"

#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdAddress = 0x0A, cmdEnable = 0x0D, cmdAddRemote = 0x0E, cmdClearRemotes = 0x0F, cmdGet = 0x10 };
const quint8 errorSetData = 1;
// The controller keeps a bounded table of bindings per device.
const int maxRemotes = 64;
}

ZqSimBusModule::ZqSimBusModule(ZqSimDevice *device, quint8 kind, const QString &name, int devices,
                               int addressBytes, int remoteBytes)
    : ZqSimModule(device, kind, name), m_devices(devices), m_addressBytes(addressBytes), m_remoteBytes(remoteBytes)
{
    // The first byte is the device index, so a one-byte address makes cmdAddress 1 + 1 = 2 bytes
    // long. These sizes must match the reads in handle.
    setCommands({{cmdAddress, 1 + addressBytes}, {cmdEnable, 2}, {cmdAddRemote, 3 + remoteBytes},
                 {cmdClearRemotes, 1}, {cmdGet, 1}});
}

void ZqSimBusModule::handle(quint8 code, ZqSimReader &r)
{
    const quint8 i = r.u8();
    if (!validIndex(i, m_devices.size()))
        return;
    Bus &d = m_devices[i];
    switch (code) {
    case cmdAddress: d.address = m_addressBytes == 1 ? r.u8() : r.u16(); return;
    case cmdEnable: d.on = r.u8() != 0; return;
    case cmdAddRemote: {
        Remote rem;
        rem.kind = r.u8();
        rem.local = r.u8();
        rem.remote = m_remoteBytes == 1 ? r.u8() : r.u16();
        // With 64 bindings held, a 65th raises the error and is dropped; cmdClearRemotes makes
        // room again. The fields are read before the check, so a refusal leaves none of them
        // unread.
        if (rem.kind == 0 || d.remotes.size() >= maxRemotes)
            error(errorSetData, i);
        else
            d.remotes << rem;
        return;
    }
    case cmdClearRemotes: d.remotes.clear(); return;
    case cmdGet:
        // The host decodes no answer to this request.
        m_device->log()->event(name(), QStringLiteral("data request for device %1 not answered").arg(i));
        return;
    }
}

void ZqSimBusModule::powerOn()
{
    for (Bus &d : m_devices)
        d = Bus();
}

QByteArray ZqSimBusModule::properties() const
{
    return ZqSimWriter().u8(m_devices.size());
}

QStringList ZqSimBusModule::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_devices.size(); ++i) {
        QStringList remotes;
        // A binding of kind 2, local 5 and remote 300 prints as 2:5:300.
        for (const Remote &rem : m_devices[i].remotes)
            remotes << QStringLiteral("%1:%2:%3").arg(rem.kind).arg(rem.local).arg(rem.remote);
        out << QStringLiteral("%1 %2 address=%3 on=%4 remotes=%5")
                   .arg(name()).arg(i).arg(m_devices[i].address).arg(m_devices[i].on).arg(remotes.join(','));
    }
    return out;
}
