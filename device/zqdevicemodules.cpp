/*
 * Keeps the device's modules and derives its ready state from theirs. createModule() builds a
 * module, wires its signals and passes it to addModule(), which lists it and calls its callProp().
 * Each changedReady from a listed module leads to updateReady(), which makes the device ready once
 * no listed module is unready, then sends the modules' time-out actions and calls update().
 * Lookups by kind scan the shared list and give nullptr when nothing matches.
 */
#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqmoduleconnect.h"

// The module list: one module per kind, created by the factory.

QList<ZqModule *> ZqDevice::getModules() const
{
    return d->m_modules;
}

ZqModule *ZqDevice::getModule(typeModule kind) const
{
    for (ZqModule *module : d->m_modules) {
        if (module->getTypeModule() == kind)
            return module;
    }
    return nullptr;
}

ZqModuleConnect *ZqDevice::getModuleConnect() const
{
    return qobject_cast<ZqModuleConnect *>(getModule(typeMConnect));
}

void ZqDevice::addModule(ZqModule *module)
{
    if (!module)
        return;
    module->setParent(this);
    if (getModule(module->getTypeModule()))
        return;
    d->m_modules.append(module);
    connect(module, &ZqElement::sendMessage, this, &ZqElement::sendMessage);
    connect(module, &ZqModule::changedReady, this, &ZqDevice::updateReady);
    // Called after the connects, so that a message or ready change it causes already reaches the
    // device.
    module->callProp();
    emit changedModules(d->m_modules.size());
}

// The controller says the module is gone. Others may still hold the pointer
// (through QPointer), so it is announced and deleted later, never at once.
void ZqDevice::removeModule(typeModule kind)
{
    ZqModule *module = getModule(kind);
    if (!module)
        return;
    // Must leave the list before updateReady() below, or a module that was not ready would still
    // hold the device back.
    d->m_modules.removeOne(module);
    disconnect(module, nullptr, this, nullptr);
    disconnect(this, nullptr, module, nullptr);
    module->deleteLater();
    emit changedModules(d->m_modules.size());
    updateReady();
}

ZqModule *ZqDevice::createModule(typeModule kind)
{
    if (ZqModule *module = getModule(kind))
        return module;
    if (kind != typeMConnect)
        return nullptr;
    auto *connection = new ZqModuleConnect(this);
    connect(this, &ZqDevice::readDataDevice, connection, &ZqModuleConnect::restartHeart);
    connect(connection, &ZqModuleConnect::timeoutHeart, this, &ZqDevice::reconnectTOHeart, Qt::DirectConnection);
    connect(connection, &ZqModuleConnect::timeoutConnect, this, &ZqDevice::reconnectTOConnect,
            Qt::DirectConnection);
    connect(connection, &ZqModuleConnect::backupConnect, this, &ZqDevice::update, Qt::DirectConnection);
    addModule(connection);
    return connection;
}

ZqModule *ZqDevice::createModule(const QString &name)
{
    if (name == QLatin1String("ZqModuleConnect"))
        return createModule(typeMConnect);
    return nullptr;
}

void ZqDevice::removeModules()
{
    while (!d->m_modules.isEmpty())
        delete d->m_modules.takeLast();
    emit changedModules(0);
    // Set directly: updateReady() finds no unready module in an empty list and would report the
    // device ready.
    setReady(false);
}

void ZqDevice::callPropModules()
{
    for (ZqModule *module : qAsConst(d->m_modules))
        module->callProp();
}

void ZqDevice::updateReady()
{
    // Loops over a copy, since slots run by setReady() may change the list; a module dropped by
    // removeModule() meanwhile still exists, as its deletion is deferred.
    const QList<ZqModule *> modules = d->m_modules;
    for (ZqModule *module : modules) {
        if (!module->isReady()) {
            if (isReady())
                setReady(false);
            qCDebug(lcDevice) << "ZqDevice::updateReady() false size" << modules.size() << module->getTypeModule();
            return;
        }
    }
    qCDebug(lcDevice) << "ZqDevice::updateReady() true size" << modules.size();
    setReady(true);
    // A controller just opened holds its power-on time-out actions, which
    // may be none: it gets the ones kept here, stored defaults included.
    for (ZqModule *module : modules)
        module->sendActTimeouts();
    update();
}
