/*
 * Keeps a list of PWM outputs in step with the controller by polling, and saves and loads them as
 * XML. A single-shot timer drives it: update() asks for data if the link is up and arms the next
 * round, and readReply() hands the answers to the outputs. Init() resizes the list and asks at
 * once, while InitOut() only resizes.
 */
#include "zqmodulepwm.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqxml.h"
#include "zqxmltable.h"

#include <QXmlStreamWriter>

namespace {
enum code : quint8 {
    cmdActEmgStop = 0x0A,
    replyData = 0x80,
};

const int pollMs = 100;
const int afterBackupMs = 1000;
const int firstPollMs = 1000;
const int defaultXmlCount = 2;
}

ZqModulePWM::ZqModulePWM(ZqDevice *device)
    : ZqModuleIO(device, typeMPWM, cmdActEmgStop)
    , poll(this)
{
    poll.setSingleShot(true);
    connect(&poll, &QTimer::timeout, this, &ZqModulePWM::update);
    // A module adopted from the controller's module list arrives over a live link.
    if (device) {
        connected = device->isOpen();
        connect(device, &ZqDevice::changedConnect, this, [this](bool up) { connected = up; });
    }
    Init(1);
    // Replaces the 100 ms poll that Init(1) has just armed through update(), so the first timed
    // poll comes after 1000 ms.
    poll.start(firstPollMs);
}

ZqElement *ZqModulePWM::createElement()
{
    auto *output = new ZqPWM(this);
    connect(output, &ZqPWM::changed, this, &ZqModulePWM::changedOutPWM);
    return output;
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
        ZqModule::update();
    // Armed even while disconnected: the timer is single-shot, so polling would otherwise not
    // resume by itself when the link returns.
    poll.start(pollMs);
}

void ZqModulePWM::backup()
{
    ZqModule::backup();
    // Pushes a pending poll back to a full second; the update() it fires returns to the 100 ms
    // pace.
    poll.start(afterBackupMs);
}

void ZqModulePWM::stopElements()
{
    for (int i = 0; i < getElementCount(); ++i)
        getOut(i)->setEnable(false);
}

// Every report is of a setting: frequency, inversion and on/off, duty.
bool ZqModulePWM::carriesSetting(const QByteArray &data) const
{
    return !data.isEmpty() && quint8(data.at(0)) == replyData;
}

void ZqModulePWM::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyData)
        readElementData<ZqPWM>(reader);
}

QString ZqModulePWM::writeXMLData(QXmlStreamWriter &writer)
{
    QString first = ZqModule::writeXMLData(writer);
    ZqXmlTable::note(first, writeActInEmgStop(writer));
    writer.writeStartElement(QStringLiteral("outputs"));
    ZqXml::writeSize(writer, getCount());
    ZqXmlTable::note(first, writeElements(writer));
    writer.writeEndElement();
    return first;
}

void ZqModulePWM::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    readActInEmgStop(reader);
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (name != QLatin1String("outputs"))
            return;
        // InitOut() rather than Init(), so loading neither asks for data nor re-arms the poll.
        InitOut(ZqXml::count(reader, defaultXmlCount));
        readElements(reader);
    });
}
