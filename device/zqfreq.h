#pragma once

#include "zqelement.h"

class ZqModule;

// One frequency output: a pulse train up to its maximum frequency.
class ZqFreq : public ZqElement
{
    Q_OBJECT

public:
    enum code : quint8 {
        cmdEnable = 0x02,
        cmdMaxOut = 0x04,
        cmdGetData = 0x64,
    };

    explicit ZqFreq(ZqModule *module);

    float getFreq() const { return freq; }
    // The controller's report; no signal.
    void setFreq(float freq) { this->freq = freq; }

    bool setEnable(bool enable);
    bool setMaxOut(float fmax);
    bool sendGetData();

signals:
    void changedFreq(float freq);

public slots:
    void update() override { sendGetData(); }

private:
    float freq = 1000;
};
