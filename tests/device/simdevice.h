#pragma once

// A controller device opened over UDP on a simulator of its own, and the
// device configuration file written and read back into a fresh device.

#include "../tools/simharness.h"
#include "taviro.h"

#include <QTemporaryDir>

struct SimDevice
{
    // Starts the simulator with the given module kinds and waits until the device is ready.
    bool open(const QString &address, const QString &modules)
    {
        if (!sim.start(address, {"--modules", modules}))
            return false;
        device.initUdpSocket(QHostAddress(address));
        return device.openConnect() && device.waitForReady(5000);
    }

    // The module's configuration element as the device file holds it, after
    // writing the file and reading it into a new device.
    QPair<QString, QString> roundTrip(ZqModule::typeModule kind)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(device.getName() + ".xml");
        if (!device.writeToFile(file))
            return {};
        Taviro fresh;
        if (!fresh.initFromFile(file) || !fresh.getModule(kind))
            return {};
        return {element(device.getModule(kind)), element(fresh.getModule(kind))};
    }

    static QString element(ZqModule *module)
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement(QString::fromLatin1(module->metaObject()->className()));
        module->writeXMLData(writer);
        writer.writeEndElement();
        return xml;
    }

    SimProcess sim;
    Taviro device;
};
