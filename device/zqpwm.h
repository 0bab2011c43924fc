#pragma once

#include "zqelement.h"
#include "zqflags.h"

#include <QMutex>

#include <atomic>

class ZqFrameReader;
class ZqModule;

// One PWM output: frequency in Hz, duty value 0 to 1, inversion, on/off.
class ZqPWM : public ZqElement
{
    Q_OBJECT

public:
    enum typeDataPWM : quint8 {
        dataPWM_value = 0,
        dataPWM_freq = 1,
        dataPWM_flag = 4,
    };

    enum flag : quint8 {
        flagOn = 0x01,
        flagInv = 0x04,
    };

    enum code : quint8 {
        cmdOut = 0x01,
        cmdEnable = 0x02,
        cmdInv = 0x05,
        cmdFreq = 0x06,
        cmdGetData = 0x81,
    };

    explicit ZqPWM(ZqModule *module);

    float getValue() const { return value.load(std::memory_order_relaxed); }
    float getFreq() const { return freq.load(std::memory_order_relaxed); }
    quint8 getFlags() const { return quint8(flags.getFlags()); }
    bool isOn() const { return flags.get(flagOn); }
    bool isInv() const { return flags.get(flagInv); }

    // False (nothing sent) for a value outside 0 to 1 or a frequency of 0 or less.
    bool setOut(float value);
    bool setEnable(bool enable);
    bool setInv(bool inv);
    bool setFreq(float freq);
    bool sendGetData(typeDataPWM kind);
    void sendGetData();
    void setData(ZqFrameReader &reader);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedFreq(float freq);
    void changedValue(float value);
    void changed(int index);

public slots:
    void update() override;
    void backup() override;

private:
    // The requests of one data item still unanswered, and how many of those
    // were asked before the item was last set.
    struct Asked
    {
        int open = 0;
        int stale = 0;
    };
    Asked *asked(quint8 kind);
    bool sendSetting(typeDataPWM kind, const QByteArray &command);
    bool isStaleReply(quint8 kind);

    // Written by the replies, read by the GUI.
    std::atomic<float> value{0};
    std::atomic<float> freq{0};
    ZqFlags flags;
    QMutex askedLock;
    Asked askedValue, askedFreq, askedFlag;
};
