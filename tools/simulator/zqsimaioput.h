#ifndef ZQSIMAIOPUT_H
#define ZQSIMAIOPUT_H

#include "zqsimmodule.h"

#include <QVector>

// Analog inputs and outputs. Input values come from the tests and are sent
// on every change; output values are reported back when the host sets them.
class ZqSimAIOPut : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimAIOPut(ZqSimDevice *device, int inputs, int outputs);

    int inputCount() const { return m_inputs.size(); }
    int outputCount() const { return m_outputs.size(); }
    float inputValue(int index) const { return m_inputs.at(index).value; }
    float outputValue(int index) const { return m_outputs.at(index).value; }
    bool setInput(int index, float value);

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    struct Element { float value = 0; bool inv = false; };
    void setItem(bool input, quint8 index, ZqSimReader &r);
    void report(bool input, quint8 index, quint8 item);

    QVector<Element> m_inputs;
    QVector<Element> m_outputs;
    quint8 m_actEmgStop = 0;
};

#endif
