#pragma once

#include "simprocess.h"
#include "taviro.h"
#include "zqpaths.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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
        return device.openConnect() && device.waitForReady(eventWaitMs);
    }

    template<class M>
    M *module(ZqModule::typeModule kind) const
    {
        return static_cast<M *>(device.getModule(kind));
    }

    // The simulator's state line of one element, "<module> <what> <index> ..."
    QString state(const QString &prefix) { return sim.stateLine(prefix + ' '); }

    // Reboots the simulated controller and waits until the device has noticed
    // and sent every setting again (it does so on the status the reboot reset).
    bool reboot()
    {
        QSignalSpy messages(&device, &ZqElement::sendMessage);
        QSignalSpy restored(&device, &ZqDevice::controllerRestored);
        sim.control("reboot");
        device.callStatus();
        const auto noticed = [&messages] {
            for (const QList<QVariant> &message : messages)
                if (message.at(1).toString() == QLatin1String("The controller has been reset."))
                    return true;
            return false;
        };
        // Taken again and every setting sent back: the controller says so
        // in its report of work after them.
        return waitFor(noticed) && waitFor([&restored] { return !restored.isEmpty(); }) && roundTrip();
    }

    // Every reply to what was sent so far has arrived: the controller answers
    // in order, so the answer to a version request sent now comes after them.
    bool roundTrip()
    {
        QSignalSpy versions(&device, &ZqDevice::changedVersion);
        // The status answer goes first: a reply carrying a setting is taken
        // only once a status report shows the controller was not reset.
        device.callStatus();
        device.callVersion();
        return versions.wait(eventWaitMs) || !versions.isEmpty();
    }

    // The simulated controller's clock, in ms.
    double simTime() { return sim.control("time").value(0).toDouble(); }

    // Lets `ms` of controller time pass after everything sent so far has
    // arrived, then waits for the answers to a poll of `polled` (a module
    // polling through its one timer) asked after that: what the controller
    // did in the span has reached the host.
    bool elapse(double ms, QObject *polled = nullptr)
    {
        if (!roundTrip())
            return false;
        const double until = simTime() + ms;
        if (!waitFor([&] { return simTime() >= until; }))
            return false;
        if (polled) {
            QSignalSpy runs(polled->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly), &QTimer::timeout);
            if (!runs.isValid() || !runs.wait(eventWaitMs))
                return false;
        }
        return roundTrip();
    }

    QTemporaryDir programDir;
    SimProcess sim;
    Taviro device;
};
