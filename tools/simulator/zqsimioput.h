#ifndef ZQSIMIOPUT_H
#define ZQSIMIOPUT_H

#include "zqsimmodule.h"

#include <QVector>

// Digital inputs and outputs. Inputs 0 and 1 are wired off and on; the others
// follow the level the tests set, through their inversion. Outputs report
// every change back, and input changes go out as bitmaps of eight.
class ZqSimIOPut : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimIOPut(ZqSimDevice *device, int inputs, int outputs);

    int inputCount() const { return m_inputs.size(); }
    int outputCount() const { return m_outputs.size(); }
    bool input(int index) const;
    bool output(int index) const;
    quint8 inputFlags(int index) const;
    quint8 outputFlags(int index) const;
    // The electrical level at an input pin; false when there is no such input.
    bool setLevel(int index, bool level);
    // Drives an output from inside the controller (hand-wheel enable and the like).
    void driveOutput(int index, bool value);

    void powerOn() override;
    QStringList state() const override;

signals:
    void inputsChanged();

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    struct Input { bool level = false; bool inv = false; bool prev = false; };
    struct Output { bool value = false; bool inv = false; bool prev = false; int pulse = 0; };

    void setInputInv(int index, bool inv);
    void setOutput(int index, bool value);
    void pulse(int index, bool level, quint32 ms);
    void sendGroups(const QVector<bool> &before);
    QVector<bool> inputValues() const;
    void reportOutput(int index);

    QVector<Input> m_inputs;
    QVector<Output> m_outputs;
    quint8 m_actEmgStop = 0;
};

#endif
