#include "zqmoduledcan.h"

#include "zqelementxml.h"
#include "zqerrortables.h"
#include "zqframereader.h"

ZqModuleDCan::ZqModuleDCan(ZqDevice *device)
    : ZqModule(device)
{
    setTypeModule(typeMDCan);
    Init(1);
}

ZqModuleDCan::~ZqModuleDCan()
{
    qDeleteAll(m_devices);
}

bool ZqModuleDCan::Init(int count)
{
    // Device errors reach the operator through the module, as on the other buses.
    return resizeElements(m_devices, count);
}

ZqDCan *ZqModuleDCan::getDCan(int index) const
{
    return index >= 0 && index < m_devices.size() ? m_devices.at(index) : nullptr;
}

void ZqModuleDCan::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    if (code == replyProp) {
        quint8 count = 0;
        if (reader.read(count)) {
            Init(count);
            setReady(true);
        }
    } else if (code == replyError) {
        quint8 error = 0, index = 0;
        if (!reader.read(error, index))
            return;
        if (error > errorLimit)
            emit sendMessage(this, getErrorStr(errorModule, error) + QStringLiteral(" code:")
                                       + QString::number(index),
                             error);
        else
            setElementError(m_devices, error, index, errorDCan);
    }
}

void ZqModuleDCan::update()
{
    for (ZqDCan *device : qAsConst(m_devices))
        device->sendGetData();
}

void ZqModuleDCan::backup()
{
    for (ZqDCan *device : qAsConst(m_devices))
        device->resend();
}

void ZqModuleDCan::writeXMLData(QXmlStreamWriter &writer)
{
    ZqElementXml::writeSize(writer, m_devices.size());
    ZqElementXml::writeChildren(writer, QStringLiteral("ZqDCan"), m_devices);
}

void ZqModuleDCan::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqElementXml::readSize(reader));
    ZqElementXml::readChildren(reader, QString::fromLatin1(metaObject()->className()),
                               QStringLiteral("ZqDCan"), m_devices);
}
