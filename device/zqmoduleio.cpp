#include "zqmoduleio.h"

#include "zqlinkframe.h"
#include "zqmodulekind.h"
#include "zqxml.h"
#include "zqxmltable.h"

#include <QXmlStreamWriter>

ZqModuleIO::ZqModuleIO(ZqDevice *device, typeModule kind, quint8 cmdEmgStop)
    : ZqModule(device, kind)
    , cmdEmgStop(cmdEmgStop)
{
    // The controller starts with these.
    storeActTimeouts(TO_empty, ZqModuleKind::of(kind).cmdActConnect ? TO_toDefault : TO_empty);
}

void ZqModuleIO::setActInEmgStop(unsigned char act)
{
    actInEmgStop = act;
    if (cmdEmgStop)
        sendCommand(ZqLinkFrame::command(cmdEmgStop, act));
}

void ZqModuleIO::backupActions()
{
    ZqModule::backupActions();
    setActInEmgStop(actInEmgStop);
}

namespace {

// An older file without the attribute leaves the action as it is. The code
// is the controller's: any byte goes, nothing is cut to one.
const ZqXmlAttr<ZqModuleIO> emgStopAttrs[] = {
    {"actOnInEmgStop", ZqXmlValue::Kind::Form, 0, 0,
     [](ZqModuleIO &m, const ZqXmlTaken &v) { m.setActInEmgStop(quint8(v.whole())); },
     [](const ZqModuleIO &m) -> std::optional<QString> { return QString::number(m.getActInEmgStop()); }, false,
     ZqXml::unknownByte},
};

} // namespace

QString ZqModuleIO::writeActInEmgStop(QXmlStreamWriter &writer) const
{
    return ZqXmlTable::write(writer, emgStopAttrs, *this);
}

void ZqModuleIO::readActInEmgStop(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, emgStopAttrs, *this);
}
