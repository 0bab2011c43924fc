/*
 * Describes one analog channel and the numbers used to talk to the controller about it. Requests
 * leave through the setters and sendGetData, and answers arrive through setData, which updates the
 * state and emits the signals.
 */
#pragma once

#include "zqelement.h"
#include "zqflags.h"

#include <atomic>

class ZqFrameReader;
class ZqModule;

// One analog input or output of the controller.
class ZqAIOPut : public ZqElement
{
    Q_OBJECT
    Q_PROPERTY(bool inv READ isInv WRITE setInv)

public:
    // Names the item in a command, right after the index, and again as the first byte of a reply.
    enum typeDataAIOPut : quint8 {
        dataAIOPut_value = 1,
        dataAIOPut_inv = 2,
        dataAIOPut_flag = 3,
    };

    // Bits of one byte: an inverted input that is not enabled has 0x04 + 0x10 = 0x14.
    enum flag : quint8 {
        flagInv = 0x04,
        flagEnable = 0x08,   // as the controller reports it
        flagInput = 0x10,
    };

    enum code : quint8 {
        cmdSetInput = 0x80,
        cmdGetInput = 0x81,
        cmdSetOutput = 0x82,
        cmdGetOutput = 0x83,
    };

    explicit ZqAIOPut(ZqModule *module, QString comment = QString(), bool input = false);

    quint8 getFlags() const { return quint8(flags.getFlags()); }
    bool isInput() const { return flags.get(flagInput); }
    bool isInv() const { return flags.get(flagInv); }
    bool isEnable() const { return flags.get(flagEnable); }
    // Relaxed order is enough because readers need only this number and draw no conclusion about
    // other fields.
    float getValue() const { return value.load(std::memory_order_relaxed); }
    float getFilter() const { return filter; }

    void setInv(bool inv);
    // Outputs only; the value is stored when the controller reports it.
    bool setValue(float value);
    void sendGetData(typeDataAIOPut item);
    void sendGetData();
    void setFilter(float filter);
    void setData(ZqFrameReader &reader);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedValue(float value);
    void changedHistValue(float value);
    void changedEnable(bool enable);
    void changedInv(bool inv);
    void changed(int index);

public slots:
    void update() override;
    void backup() override;

private:
    // Lets the module call makeInput, which is closed to other callers.
    friend class ZqModuleAIOPut;
    void makeInput();

    ZqFlags flags;
    // Written by the replies, read by the GUI.
    std::atomic<float> value{0};
    float filter = 0;
};
