#pragma once

#include "zqdevice.h"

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

private:
    bool prerequisitesMet(typeModule kind);
    ZqModule *newModule(typeModule kind);
    ZqIOPut *digital(int n, bool input) const;
};
