#pragma once

#include "machinefixture.h"
#include "zqdrivefixture.h"
#include "zqgprogram.h"
#include "zqpaths.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

// What the shots are built over; lives while the gallery runs.
struct ZqGalleryFixture
{
    ZqGalleryFixture() { ZqPaths::setProgramDir(programDir.path()); }

    ZqDriveFixture drives;
    QTemporaryDir programDir; // the program folder: working copy and shown programs
    ZqGProgram program;
    // A machine on its own simulator, started by the first shot that needs
    // it, switched on and homed; every shot leaves it idle again.
    MachineFixture &machine()
    {
        if (!machineFixture) {
            machineFixture = std::make_unique<MachineFixture>();
            if (!machineFixture->start() || !machineFixture->switchOnSettled())
                qFatal("veskar-gallery: the simulated machine did not start");
            machineFixture->machine->setDrivesFinded();
        }
        return *machineFixture;
    }

private:
    std::unique_ptr<MachineFixture> machineFixture;
};

// One picture: a file name without extension and the widget to grab, in the
// state to show. The gallery shows it, grabs it and deletes it.
struct ZqGalleryShot
{
    QString name;
    std::function<QWidget *(ZqGalleryFixture &)> build;
};

// The shots of each widget layer.
QList<ZqGalleryShot> panelsShots();
QList<ZqGalleryShot> view3dShots();
QList<ZqGalleryShot> scriptShots();
QList<ZqGalleryShot> dialogsShots();
QList<ZqGalleryShot> deviceDialogsShots();
QList<ZqGalleryShot> driveDialogsShots();
QList<ZqGalleryShot> deviceDiagnosticsShots();
