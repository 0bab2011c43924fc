/*
 * Keeps one record per output, their number fixed at construction; commands change the records,
 * and the accessors, replies and state() read them.
 */
#ifndef ZQSIMPWM_H
#define ZQSIMPWM_H

#include "zqsimmodule.h"

#include <QVector>

// PWM outputs: duty 0..1, frequency, on/off and inversion. The host polls them.
class ZqSimPWM : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimPWM(ZqSimDevice *device, int outputs);

    int count() const { return m_outputs.size(); }
    // The index must lie in 0..count()-1, as it is not checked here.
    float value(int index) const { return m_outputs.at(index).value; }
    float frequency(int index) const { return m_outputs.at(index).freq; }
    quint8 flags(int index) const;

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    // These initial values are also what powerOn() restores.
    struct Output { float value = 0; float freq = 1000; bool on = false; bool inv = false; };

    QVector<Output> m_outputs;
    quint8 m_actEmgStop = 0;
};

#endif
