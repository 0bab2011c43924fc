#pragma once

#include "zqelement.h"
#include "zqflags.h"

#include <QVariant>

class ZqModule;

// One hand wheel: the controller counts its pulses on an encoder counter,
// reads its selector switches on digital inputs and moves the selected axis.
// Registered for scripts as "MPG".
class ZqMPG : public ZqElement
{
    Q_OBJECT

public:
    enum flag : quint8 {
        flagState = 0x01,         // reported by the controller
        flagInvDir = 0x04,
        flagAxisBinary = 0x08,
        flagXBinary = 0x10,
        flagAxisByHost = 0x20,    // setIndexAxis chooses the axis
        flagXByHost = 0x40,       // setIndexX chooses the multiplier
        flagVmodeByHost = 0x80,   // setVmode chooses the velocity mode
    };

    enum code : quint8 {
        cmdEnable = 0x01,
        cmdInAxis = 0x02,
        cmdInX = 0x03,
        cmdInVmode = 0x04,
        cmdFlag = 0x05,
        cmdDataAxis = 0x06,
        cmdOutENB = 0x07,
        cmdIndexAxis = 0x08,
        cmdIndexX = 0x09,
        cmdVmode = 0x0A,
        cmdEncoder = 0x0B,
        cmdGetData = 0x0C,
        cmdClearDataAxis = 0x0D,
    };

    static constexpr int axisInputs = 8;
    static constexpr int xInputs = 4;
    static constexpr int slotCount = 8;
    static constexpr unsigned char noEncoder = 255;

    // What one axis selection drives; the tag (the drive's name) is never sent.
    struct Slot
    {
        QVariant tag;
        unsigned char axis = 0;
        float factor = 0;
    };

    explicit ZqMPG(ZqModule *module);

    quint8 getFlag() const { return quint8(flags.getFlags()); }
    unsigned char getEncoder() const { return encoder; }
    unsigned short getPulses() const { return pulses; }
    unsigned char getInAxis(int position) const;
    unsigned char getInX(int position) const;
    unsigned char getInVmode() const { return inVmode; }
    unsigned char getOutENB() const { return outENB; }
    unsigned char getCurIndexAxis() const { return curAxis; }
    unsigned char getCurIndexX() const { return curX; }
    bool getCurVmode() const { return curVmode; }
    Slot getDataAxis(int slot) const { return axisSlots.value(slot); }

    void setPulses(const unsigned short &pulses) { this->pulses = pulses; }
    bool setEnable(bool enable);
    // More inputs than the switch has (8 axis, 4 multiplier) are left out.
    bool setInAxis(const unsigned char *inputs, unsigned char n);
    bool setInX(const unsigned char *inputs, unsigned char n);
    bool setInVmode(unsigned char input);
    bool setFlag(unsigned char flag);
    // False for a slot above 7.
    bool setDataAxis(unsigned char slot, unsigned char axis, float factor, QVariant tag);
    bool setOutENB(unsigned char output);
    bool setEncoder(unsigned char encoder);
    bool sendGetData();
    bool clearDataAxis();
    void setData(unsigned char flags, unsigned char axis, unsigned char multiplier, bool vmode);

    void setError(int code, const QString &text) override;
    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedCurIndexAxis(uchar index);
    void changedCurIndexX(uchar index);
    void changedCurVmode(bool vmode);

public slots:
    void update() override;
    void backup() override;

public:
    Q_INVOKABLE bool setIndexAxis(uchar m_index);
    Q_INVOKABLE bool setIndexX(uchar m_index);
    Q_INVOKABLE bool setVmode(uchar m_index);

private:
    bool setInputs(quint8 code, unsigned char *store, int size, const unsigned char *inputs,
                   unsigned char n);

    ZqFlags flags;
    unsigned char encoder = noEncoder;
    unsigned short pulses = 200;
    unsigned char inAxis[axisInputs] = {};
    unsigned char inX[xInputs] = {};
    unsigned char inVmode = 0;
    unsigned char outENB = 0;
    unsigned char curAxis = 0;
    unsigned char curX = 0;
    bool curVmode = false;
    QVector<Slot> axisSlots = QVector<Slot>(slotCount);
};
