// The pendant and the joysticks: their events become calls of the logic
// script, which decides what they do.
#include "zqgmachine_p.h"

#include "zqevscript.h"

// Meant to run once: connections to lambdas are not deduplicated, so a second call would deliver
// each event twice.
void ZqGMachine::initJoystick()
{
    if (LScript) {
        // The event reaches the script as text, so the name and the parameter order here must
        // match the string built in the handler below; the compiler checks neither.
        LScript->addWeakFunction(QStringLiteral("changedPOVJoystick"), QStringLiteral("index,pov,angle"), QString(),
                                 QString());
        LScript->addWeakFunction(QStringLiteral("changedButtonJoystick"), QStringLiteral("index,button,press"),
                                 QString(), QString());
        LScript->addWeakFunction(QStringLiteral("changedAxisJoystick"), QStringLiteral("index,axis,value"), QString(),
                                 QString());
    }
    // With the joystick object as context, the handler runs in that object's thread and the
    // connection ends with it. POV 0 of joystick 1 at 90 gives "changedPOVJoystick(1,0,90)".
    connect(&joysticks, &ZqJoysticks::changedPOVJoystick, &joysticks, [this](int id, int pov, int angle) {
        queueHandInput(QStringLiteral("changedPOVJoystick(%1,%2,%3)").arg(id).arg(pov).arg(angle));
    });
    // Press and release both arrive here, told apart by the last argument, 1 or 0.
    connect(&joysticks, &ZqJoysticks::changedButtonJoystick, &joysticks, [this](int id, int button, bool press) {
        queueHandInput(QStringLiteral("changedButtonJoystick(%1,%2,%3)").arg(id).arg(button).arg(press ? 1 : 0));
    });
    connect(&joysticks, &ZqJoysticks::changedAxisJoystick, &joysticks, [this](int id, int axis, double value) {
        // Six significant digits, so 0.1234567 is sent as 0.123457. A plain %3 ignores the locale:
        // a decimal comma would split the value into two arguments.
        queueHandInput(QStringLiteral("changedAxisJoystick(%1,%2,%3)").arg(id).arg(axis).arg(value, 0, 'g', 6));
    });
    if (LScript)
        LScript->addObject(&joysticks, QStringLiteral("JOYSTICK"));
    // The machine script gets the object to use, but the events go to the logic script alone.
    if (MScript)
        MScript->addObject(&joysticks, QStringLiteral("JOYSTICK"));
}

void ZqGMachine::initXHC()
{
    if (LScript) {
        LScript->addWeakFunction(QStringLiteral("changedWhellXHC"), QStringLiteral("dist"), QString(), QString());
        LScript->addWeakFunction(QStringLiteral("changedButtonsXHC"), QStringLiteral("button1,button2"), QString(),
                                 QString());
        LScript->addWeakFunction(QStringLiteral("changedSelectorAXHC"), QStringLiteral("pselect"), QString(), QString());
        LScript->addWeakFunction(QStringLiteral("changedSelectorXXHC"), QStringLiteral("pselect"), QString(), QString());
    }
    // Connected even without a logic script, as queueHandInput() tests for it at each event.
    connect(&xhc, &ZqXHC::changedWhell, &xhc,
            [this](int dist) { queueHandInput(QStringLiteral("changedWhellXHC(%1)").arg(dist)); });
    connect(&xhc, &ZqXHC::changedButtons, &xhc, [this](int first, int second) {
        queueHandInput(QStringLiteral("changedButtonsXHC(%1,%2)").arg(first).arg(second));
    });
    connect(&xhc, &ZqXHC::changedSelectorA, &xhc,
            [this](int pos) { queueHandInput(QStringLiteral("changedSelectorAXHC(%1)").arg(pos)); });
    connect(&xhc, &ZqXHC::changedSelectorX, &xhc,
            [this](int pos) { queueHandInput(QStringLiteral("changedSelectorXXHC(%1)").arg(pos)); });
    if (LScript)
        LScript->addObject(&xhc, QStringLiteral("XHC"));
    if (MScript)
        MScript->addObject(&xhc, QStringLiteral("XHC"));
}

// A machine switched off hears nothing from the hand-held inputs.
void ZqGMachine::queueHandInput(const QString &call)
{
    // Tested as the event arrives: one dropped here is not kept, so a button pressed while off and
    // let go after switch-on gives the script only the release.
    if (LScript && isEnable())
        LScript->runFunction(call, true);
}
