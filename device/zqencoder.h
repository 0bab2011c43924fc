#pragma once

#include "zqelement.h"
#include "zqflags.h"

#include <atomic>

class ZqFrameReader;
class ZqModule;

// One hardware encoder counter of the controller.
class ZqEncoder : public ZqElement
{
    Q_OBJECT

public:
    enum typeDataEncoder : quint8 {
        dataEncoder_count = 0,
        dataEncoder_flag = 2,
    };

    enum flag : quint8 {
        flagOn = 0x01,
        flagInv = 0x08,
    };

    enum code : quint8 {
        cmdEnable = 0x02,
        cmdScale = 0x03,
        cmdInv = 0x05,
        cmdCount = 0x80,
        cmdGetData = 0x81,
    };

    explicit ZqEncoder(ZqModule *module);

    qint64 count() const { return m_count.load(std::memory_order_relaxed); }
    unsigned short getScale() const { return scale; }
    quint8 getFlags() const { return quint8(flags.getFlags()); }
    bool isOn() const { return flags.get(flagOn); }
    bool isInv() const { return flags.get(flagInv); }

    bool setEnable(bool enable);
    // False (nothing stored or sent) for a scale of 0.
    bool setScale(unsigned short scale);
    bool setInv(unsigned short inv);
    // Presets the counter; the stored count changes at once, without a signal.
    bool setCount(int count);
    bool sendGetData(typeDataEncoder kind);
    bool sendGetData();
    void setData(ZqFrameReader &reader);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedCount(long count);
    void changed(int index);

public slots:
    void update() override;
    void backup() override;

private:
    // Written by the replies, read by the GUI.
    std::atomic<qint32> m_count{0};
    // Nothing in the program sets it; 1 counts every pulse once.
    unsigned short scale = 1;
    ZqFlags flags;
};
