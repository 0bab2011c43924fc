/*
 * Passes the joystick kit's events on as signals that carry the joystick's index, and answers
 * state queries from the same kit. A timer set in the constructor fetches the kit and connects to
 * it; until then the pointer is null and queries return neutral values.
 */
#include "zqjoysticks.h"

#include "zqlogmachine.h"

#include <QTimer>

ZqJoysticks::ZqJoysticks(QObject *parent)
    : QObject(parent)
{
    QTimer::singleShot(startDelayMs, Qt::PreciseTimer, this, &ZqJoysticks::initJoystick);
}

void ZqJoysticks::initJoystick()
{
    ZqJoystickKit *k = ZqJoystickKit::getInstance();
    // Connections to the kit held before are cut first; otherwise a second run on the same kit
    // would deliver each event twice.
    if (ZqJoystickKit *old = kit.exchange(k))
        disconnect(old, nullptr, this, nullptr);
    qCDebug(lcMachine) << "ZqJoysticks::initJoystick" << k->inputDevices().size() << "joysticks" << k->deviceNames();
    connect(k, &ZqJoystickKit::buttonEvent, this, [this](const ZqJoystickDevice &js, int button, bool pressed) {
        qCDebug(lcMachine).noquote() << "changedButtonJoystick name:" << js.name << " id:" << js.id << button
                                     << (pressed ? "true" : "false");
        // The general signal goes out before the specific one, here and in the two handlers below.
        emit changedJoystick(js.id);
        emit changedButtonJoystick(js.id, button, pressed);
    });
    connect(k, &ZqJoystickKit::axisEvent, this, [this](const ZqJoystickDevice &js, int axis, double value) {
        qCDebug(lcMachine).noquote() << "changedAxisJoystick name:" << js.name << " id:" << js.id << axis << value;
        emit changedJoystick(js.id);
        emit changedAxisJoystick(js.id, axis, value);
    });
    connect(k, &ZqJoystickKit::POVEvent, this, [this](const ZqJoystickDevice &js, int pov, int angle) {
        qCDebug(lcMachine).noquote() << "changedPOVJoystick name:" << js.name << " id:" << js.id << pov << angle;
        emit changedJoystick(js.id);
        emit changedPOVJoystick(js.id, pov, angle);
    });
}

bool ZqJoysticks::getButton(int id, int number) const
{
    // The atomic pointer is read once into a local, so the null test and the call use the same
    // kit; the other queries do likewise.
    const ZqJoystickKit *k = kit;
    return k && k->getButton(id, number);
}

int ZqJoysticks::getPOV(int id, int number) const
{
    const ZqJoystickKit *k = kit;
    // Without a kit the answer is the same as for a centred POV.
    return k ? k->getPOV(id, number) : -1;
}

double ZqJoysticks::getAxis(int id, int number) const
{
    const ZqJoystickKit *k = kit;
    return k ? k->getAxis(id, number) : 0.0;
}

QString ZqJoysticks::getName(int id) const
{
    const ZqJoystickKit *k = kit;
    return k ? k->getName(id) : QString();
}

int ZqJoysticks::getNum() const
{
    const ZqJoystickKit *k = kit;
    return k ? k->inputDevices().size() : 0;
}

bool ZqJoysticks::isExists(int index) const
{
    const ZqJoystickKit *k = kit;
    return k && k->joystickExists(index);
}
