#include "zqmodulefreq.h"

#include "zqdevice.h"
#include "zqelementerror.h"

namespace {
const quint8 replyFreq = 0xC8;
const int lastElementError = 200;
}

ZqModuleFreq::ZqModuleFreq(ZqDevice *device)
    : ZqModuleIO(device, typeMFreq, {})   // time-out actions stored only
{
    Init(1);
}

ZqModuleFreq::~ZqModuleFreq()
{
    qDeleteAll(outputs);
}

bool ZqModuleFreq::Init(int count)
{
    return resizeElements(outputs, count);
}

void ZqModuleFreq::update()
{
    for (ZqFreq *output : qAsConst(outputs))
        output->sendGetData();
}

void ZqModuleFreq::backup()
{
}

void ZqModuleFreq::readCommand(const QByteArray &data)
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
        ZqElementError::read(this, outputs, reader, lastElementError, errorFreq, ZqElementError::positive);
        break;
    case replyFreq: {
        quint8 index = 0;
        float freq = 0;
        if (!reader.read(index, freq))
            return;
        if (ZqFreq *output = getOutFreq(index))
            output->setFreq(freq);
        break;
    }
    default:
        break;
    }
}
