/*
 * Takes the controller's frequency reports, an index and a float, into the output they name; short
 * reports and unknown indices change nothing.
 */
#include "zqmodulefreq.h"

#include "zqframereader.h"

namespace {
const quint8 replyFreq = 0xC8;
}

ZqModuleFreq::ZqModuleFreq(ZqDevice *device)
    : ZqModuleIO(device, typeMFreq, 0)   // time-out actions stored only
{
    Init(1);
}

void ZqModuleFreq::readReply(quint8 code, ZqFrameReader &reader)
{
    quint8 index = 0;
    float freq = 0;
    if (code != replyFreq || !reader.read(index, freq))
        return;
    if (ZqFreq *output = getOutFreq(index))
        output->setFreq(freq);
}
