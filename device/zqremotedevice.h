#pragma once

#include "zqelement.h"
#include "zqremelement.h"

#include <QList>

// A device on one of the controller's field buses (Modbus, CAN): an address,
// an on/off switch and the remote elements bound to local ones. The program
// only configures it; the exchange on the bus is the controller's.
class ZqRemoteDevice : public ZqElement
{
    Q_OBJECT
public:
    enum code : quint8 {
        cmdAdr = 0x0A,          // [index][address]
        cmdEnable = 0x0D,       // [index][u8]
        cmdAddRemote = 0x0E,    // [index][kind][ilocal][iremote]
        cmdClearRemote = 0x0F,  // [index]
        cmdGetData = 0x10,      // [index]
    };

    explicit ZqRemoteDevice(ZqModule *module);

    bool isEnable() const { return m_enable; }
    QList<ZqRemElement> getRemoteElements() const { return m_remote; }

    bool setEnable(bool enable);
    // Refused for the empty kind and for indices wider than the wire carries.
    bool addRemoteElement(const ZqRemElement &rem);
    bool clearAllRemoteElement();
    bool sendGetData();

    // Sends every stored setting again; the remote list is rebuilt in order.
    void resend();

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

public slots:
    void update() override { sendGetData(); }
    void backup() override { resend(); }

protected:
    virtual quint16 getAddress() const = 0;
    virtual bool applyAddress(quint16 address) = 0;
    virtual void readXMLAddress(const QXmlStreamReader &reader) = 0;
    // The remote index is one byte on CAN, two on Modbus.
    virtual QByteArray encodeRemote(const ZqRemElement &rem) const = 0;
    virtual int maxRemoteIndex() const = 0;

private:
    bool m_enable = false;
    QList<ZqRemElement> m_remote;
};
