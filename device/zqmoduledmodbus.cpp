#include "zqmoduledmodbus.h"

#include "zqelementxml.h"
#include "zqerrortables.h"
#include "zqframereader.h"

ZqModuleDModbus::ZqModuleDModbus(ZqDevice *device)
    : ZqModule(device)
{
    setTypeModule(typeMDModbus);
    Init(1);
}

ZqModuleDModbus::~ZqModuleDModbus()
{
    qDeleteAll(m_devices);
}

bool ZqModuleDModbus::Init(int count)
{
    return resizeElements(m_devices, count);
}

ZqDModbus *ZqModuleDModbus::getDModbus(int index) const
{
    return index >= 0 && index < m_devices.size() ? m_devices.at(index) : nullptr;
}

bool ZqModuleDModbus::setInterfaceUART(quint8 port)
{
    m_interface = interfaceUART;
    m_port = port;
    return sendCommand(ZqLinkFrame::command(cmdInterface, quint8(interfaceUART), port));
}

bool ZqModuleDModbus::sendCallData(const QByteArray &call)
{
    if (call.size() > maxCallData) {
        emit sendMessage(this,
                         getFullName()
                             + tr(">>Modbus call of %1 bytes not sent: at most %2 bytes fit one frame")
                                   .arg(call.size())
                                   .arg(maxCallData),
                         0);
        return false;
    }
    return sendCommand(char(cmdCallData) + call);
}

void ZqModuleDModbus::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp: {
        quint8 count = 0;
        if (reader.read(count)) {
            Init(count);
            setReady(true);
        }
        break;
    }
    case replyError: {
        quint8 error = 0, index = 0;
        if (!reader.read(error, index))
            break;
        if (error > errorLimit)
            emit sendMessage(this, getErrorStr(errorModule, error) + QStringLiteral(" code")
                                       + QString::number(error),
                             error);
        else
            setElementError(m_devices, error, index, errorDModbus);
        break;
    }
    case replyTimeout:
        emit timeoutCallData(data.mid(1));
        break;
    case replyCallData:
        emit reciveCallData(data.mid(1));
        break;
    default:
        break;
    }
}

void ZqModuleDModbus::update()
{
    for (ZqDModbus *device : qAsConst(m_devices))
        device->sendGetData();
}

void ZqModuleDModbus::backup()
{
    if (m_interface == interfaceUART)
        setInterfaceUART(m_port);
    for (ZqDModbus *device : qAsConst(m_devices))
        device->resend();
}

void ZqModuleDModbus::writeXMLData(QXmlStreamWriter &writer)
{
    ZqElementXml::writeSize(writer, m_devices.size());
    if (m_interface == interfaceUART)
        writer.writeAttribute(QStringLiteral("UART"), QString::number(m_port));
    else
        writer.writeAttribute(QStringLiteral("interface"), QStringLiteral("???"));
    ZqElementXml::writeChildren(writer, QStringLiteral("ZqDModbus"), m_devices);
}

void ZqModuleDModbus::readXMLData(QXmlStreamReader &reader)
{
    const QString port = reader.attributes().value(QStringLiteral("UART")).toString();
    if (!port.isEmpty())
        setInterfaceUART(quint8(port.toInt()));
    Init(ZqElementXml::readSize(reader));
    ZqElementXml::readChildren(reader, QString::fromLatin1(metaObject()->className()),
                               QStringLiteral("ZqDModbus"), m_devices);
}
