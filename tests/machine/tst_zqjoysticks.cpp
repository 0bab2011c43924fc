/*
 * Drives the joystick hub against a fake kit, then the SDL kit by itself. In the hub tests the kit
 * exists before the hub, and the hub answers as if there were none until its start delay has
 * passed. Such tests therefore first wait with a QTRY macro, which runs the event loop, before
 * they count on events or values. The SDL tests have no hub and call pump() by hand, so a device
 * change or an input shows only after the next pump.
 */
#include "fakejoystickkit.h"
#include "zqjoysticks.h"
#include "zqsdljoystickkit.h"

#include <SDL.h>

#include <QMetaMethod>
#include <QScopeGuard>
#include <QtTest>

class tst_ZqJoysticks : public QObject
{
    Q_OBJECT
private slots:
    void scriptSurface();
    void firstSecond();
    void events();
    void queries();
    void sdlStarts();
    void sdlVirtualJoystick();
};

void tst_ZqJoysticks::scriptSurface()
{
    const QMetaObject &mo = ZqJoysticks::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() leaves out what QObject declares. The meta-object lists signals
    // before slots, each in order of declaration, so adding, renaming or reordering a method the
    // scripts see fails the comparison.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << QString::fromLatin1(mo.method(i).methodSignature());
    const QStringList expected = {
        "changedJoystick(int)", "changedButtonJoystick(int,int,bool)", "changedPOVJoystick(int,int,int)",
        "changedAxisJoystick(int,int,double)", "setEnabled(bool)", "initJoystick()", "getButton(int,int)",
        "getPOV(int,int)", "getAxis(int,int)", "getName(int)", "getNum()", "isExists(int)"};
    QCOMPARE(methods, expected);
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
}

// The hub takes the kit one second after it is made: nothing before.
void tst_ZqJoysticks::firstSecond()
{
    FakeJoystickKit kit;
    kit.add("pad");
    QElapsedTimer clock;
    clock.start();
    ZqJoysticks hub;
    qint64 firstDelivery = -1;
    connect(&hub, &ZqJoysticks::changedButtonJoystick, [&] {
        // Keeps only the time of the first delivery, since the press is repeated until one gets
        // through.
        if (firstDelivery < 0)
            firstDelivery = clock.elapsed();
    });
    // Pressed again and again from the start.
    QTRY_VERIFY((kit.press(0, 1, true), firstDelivery >= 0));
    // The clock started before the hub was made, so the measured time can't be shorter than the
    // hub's own wait.
    QVERIFY2(firstDelivery >= ZqJoysticks::startDelayMs, qPrintable(QString::number(firstDelivery)));
}

void tst_ZqJoysticks::events()
{
    FakeJoystickKit kit;
    kit.add("pad");
    kit.add("wheel");
    kit.add("stick");
    ZqJoysticks hub;
    // Events sent before the hub takes the kit would be lost, so the test waits until all three
    // joysticks are counted.
    QTRY_COMPARE(hub.getNum(), 3);
    QStringList got;
    connect(&hub, &ZqJoysticks::changedJoystick, [&](int id) { got << QStringLiteral("joystick(%1)").arg(id); });
    connect(&hub, &ZqJoysticks::changedButtonJoystick,
            [&](int id, int b, bool p) { got << QStringLiteral("button(%1,%2,%3)").arg(id).arg(b).arg(p); });
    connect(&hub, &ZqJoysticks::changedAxisJoystick,
            [&](int id, int a, double v) { got << QStringLiteral("axis(%1,%2,%3)").arg(id).arg(a).arg(v); });
    connect(&hub, &ZqJoysticks::changedPOVJoystick,
            [&](int id, int h, int angle) { got << QStringLiteral("pov(%1,%2,%3)").arg(id).arg(h).arg(angle); });
    hub.setEnabled(false);   // only stored
    kit.press(0, 3, true);
    kit.move(2, 1, 0.5);
    kit.turn(1, 0, 270);
    kit.press(0, 3, false);
    // The general joystick signal precedes the detailed one for each event. Nothing runs the event
    // loop after the kit's calls, so delivery has to be direct.
    QCOMPARE(got, (QStringList{"joystick(0)", "button(0,3,1)", "joystick(2)", "axis(2,1,0.5)", "joystick(1)",
                               "pov(1,0,270)", "joystick(0)", "button(0,3,0)"}));
}

