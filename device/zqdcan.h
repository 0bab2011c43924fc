#pragma once

#include "zqremotedevice.h"

// A device on the controller's CAN bus.
class ZqDCan : public ZqRemoteDevice
{
    Q_OBJECT
public:
    explicit ZqDCan(ZqModule *module);

    quint16 getAdrCan() const { return m_address; }
    // Address 0 is refused: nothing stored or sent.
    bool setAdrCan(quint16 adr);

signals:
    void changedError(uchar code);

protected:
    quint16 getAddress() const override { return m_address; }
    bool applyAddress(quint16 address) override { return setAdrCan(address); }
    void readXMLAddress(const QXmlStreamReader &reader) override;
    QByteArray encodeRemote(const ZqRemElement &rem) const override;
    int maxRemoteIndex() const override { return 255; }

private:
    quint16 m_address = 0;
};
