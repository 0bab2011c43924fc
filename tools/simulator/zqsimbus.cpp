/*
 * Keeps an address, an on/off flag and a list of bindings for each device on a bus, set by host
 * commands. Every command starts with the device index, which handle checks before it touches the
 * table. The table's size is fixed at construction and is what properties reports.
 */
#include "zqsimbus.h"

#include "zqsimreader.h"
#include "zqsimwriter.h"

namespace {
enum : quint8 { cmdAddress = 0x0A, cmdEnable = 0x0D, cmdAddRemote = 0x0E, cmdClearRemote = 0x0F, cmdData = 0x10 };
const quint8 errorSetData = 1;
}

ZqSimBus::ZqSimBus(ZqSimDevice *device, quint8 kind, const QString &name, int devices, int addressBytes,
                   int remoteBytes)
    : ZqSimModule(device, kind, name), m_devices(devices), m_addressBytes(addressBytes), m_remoteBytes(remoteBytes)
{
    // The sizes count the index byte: with a two-byte remote index, cmdAddRemote takes 3 + 2 = 5
    // bytes, for index, kind, local and remote.
    setCommands({{cmdAddress, 1 + addressBytes}, {cmdEnable, 2}, {cmdAddRemote, 3 + remoteBytes},
                 {cmdClearRemote, 1}, {cmdData, 1}});
}

void ZqSimBus::handle(quint8 code, ZqSimReader &r)
{
    const quint8 index = r.u8();
    if (!validIndex(index, m_devices.size()))
        return;
    Device &d = m_devices[index];
    switch (code) {
    case cmdAddress: d.address = read(r, m_addressBytes); break;
    case cmdEnable: d.enable = r.u8() != 0; break;
    case cmdAddRemote: {
        Remote rem;
        rem.kind = r.u8();
        rem.local = r.u8();
        rem.remote = read(r, m_remoteBytes);
        // Kind 0 is refused, with the device index in the error, and the list stays as it was.
        // Other bindings are appended with no check for duplicates.
        if (rem.kind == 0)
            error(errorSetData, index);
        else
            d.remotes << rem;
        break;
    }
    case cmdClearRemote: d.remotes.clear(); break;
    default: break;   // data request: the board does not answer it
    }
}

quint16 ZqSimBus::read(ZqSimReader &r, int bytes)
{
    return bytes == 1 ? r.u8() : r.u16();
}

void ZqSimBus::powerOn()
{
    // Entries are reset in place, so the device count survives.
    for (Device &d : m_devices)
        d = Device();
}

QByteArray ZqSimBus::properties() const
{
    return ZqSimWriter().u8(m_devices.size());
}

QStringList ZqSimBus::state() const
{
    QStringList out = ZqSimModule::state();
    for (int i = 0; i < m_devices.size(); ++i) {
        QStringList remotes;
        for (const Remote &rem : m_devices[i].remotes)
            remotes << QStringLiteral("%1:%2:%3").arg(rem.kind).arg(rem.local).arg(rem.remote);
        out << QStringLiteral("%1 device %2 adr=%3 enable=%4 remote=%5")
                   .arg(name()).arg(i).arg(m_devices[i].address).arg(m_devices[i].enable)
                   .arg(remotes.join(','));
    }
    return out;
}
