/*
 * Polls the controller's spindles and passes each data reply to the element list, which is also
 * what the XML code saves and loads. The timer is single-shot and update() re-arms it, so the
 * cycle keeps itself going. Init() joins that cycle at once, whereas backup() delays the next poll
 * to 1000 ms.
 */
#include "zqmodulespindle.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqxml.h"
#include "zqxmltable.h"

ZqModuleSpindle::ZqModuleSpindle(ZqDevice *device)
    : ZqModule(device, typeMSpindle)
    , m_poll(this)
{
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &ZqModuleSpindle::update);
    Init(1);
    m_poll.start(restartMs);
    setActTimeoutHeart(TO_empty);
    setActTimeoutConnect(TO_sdStop);
}

bool ZqModuleSpindle::Init(int count)
{
    if (!InitSpindle(count))
        return false;
    update();
    return true;
}

void ZqModuleSpindle::update()
{
    const ZqDevice *device = getDevice();
    if (device && device->isConnected())
        ZqModule::update();
    // Outside the link check, so the cycle survives a lost link or a null device.
    m_poll.start(pollMs);
}

void ZqModuleSpindle::backup()
{
    ZqModule::backup();
    m_poll.start(restartMs);
}

void ZqModuleSpindle::stopElements()
{
    for (int i = 0; i < getElementCount(); ++i)
        getSpindle(i)->setEnable(false);
}

// [0x80][index][item]: the flag item carries the fast change the file keeps.
bool ZqModuleSpindle::carriesSetting(const QByteArray &data) const
{
    // The size test comes first because byte 2 is read: a two-byte reply gives false.
    return data.size() > 2 && quint8(data.at(0)) == replyData && quint8(data.at(2)) == ZqSpindle::dataSpindle_flags;
}

void ZqModuleSpindle::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyData)
        readElementData<ZqSpindle>(reader);
}

QString ZqModuleSpindle::writeXMLData(QXmlStreamWriter &writer)
{
    QString first = ZqModule::writeXMLData(writer);
    ZqXml::writeSize(writer, getCount());
    ZqXmlTable::note(first, writeElements(writer));
    return first;
}

// A controller that already reported its count keeps it: Init is refused while ready.
void ZqModuleSpindle::readXMLData(QXmlStreamReader &reader)
{
    const int count = ZqXml::count(reader, 1);
    ZqModule::readXMLData(reader);
    // Unlike InitSpindle(), this also runs update() when the new count is accepted; when refused,
    // the elements are still read into the existing list.
    Init(count);
    readElements(reader);
}
