#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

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

// The owner names itself in the controller's user data, where another
// program reads whom to ask.
void ZqDevice::writeOwner()
{
    const QByteArray host = QSysInfo::machineHostName().toLatin1().left(ownerSize - 1);
    const QByteArray data = host + QByteArray(ownerSize - host.size(), '\0');
    writeDataUser(ownerOffset, ownerSize, reinterpret_cast<const uchar *>(data.constData()));
}

void ZqDevice::reportInUse(const QByteArray &owner)
{
    const int end = owner.indexOf('\0');
    const QString host = QString::fromLatin1(end < 0 ? owner : owner.left(end));
    emit sendMessage(this, host.isEmpty()
                               ? tr("The controller is in use by another program: nothing is sent to it.")
                               : tr("The controller is in use by another program on host \"%1\": nothing is sent "
                                    "to it.").arg(host), -1);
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
        return true;
    }
    // Only the first report after opening: later ones answer this program.
    if (!std::exchange(d->m_firstStatus, false) || d->m_status == statusWork || status != statusWork)
        return false;
    d->m_inUse = true;
    {
        QMutexLocker lock(&d->m_outLock);
        d->m_out.clear();   // the opening's commands, behind this report
        d->m_queriesFrom = 0;
    }
    readDataUser(ownerOffset, ownerSize);
    d->m_inUseTimer.start();
    return true;
}
