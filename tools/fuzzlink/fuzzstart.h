#pragma once

// What every link fuzz target sets up: one quiet application for the whole
// run, and a device holding every module kind from the start, with the two
// this controller's factory makes none of; the input may remove some and
// list others.

#include "taviro.h"
#include "zqmodulefreq.h"
#include "zqmodulefw.h"

#include <QCoreApplication>

inline void startFuzzApplication(const char *target)
{
    static int argc = 1;
    static QByteArray name(target);
    static char *argv[] = {name.data(), nullptr};
    static QCoreApplication *app = [] {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

inline void addEveryModule(Taviro &device)
{
    for (int kind = 1; kind <= 17; ++kind)
        device.createModule(ZqModule::typeModule(kind));
    device.addModule(new ZqModuleFreq(&device));
    device.addModule(new ZqModuleFW(&device));
}
