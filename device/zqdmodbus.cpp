#include "zqdmodbus.h"

#include "zqframe.h"

#include <QXmlStreamReader>

ZqDModbus::ZqDModbus(ZqModule *module)
    : ZqRemoteDevice(module)
{
    setTypeElement(typeEDModbus);
}

bool ZqDModbus::setAdrModbus(quint8 adr)
{
    m_address = adr;
    return sendCommand(ZqFrame::command(cmdAdr, getIndex(), adr));
}

void ZqDModbus::readXMLAddress(const QXmlStreamReader &reader)
{
    const QString adr = reader.attributes().value(QStringLiteral("adr")).toString();
    if (!adr.isEmpty())
        setAdrModbus(quint8(adr.toUInt(nullptr, 16)));
}

QByteArray ZqDModbus::encodeRemote(const ZqRemElement &rem) const
{
    return ZqFrame::command(cmdAddRemote, getIndex(), quint8(rem.kind), quint8(rem.local),
                            rem.remote);
}
