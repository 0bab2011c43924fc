/*
 * Stores one link between a local and a remote number as an XML element whose tag name encodes its
 * kind.
 */
#include "zqremelement.h"
#include "zqxmlvalue.h"

#include "zqerrortables.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

void ZqRemElement::writeXMLData(QXmlStreamWriter &writer) const
{
    const QStringList names = namesTypeElement.split(QLatin1Char(','));
    // A kind without a name writes nothing, since there is no tag for it.
    if (kind < 0 || kind >= names.size())
        return;
    writer.writeStartElement(names.at(kind));
    writer.writeAttribute(QStringLiteral("ilocal"), QString::number(local));
    writer.writeAttribute(QStringLiteral("iremote"), QString::number(remote));
    writer.writeEndElement();
}

void ZqRemElement::readXMLData(QXmlStreamReader &reader)
{
    const int found = namesTypeElement.split(QLatin1Char(',')).indexOf(reader.name().toString());
    // An unknown tag leaves the kind as it was, though both numbers are still read.
    if (found >= 0)
        kind = found;
    local = 0;
    remote = 0;
    ZqXmlValue::whole(reader, "ilocal", &local);
    ZqXmlValue::whole(reader, "iremote", &remote);
}
