#include "zqmodule.h"

#include "zqdevice.h"

#include <QMetaEnum>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

ZqModule::ZqModule(ZqDevice *device)
    : ZqElement(device)
    , m_device(device)
{
}

QString ZqModule::getTypeModuleStr() const
{
    return QString::fromLatin1(QMetaEnum::fromType<typeModule>().valueToKey(m_typeModule));
}

void ZqModule::setDevice(ZqDevice *device)
{
    m_device = device;
}

bool ZqModule::sendCommand(const QByteArray &data)
{
    if (!m_device || data.isEmpty())
        return false;
    return m_device->sendCommand(char(m_typeModule) + data);
}

void ZqModule::callProp()
{
    sendCommand(QByteArray(1, char(cmdProp)));
}

void ZqModule::reset()
{
    sendCommand(QByteArray(1, char(cmdReset)));
}

void ZqModule::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit changedReady(ready);
}

void ZqModule::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("actTOHeart"), QString::number(m_actHeart));
    writer.writeAttribute(QStringLiteral("actTOConnect"), QString::number(m_actConnect));
}

void ZqModule::readXMLData(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString heart = attributes.value(QStringLiteral("actTOHeart")).toString();
    if (!heart.isEmpty())
        setActTimeoutHeart(typeActionTO(heart.toInt()));
    const QString connect = attributes.value(QStringLiteral("actTOConnect")).toString();
    if (!connect.isEmpty())
        setActTimeoutConnect(typeActionTO(connect.toInt()));
}

QString ZqModule::getErrorStr(const QString &table, int code)
{
    const QStringList items = table.split(QLatin1Char(','));
    for (int i = 0; i + 1 < items.size(); i += 2) {
        if (items.at(i).toInt() == code)
            return QLatin1Char('(') + items.at(i + 1) + QLatin1Char(')');
    }
    return QString();
}
