#pragma once

#include "simprocess.h"
#include "taviro.h"
#include "zqpaths.h"

#include <QTemporaryDir>

// A controller simulator on its own loopback address and the concrete device
// connected to it over UDP, in a temporary program folder.
class SimDevice
{
public:
    bool start(const QString &address, const QStringList &simulatorOptions = QStringList())
    {
        if (!programDir.isValid() || !sim.start(address, simulatorOptions))
            return false;
        ZqPaths::setProgramDir(programDir.path());
        device.initUdpSocket(QHostAddress(address));
        return device.openConnect() && device.waitForReady(5000);
    }

    template<class M>
    M *module(ZqModule::typeModule kind) const
    {
        return static_cast<M *>(device.getModule(kind));
    }

    // The simulator's state line of one element, "<module> <what> <index> ..."
    QString state(const QString &prefix) { return sim.stateLine(prefix + ' '); }

    // Reboots the simulated controller and waits for the device to notice and
    // send every setting again (it asks for the status after each backup).
    void reboot()
    {
        sim.control("reboot");
        device.callStatus();
    }

    QTemporaryDir programDir;
    SimProcess sim;
    Taviro device;
};
