#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <algorithm>
#include <utility>

// The controller's status reports, a restart believed only once confirmed,
// and the replies with settings held until a report shows no restart.

namespace {
// Beyond this the oldest held reply goes: a poll's report, a later one follows.
constexpr int maxHeld = 4096;
}

void ZqDevice::decodeFrame(const QByteArray &frame)
{
    const quint8 kind = quint8(frame.at(0));
    if (kind == typeDevice) {
        decodeDevice(frame.mid(1));
        return;
    }
    ZqModule *module = getModule(typeModule(kind));
    if (!module)
        return;
    const QByteArray reply = frame.mid(1);
    // A module's replies keep their order: behind a held one, all are held.
    if (d->m_status == statusWork && !d->m_closing && (module->carriesSetting(reply) || isHeldKind(kind))) {
        holdReply(frame);
        return;
    }
    if (d->m_inClose && module->carriesSetting(reply))
        return;
    module->readCommand(reply);
}

bool ZqDevice::isHeldKind(quint8 kind) const
{
    return std::any_of(d->m_held.cbegin(), d->m_held.cend(),
                       [kind](const QByteArray &frame) { return quint8(frame.at(0)) == kind; });
}

// The status request goes after the reply: its report tells whether the
// controller had been reset when it sent the reply.
void ZqDevice::holdReply(const QByteArray &frame)
{
    if (d->m_held.isEmpty()) {
        callStatus();
        d->m_confirmTimer.start();
    }
    if (d->m_held.size() >= maxHeld)
        d->m_held.removeFirst();
    d->m_held.append(frame);
}

void ZqDevice::releaseHeld()
{
    d->m_confirmTimer.stop();
    const QList<QByteArray> held = std::exchange(d->m_held, {});
    for (const QByteArray &frame : held)
        if (ZqModule *module = getModule(typeModule(quint8(frame.at(0)))))
            module->readCommand(frame.mid(1));
}

void ZqDevice::dropHeld()
{
    d->m_confirmTimer.stop();
    if (!d->m_held.isEmpty())
        qCDebug(lcDevice) << "ZqDevice dropped" << d->m_held.size() << "replies of a reset controller";
    d->m_held.clear();
}

void ZqDevice::readStatus(quint8 status)
{
    if (d->m_closing) {
        if (status != d->m_status) {
            d->m_status = statusDevice(status);
            emit changedStatus(d->m_status);
        }
        return;
    }
    if (readStatusInUse(status))
        return;
    if (d->m_status != statusWork)
        return;
    if (status == statusWork) {
        if (std::exchange(d->m_confirm, ZqDevicePrivate::Confirm::None) != ZqDevicePrivate::Confirm::None)
            qCDebug(lcDevice) << "ZqDevice a status report of a reset was not confirmed";
        releaseHeld();
        if (std::exchange(d->m_restoring, false))
            emit controllerRestored();
        return;
    }
    // One report does not make a reset: anyone may send a frame with the
    // controller's address. The controller's own UID, then its status, asked
    // after this report and answered in later packets, do; a report in the
    // same packet as the first adds nothing.
    if (d->m_confirm != ZqDevicePrivate::Confirm::None && d->m_packetSerial == d->m_confirmSerial)
        return;
    if (d->m_confirm != ZqDevicePrivate::Confirm::UidSeen) {
        d->m_confirm = ZqDevicePrivate::Confirm::Asked;
        d->m_confirmSerial = d->m_packetSerial;
        callUID();
        callStatus();
        return;
    }
    d->m_confirm = ZqDevicePrivate::Confirm::None;
    dropHeld();
    // While the settings go back, a report of a request sent before them
    // tells of the same reset: they are sent again, without a second report.
    if (!std::exchange(d->m_restoring, true))
        reportReset(status);
    backup();
}

// A controller that lost the program (its heartbeat or link lapsed) stops
// the machine and reports itself closed; any other status is a restart.
void ZqDevice::reportReset(quint8 status)
{
    if (status == statusClose) {
        emit controllerDropped();
        // A heartbeat this program answered late is told by the machine,
        // which knows whether the axes were moving.
        const ZqModuleConnect *connection = getModuleConnect();
        if (!connection || connection->missedHeartMs() == 0)
            emit sendMessage(this, tr("The controller stopped the machine: it lost the program's link."), -1);
        return;
    }
    emit controllerReset();
    emit sendMessage(this, tr("The controller has been reset."), -1);
}

void ZqDevice::readUID(const QString &uid)
{
    if (d->m_confirm == ZqDevicePrivate::Confirm::Asked && d->m_packetSerial != d->m_confirmSerial) {
        if (!d->m_uid.isEmpty() && uid != d->m_uid) {
            qCDebug(lcDevice) << "ZqDevice another UID during a reset's confirmation" << uid;
            return;
        }
        d->m_confirm = ZqDevicePrivate::Confirm::UidSeen;
    }
    setUID96(uid);
}
