/*
 * Gives scripts access to serial ports by index and turns the controller's receive frames into a
 * change signal. Incoming bytes pass from readReply into the port's own store, and changedRecive
 * then tells listeners which port to look at. The script methods look the port up first and fall
 * back to a neutral result when there is none. The numeric getters share getReciveInt, which picks
 * the width and the signedness.
 */
#include "zqmoduleuart.h"
#include "zqlogdevice.h"

#include "zqframereader.h"
#include "zqxml.h"


ZqModuleUART::ZqModuleUART(ZqDevice *device)
    : ZqModule(device, typeMUART)
{
    // One port exists from the start; readXMLData replaces this count with the file's.
    Init(1);
}

void ZqModuleUART::readReply(quint8 code, ZqFrameReader &reader)
{
    quint8 index = 0;
    // The order matters: index is meaningful only after a successful read, and the range check is
    // what allows getUART(index) to be used below without a null test.
    if (code != replyRecive || !reader.read(index) || index >= getCount())
        return;
    QByteArray bytes;
    reader.readBytes(reader.remaining(), bytes);
    qCDebug(lcDevice) << "reciveUART" << bytes.size() << bytes.toHex(' ');
    // A dropped chunk is not news for the script: the port has told the operator.
    if (getUART(index)->setReciveData(bytes))
        emit changedRecive(index);
}

QString ZqModuleUART::writeXMLData(QXmlStreamWriter &writer)
{
    ZqXml::writeSize(writer, getCount());
    return writeElements(writer);
}

void ZqModuleUART::readXMLData(QXmlStreamReader &reader)
{
    // The elements must exist before readElements can fill them, so the size is taken first, just
    // as writeXMLData writes it first.
    Init(ZqXml::size8(reader));
    readElements(reader);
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
    // The size counts UTF-8 bytes, not characters: "é" goes out as two bytes, C3 A9.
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
    // Both branches widen to double, which holds any 32-bit integer exactly, so an unsigned
    // 4294967295 comes through unrounded.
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
    // A port that does not exist counts as empty, so a script loop that reads until empty ends at
    // once.
    return port ? port->isEmptyReciveData() : true;
}
