#include "zqmodulepwm.h"

#include "zqdevice.h"
#include "zqelementerror.h"
#include "zqlinkframe.h"
#include "zqxml.h"

#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    replyData = 0x80,
};

const int pollMs = 100;
const int afterBackupMs = 1000;
const int firstPollMs = 1000;
const int lastElementError = 230;
const int defaultXmlCount = 2;
}

ZqModulePWM::ZqModulePWM(ZqDevice *device)
    : ZqModuleIO(device, typeMPWM, {/*heart*/ 0x08, /*connect*/ 0x09, /*emgStop*/ 0x0A})
{
    poll.setSingleShot(true);
    connect(&poll, &QTimer::timeout, this, &ZqModulePWM::update);
    // A module adopted from the controller's module list arrives over a live link.
    if (device) {
        connected = device->isOpen();
        connect(device, &ZqDevice::changedConnect, this, [this](bool up) { connected = up; });
    }
    Init(1);
    poll.start(firstPollMs);
}

ZqModulePWM::~ZqModulePWM()
{
    qDeleteAll(outputs);
}

bool ZqModulePWM::InitOut(int count)
{
    return resizeElements(outputs, count, [this](ZqPWM *output) {
        connect(output, &ZqPWM::changed, this, &ZqModulePWM::changedOutPWM);
    });
}

bool ZqModulePWM::Init(int count)
{
    if (!InitOut(count))
        return false;
    update();
    return true;
}

void ZqModulePWM::update()
{
    if (connected)
        for (ZqPWM *output : qAsConst(outputs))
            output->update();
    poll.start(pollMs);
}

void ZqModulePWM::backup()
{
    for (ZqPWM *output : qAsConst(outputs))
        output->backup();
    poll.start(afterBackupMs);
}

void ZqModulePWM::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp:
        readCount(reader, [this](int count) { Init(count); });
        break;
    case replyError:
        ZqElementError::read(this, outputs, reader, lastElementError, errorPWM, ZqElementError::positive);
        break;
    case replyData:
        readElementData(reader, outputs);
        break;
    default:
        break;
    }
}

void ZqModulePWM::writeXMLData(QXmlStreamWriter &writer)
{
    ZqModule::writeXMLData(writer);
    writeActInEmgStop(writer);
    writer.writeStartElement(QStringLiteral("outputs"));
    writer.writeAttribute(QStringLiteral("size"), QString::number(outputs.size()));
    for (ZqPWM *output : qAsConst(outputs)) {
        writer.writeStartElement(QStringLiteral("PWM"));
        writer.writeAttribute(QStringLiteral("index"), QString::number(output->getIndex()));
        output->writeXMLData(writer);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void ZqModulePWM::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    readActInEmgStop(reader);
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (name != QLatin1String("outputs"))
            return;
        InitOut(ZqXml::count(reader, defaultXmlCount));
        ZqXml::forEachChild(reader, [&](const QString &child) {
            if (ZqPWM *output = child == QLatin1String("PWM") ? getOut(ZqXml::index(reader)) : nullptr)
                output->readXMLData(reader);
        });
    });
}
