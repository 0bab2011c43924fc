/*
 * Turns a Modbus slave's address and remote links into controller commands, each carrying this
 * element's index.
 */
#include "zqdmodbus.h"

#include "zqlinkframe.h"

#include <QXmlStreamReader>

ZqDModbus::ZqDModbus(ZqModule *module)
    : ZqRemoteDevice(module)
{
    setTypeElement(typeEDModbus);
}

bool ZqDModbus::setAdrModbus(quint8 adr)
{
    m_address = adr;
    return sendCommand(ZqLinkFrame::command(cmdAdr, getIndex(), adr));
}

void ZqDModbus::readXMLAddress(const QXmlStreamReader &reader)
{
    // The text is read as hexadecimal, so "10" means address 16; without the attribute nothing is
    // stored or sent.
    const QString adr = reader.attributes().value(QStringLiteral("adr")).toString();
    if (!adr.isEmpty())
        setAdrModbus(quint8(adr.toUInt(nullptr, 16)));
}

QByteArray ZqDModbus::encodeRemote(const ZqRemElement &rem) const
{
    return ZqLinkFrame::command(cmdAddRemote, getIndex(), quint8(rem.kind), quint8(rem.local),
                            rem.remote);
}
