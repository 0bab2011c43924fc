/*
 * Builds the controller's modules on demand and gives access to its inputs and outputs by number.
 * Both createModule overloads ask the base class first; the name overload then ends in the kind
 * overload, so prerequisites and adoption are handled in one place. The shortcuts look their
 * module up on each call and keep no element pointers, so they may be used before the module
 * exists: the setters then do nothing and the getters give false or zero.
 */
#include "taviro.h"

#include "zqmoduleaioput.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmoduledcan.h"
#include "zqmoduledmodbus.h"
#include "zqmoduleencoder.h"
#include "zqmoduleoscp.h"
#include "zqmodulepwm.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"
#include "zqmoduleuart.h"

#include <QHash>
#include <QMetaEnum>

Taviro::Taviro(QObject *parent)
    : ZqDevice(parent)
{
}

ZqModule *Taviro::createModule(typeModule kind)
{
    if (ZqModule *module = ZqDevice::createModule(kind))
        return module;
    // Checked before the construction, so a module whose prerequisite cannot be had is not built
    // at all.
    if (!prerequisitesMet(kind))
        return nullptr;
    ZqModule *module = newModule(kind);
    addModule(module);
    return module;
}

// The axis, spindle and planner modules work on the I/O module's inputs; the
// planner also drives the spindle, so that one is adopted first.
bool Taviro::prerequisitesMet(typeModule kind)
{
    // Each prerequisite goes through createModule, so one the base class supplies is used and
    // another is built, with its own prerequisites checked in turn. A planner asks for the I/O
    // module, then the spindle, which asks for the I/O module again. The recursion ends there, as
    // typeMIOPut falls under default.
    switch (kind) {
    case typeMAxis:
    case typeMSpindle:
        return createModule(typeMIOPut) != nullptr;
    case typeMPlanner:
        return createModule(typeMIOPut) != nullptr && createModule(typeMSpindle) != nullptr;
    default:
        return true;
    }
}

// Each module kind's class is added here as it is written. No frequency and no
// firmware module is created for this controller.
ZqModule *Taviro::newModule(typeModule kind)
{
    switch (kind) {
    case typeMIOPut: return new ZqModuleIOPut(this);
    case typeMAxis: return new ZqModuleAxis(this);
    case typeMDCan: return new ZqModuleDCan(this);
    case typeMUART: return new ZqModuleUART(this);
    case typeMDModbus: return new ZqModuleDModbus(this);
    case typeMOscp: return new ZqModuleOscp(this);
    case typeMAIOPut: return new ZqModuleAIOPut(this);
    case typeMPWM: return new ZqModulePWM(this);
    case typeMEncoder: return new ZqModuleEncoder(this);
    case typeMMPG: return new ZqModuleMPG(this);
    case typeMPlanner: return new ZqModulePlanner(this);
    case typeMSpindle: return new ZqModuleSpindle(this);
    default:
        return nullptr;
    }
}

ZqModule *Taviro::createModule(const QString &name)
{
    if (ZqModule *module = ZqDevice::createModule(name))
        return module;
    // Filled once, on the first call that gets here. ZqModuleWhell and ZqModuleMPG lead to the
    // same kind, so either name gives the MPG module.
    static const QHash<QString, typeModule> kinds = {
        {QStringLiteral("ZqModuleDModbus"), typeMDModbus},
        {QStringLiteral("ZqModuleDCan"), typeMDCan},
        {QStringLiteral("ZqModuleIOPut"), typeMIOPut},
        {QStringLiteral("ZqModuleAIOPut"), typeMAIOPut},
        {QStringLiteral("ZqModuleEncoder"), typeMEncoder},
        {QStringLiteral("ZqModuleWhell"), typeMMPG},
        {QStringLiteral("ZqModuleMPG"), typeMMPG},
        {QStringLiteral("ZqModulePlanner"), typeMPlanner},
        {QStringLiteral("ZqModuleAxis"), typeMAxis},
        {QStringLiteral("ZqModulePWM"), typeMPWM},
        {QStringLiteral("ZqModuleUART"), typeMUART},
        {QStringLiteral("ZqModuleSpindle"), typeMSpindle},
        {QStringLiteral("ZqModuleOscp"), typeMOscp},
    };
    const auto found = kinds.constFind(name);
    if (found != kinds.constEnd())
        return createModule(found.value());
    // A name outside the table may still be an enum key, such as typeMAxis. For other text
    // keyToValue gives -1 and leaves known false, and that -1 must not be passed on as a kind.
    bool known = false;
    const int kind = QMetaEnum::fromType<typeModule>().keyToValue(name.toLatin1().constData(), &known);
    return known ? createModule(typeModule(kind)) : nullptr;
}

// ---- input and output shortcuts ------------------------------------------

ZqIOPut *Taviro::digital(int n, bool input) const
{
    // The cast gives null for an absent module as well as for one of another class, so one test
    // covers both.
    const auto *io = qobject_cast<ZqModuleIOPut *>(getModule(typeMIOPut));
    if (!io)
        return nullptr;
    return input ? io->getInput(n) : io->getOutput(n);
}

bool Taviro::getIn(int n)
{
    const ZqIOPut *in = digital(n, true);
    return in && in->isNow();
}

bool Taviro::getOut(int n)
{
    const ZqIOPut *out = digital(n, false);
    return out && out->isNow();
}

void Taviro::setOut(int n, bool state)
{
    if (ZqIOPut *out = digital(n, false))
        out->setOut(state);
}

void Taviro::setOutPulse(int n, bool state, unsigned int ms)
{
    if (ZqIOPut *out = digital(n, false))
        out->setOutPulse(state, ms);
}

void Taviro::setOutTog(int n)
{
    // The new state is the opposite of the last reported one, so two calls before a fresh report
    // send the same state.
    if (ZqIOPut *out = digital(n, false))
        out->setOut(!out->isNow());
}

void Taviro::holdOffAfterReset(int n)
{
    if (ZqIOPut *out = digital(n, false))
        out->setOffAfterReset(true);
}

void Taviro::setHeldOutputsOff()
{
    const auto *io = qobject_cast<ZqModuleIOPut *>(getModule(typeMIOPut));
    // Testing io inside the condition ends the loop before the first pass when there is no I/O
    // module. Outputs without the mark keep their state.
    for (int n = 0; io && n < io->getOutputCount(); ++n)
        if (io->getOutput(n)->isOffAfterReset())
            io->getOutput(n)->setOut(false);
}

ZqAIOPut *Taviro::analog(int n, bool input) const
{
    const auto *aio = qobject_cast<ZqModuleAIOPut *>(getModule(typeMAIOPut));
    if (!aio)
        return nullptr;
    return input ? aio->getInput(n) : aio->getOutput(n);
}

void Taviro::setAOut(int n, float value)
{
    if (ZqAIOPut *out = analog(n, false))
        out->setValue(value);
}

float Taviro::getAOut(int n)
{
    // A value just given to setAOut shows here only after the controller has reported it.
    const ZqAIOPut *out = analog(n, false);
    return out ? out->getValue() : 0;
}

float Taviro::getAIn(int n)
{
    const ZqAIOPut *in = analog(n, true);
    return in ? in->getValue() : 0;
}
