/*
 * Sends the device-level commands to one controller and keeps the identity it reports. A request
 * builds a frame and hands it to sendDevice without reading the answer itself; the getters give
 * what is stored at that moment. setStatus, update and backup also ask for the controller's
 * status, and backup sends the modules' settings as one run. The constructor sets up the link, and
 * the destructor stops it before the modules are removed.
 */
#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <utility>

ZqVersion ZqDevice::minVersion = 0x02030B00;
ZqVersion ZqDevice::maxVersion = 0x02031200;

ZqDevice::ZqDevice(QObject *parent)
    : ZqModule(nullptr)
    , d(new ZqDevicePrivate)
{
    // Queued signal connections can carry these types only once they are registered.
    qRegisterMetaType<ZqVersion>();
    qRegisterMetaType<ZqDevice::statusDevice>();
    qRegisterMetaType<ZqModule::typeModule>();
    setParent(parent);
    setTypeModule(typeDevice);
    // The device is a module as well, so it is its own device; the base class got a null one.
    setDevice(this);
    connectLink();
    d->m_inUseTimer.setInterval(ZqDevicePrivate::inUsePollMs);
    connect(&d->m_inUseTimer, &QTimer::timeout, this, [this] { callStatus(); });
    // Repeats whichever question is open: the owner check while m_checking is set, otherwise the
    // status. Neither timer is started here.
    d->m_confirmTimer.setInterval(ZqDevicePrivate::confirmRetryMs);
    connect(&d->m_confirmTimer, &QTimer::timeout, this, [this] {
        if (d->m_checking)
            askCheck();
        else
            callStatus();
    });
}

ZqDevice::~ZqDevice()
{
    qCDebug(lcDevice) << "~ZqDevice()";
    d->m_closing = true;
    closeConnect();
    d->stopLink();
    // Blocked only after the link is closed and stopped, so this object's signals from those steps
    // still go out, while those from removing the modules do not.
    blockSignals(true);
    d->m_confirmTimer.stop();
    d->m_inUseTimer.stop();
    removeModules();
    qCDebug(lcDevice) << "~ZqDevice()+";
}

QString ZqDevice::getName() const
{
    return d->m_name;
}

QString ZqDevice::getTypeFW() const
{
    return d->m_typeFW;
}

QString ZqDevice::getProp() const
{
    return d->m_prop;
}

QString ZqDevice::getUID96() const
{
    return d->m_uid;
}

ZqVersion ZqDevice::getVersion() const
{
    return d->m_version;
}

ZqDevice::statusDevice ZqDevice::getStatus() const
{
    return d->m_status;
}

// ---- device commands ----------------------------------------------------

void ZqDevice::callProp()
{
    sendDevice(ZqLinkFrame::command(cmdProp));
}

void ZqDevice::reset()
{
    sendDevice(ZqLinkFrame::command(cmdReset));
}

void ZqDevice::callStatus()
{
    sendDevice(ZqLinkFrame::command(cmdStatus));
}

void ZqDevice::callVersion()
{
    sendDevice(ZqLinkFrame::command(cmdVersion));
}

void ZqDevice::callUID()
{
    qCDebug(lcDevice) << "Call getUID";
    sendDevice(ZqLinkFrame::command(cmdUID));
}

void ZqDevice::callModules()
{
    qCDebug(lcDevice) << "comDev_getModule";
    sendDevice(ZqLinkFrame::command(cmdModules));
}

void ZqDevice::setStatus(statusDevice status)
{
    sendDevice(ZqLinkFrame::command(cmdSetStatus, quint8(status)));
    // Closing: nothing will tell what the held replies are worth.
    if (status != statusWork)
        dropHeld();
    // Taken over at once, without changedStatus; the question below asks the controller for its
    // own view.
    d->m_status = status;
    qCDebug(lcDevice) << "setStatus Device" << int(status);
    callStatus();
}

void ZqDevice::reboot(uchar value)
{
    sendDevice(ZqLinkFrame::command(cmdReboot, quint8(value)));
    // The delay leaves the reboot frame time to go out before the link closes. The timer is
    // dropped if the device is deleted first.
    QTimer::singleShot(100, this, &ZqDevice::closeConnect);
}

