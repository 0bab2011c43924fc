#pragma once

#include "zqdevice.h"

class ZqAIOPut;
class ZqIOPut;

// The concrete controller: creates the module class of each kind it reports.
class Taviro : public ZqDevice
{
    Q_OBJECT
public:
    explicit Taviro(QObject *parent = nullptr);

    ZqModule *createModule(typeModule kind) override;
    ZqModule *createModule(const QString &name) override;

    // Digital inputs and outputs by number: the last state the controller
    // reported, false when missing; the setters only send.
    bool getIn(int n);
    bool getOut(int n);
    void setOut(int n, bool state);
    void setOutPulse(int n, bool state, unsigned int ms);
    void setOutTog(int n);
    // Marks output n as one the machine's M-codes drive (ZqIOPut::setOffAfterReset).
    void holdOffAfterReset(int n);
    // Every output so marked is switched off: back to its default.
    void setHeldOutputsOff();
    // Analog inputs and outputs by number: 0 when missing.
    void setAOut(int n, float value);
    float getAOut(int n);
    float getAIn(int n);

private:
    bool prerequisitesMet(typeModule kind);
    ZqModule *newModule(typeModule kind);
    ZqIOPut *digital(int n, bool input) const;
    ZqAIOPut *analog(int n, bool input) const;
};
