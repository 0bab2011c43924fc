#pragma once

// Drives for the widgets that show them, on an offline controller: commands
// are only queued, and speed, homing, enable and auto mode are set directly.
// Used by the panel tests and the widget gallery.

#include "taviro.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqmoduleaxis.h"

#include <memory>
#include <vector>

class ZqDriveFixture
{
public:
    ZqDriveFixture()
        : axes(static_cast<ZqModuleAxis *>(device.createModule(ZqModule::typeMAxis)))
    {
    }

    // A G-drive on an axis of its own, at `position`, enabled and homed.
    ZqGDrive *gdrive(const QString &name, const QString &gName, double position = 0)
    {
        const int axis = int(drives.size());
        axes->Init(axis + 1);
        auto *d = new ZqGDrive(name, axes);
        d->setIndexModuleAxisStr(QString::number(axis));
        d->setGName(gName);
        d->setPosition(position);
        d->setEnable(true);
        d->setTruPosition(true);
        drives.emplace_back(d);
        return d;
    }

    // A plain drive without an axis.
    ZqDrive *drive(const QString &name, double position = 0)
    {
        auto *d = new ZqDrive(name, axes);
        d->setPosition(position);
        drives.emplace_back(d);
        return d;
    }

    // The speed the drive's main axis reports, in units per second.
    static void setSpeed(ZqDrive *d, double unitsPerSecond)
    {
        emit d->mainAxis()->changedFreq(float(unitsPerSecond / d->getStepSize()));
    }

    Taviro device;
    ZqModuleAxis *axes;
    std::vector<std::unique_ptr<ZqDrive>> drives;
};
