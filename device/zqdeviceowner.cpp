#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"

#include <QSysInfo>

#include <utility>

// One program per controller: the owner sets its status and names itself;
// another program only asks who the controller is until it is free.

bool ZqDevice::isInUse() const
{
    return d->m_inUse;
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

QByteArray ownerArea(const QByteArray &host)
{
    const QByteArray text = ownerMark + host.left(ZqDevice::ownerSize - ownerMark.size() - 1);
    return text + QByteArray(ZqDevice::ownerSize - text.size(), '\0');
}

// Nothing kept there: never written, or erased.
bool isBlank(const QByteArray &area)
{
    return area.count('\0') == area.size() || area.count('\xff') == area.size();
}
}

// The owner names itself where another program reads whom to ask, each time
// it takes the controller (one restarted since may hold no name). The area
// is the controller user's: it is read first, and the name goes only where
// nothing is kept or this program wrote a name before.
void ZqDevice::askOwnerArea()
{
    d->m_ownerAsked = true;
    readDataUser(ownerOffset, ownerSize);
}

void ZqDevice::readOwnerArea(const QByteArray &area)
{
    if (d->m_inUse) {
        reportInUse(area);
        return;
    }
    if (!std::exchange(d->m_ownerAsked, false))
        return;
    const QByteArray host = QSysInfo::machineHostName().toLatin1();
    const QByteArray name = ownerArea(host);
    if (area == name)
        return;
    // Earlier versions wrote the bare host name, zero-padded.
    const QByteArray bare = host.left(ownerSize - 1) + QByteArray(ownerSize - qMin(host.size(), ownerSize - 1), '\0');
    if (isBlank(area) || area.startsWith(ownerMark) || area == bare) {
        writeDataUser(ownerOffset, ownerSize, reinterpret_cast<const uchar *>(name.constData()));
        return;
    }
    qCDebug(lcDevice) << "ZqDevice user data kept" << area.toHex();
    emit sendMessage(this, tr("This computer's name could not be stored in the controller's user data (bytes "
                              "%1 to %2): they hold data this program did not write, which are kept.")
                               .arg(ownerOffset).arg(ownerOffset + ownerSize - 1), 1);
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

// Before the program set its status, a report of work is another program's:
// this one then only asks, now and then, until the controller is free.
bool ZqDevice::readStatusInUse(quint8 status)
{
    if (d->m_inUse) {
        if (status == statusWork)
            return true;
        d->m_inUse = false;
        d->m_inUseTimer.stop();
        qCDebug(lcDevice) << "ZqDevice the controller is free";
        d->m_firstStatus = true;
        askOpening();
        // Modules read from the file meanwhile had their questions refused.
        callPropModules();
        return true;
    }
    // Only the first report after opening: later ones answer this program.
    if (!std::exchange(d->m_firstStatus, false) || d->m_status == statusWork || status != statusWork)
        return false;
    d->m_inUse = true;
    {
        // The opening's commands still queued go; its questions, which the
        // link's thread may not have sent yet, stay.
        QMutexLocker out(&d->m_outLock);
        QMutexLocker packet(&d->m_packetLock);
        QByteArray questions;
        for (const QByteArray &frame : ZqLinkFrame::cut(d->m_out))
            if (isIdentityQuestion(frame))
                questions += ZqLinkFrame::frame(frame);
        d->m_out = questions;
        d->m_queriesFrom = 0;
        d->m_questionAt = 0;
    }
    readDataUser(ownerOffset, ownerSize);
    d->m_inUseTimer.start();
    return true;
}
