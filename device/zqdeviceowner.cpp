#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmoduleconnect.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <utility>

// One program per controller. A program opens with questions of identity
// only; a controller that is free it claims: it sets its status, writes its
// mark (its host and a token new for each claim) into the user data and
// takes the controller only once it reads its own mark back, so of two
// programs that claim at once one gets it. Another program's controller is
// only asked, now and then, whether it is free.

using Owner = ZqDevicePrivate::Owner;

bool ZqDevice::isInUse() const
{
    return d->m_owner == Owner::InUse;
}

bool ZqDevice::isOwner() const
{
    return d->m_owner == Owner::Owned;
}

bool ZqDevice::isIdentified() const
{
    return d->m_identified;
}

// A controller that restarts reports the power-on status 0; one that a
// program closed or let go of reports what that left.
bool ZqDevice::keptRunning() const
{
    return d->m_statusAtOpening != statusEmpty;
}

// What a program may ask of a controller another program uses.
bool ZqDevice::isIdentityQuestion(const QByteArray &data)
{
    if (data.size() < 2 || quint8(data.at(0)) != typeDevice)
        return false;
    const quint8 code = quint8(data.at(1));
    return code == cmdVersion || code == cmdProp || code == cmdUID || code == cmdStatus || code == cmdReadUser;
}

namespace {
// Marks a name in the user data as this program's: another program reads it
// as the owner's host, and the owner may write it again.
const QByteArray ownerMark = QByteArrayLiteral("VESKAR:");
constexpr int tokenSize = 8;
constexpr int maxHost = ZqDevice::ownerSize - 7 - 1 - tokenSize;

// "VESKAR:", the host, a zero, the claim's token, zeros.
QByteArray ownerArea(const QByteArray &host, const QByteArray &token)
{
    const QByteArray text = ownerMark + host.left(maxHost) + '\0' + token;
    return text + QByteArray(ZqDevice::ownerSize - text.size(), '\0');
}

QByteArray newToken()
{
    QByteArray token(tokenSize, Qt::Uninitialized);
    for (char &c : token)
        c = char(QRandomGenerator::system()->bounded(1, 256));
    return token;
}

// Nothing kept there: never written, or erased.
bool isBlank(const QByteArray &area)
{
    return area.count('\0') == area.size() || area.count('\xff') == area.size();
}

QByteArray hostName()
{
    return QSysInfo::machineHostName().toLatin1();
}

// Earlier versions wrote the bare host name, zero-padded.
bool isBareHost(const QByteArray &area)
{
    const QByteArray host = hostName().left(ZqDevice::ownerSize - 1);
    return area == host + QByteArray(ZqDevice::ownerSize - host.size(), '\0');
}
}

// A free controller: its status set, then the area read, which the mark may
// only take where nothing is kept or a program wrote its name.
void ZqDevice::claim()
{
    d->m_owner = Owner::Claiming;
    d->m_link->setAnswering(true);
    d->m_mark = ownerArea(hostName(), newToken());
    d->m_markWritten = false;
    d->m_markKept = false;
    qCDebug(lcDevice) << "ZqDevice claims the controller";
    queueAsOneRun([this] {
        sendClaim(ZqLinkFrame::command(cmdSetStatus, quint8(statusWork)));
        d->m_status = statusWork;
        readDataUser(ownerOffset, ownerSize);
    });
}

void ZqDevice::readOwnerArea(const QByteArray &area)
{
    if (d->m_owner == Owner::InUse) {
        reportInUse(area);
        return;
    }
    if (d->m_owner != Owner::Claiming || d->m_markWritten || d->m_checking)
        return;
    if (isBlank(area) || area.startsWith(ownerMark) || isBareHost(area)) {
        d->m_markWritten = true;
        queueAsOneRun([this] {
            sendClaim(ZqLinkFrame::command(cmdWriteUser, quint8(ownerOffset), quint8(ownerSize)) + d->m_mark);
            askCheck();
        });
        return;
    }
    // The controller's user keeps the area: this program takes the
    // controller on its status alone.
    qCDebug(lcDevice) << "ZqDevice user data kept" << area.toHex();
    d->m_markKept = true;
    emit sendMessage(this, tr("This computer's name could not be stored in the controller's user data (bytes "
                              "%1 to %2): they hold data this program did not write, which are kept.")
                               .arg(ownerOffset).arg(ownerOffset + ownerSize - 1), 1);
    askCheck();
}

