/*
 * Starts the list with one CAN device and saves and restores its size and elements as XML.
 */
#include "zqmoduledcan.h"

#include "zqxml.h"

ZqModuleDCan::ZqModuleDCan(ZqDevice *device)
    : ZqModule(device, typeMDCan)
{
    Init(1);
}

QString ZqModuleDCan::writeXMLData(QXmlStreamWriter &writer)
{
    ZqXml::writeSize(writer, getCount());
    return writeElements(writer);
}

void ZqModuleDCan::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqXml::size8(reader));
    readElements(reader);
}
