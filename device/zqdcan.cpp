/*
 * Stores a CAN address and builds the frames that send it and add a remote element. An address
 * read from XML goes through setAdrCan too, so loading also sends it.
 */
#include "zqdcan.h"

#include "zqlinkframe.h"

#include <QXmlStreamReader>

ZqDCan::ZqDCan(ZqModule *module)
    : ZqRemoteDevice(module)
{
    setTypeElement(typeEDCan);
}

bool ZqDCan::setAdrCan(quint16 adr)
{
    if (adr == 0)
        return false;
    m_address = adr;
    return sendCommand(ZqLinkFrame::command(cmdAdr, getIndex(), adr));
}

void ZqDCan::readXMLAddress(const QXmlStreamReader &reader)
{
    // Older files say "adrCan"; "adr" wins when both are there.
    for (const QString &name : {QStringLiteral("adrCan"), QStringLiteral("adr")}) {
        const QString adr = reader.attributes().value(name).toString();
        // Read as hexadecimal: "1F" gives 31. Text that is no number gives 0, which setAdrCan
        // refuses.
        if (!adr.isEmpty())
            setAdrCan(quint16(adr.toUInt(nullptr, 16)));
    }
}

QByteArray ZqDCan::encodeRemote(const ZqRemElement &rem) const
{
    return ZqLinkFrame::command(cmdAddRemote, getIndex(), quint8(rem.kind), quint8(rem.local),
                            quint8(rem.remote));
}
