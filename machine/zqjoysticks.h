#pragma once

#include "zqjoystickkit.h"

#include <QObject>

#include <atomic>

// The joysticks as the scripts see them (JOYSTICK): the kit's events with
// the joystick's index, and its state. Events flow from one second after
// construction; until then the queries answer as without a kit.
class ZqJoysticks : public QObject
{
    Q_OBJECT

public:
    static constexpr int startDelayMs = 1000;

    explicit ZqJoysticks(QObject *parent = nullptr);

    bool isEnabled() const { return enabled; }

signals:
    void changedJoystick(int id);
    void changedButtonJoystick(int id, int button, bool press);
    void changedPOVJoystick(int id, int pov, int angle);
    void changedAxisJoystick(int id, int axis, double value);

public slots:
    void setEnabled(bool enable) { enabled = enable; }

private slots:
    void initJoystick();

public:
    Q_INVOKABLE bool getButton(int id, int number) const;
    Q_INVOKABLE int getPOV(int id, int number) const;
    Q_INVOKABLE double getAxis(int id, int number) const;
    Q_INVOKABLE QString getName(int id) const;
    Q_INVOKABLE int getNum() const;
    Q_INVOKABLE bool isExists(int index) const;

private:
    // Set once in the GUI thread, read by scripts in theirs; the kit outlives the hub.
    std::atomic<ZqJoystickKit *> kit{nullptr};
    bool enabled = false;
};
