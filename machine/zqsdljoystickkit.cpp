/*
 * Turns SDL's joystick events into Qt signals and a table of current control states. A pump drains
 * SDL's queue, writes each change into the pad it belongs to under the mutex, emits the signal
 * after unlocking, and then arms the timer for the next pump. The query methods read only that
 * table. SDL names a pad by its instance id, while callers use its position in the table, which
 * can change when another pad is removed.
 */
#include "zqsdljoystickkit.h"

#include "zqlogmachine.h"

#include <SDL.h>

#include <QtGlobal>

namespace {
double axisValue(Sint16 raw)
{
    // Sint16 reaches one step further down than up: -32768 / 32767.0 is just below -1, so it is
    // clamped. A raw 16384 gives about 0.5.
    return qBound(-1.0, raw / 32767.0, 1.0);
}

// Degrees run clockwise from up. A centred hat gives -1, which getPOV also returns for a hat that
// does not exist.
int hatAngle(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 45;
    case SDL_HAT_RIGHT: return 90;
    case SDL_HAT_RIGHTDOWN: return 135;
    case SDL_HAT_DOWN: return 180;
    case SDL_HAT_LEFTDOWN: return 225;
    case SDL_HAT_LEFT: return 270;
    case SDL_HAT_LEFTUP: return 315;
    default: return -1;
    }
}

// An index outside the vector yields `none`, so callers may ask for controls a pad does not have.
template<class T>
T valueAt(const QVector<T> &values, int i, T none)
{
    return i >= 0 && i < values.size() ? values[i] : none;
}
}

ZqSdlJoystickKit::ZqSdlJoystickKit(QObject *parent)
    : ZqJoystickKit(parent)
{
    // Queued connections need the type registered to carry a device to receivers in other threads.
    qRegisterMetaType<ZqJoystickDevice>();
    // The program's own signal handling stays; events come without an SDL window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Starting the joystick part also starts SDL's event queue, which pump() polls.
    started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!started) {
        qCDebug(lcMachine) << "ZqSdlJoystickKit no joysticks:" << SDL_GetError();
        return;
    }
    // Each pump arms the timer anew, so the interval can follow the number of open pads and pumps
    // never pile up.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &ZqSdlJoystickKit::pump);
    // SDL announces joysticks already plugged in as added devices, so this first pump fills the
    // table before the constructor returns.
    pump();
}

