/*
 * Passes the selection reports of the controller on to the hand wheel they name and stores the
 * wheels in the configuration. The module starts with one wheel; reading a configuration sets the
 * count first, so that the wheels exist before their elements are read.
 */
#include "zqmodulempg.h"
#include "zqlogdevice.h"

#include "zqframereader.h"
#include "zqxml.h"
#include "zqxmltable.h"

namespace {
enum code : quint8 {
    replySelection = 0x01,   // [index][flags][axis][multiplier, velocity mode in the top bit]
};
// Shares a byte with the multiplier: 0x85 means multiplier 5 with velocity mode on.
const quint8 velocityMode = 0x80;

const int defaultXmlCount = 1;
}

ZqModuleMPG::ZqModuleMPG(ZqDevice *device)
    : ZqModuleIO(device, typeMMPG, 0)
{
    Init(1);
}

void ZqModuleMPG::stopElements()
{
    for (int i = 0; i < getCount(); ++i)
        getMPG(i)->setEnable(false);
}

// The selection report carries the flag byte the configuration file keeps.
bool ZqModuleMPG::carriesSetting(const QByteArray &data) const
{
    return !data.isEmpty() && quint8(data.at(0)) == replySelection;
}

void ZqModuleMPG::readReply(quint8 code, ZqFrameReader &reader)
{
    quint8 index = 0;
    quint8 flags = 0;
    quint8 axis = 0;
    quint8 multiplierAndMode = 0;
    // The code is tested first, so a different reply is dropped unread. A report with fewer than
    // four bytes is dropped whole, and no wheel gets part of one.
    if (code != replySelection || !reader.read(index, flags, axis, multiplierAndMode))
        return;
    ZqMPG *wheel = getMPG(index);
    if (!wheel) {
        qCDebug(lcDevice) << "Error index MPG" << index;
        return;
    }
    wheel->setData(flags, axis, multiplierAndMode & ~velocityMode, multiplierAndMode & velocityMode);
}

QString ZqModuleMPG::writeXMLData(QXmlStreamWriter &writer)
{
    QString first = ZqModule::writeXMLData(writer);
    ZqXml::writeSize(writer, getCount());
    ZqXmlTable::note(first, writeElements(writer));
    return first;
}

// Older files name the module "ZqModuleWhell" and its wheels "Whell".
void ZqModuleMPG::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    Init(ZqXml::count(reader, defaultXmlCount));
    readElements(reader, QStringLiteral("Whell"));
}
