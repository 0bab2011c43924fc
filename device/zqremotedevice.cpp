/*
 * Keeps the on/off switch and remote element list of a field bus device and turns each change into
 * a link command. Setters change the local copy before sending, so resend() can replay it after
 * the controller has lost its settings. Address handling, the byte layout of an element and the
 * highest remote index come from the subclass. Reading the XML runs through the same setters, so a
 * loaded configuration is sent while it is being parsed.
 */
#include "zqremotedevice.h"
#include "zqxmlvalue.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqmodule.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

ZqRemoteDevice::ZqRemoteDevice(ZqModule *module)
    : ZqElement(module)
{
}

bool ZqRemoteDevice::setEnable(bool enable)
{
    m_enable = enable;
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), quint8(enable)));
}

// Kind and local index are one byte on the wire: a wider value would reach
// another element than the one configured.
bool ZqRemoteDevice::addRemoteElement(const ZqRemElement &rem)
{
    if (rem.kind <= typeEEmpty || rem.kind > 255 || rem.local > 255 || rem.remote > maxRemoteIndex())
        return false;
    // Stored before the send, so an element whose command fails is still in the list that resend()
    // replays.
    m_remote.append(rem);
    return sendCommand(encodeRemote(rem));
}

bool ZqRemoteDevice::clearAllRemoteElement()
{
    m_remote.clear();
    return sendCommand(ZqLinkFrame::command(cmdClearRemote, getIndex()));
}

bool ZqRemoteDevice::sendGetData()
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex()));
}

void ZqRemoteDevice::resend()
{
    applyAddress(getAddress());
    setEnable(m_enable);
    // The copy must be taken before the clear, which empties m_remote; addRemoteElement() then
    // fills it again in the old order.
    const QList<ZqRemElement> remote = m_remote;
    clearAllRemoteElement();
    qCDebug(lcDevice) << getModule()->metaObject()->className() + QByteArray("::backup()")
             << getAddress() << remote.size();
    for (const ZqRemElement &rem : remote)
        addRemoteElement(rem);
}

QString ZqRemoteDevice::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("enable"), QString::number(int(m_enable)));
    writer.writeAttribute(QStringLiteral("adr"), QString::number(getAddress(), 16).toUpper());
    writer.writeStartElement(QStringLiteral("remoteElements"));
    if (m_remote.isEmpty())
        ZqRemElement().writeXMLData(writer);   // placeholder, skipped when read
    for (const ZqRemElement &rem : qAsConst(m_remote))
        rem.writeXMLData(writer);
    writer.writeEndElement();
    return QString();
}

void ZqRemoteDevice::readXMLData(QXmlStreamReader &reader)
{
    readXMLAddress(reader);
    // The starting value depends on the address, so readXMLAddress() has to run first: address 0
    // starts as off, any other as on.
    bool enable = getAddress() != 0;
    ZqXmlValue::flag(reader, "enable", &enable);
    setEnable(enable);
    clearAllRemoteElement();

    const QString own = QString::fromLatin1(metaObject()->className());
    const QString list = QStringLiteral("remoteElements");
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() && !reader.isEndElement())
            continue;
        qCDebug(lcDevice) << "ZqRemoteDevice::readXMLData" << reader.name();
        // The element carries the concrete class's name, so meeting that name again marks its end.
        if (reader.name() == own)
            return;
        if (!reader.isStartElement() || reader.name() != list)
            continue;
        while (!reader.atEnd() && !(reader.readNext() == QXmlStreamReader::EndElement
                                    && reader.name() == list)) {
            if (!reader.isStartElement())
                continue;
            qCDebug(lcDevice) << "ZqRemoteDevice::readXMLData" << reader.name();
            ZqRemElement rem;
            rem.readXMLData(reader);
            // The empty kind is the placeholder written for an empty list; its refusal is expected
            // and not reported.
            if (!addRemoteElement(rem) && rem.kind != typeEEmpty)
                emit sendMessage(this, getFullName()
                                           + tr(">>remote element %1 %2:%3 does not fit the bus, not sent")
                                                 .arg(reader.name().toString())
                                                 .arg(rem.local)
                                                 .arg(rem.remote),
                                 0);
        }
    }
}
