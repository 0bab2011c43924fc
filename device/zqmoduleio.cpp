#include "zqmoduleio.h"

#include "zqlinkframe.h"
#include "zqmodulekind.h"
#include "zqxml.h"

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

void ZqModuleIO::writeActInEmgStop(QXmlStreamWriter &writer) const
{
    writer.writeAttribute(QStringLiteral("actOnInEmgStop"), QString::number(actInEmgStop));
}

// An older file without the attribute leaves the action as it is.
void ZqModuleIO::readActInEmgStop(QXmlStreamReader &reader)
{
    const QString act = ZqXml::attr(reader, QStringLiteral("actOnInEmgStop"));
    if (!act.isEmpty())
        setActInEmgStop(quint8(act.toInt()));
}
