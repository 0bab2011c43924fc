#pragma once

#include "zqfreq.h"
#include "zqmoduleio.h"

class ZqDevice;

// Frequency outputs (module kind 4). The Taviro factory creates none.
class ZqModuleFreq : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleFreq(ZqDevice *device);

    // Null for an index that selects no output.
    ZqFreq *getOutFreq(int index) const { return elementAt<ZqFreq>(index); }
    int getCount() const { return getElementCount(); }

protected:
    ZqElement *createElement() override { return new ZqFreq(this); }
    void readReply(quint8 code, ZqFrameReader &reader) override;
};
