/*
 * Sends a frequency output's commands with its index; the result tells whether sending was
 * accepted, and the stored frequency stays unchanged.
 */
#include "zqfreq.h"

#include "zqlinkframe.h"
#include "zqmodule.h"

ZqFreq::ZqFreq(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEFreq);
}

bool ZqFreq::setEnable(bool enable)
{
    return sendCommand(ZqLinkFrame::command(cmdEnable, getIndex(), enable));
}

bool ZqFreq::setMaxOut(float fmax)
{
    return sendCommand(ZqLinkFrame::command(cmdMaxOut, getIndex(), fmax));
}

bool ZqFreq::sendGetData()
{
    return sendCommand(ZqLinkFrame::command(cmdGetData, getIndex()));
}