// Another program's mark where this one's should be.
bool ZqDevice::isOthersMark(const QByteArray &area) const
{
    return !d->m_markKept && area.startsWith(ownerMark) && area != d->m_mark;
}

void ZqDevice::reportInUse(const QByteArray &area)
{
    QByteArray host;
    if (area.startsWith(ownerMark)) {
        host = area.mid(ownerMark.size());
        host.truncate(host.indexOf('\0') < 0 ? host.size() : host.indexOf('\0'));
    }
    emit sendMessage(this, (host.isEmpty()
                                ? tr("The controller is in use by another program: nothing is sent to it.")
                                : tr("The controller is in use by another program on host \"%1\": nothing is sent "
                                     "to it.").arg(QString::fromLatin1(host)))
                               + QLatin1Char(' ')
                               + tr("It is taken as soon as it is free: close that program to take it now."),
                     -1);
}

// The claim answered: the controller's status is this program's, and its
// mark is read back (or the area is the user's).
void ZqDevice::readClaim(quint8 status, const QByteArray &area)
{
    if (status == statusWork && (d->m_markKept || area == d->m_mark)) {
        claimed();
        return;
    }
    if (status == statusWork) {
        enterInUse(area);
        return;
    }
    // The status did not take (a controller restarting meanwhile): again.
    qCDebug(lcDevice) << "ZqDevice claim not taken, status" << status;
    claim();
}

void ZqDevice::claimed()
{
    qCDebug(lcDevice) << "ZqDevice owns the controller";
    d->m_owner = Owner::Owned;
    // A restarted controller gets its settings first, then what was held.
    const bool restore = std::exchange(d->m_restoreOnClaim, false);
    if (restore)
        backup();
    {
        QMutexLocker lock(&d->m_outLock);
        d->m_queue.append(std::exchange(d->m_pendingOwned, {}));
    }
    if (restore)
        return;
    const bool wasInUse = std::exchange(d->m_wasInUse, false);
    queueAsOneRun([this, wasInUse] {
        callModules();
        reset();
        // Modules read from the file meanwhile had their questions refused.
        if (wasInUse)
            callPropModules();
    });
    if (wasInUse)
        emit changedInUse(false);
}

// Another program has the controller: what waits to go is dropped, and the
// controller is asked each second whether it is free. A program that owned
// it is no longer ready.
void ZqDevice::enterInUse(const QByteArray &area)
{
    const bool was = std::exchange(d->m_wasInUse, true);
    d->m_owner = Owner::InUse;
    d->m_status = statusEmpty;
    d->m_restoreOnClaim = false;
    dropHeld();
    d->m_link->setAnswering(false);
    // Its heartbeat is another program's now: no silence of it to watch.
    if (ZqModuleConnect *connection = getModuleConnect())
        connection->setEnableHeart(false);
    {
        // The commands still queued go; the questions, which the link's
        // thread may not have sent yet, stay.
        QMutexLocker out(&d->m_outLock);
        d->m_queue.keepOnly(&ZqDevice::isIdentityQuestion);
        d->m_pendingOwned.clear();
    }
    d->m_inUseTimer.start();
    if (area.isNull())
        readDataUser(ownerOffset, ownerSize);
    else
        reportInUse(area);
    if (!was)
        emit changedInUse(true);
    setReady(false);
}

// Before the program claimed the controller, a report of work is another
// program's: this one then only asks, now and then, until it is free.
bool ZqDevice::readStatusInUse(quint8 status)
{
    if (d->m_owner == Owner::InUse) {
        if (status == statusWork)
            return true;
        d->m_inUseTimer.stop();
        qCDebug(lcDevice) << "ZqDevice the controller is free";
        claim();
        return true;
    }
    // Only the first report after opening: later ones answer a claim.
    if (!std::exchange(d->m_firstStatus, false) || d->m_owner != Owner::Unknown)
        return d->m_owner != Owner::Owned;
    d->m_statusAtOpening = status;
    if (status == statusWork)
        enterInUse(QByteArray());
    else if (d->m_claims)
        claim();
    return true;
}
