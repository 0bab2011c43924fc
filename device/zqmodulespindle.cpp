#include "zqmodulespindle.h"

#include "zqdevice.h"
#include "zqelementxml.h"
#include "zqerrortables.h"
#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqxml.h"

ZqModuleSpindle::ZqModuleSpindle(ZqDevice *device)
    : ZqModule(device)
{
    setTypeModule(typeMSpindle);
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &ZqModuleSpindle::update);
    Init(1);
    m_poll.start(restartMs);
    setActTimeoutHeart(TO_empty);
    setActTimeoutConnect(TO_sdStop);
}

ZqModuleSpindle::~ZqModuleSpindle()
{
    while (!m_spindles.isEmpty())
        delete m_spindles.takeLast();
}

bool ZqModuleSpindle::Init(int count)
{
    if (!InitSpindle(count))
        return false;
    update();
    return true;
}

bool ZqModuleSpindle::InitSpindle(int count)
{
    return resizeElements(m_spindles, count);
}

void ZqModuleSpindle::setActTimeoutHeart(typeActionTO action)
{
    ZqModule::setActTimeoutHeart(action);
    sendCommand(ZqLinkFrame::command(cmdActTOHeart, quint8(action)));
}

void ZqModuleSpindle::setActTimeoutConnect(typeActionTO action)
{
    ZqModule::setActTimeoutConnect(action);
    sendCommand(ZqLinkFrame::command(cmdActTOConnect, quint8(action)));
}

void ZqModuleSpindle::update()
{
    const ZqDevice *device = getDevice();
    if (device && device->isConnected())
        for (ZqSpindle *spindle : qAsConst(m_spindles))
            spindle->update();
    m_poll.start(pollMs);
}

void ZqModuleSpindle::backup()
{
    for (ZqSpindle *spindle : qAsConst(m_spindles))
        spindle->backup();
    m_poll.start(restartMs);
}

void ZqModuleSpindle::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp: {
        quint8 count = 0;
        if (!reader.read(count))
            return;
        Init(count);
        setReady(true);
        break;
    }
    case replyError: {
        quint8 error = 0;
        if (!reader.read(error))
            return;
        // Negative like every other controller error: the machine resets on it.
        emit sendMessage(this, getErrorStr(errorModule, error) + QStringLiteral(" code") + QString::number(error),
                         -int(error));
        break;
    }
    case replyData: {
        quint8 index = 0;
        if (reader.read(index) && index < m_spindles.size())
            m_spindles.at(index)->setData(reader);
        break;
    }
    default:
        break;
    }
}

void ZqModuleSpindle::writeXMLData(QXmlStreamWriter &writer)
{
    ZqModule::writeXMLData(writer);
    ZqElementXml::writeSize(writer, m_spindles.size());
    ZqElementXml::writeChildren(writer, QStringLiteral("ZqSpindle"), m_spindles);
}

// A controller that already reported its count keeps it: Init is refused while ready.
void ZqModuleSpindle::readXMLData(QXmlStreamReader &reader)
{
    const int count = ZqXml::count(reader, 1);
    ZqModule::readXMLData(reader);
    Init(count);
    ZqElementXml::readChildren(reader, QStringLiteral("ZqModuleSpindle"), QStringLiteral("ZqSpindle"), m_spindles);
}
