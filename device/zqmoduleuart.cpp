#include "zqmoduleuart.h"
#include "zqlogdevice.h"

#include "zqelementxml.h"
#include "zqerrortables.h"
#include "zqframereader.h"


ZqModuleUART::ZqModuleUART(ZqDevice *device)
    : ZqModule(device)
{
    setTypeModule(typeMUART);
    Init(1);
}

ZqModuleUART::~ZqModuleUART()
{
    qDeleteAll(m_ports);
}

bool ZqModuleUART::Init(int count)
{
    return resizeElements(m_ports, count);
}

ZqUART *ZqModuleUART::getUART(int index) const
{
    return index >= 0 && index < m_ports.size() ? m_ports.at(index) : nullptr;
}

void ZqModuleUART::readCommand(const QByteArray &data)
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
        if (reader.read(error, index))
            setElementError(m_ports, error, index, errorUART);
    } else if (code == replyRecive) {
        quint8 index = 0;
        if (!reader.read(index) || index >= m_ports.size())
            return;
        const QByteArray bytes = data.mid(2);
        qCDebug(lcDevice) << "reciveUART" << bytes.size() << bytes.toHex(' ');
        // A dropped chunk is not news for the script: the port has told the operator.
        if (m_ports.at(index)->setReciveData(bytes))
            emit changedRecive(index);
    }
}

void ZqModuleUART::update()
{
    for (ZqUART *port : qAsConst(m_ports))
        port->sendGetData();
}

void ZqModuleUART::backup()
{
    for (ZqUART *port : qAsConst(m_ports))
        port->setBaudrate(port->getBaudrate());
}

void ZqModuleUART::writeXMLData(QXmlStreamWriter &writer)
{
    ZqElementXml::writeSize(writer, m_ports.size());
    ZqElementXml::writeChildren(writer, QStringLiteral("ZqUART"), m_ports);
}

void ZqModuleUART::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqElementXml::readSize(reader));
    ZqElementXml::readChildren(reader, QString::fromLatin1(metaObject()->className()),
                               QStringLiteral("ZqUART"), m_ports);
}

void ZqModuleUART::setBaudrate(int index, uint _baudrate)
{
    if (ZqUART *port = getUART(index))
        port->setBaudrate(_baudrate);
}

void ZqModuleUART::setEnable(int index, bool enable)
{
    if (ZqUART *port = getUART(index))
        port->setEnable(enable);
}

void ZqModuleUART::transmitData(int index, const QString &data)
{
    ZqUART *port = getUART(index);
    if (!port)
        return;
    const QByteArray bytes = data.toUtf8();
    qCDebug(lcDevice) << "SIZE=" << bytes.size();
    port->transmitData(bytes);
}

void ZqModuleUART::clearRecive(int index)
{
    if (ZqUART *port = getUART(index))
        port->clearReciveData();
}

QString ZqModuleUART::getReciveStr(int index, int len)
{
    ZqUART *port = getUART(index);
    return port ? port->getReciveStr(len) : QString();
}

QString ZqModuleUART::getReciveStr(int index)
{
    return getReciveStr(index, -1);
}

double ZqModuleUART::getReciveInt(int index, int n, bool unsig)
{
    ZqUART *port = getUART(index);
    if (!port)
        return 0;
    return unsig ? double(port->getReciveUBytes(n)) : double(port->getReciveBytes(n));
}

double ZqModuleUART::getReciveByte(int index, bool unsig)
{
    return getReciveInt(index, 1, unsig);
}

double ZqModuleUART::getReciveByte(int index)
{
    return getReciveInt(index, 1, false);
}

double ZqModuleUART::getRecive2Byte(int index, bool unsig)
{
    return getReciveInt(index, 2, unsig);
}

double ZqModuleUART::getRecive2Byte(int index)
{
    return getReciveInt(index, 2, false);
}

double ZqModuleUART::getRecive4Byte(int index, bool unsig)
{
    return getReciveInt(index, 4, unsig);
}

double ZqModuleUART::getRecive4Byte(int index)
{
    return getReciveInt(index, 4, false);
}

double ZqModuleUART::getReciveFloat(int index)
{
    ZqUART *port = getUART(index);
    return port ? double(port->getReciveFloat()) : 0;
}

double ZqModuleUART::getReciveDouble(int index)
{
    ZqUART *port = getUART(index);
    return port ? port->getReciveDouble() : 0;
}

bool ZqModuleUART::isEmptyRecive(int index)
{
    ZqUART *port = getUART(index);
    return port ? port->isEmptyReciveData() : true;
}
