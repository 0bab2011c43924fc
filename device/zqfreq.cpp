#include "zqfreq.h"

#include "zqframe.h"
#include "zqmodule.h"

ZqFreq::ZqFreq(ZqModule *module)
    : ZqElement(module)
{
    setTypeElement(typeEFreq);
}

bool ZqFreq::setEnable(bool enable)
{
    return sendCommand(ZqFrame::command(cmdEnable, getIndex(), enable));
}

bool ZqFreq::setMaxOut(float fmax)
{
    return sendCommand(ZqFrame::command(cmdMaxOut, getIndex(), fmax));
}

bool ZqFreq::sendGetData()
{
    return sendCommand(ZqFrame::command(cmdGetData, getIndex()));
}
