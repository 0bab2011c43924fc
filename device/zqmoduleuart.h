/*
 * Declares the module that owns the serial port elements and the methods scripts call on them. The
 * base class keeps the elements, while createElement decides their type and getUART hands them
 * back as that type. Replies enter through readReply and leave as changedRecive.
 */
#pragma once

#include "zqmodule.h"
#include "zquart.h"

// The controller's serial ports. Scripts reach it as "MUART"; every script
// method takes the port index first and does nothing for an unknown port.
class ZqModuleUART : public ZqModule
{
    Q_OBJECT
public:
    enum code : quint8 {
        replyRecive = 0x14,   // [index][bytes]
    };

    explicit ZqModuleUART(ZqDevice *device);

    int getCount() const { return getElementCount(); }
    // The cast to ZqUART relies on createElement making nothing else; callers test the result for
    // null.
    ZqUART *getUART(int index) const { return elementAt<ZqUART>(index); }

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    // Carries only the port index; the listener fetches the bytes through the getters.
    void changedRecive(int index);

public:
    Q_INVOKABLE void setBaudrate(int index, uint _baudrate);
    Q_INVOKABLE void setEnable(int index, bool enable);
    Q_INVOKABLE void transmitData(int index, const QString &data);
    Q_INVOKABLE void clearRecive(int index);
    Q_INVOKABLE QString getReciveStr(int index, int len);
    Q_INVOKABLE QString getReciveStr(int index);
    Q_INVOKABLE double getReciveByte(int index, bool unsig);
    Q_INVOKABLE double getReciveByte(int index);
    Q_INVOKABLE double getRecive2Byte(int index, bool unsig);
    Q_INVOKABLE double getRecive2Byte(int index);
    Q_INVOKABLE double getRecive4Byte(int index, bool unsig);
    Q_INVOKABLE double getRecive4Byte(int index);
    Q_INVOKABLE double getReciveFloat(int index);
    Q_INVOKABLE double getReciveDouble(int index);
    Q_INVOKABLE bool isEmptyRecive(int index);

protected:
    ZqElement *createElement() override { return new ZqUART(this); }
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    // n is the width in bytes: 1, 2 or 4 from the public getters.
    double getReciveInt(int index, int n, bool unsig);
};
