/*
 * Stores joystick state by id and control number and serves it both ways: as signals when the test
 * changes it, and through the polling overrides. Each setter stores the value before it emits, so
 * a directly connected slot that polls the kit already reads the new state. The instance is shared
 * by the process, so the lives of two kits must not overlap.
 */
#pragma once

// Joysticks on a script: the test sets their state and emits their events.
//
//     FakeJoystickKit kit;                 // installed as the kit of the process
//     kit.add("pad");                      // joystick 0
//     kit.press(0, 3, true);               // buttonEvent(0, 3, true)

#include "zqjoystickkit.h"

#include <QHash>
#include <QPair>

class FakeJoystickKit : public ZqJoystickKit
{
public:
    FakeJoystickKit() { setInstance(this); }
    ~FakeJoystickKit() override { setInstance(nullptr); }

    // The id is the position in the list: the first name gets 0, the second 1. No signal is
    // emitted here.
    void add(const QString &name) { names << name; }
    void press(int id, int button, bool pressed)
    {
        buttons[{id, button}] = pressed;
        emit buttonEvent(device(id), button, pressed);
    }
    void move(int id, int axis, double value)
    {
        axes[{id, axis}] = value;
        emit axisEvent(device(id), axis, value);
    }
    void turn(int id, int pov, int angle)
    {
        hats[{id, pov}] = angle;
        emit POVEvent(device(id), pov, angle);
    }

    QStringList deviceNames() const override { return names; }
    QList<ZqJoystickDevice> inputDevices() const override
    {
        QList<ZqJoystickDevice> list;
        for (int i = 0; i < names.size(); ++i)
            list << device(i);
        return list;
    }
    bool getButton(int index, int button) const override { return buttons.value({index, button}); }
    double getAxis(int index, int axis) const override { return axes.value({index, axis}); }
    // A hat never turned reads -1, since 0 is an angle turn() can set; untouched buttons read
    // false and axes 0.0.
    int getPOV(int index, int pov) const override { return hats.value({index, pov}, -1); }
    QString getName(int index) const override { return names.value(index); }
    bool joystickExists(int index) const override { return index >= 0 && index < names.size(); }

private:
    // An id never added yields an empty name, not a failure.
    ZqJoystickDevice device(int id) const { return {id, names.value(id)}; }

    QStringList names;
    QHash<QPair<int, int>, bool> buttons;
    QHash<QPair<int, int>, double> axes;
    QHash<QPair<int, int>, int> hats;
};
