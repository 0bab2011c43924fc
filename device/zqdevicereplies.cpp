#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqerrortables.h"
#include "zqframereader.h"

#include <QMetaEnum>

// Replies addressed to the device itself (module kind 0).

void ZqDevice::decodeDevice(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyLoader:
        if (!getModule(typeMFW))
            createModule(typeMFW);
        emit changedProp(d->m_prop);
        setReady(true);
        break;
    case replyProp:
        readPropText(data);
        break;
    case replyModules:
        if (isOwner())
            readModuleList(data);
        break;
    case replyUID: {
        QByteArray uid;
        if (reader.readBytes(12, uid))
            readUID(QString::fromLatin1(uid.toHex()));
        break;
    }
    case replyStatus: {
        quint8 status = 0;
        if (reader.read(status))
            readStatus(status);
        break;
    }
    case replyVersion: {
        quint8 major = 0, minor = 0, build = 0;
        if (reader.read(major, minor, build)) {
            noteIdentity(ZqDevicePrivate::identityVersion);
            setVersion((quint32(major) << 24) | (quint32(minor) << 16) | (quint32(build) << 8));
        }
        break;
    }
    case replyUser: {
        quint8 offset = 0, count = 0;
        QByteArray bytes;
        if (!reader.read(offset, count) || !reader.readBytes(count, bytes))
            break;
        qCDebug(lcDevice) << "offset" << offset << "size" << count;
        for (int i = 0; i < bytes.size(); ++i)
            qCDebug(lcDevice) << "data[" << i << "]=" << quint8(bytes.at(i));
        if (offset == ownerOffset && bytes.size() == ownerSize) {
            if (d->m_recording)
                d->m_answers.area = bytes;
            readOwnerArea(bytes);
        }
        readEcho(offset, count);
        break;
    }
    case replyError:
        readError(reader);
        break;
    default:
        break;
    }
}

void ZqDevice::readPropText(const QByteArray &data)
{
    // [code][text][one byte that is not part of the text]
    const QString text = QString::fromLatin1(data.mid(1, data.size() - 2));
    if (text.isEmpty())
        return;
    d->m_prop = text;
    const QStringList parts = text.split(QLatin1Char('.'));
    QString name = parts.at(0).isEmpty() ? d->m_name : parts.at(0);
    d->m_typeFW = parts.value(1);
    if (name == QLatin1String("ZqFW") && !parts.value(2).isEmpty())
        name = parts.at(2);
    takeName(name);
    noteIdentity(ZqDevicePrivate::identityProp);
    emit changedProp(d->m_prop);
}

// On a link opened again every module may be known and ready already: then no
// module's ready change would make the device ready, so the list does.
void ZqDevice::readModuleList(const QByteArray &data)
{
    d->m_listed.clear();
    for (int i = 1; i < data.size(); ++i)
        d->m_listed.insert(quint8(data.at(i)));
    for (int i = 1; i < data.size(); ++i) {
        const typeModule kind = typeModule(quint8(data.at(i)));
        if (!getModule(kind))
            createModule(kind);
    }
    if (!isReady())
        updateReady();
}

// [error code][module kind], through the common error path; error 20 names
// the module and is read apart.
bool ZqDevice::readError(ZqFrameReader &reader)
{
    ZqFrameReader peek = reader;
    quint8 code = 0, kind = 0;
    if (!peek.read(code, kind))
        return false;
    qCDebug(lcDevice) << "ZqDevice Detect Error" << kind << code;
    if (code != errorNoModule)
        return ZqModule::readError(reader);
    readNoModule(kind);
    return true;
}

// A module the controller listed stays: dropping it would leave whatever it
// drives running with nothing left to stop it. One it never listed goes, but
// not before what it may drive is brought to rest.
void ZqDevice::readNoModule(quint8 kind)
{
    ZqModule *module = getModule(typeModule(kind));
    const char *key = QMetaEnum::fromType<typeModule>().valueToKey(kind);
    const QString name = d->m_name + QLatin1Char('.') + (key ? QString::fromLatin1(key) : QString::number(kind));
    QString text = getErrorStr(errorDevice, errorNoModule) + QStringLiteral(" code%1: ").arg(errorNoModule);
    if (!module)
        text += tr("the controller has no module %1.").arg(name);
    else if (d->m_listed.contains(kind))
        text += tr("the controller reports no module %1, which it listed when it was opened: the module is kept.")
                    .arg(name);
    else if (module->isReady())
        text += tr("the controller has no module %1: it is stopped and removed.").arg(name);
    else
        text += tr("the controller has no module %1: it is removed.").arg(name);
    emit sendMessage(this, text, -int(errorNoModule));
    if (!module || d->m_listed.contains(kind))
        return;
    // A module that never answered holds nothing in the controller.
    if (module->isReady())
        module->stopElements();
    removeModule(typeModule(kind));
}
