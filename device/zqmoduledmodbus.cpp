/*
 * Sets the controller's serial port for Modbus, passes raw calls through and hands the answers on
 * as signals. The chosen port is kept here, so that backup() can send it again and the XML can
 * store it. Nothing is sent for the interface until a port has been chosen.
 */
#include "zqmoduledmodbus.h"
#include "zqxmlvalue.h"

#include "zqframereader.h"
#include "zqxml.h"

ZqModuleDModbus::ZqModuleDModbus(ZqDevice *device)
    : ZqModule(device, typeMDModbus)
{
    Init(1);
}

bool ZqModuleDModbus::setInterfaceUART(quint8 port)
{
    // Stored before sending, so the choice is still there for backup() and the file when the send
    // fails.
    m_interface = interfaceUART;
    m_port = port;
    return sendCommand(ZqLinkFrame::command(cmdInterface, quint8(interfaceUART), port));
}

bool ZqModuleDModbus::sendCallData(const QByteArray &call)
{
    // An oversized call is refused whole, never cut to fit.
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

void ZqModuleDModbus::readReply(quint8 code, ZqFrameReader &reader)
{
    QByteArray bytes;
    reader.readBytes(reader.remaining(), bytes);
    if (code == replyTimeout)
        emit timeoutCallData(bytes);
    else if (code == replyCallData)
        emit reciveCallData(bytes);
}

void ZqModuleDModbus::backup()
{
    if (m_interface == interfaceUART)
        setInterfaceUART(m_port);
    ZqModule::backup();
}

QString ZqModuleDModbus::writeXMLData(QXmlStreamWriter &writer)
{
    ZqXml::writeSize(writer, getCount());
    if (m_interface == interfaceUART)
        writer.writeAttribute(QStringLiteral("UART"), QString::number(m_port));
    else
        writer.writeAttribute(QStringLiteral("interface"), QStringLiteral("???"));
    return writeElements(writer);
}

void ZqModuleDModbus::readXMLData(QXmlStreamReader &reader)
{
    // The attributes are read before readElements() moves the reader on. Without a UART attribute
    // the interface stays as it was.
    quint8 port = 0;
    if (ZqXmlValue::whole(reader, "UART", &port))
        setInterfaceUART(port);
    Init(ZqXml::size8(reader));
    readElements(reader);
}
