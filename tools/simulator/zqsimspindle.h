#ifndef ZQSIMSPINDLE_H
#define ZQSIMSPINDLE_H

#include "zqsimmodule.h"

#include <QVector>

class ZqSimIOPut;

// The spindles. Each turns the spindle value the planner asks for into an
// output value through its speed table (linear between rows, held at the
// ends), reaching a new value at its acceleration and deceleration unless
// fast change is on, and switches its enable, run, forward and reverse outputs
// and a digital output element. A bound ready input must be on to run.
class ZqSimSpindle : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimSpindle(ZqSimDevice *device, int spindles);

    int count() const { return m_spindles.size(); }
    // The planner's request for spindle i: the S value with its sign for the direction.
    void request(int index, float value);
    float inValue(int index) const { return m_spindles.at(index).current; }
    float outValue(int index) const;

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    struct Row { float in; float out; };
    struct Spindle {
        QVector<Row> table;
        float acc = 0, dec = 0;
        quint8 kind = 0, element = 0;
        quint8 out[4] = {0, 0, 0, 0};   // enable, run, forward, reverse
        quint8 inReady = 0;
        bool enabled = false, fast = false, readyIgnored = false;
        float target = 0, current = 0;
        int ramp = 0;
    };

    void spindleCommand(quint8 code, Spindle &s, int index, ZqSimReader &r);
    void step(int index);
    void apply(int index);
    bool ready(const Spindle &s) const;
    quint8 flags(const Spindle &s) const;
    ZqSimIOPut *io() const;

    QVector<Spindle> m_spindles;
};

#endif
