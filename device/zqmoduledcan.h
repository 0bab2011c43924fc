#pragma once

#include "zqdcan.h"
#include "zqmodule.h"

// The devices on the controller's CAN bus. No data of theirs comes back.
class ZqModuleDCan : public ZqModule
{
    Q_OBJECT
public:
    explicit ZqModuleDCan(ZqDevice *device);

    int getCount() const { return getElementCount(); }
    ZqDCan *getDCan(int index) const { return elementAt<ZqDCan>(index); }

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

protected:
    // Device errors reach the operator through the module, as on the other buses.
    ZqElement *createElement() override { return new ZqDCan(this); }
};
