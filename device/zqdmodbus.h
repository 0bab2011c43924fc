/*
 * Supplies the Modbus part of the shared remote-device code through its overrides.
 */
#pragma once

#include "zqremotedevice.h"

// A Modbus slave on the controller's Modbus line.
class ZqDModbus : public ZqRemoteDevice
{
    Q_OBJECT
public:
    explicit ZqDModbus(ZqModule *module);

    quint8 getAdrModbus() const { return m_address; }
    // Every address is accepted.
    bool setAdrModbus(quint8 adr);

protected:
    quint16 getAddress() const override { return m_address; }
    // Only the low 8 bits are kept: 257 becomes address 1.
    bool applyAddress(quint16 address) override { return setAdrModbus(quint8(address)); }
    void readXMLAddress(const QXmlStreamReader &reader) override;
    QByteArray encodeRemote(const ZqRemElement &rem) const override;
    int maxRemoteIndex() const override { return 65535; }

private:
    // Stored before the command is sent, so it changes even when sending fails.
    quint8 m_address = 0;
};
