#ifndef ZQSIMENCODER_H
#define ZQSIMENCODER_H

#include "zqsimmodule.h"

#include <QVector>

// Encoder counters: count the pulses the tests feed while switched on, in the
// set direction, and send every new count.
class ZqSimEncoder : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimEncoder(ZqSimDevice *device, int counters);

    int count() const { return m_counters.size(); }
    qint32 value(int index) const { return m_counters.at(index).count; }
    // Pulses at the counter's input; false when there is no such counter.
    bool pulses(int index, qint32 n);

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;

private:
    struct Counter { qint32 count = 0; quint16 scale = 1; bool on = false; bool inv = false; };
    quint8 flags(int index) const;
    void report(quint8 index, quint8 kind);

    QVector<Counter> m_counters;
};

#endif
