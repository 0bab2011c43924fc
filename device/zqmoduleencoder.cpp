#include "zqmoduleencoder.h"

#include "zqframereader.h"
#include "zqxml.h"

namespace {
const quint8 replyData = 0x80;
const int defaultXmlCount = 4;
}

ZqModuleEncoder::ZqModuleEncoder(ZqDevice *device)
    : ZqModuleIO(device, typeMEncoder, 0)   // time-out actions stored only
{
    Init(1);
}

ZqElement *ZqModuleEncoder::createElement()
{
    auto *counter = new ZqEncoder(this);
    connect(counter, &ZqEncoder::changed, this, &ZqModuleEncoder::changedEncoder);
    return counter;
}

// [0x80][index][item]: the flag item carries the inversion, the count does not.
bool ZqModuleEncoder::carriesSetting(const QByteArray &data) const
{
    return data.size() > 2 && quint8(data.at(0)) == replyData && quint8(data.at(2)) == ZqEncoder::dataEncoder_flag;
}

void ZqModuleEncoder::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyData)
        readElementData<ZqEncoder>(reader);
}

// The time-out actions of the module base are not kept for encoders.
QString ZqModuleEncoder::writeXMLData(QXmlStreamWriter &writer)
{
    ZqXml::writeSize(writer, getCount());
    return writeElements(writer);
}

void ZqModuleEncoder::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqXml::count(reader, defaultXmlCount));
    readElements(reader);
}
