#pragma once

// A controller simulator with its clock sped up and the device connected to
// it, plus helpers to put drives on its axes and switches on the machine.

#include "simdevice.h"
#include "zqaxis.h"
#include "zqdrive.h"
#include "zqmoduleaxis.h"
#include "zqtestaddress.h"

#include <QtTest>
#include <cmath>

class MachineSim : public SimDevice
{
public:
    bool start(int speed = 10)
    {
        return SimDevice::start(testAddress(), {"--speed", QString::number(speed), "--axes", "6"})
            && axes() && axes()->getCount() == 6;
    }

    ZqModuleAxis *axes() const { return static_cast<ZqModuleAxis *>(device.getModule(ZqModule::typeMAxis)); }
    ZqAxis *axis(int i) const { return axes()->getAxis(i); }

    // A drive of 60 units per 1600 steps with a quick profile, enabled, homed
    // or not, on the given axes.
    void setUp(ZqDrive *d, const QString &indices, double minPos = -1000, double maxPos = 1000)
    {
        d->setIndexModuleAxisStr(indices);
        d->setDimension(ZqDriveDim::unitsPerSteps, 60, 1600);
        d->setMinMaxPosition(minPos, maxPos);
        d->getPad()->fromString("main,0,2000,100,-2000");
        d->setMainPad();
        d->setPosition(0);
        d->setEnable(true);
        QTRY_VERIFY(!d->isFlag(DRF_SETPOS));
    }

    // Switch I fixed on the machine, on while the axis at `place` of the drive
    // stands within from..to of the drive's present units.
    bool sensor(ZqDrive *d, int input, int place, double from, double to)
    {
        const double s = d->getStepSize();
        const QString cmd = QString("sensor %1 %2 %3 %4")
                                .arg(input)
                                .arg(d->getAxisList()[place]->getIndex())
                                .arg(qint64(std::floor(from / s + 0.5)))
                                .arg(qint64(std::floor(to / s + 0.5)));
        return sim.control(cmd).value(0) == "ok";
    }

    // The axis's home, plus or minus limit input bound to input n with an action.
    void bindInput(ZqAxis *a, ZqAxis::typeInputAxis role, int n, ZqIOPut::typeActionInput act)
    {
        switch (role) {
        case ZqAxis::AXIS_inORG: a->setInORG(n); break;
        case ZqAxis::AXIS_inPEL: a->setInPEL(n); break;
        case ZqAxis::AXIS_inMEL: a->setInMEL(n); break;
        default: a->setInALM(n); break;
        }
        a->setActIn(role, act);
    }

    QString simState(const QString &prefix) { return sim.stateLine(prefix); }
};
