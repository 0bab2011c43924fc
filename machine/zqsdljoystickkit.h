#pragma once

#include "zqjoystickkit.h"

#include <QMutex>
#include <QTimer>
#include <QVector>

struct _SDL_Joystick;

// The joystick kit over SDL2's joystick part: devices come and go with SDL's
// hot-plug events, which a timer on the GUI thread pumps (quickly while a
// joystick is open, once a second while none is). The state of every open
// joystick is kept here, so queries from other threads never enter SDL.
class ZqSdlJoystickKit : public ZqJoystickKit
{
    Q_OBJECT

public:
    static constexpr int activePollMs = 10;
    static constexpr int idlePollMs = 1000;

    explicit ZqSdlJoystickKit(QObject *parent = nullptr);
    ~ZqSdlJoystickKit() override;

    // SDL's joystick part started; without it the kit lists no device.
    bool isStarted() const { return started; }

    QStringList deviceNames() const override;
    QList<ZqJoystickDevice> inputDevices() const override;
    bool getButton(int index, int button) const override;
    double getAxis(int index, int axis) const override;
    int getPOV(int index, int pov) const override;
    QString getName(int index) const override;
    bool joystickExists(int index) const override;

    // Takes SDL's pending events now (tests).
    void pump();

private:
    struct Pad
    {
        _SDL_Joystick *handle = nullptr;
        qint32 instance = -1;
        QString name;
        QVector<bool> buttons;
        QVector<double> axes;
        QVector<int> hats;
    };

    void addDevice(int sdlIndex);
    void removeDevice(qint32 instance);
    int indexOf(qint32 instance) const;
    void schedule();

    mutable QMutex mutex;   // guards pads
    QList<Pad> pads;
    QTimer timer;
    bool started = false;
};
