#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

// The controller's status reports, a restart believed only once confirmed,
// and the replies with settings held until a report shows no restart.

using Owner = ZqDevicePrivate::Owner;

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
    if (d->m_recording)
        d->m_answers.status = status;
    if (readStatusInUse(status) || d->m_status != statusWork || d->m_checking)
        return;
    if (status == statusWork) {
        releaseHeld();
        return;
    }
    // One report does not make a reset: anyone may send a frame with the
    // controller's address. The answers to a check asked after it do.
    askCheck();
}

// Somewhere in the user data, a little: where only this question's answer
// echoes it.
static void randomPlace(quint8 &offset, quint8 &count, quint8 other = 0)
{
    QRandomGenerator *random = QRandomGenerator::system();
    do {
        offset = quint8(random->bounded(256));
        count = quint8(random->bounded(1, qMin(8, 256 - offset) + 1));
    } while (count == other);
}

// The controller's UID, status and the owner's area, between two readings
// of the user data at places chosen now: only what comes between their
// echoes answers them.
void ZqDevice::askCheck()
{
    d->m_checking = true;
    d->m_recording = false;
    randomPlace(d->m_checkOffset[0], d->m_checkCount[0]);
    randomPlace(d->m_checkOffset[1], d->m_checkCount[1], d->m_checkCount[0]);
    queueAsOneRun([this] {
        readDataUser(d->m_checkOffset[0], d->m_checkCount[0]);
        callUID();
        callStatus();
        readDataUser(ownerOffset, ownerSize);
        readDataUser(d->m_checkOffset[1], d->m_checkCount[1]);
    });
    d->m_confirmTimer.start();
}

void ZqDevice::checkOwner()
{
    if (d->m_owner != Owner::Owned)
        callStatus();
    else if (!d->m_checking)
        askCheck();
}

// Reply 110 at one of the check's own places, or at the restore's.
void ZqDevice::readEcho(quint8 offset, quint8 count)
{
    if (d->m_restoreAsked && offset == d->m_restoreOffset && count == d->m_restoreCount) {
        d->m_restoreAsked = false;
        if (std::exchange(d->m_restoring, false))
            emit controllerRestored();
        return;
    }
    if (!d->m_checking)
        return;
    if (offset == d->m_checkOffset[0] && count == d->m_checkCount[0]) {
        d->m_recording = true;
        d->m_answers = {};
        return;
    }
    if (offset != d->m_checkOffset[1] || count != d->m_checkCount[1] || !std::exchange(d->m_recording, false))
        return;
    const ZqDevicePrivate::Answers a = std::exchange(d->m_answers, {});
    if (!a.status || a.uid.isEmpty() || a.area.size() != ownerSize) {
        qCDebug(lcDevice) << "ZqDevice a check answered in part: asked again";
        return;
    }
    if (!d->m_uid.isEmpty() && a.uid != d->m_uid) {
        qCDebug(lcDevice) << "ZqDevice another UID answers the check" << a.uid;
        return;
    }
    d->m_checking = false;
    if (d->m_held.isEmpty())
        d->m_confirmTimer.stop();
    if (d->m_owner == Owner::Claiming)
        readClaim(*a.status, a.area);
    else if (d->m_owner == Owner::Owned)
        readOwnerCheck(*a.status, a.area);
}

// A controller that no longer works for this program stopped the machine:
// it restarted, let the program go, or another program took it since.
void ZqDevice::readOwnerCheck(quint8 status, const QByteArray &area)
{
    if (status != statusWork) {
        dropHeld();
        // While the settings go back, a report of a request sent before
        // them tells of the same reset: they are sent again, without a
        // second report.
        if (!std::exchange(d->m_restoring, true))
            reportReset(status);
        d->m_restoreOnClaim = true;
        claim();
        return;
    }
    if (isOthersMark(area)) {
        qCDebug(lcDevice) << "ZqDevice another program took the controller";
        d->m_restoring = false;
        reportDropped();
        enterInUse(area);
        return;
    }
    releaseHeld();
    if (std::exchange(d->m_restoring, false))
        emit controllerRestored();
}

// A controller that lost the program (its heartbeat or link lapsed) stops
// the machine and reports itself closed; any other status is a restart.
void ZqDevice::reportReset(quint8 status)
{
    if (status == statusClose) {
        reportDropped();
        return;
    }
    emit controllerReset();
    emit sendMessage(this, tr("The controller has been reset."), -1);
}

void ZqDevice::reportDropped()
{
    emit controllerDropped();
    // A heartbeat this program answered late is told by the machine,
    // which knows whether the axes were moving.
    const ZqModuleConnect *connection = getModuleConnect();
    if (!connection || connection->missedHeartMs() == 0)
        emit sendMessage(this, tr("The controller stopped the machine: it lost the program's link."), -1);
}

void ZqDevice::readUID(const QString &uid)
{
    if (d->m_checking && !d->m_uid.isEmpty() && uid != d->m_uid) {
        qCDebug(lcDevice) << "ZqDevice another UID during a check" << uid;
        return;
    }
    if (d->m_recording)
        d->m_answers.uid = uid;
    noteIdentity(ZqDevicePrivate::identityUid);
    setUID96(uid);
}

// The property text, the version and the UID since the link opened.
void ZqDevice::noteIdentity(quint8 part)
{
    d->m_identityIn |= part;
    d->m_identified = d->m_identityIn == ZqDevicePrivate::identityAll;
}
