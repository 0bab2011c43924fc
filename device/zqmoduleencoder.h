#pragma once

#include "zqencoder.h"
#include "zqmoduleio.h"

class ZqDevice;

// The controller's encoder counters (module kind 8).
class ZqModuleEncoder : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleEncoder(ZqDevice *device);

    // Null for an index that selects no counter.
    ZqEncoder *getEncoder(int index) const { return elementAt<ZqEncoder>(index); }
    int getCount() const { return getElementCount(); }

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    bool carriesSetting(const QByteArray &data) const override;

signals:
    void changedEncoder(int n);

protected:
    ZqElement *createElement() override;
    void readReply(quint8 code, ZqFrameReader &reader) override;
};
