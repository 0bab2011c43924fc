#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

// A connected joystick: its index in the kit's device list and its name.
struct ZqJoystickDevice
{
    int id = -1;
    QString name;
};
Q_DECLARE_METATYPE(ZqJoystickDevice)

// The game controllers of the computer, behind one process-wide kit. The
// kit lives in the GUI thread and emits its events there; its queries may
// be called from any thread.
class ZqJoystickKit : public QObject
{
    Q_OBJECT

public:
    // The kit of the process: the one installed, else an SDL2 kit made on
    // first use (call it first from the GUI thread).
    static ZqJoystickKit *getInstance();
    // Installs a kit of the caller's (tests); null goes back to the default.
    static void setInstance(ZqJoystickKit *kit);

    virtual QStringList deviceNames() const = 0;
    virtual QList<ZqJoystickDevice> inputDevices() const = 0;
    virtual bool getButton(int index, int button) const = 0;
    // -1 to 1.
    virtual double getAxis(int index, int axis) const = 0;
    // Degrees clockwise from up, -1 when centred.
    virtual int getPOV(int index, int pov) const = 0;
    virtual QString getName(int index) const = 0;
    virtual bool joystickExists(int index) const = 0;

signals:
    void buttonEvent(const ZqJoystickDevice &joystick, int button, bool pressed);
    void axisEvent(const ZqJoystickDevice &joystick, int axis, double value);
    void POVEvent(const ZqJoystickDevice &joystick, int pov, int angle);

protected:
    using QObject::QObject;
};
