#include "zqmoduleio.h"

#include "zqlinkframe.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

ZqModuleIO::ZqModuleIO(ZqDevice *device, typeModule kind, ActionCodes codes)
    : ZqModule(device)
    , codes(codes)
{
    setTypeModule(kind);
    // Stored without a command: the controller starts with these.
    ZqModule::setActTimeoutHeart(TO_empty);
    ZqModule::setActTimeoutConnect(codes.connect ? TO_toDefault : TO_empty);
}

void ZqModuleIO::setActTimeoutHeart(typeActionTO act)
{
    ZqModule::setActTimeoutHeart(act);
    if (codes.heart)
        sendCommand(ZqLinkFrame::command(codes.heart, quint8(act)));
}

void ZqModuleIO::setActTimeoutConnect(typeActionTO act)
{
    ZqModule::setActTimeoutConnect(act);
    if (codes.connect)
        sendCommand(ZqLinkFrame::command(codes.connect, quint8(act)));
}

void ZqModuleIO::setActInEmgStop(unsigned char act)
{
    actInEmgStop = act;
    if (codes.emgStop)
        sendCommand(ZqLinkFrame::command(codes.emgStop, act));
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
