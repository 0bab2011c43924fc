#pragma once

#include "zqmoduleio.h"
#include "zqmpg.h"

class ZqDevice;
class ZqFrameReader;

// The controller's hand wheels (module kind 2).
class ZqModuleMPG : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleMPG(ZqDevice *device);

    // Null for an index that selects no hand wheel.
    ZqMPG *getMPG(int index) const { return elementAt<ZqMPG>(index); }
    int getCount() const { return getElementCount(); }
    void stopElements() override;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    bool carriesSetting(const QByteArray &data) const override;

protected:
    ZqElement *createElement() override { return new ZqMPG(this); }
    void readReply(quint8 code, ZqFrameReader &reader) override;
};
