#pragma once

#include "zqdevice.h"

// The concrete controller: creates the module class of each kind it reports.
class Taviro : public ZqDevice
{
    Q_OBJECT
public:
    explicit Taviro(QObject *parent = nullptr);

    ZqModule *createModule(typeModule kind) override;
    ZqModule *createModule(const QString &name) override;

private:
    bool prerequisitesMet(typeModule kind);
    ZqModule *newModule(typeModule kind);
};