void tst_ZqJoysticks::queries()
{
    FakeJoystickKit kit;
    kit.add("pad");
    ZqJoysticks hub;
    // Without a kit yet.
    QCOMPARE(hub.getNum(), 0);
    QCOMPARE(hub.getPOV(0, 0), -1);
    QCOMPARE(hub.getName(0), QString());
    QVERIFY(!hub.isExists(0));
    // These values are set while the hub has no kit. They must read as neutral now and correctly
    // later, so the hub can't depend on having seen the events.
    kit.move(0, 2, -0.25);
    kit.press(0, 4, true);
    kit.turn(0, 0, 90);
    QCOMPARE(hub.getAxis(0, 2), 0.0);
    QVERIFY(!hub.getButton(0, 4));

    QTRY_VERIFY(hub.isExists(0));
    QVERIFY(!hub.isExists(1));
    QCOMPARE(hub.getName(0), QString("pad"));
    QCOMPARE(hub.getAxis(0, 2), -0.25);
    QVERIFY(hub.getButton(0, 4));
    QCOMPARE(hub.getPOV(0, 0), 90);
}

// With no joystick the kit starts quietly and lists nothing. SDL is told to
// leave out every device but one of vendor and product 0, so the
// computer's own joysticks are not there either.
void tst_ZqJoysticks::sdlStarts()
{
    // SDL reads these hints as its joystick part starts, so they have to be set before the kit is
    // made.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "0x0000/0x0000");
    // Declared before the kit and so destroyed after it: the hints hold for the kit's whole life
    // and don't leak into the next test.
    const auto restore = qScopeGuard([] {
        SDL_ResetHint(SDL_HINT_JOYSTICK_HIDAPI);
        SDL_ResetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
    });
    ZqSdlJoystickKit kit;
    QVERIFY(kit.isStarted());
    kit.pump();
    QVERIFY(kit.inputDevices().isEmpty());
    QVERIFY(kit.deviceNames().isEmpty());
    QVERIFY(!kit.joystickExists(0));
    QCOMPARE(kit.getPOV(0, 0), -1);
}

// SDL's own virtual joystick, as a device plugged in, moved and unplugged.
void tst_ZqJoysticks::sdlVirtualJoystick()
{
    ZqSdlJoystickKit kit;
    QVERIFY(kit.isStarted());
    // The computer's own joysticks may be listed here, so the counts are compared with this
    // number, not with zero.
    const int before = kit.inputDevices().size();
    // Two axes, four buttons and one hat; the valid buttons are 0 to 3.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    QVERIFY2(index >= 0, SDL_GetError());
    kit.pump();
    QCOMPARE(kit.inputDevices().size(), before + 1);
    // Ids are expected to run on from the devices already listed: with none before, the new one is
    // 0.
    const int id = before;
    QVERIFY(kit.joystickExists(id));
    QVERIFY(!kit.getName(id).isEmpty());

    // SDL counts the openings of a device, so this handle is the test's own and needs its own
    // close below.
    SDL_Joystick *js = SDL_JoystickOpen(index);
    QVERIFY(js);
    QSignalSpy buttons(&kit, &ZqJoystickKit::buttonEvent);
    QSignalSpy axes(&kit, &ZqJoystickKit::axisEvent);
    QSignalSpy hats(&kit, &ZqJoystickKit::POVEvent);
    SDL_JoystickSetVirtualButton(js, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(js, 1, -32768);
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_RIGHT);
    kit.pump();
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons[0][0].value<ZqJoystickDevice>().id, id);
    QCOMPARE(buttons[0][1].toInt(), 3);
    QCOMPARE(buttons[0][2].toBool(), true);
    QVERIFY(!axes.isEmpty());   // SDL may report the axis's first value too
    QCOMPARE(axes.last()[1].toInt(), 1);
    // The lowest raw value, -32768, must come out as exactly -1.0.
    QCOMPARE(axes.last()[2].toDouble(), -1.0);
    QCOMPARE(hats.count(), 1);
    QCOMPARE(hats[0][2].toInt(), 90);
    QVERIFY(kit.getButton(id, 3));
    QCOMPARE(kit.getAxis(id, 1), -1.0);
    QCOMPARE(kit.getPOV(id, 0), 90);
    // Button 40 is beyond the device's four and must read as not pressed.
    QVERIFY(!kit.getButton(id, 40));

    SDL_JoystickClose(js);
    SDL_JoystickDetachVirtual(index);
    kit.pump();
    QCOMPARE(kit.inputDevices().size(), before);
    // Button 3 was never released, so this shows that a held button doesn't outlive its device.
    QVERIFY(!kit.getButton(id, 3));
}

QTEST_MAIN(tst_ZqJoysticks)
#include "tst_zqjoysticks.moc"
