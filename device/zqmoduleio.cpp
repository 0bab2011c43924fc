#include "zqmoduleio.h"

#include "zqlinkframe.h"
#include "zqmodulekind.h"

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

void ZqModuleIO::writeActInEmgStop(QXmlStreamWriter &writer) const
{
    writer.writeAttribute(QStringLiteral("actOnInEmgStop"), QString::number(actInEmgStop));
}

// An older file without the attribute leaves the action as it is. The code
// is the controller's: any byte goes, nothing is cut to one.
void ZqModuleIO::readActInEmgStop(QXmlStreamReader &reader)
{
    int act = 0;
    if (readKnown(reader, "actOnInEmgStop", [](int n) { return n >= 0 && n <= 0xFF; }, &act))
        setActInEmgStop(quint8(act));
}