ZqSdlJoystickKit::~ZqSdlJoystickKit()
{
    if (!started)
        return;
    // The handles are closed while the subsystem that owns them is still running.
    for (const Pad &pad : qAsConst(pads))
        SDL_JoystickClose(pad.handle);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void ZqSdlJoystickKit::pump()
{
    if (!started)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ZqJoystickDevice device;
        int i = -1;
        switch (e.type) {
        case SDL_JOYDEVICEADDED:
            // For an added device `which` is SDL's device index; in the other joystick events it
            // is the instance id.
            addDevice(e.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            removeDevice(e.jdevice.which);
            break;
        case SDL_JOYAXISMOTION: {
            const double value = axisValue(e.jaxis.value);
            {
                QMutexLocker lock(&mutex);
                // indexOf runs first, so pads[i] is read only for a known pad. The break leaves
                // the switch, so an unknown pad or axis changes nothing and emits nothing.
                if ((i = indexOf(e.jaxis.which)) < 0 || e.jaxis.axis >= pads[i].axes.size())
                    break;
                pads[i].axes[e.jaxis.axis] = value;
                device = {i, pads[i].name};
            }
            // Emitted with the mutex released: a directly connected slot may call getAxis() and
            // the like, which would deadlock on this non-recursive mutex.
            emit axisEvent(device, e.jaxis.axis, value);
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const bool pressed = e.jbutton.state == SDL_PRESSED;
            {
                QMutexLocker lock(&mutex);
                if ((i = indexOf(e.jbutton.which)) < 0 || e.jbutton.button >= pads[i].buttons.size())
                    break;
                pads[i].buttons[e.jbutton.button] = pressed;
                device = {i, pads[i].name};
            }
            emit buttonEvent(device, e.jbutton.button, pressed);
            break;
        }
        case SDL_JOYHATMOTION: {
            const int angle = hatAngle(e.jhat.value);
            {
                QMutexLocker lock(&mutex);
                if ((i = indexOf(e.jhat.which)) < 0 || e.jhat.hat >= pads[i].hats.size())
                    break;
                pads[i].hats[e.jhat.hat] = angle;
                device = {i, pads[i].name};
            }
            emit POVEvent(device, e.jhat.hat, angle);
            break;
        }
        // Events of other kinds are taken off the queue too and dropped.
        default:
            break;
        }
    }
    schedule();
}

void ZqSdlJoystickKit::schedule()
{
    QMutexLocker lock(&mutex);
    // Starting a running timer restarts it, so a direct call of pump() moves the next poll instead
    // of adding one.
    timer.start(pads.isEmpty() ? idlePollMs : activePollMs);
}

void ZqSdlJoystickKit::addDevice(int sdlIndex)
{
    SDL_Joystick *handle = SDL_JoystickOpen(sdlIndex);
    if (!handle) {
        qCDebug(lcMachine) << "ZqSdlJoystickKit cannot open joystick" << sdlIndex << SDL_GetError();
        return;
    }
    Pad pad;
    pad.handle = handle;
    pad.instance = SDL_JoystickInstanceID(handle);
    pad.name = QString::fromUtf8(SDL_JoystickName(handle));
    // SDL reports a failed count as a negative number, which becomes an empty vector here.
    pad.buttons.resize(qMax(0, SDL_JoystickNumButtons(handle)));
    // The present state is read in, so a button already held when the pad is opened counts as
    // pressed without a buttonEvent.
    for (int b = 0; b < pad.buttons.size(); ++b)
        pad.buttons[b] = SDL_JoystickGetButton(handle, b);
    pad.axes.resize(qMax(0, SDL_JoystickNumAxes(handle)));
    for (int a = 0; a < pad.axes.size(); ++a)
        pad.axes[a] = axisValue(SDL_JoystickGetAxis(handle, a));
    pad.hats.resize(qMax(0, SDL_JoystickNumHats(handle)));
    for (int h = 0; h < pad.hats.size(); ++h)
        pad.hats[h] = hatAngle(SDL_JoystickGetHat(handle, h));
    qCDebug(lcMachine) << "ZqSdlJoystickKit joystick added:" << pad.name;
    // Locked only now, so other threads do not wait while SDL opens and reads the device.
    QMutexLocker lock(&mutex);
    if (indexOf(pad.instance) >= 0) {
        SDL_JoystickClose(handle);   // SDL counts opens: give back the second one
        return;
    }
    pads.append(pad);
}

void ZqSdlJoystickKit::removeDevice(qint32 instance)
{
    QMutexLocker lock(&mutex);
    const int i = indexOf(instance);
    // A joystick that could not be opened has no entry, and its removal ends here.
    if (i < 0)
        return;
    qCDebug(lcMachine) << "ZqSdlJoystickKit joystick removed:" << pads[i].name;
    SDL_JoystickClose(pads[i].handle);
    // Later pads move down one place: with pads 0, 1 and 2, removing 1 makes the former 2 answer
    // to index 1.
    pads.removeAt(i);
}

// Callers hold the mutex.
int ZqSdlJoystickKit::indexOf(qint32 instance) const
{
    for (int i = 0; i < pads.size(); ++i) {
        if (pads[i].instance == instance)
            return i;
    }
    return -1;
}

QStringList ZqSdlJoystickKit::deviceNames() const
{
    QMutexLocker lock(&mutex);
    QStringList names;
    for (const Pad &pad : pads)
        names << pad.name;
    return names;
}

QList<ZqJoystickDevice> ZqSdlJoystickKit::inputDevices() const
{
    QMutexLocker lock(&mutex);
    QList<ZqJoystickDevice> list;
    // The index handed out is the position the getters and joystickExists() expect, valid until a
    // pad is removed.
    for (int i = 0; i < pads.size(); ++i)
        list << ZqJoystickDevice{i, pads[i].name};
    return list;
}

bool ZqSdlJoystickKit::getButton(int index, int button) const
{
    QMutexLocker lock(&mutex);
    return index >= 0 && index < pads.size() && valueAt(pads[index].buttons, button, false);
}

double ZqSdlJoystickKit::getAxis(int index, int axis) const
{
    QMutexLocker lock(&mutex);
    // A missing pad or axis reads 0.0, the same as a centred one; joystickExists() tells a missing
    // pad apart.
    return index >= 0 && index < pads.size() ? valueAt(pads[index].axes, axis, 0.0) : 0.0;
}

int ZqSdlJoystickKit::getPOV(int index, int pov) const
{
    QMutexLocker lock(&mutex);
    return index >= 0 && index < pads.size() ? valueAt(pads[index].hats, pov, -1) : -1;
}

QString ZqSdlJoystickKit::getName(int index) const
{
    QMutexLocker lock(&mutex);
    return index >= 0 && index < pads.size() ? pads[index].name : QString();
}

bool ZqSdlJoystickKit::joystickExists(int index) const
{
    QMutexLocker lock(&mutex);
    return index >= 0 && index < pads.size();
}
