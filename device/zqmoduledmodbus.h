#pragma once

#include "zqdmodbus.h"
#include "zqlinkframe.h"
#include "zqmodule.h"

// The controller as a Modbus master on one of its serial ports: the slave
// devices with their bindings, and raw calls passed through.
class ZqModuleDModbus : public ZqModule
{
    Q_OBJECT
public:
    enum code : quint8 {
        cmdCallData = 0x05,     // [call bytes]
        cmdInterface = 0x09,    // [interface kind][port]
        replyTimeout = 0xC8,    // [bytes]
        replyCallData = 0xC9,   // [bytes]
    };
    static constexpr int interfaceUART = 4;
    // Kind and code share the frame with the call.
    static constexpr int maxCallData = ZqLinkFrame::maxCommand - 2;

    explicit ZqModuleDModbus(ZqDevice *device);

    int getCount() const { return getElementCount(); }
    ZqDModbus *getDModbus(int index) const { return elementAt<ZqDModbus>(index); }
    int getInterface() const { return m_interface; }
    quint8 getInterfacePort() const { return m_port; }

    bool setInterfaceUART(quint8 port);
    // A call that does not fit one frame is refused and the operator told.
    bool sendCallData(const QByteArray &call);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void timeoutCallData(QByteArray data);
    void reciveCallData(QByteArray data);

public slots:
    void backup() override;

protected:
    ZqElement *createElement() override { return new ZqDModbus(this); }
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    int m_interface = -1;   // none chosen
    quint8 m_port = 0;
};
