#pragma once

#include "zqelement.h"
#include "zqflags.h"

#include <atomic>

class ZqModule;

// One digital input or output of the controller.
class ZqIOPut : public ZqElement
{
    Q_OBJECT
    Q_PROPERTY(bool inv READ isInv WRITE setInv)
    Q_PROPERTY(bool now READ isNow)
    Q_PROPERTY(bool out READ isNow WRITE setOut)

public:
    enum typeDataIOPut { dataIOPut_now = 0, dataIOPut_inv = 1, dataIOPut_enable = 2 };
    Q_ENUM(typeDataIOPut)

    // What the controller does when an axis or planner input becomes active.
    enum typeActionInput { actInNone = 0, actInSdStop = 1, actInEmgStop = 2 };
    Q_ENUM(typeActionInput)

    enum flag : quint8 {
        flagPrev = 0x01,     // the value before the last change
        flagNow = 0x02,
        flagInv = 0x04,
        flagEnable = 0x08,   // the controller uses the element
        flagInput = 0x10,
        // A report keeps these: the kind and bits the controller does not
        // report (an output also keeps its previous value).
        hostBits = 0x70,
    };

    enum code : quint8 {
        cmdInvInput = 0x01,
        cmdInvOutput = 0x02,
        cmdOut = 0x04,
        cmdOutPulse = 0x08,
    };

    explicit ZqIOPut(ZqModule *module, QString comment = QString(), bool input = false);

    // Stand-ins for roles without an element: always readable, send nothing.
    static ZqIOPut In0;
    static ZqIOPut In1;
    static ZqIOPut Out;

    quint8 getFlags() const { return quint8(flags.getFlags()); }
    bool isInput() const { return flags.get(flagInput); }
    bool isNow() const { return flags.get(flagNow); }
    bool isInv() const { return flags.get(flagInv); }
    bool isEnable() const { return flags.get(flagEnable); }
    // Set by setNow and not yet confirmed: the previous value differs.
    bool isChanged() const { return flags.get(flagPrev) != isNow(); }
    // An output the machine's M-codes drive (spindle, coolant): the restore
    // after a controller reset sends it off, not its last state. Any thread.
    void setOffAfterReset(bool off) { offAfterReset = off; }
    bool isOffAfterReset() const { return offAfterReset; }

    void setInv(bool inv);
    void setData(unsigned char report);
    // Called in the reporting thread once a report has read the flags it
    // replaces: a test makes another thread's change land there.
    static inline std::atomic<void (*)(ZqIOPut *)> reportReadHook{nullptr};

signals:
    void changed(int index);
    void changedInv(bool inv);

private slots:
    void setOutTogg();

public slots:
    void setNow(bool _now);
    void setOut(bool now);
    void setOutPulse(bool _now, uint time_ms);
    void setDefInvOut();
    void setTogPulse(uint time_ms);
    void setTog();

private:
    friend class ZqModuleIOPut;
    void makeInput();
    void replaceComments(const QString &comment);

    ZqFlags flags;
    std::atomic<bool> offAfterReset{false};
    // The inversion setInv sent (0 or 1) until a report shows it; -1 when
    // the reports show what was sent.
    std::atomic<int> invSent{-1};
};

unsigned char getByteFrom(ZqIOPut *in0, ZqIOPut *in1, ZqIOPut *in2 = nullptr, ZqIOPut *in3 = nullptr,
                          ZqIOPut *in4 = nullptr, ZqIOPut *in5 = nullptr, ZqIOPut *in6 = nullptr,
                          ZqIOPut *in7 = nullptr);
void setByteTo(unsigned char byte, ZqIOPut *out0, ZqIOPut *out1, ZqIOPut *out2 = nullptr,
               ZqIOPut *out3 = nullptr, ZqIOPut *out4 = nullptr, ZqIOPut *out5 = nullptr,
               ZqIOPut *out6 = nullptr, ZqIOPut *out7 = nullptr);
QString getIOPutInvStr(ZqIOPut *elements, int count);
void setIOPutInvStr(QString list, ZqIOPut *elements, int count);