bool ZqDevice::writeDataUser(uchar offset, uchar n, const uchar *data)
{
    // Null data is accepted only with n = 0, which sends offset and count alone. The bytes are
    // copied into the frame, so the caller's buffer may go afterwards.
    if (n > maxUserData || (n > 0 && !data))
        return false;
    return sendDevice(ZqLinkFrame::command(cmdWriteUser, quint8(offset), quint8(n))
                      + QByteArray(reinterpret_cast<const char *>(data), n));
}

bool ZqDevice::readDataUser(uchar offset, uchar n)
{
    return sendDevice(ZqLinkFrame::command(cmdReadUser, quint8(offset), quint8(n)));
}

void ZqDevice::off()
{
    // Only an open serial link sends the reset; over UDP this does nothing.
    if (d->m_link->isSerialOpen())
        reset();
}

void ZqDevice::update()
{
    qCDebug(lcDevice) << "ZqDevice::update()";
    callStatus();
    for (ZqModule *module : qAsConst(d->m_modules)) {
        qCDebug(lcDevice) << module->metaObject()->className() << "update";
        module->update();
    }
}

// Once the controller is this program's again. The frames go out as one
// run, the status question last: a request of another thread comes before
// the settings or after that question, never between, so a reply sent
// after its report of work is one of the restored controller.
void ZqDevice::backup()
{
    qCDebug(lcDevice) << "ZqDevice::backup()";
    queueAsOneRun([this] {
        for (ZqModule *module : qAsConst(d->m_modules)) {
            qCDebug(lcDevice) << module->metaObject()->className() << "backup";
            module->backupActions();
            module->backup();
        }
        callStatus();
        // Its echo is the controller's word that every setting is in.
        d->m_restoreAsked = true;
        QRandomGenerator *random = QRandomGenerator::system();
        d->m_restoreOffset = quint8(random->bounded(256));
        // The upper bound is exclusive, and the piece never runs past byte 255: offset 250 allows
        // 1 to 6 bytes, offset 255 just one.
        d->m_restoreCount = quint8(random->bounded(1, qMin(8, 256 - d->m_restoreOffset) + 1));
        readDataUser(d->m_restoreOffset, d->m_restoreCount);
    });
}

// What `queue` sends from the device's thread reaches the link's queue at
// once, so the link's thread never sends a part of it alone.
void ZqDevice::queueAsOneRun(const std::function<void()> &queue)
{
    // A nested call, or one from another thread, just runs `queue`; the outermost call on the
    // device's thread does the gathering.
    const bool gather = QThread::currentThread() == thread() && !d->m_gathering;
    if (gather) {
        QMutexLocker lock(&d->m_outLock);
        d->m_gathering = true;
    }
    queue();
    if (!gather)
        return;
    QMutexLocker lock(&d->m_outLock);
    d->m_gathering = false;
    // Both lists are emptied and appended in one step under the lock that also ends the gathering,
    // the run itself first and m_afterGathered behind it.
    d->m_queue.append(std::exchange(d->m_gathered, {}) + std::exchange(d->m_afterGathered, {}));
}

// ---- identity -----------------------------------------------------------

void ZqDevice::setVersion(ZqVersion version)
{
    d->m_version = version;
    emit changedVersion(version);
    if (minVersion == 0 && maxVersion == 0)
        return;
    // A maxVersion of 0 means no upper limit. A version out of range brings a message, but is
    // stored and signalled all the same.
    if ((maxVersion != 0 && version > maxVersion) || version < minVersion)
        emit sendMessage(this, tr("Controller firmware is not correct.")
                                   + tr("current=%1 need=%2-%3")
                                         .arg(version.toString(), minVersion.toString(), maxVersion.toString()),
                         0);
}

void ZqDevice::setUID96(const QString &uid)
{
    d->m_uid = uid;
    emit changedUID96(uid);
}

bool ZqDevice::isValidName(const QString &name)
{
    // "Mill_2" passes; "2Mill" and an empty name do not.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]{0,31}$"));
    return identifier.match(name).hasMatch();
}

// The name becomes an XML element name and a file name, wherever it comes from.
void ZqDevice::takeName(const QString &name)
{
    // An unusable name leaves the stored one in place, and is reported only when it differs from
    // that.
    if (isValidName(name))
        d->m_name = name;
    else if (name != d->m_name)
        reportUnusableName(name);
}

void ZqDevice::reportUnusableName(const QString &name)
{
    qCDebug(lcDevice) << "ZqDevice invalid controller name" << name;
    emit sendMessage(this, tr("Unusable controller name, kept \"%1\": ").arg(d->m_name) + name.left(40),
                     0);
}
