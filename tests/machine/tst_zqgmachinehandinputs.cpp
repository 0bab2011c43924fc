/*
 * Sends made-up joystick and pendant events to a running machine and checks which calls the logic
 * script completes for them. Scripts are set in the fixture before start(), and the machine is
 * switched on before inputs count. The recorder script notes the arguments its handlers receive,
 * while Completed lists the calls the engine reports as done. Switching off and on again in
 * mid-test shows that events from the time between are dropped, not kept for later. The last test
 * turns round and queries both input objects from the scripts.
 */
#include "fakejoystickkit.h"
#include "machinefixture.h"
#include "zqdrive.h"

#include <QtTest>

// The pendant's and the joysticks' events reach the logic script as calls,
// only while the machine is on; both objects answer either script.
class tst_ZqGMachineHandInputs : public QObject
{
    Q_OBJECT

private slots:
    void joystickCalls();
    void pendantCalls();
    void wheelJogsAxis();
    void scriptObjects();
};

namespace {
const char *recorder = "var seen = []\n"
                       "function changedButtonJoystick(i, b, p) { seen.push('button ' + i + ',' + b + ',' + p) }\n"
                       "function changedAxisJoystick(i, a, v) { seen.push('axis ' + i + ',' + a + ',' + v) }\n"
                       "function changedPOVJoystick(i, h, a) { seen.push('pov ' + i + ',' + h + ',' + a) }\n"
                       "function changedWhellXHC(d) { seen.push('wheel ' + d) }\n"
                       "function changedButtonsXHC(a, b) { seen.push('buttons ' + a + ',' + b) }\n"
                       "function changedSelectorAXHC(p) { seen.push('axis selector ' + p) }\n"
                       "function changedSelectorXXHC(p) { seen.push('feed selector ' + p) }\n";

// Waits until neither engine is busy, so that the next event meets a machine that is off and not
// one still finishing a script.
bool switchOff(MachineFixture &m)
{
    m.machine->setEnable(false);
    return waitFor([&m] { return !m.mengine->isBusy() && !m.lengine->isBusy(); });
}

// The calls an engine completed, collected in the test's thread (the logic
// script completes them in its own).
struct Completed
{
    // As the receiver it brings the lambda into the thread that made this object, so calls needs
    // no lock, and it ends the connection when it is destroyed.
    QObject context;
    QStringList calls;

    explicit Completed(ZqEVScript *engine)
    {
        QObject::connect(engine, &ZqEVScript::complete, &context, [this](const QString &call) { calls << call; });
    }
    // The pendant and joystick calls, in order.
    QStringList handInputs() const
    {
        const QRegularExpression handInput("^changed\\w+(Joystick|XHC)\\(");
        QStringList list;
        for (const QString &call : calls) {
            if (handInput.match(call).hasMatch())
                list << call;
        }
        return list;
    }
};

// Runs probe() in the engine and gives what it left in answer.
QString probe(ZqEVScript *engine)
{
    // Listening starts before the call is made; a quick completion in the logic script's thread
    // could otherwise be missed.
    Completed done(engine);
    if (!engine->runFunction("probe()", true) || !waitFor([&done] { return done.calls.contains("probe()"); }))
        return "no answer";
    return engine->getValue("answer", QVariant(), 2000).toString();
}
}

void tst_ZqGMachineHandInputs::joystickCalls()
{
    FakeJoystickKit kit;
    kit.add("pad");
    kit.add("pedal");
    kit.add("stick");
    MachineFixture m;
    m.lscript = recorder;
    QVERIFY(m.start());
    Completed done(m.lengine.get());
    QVERIFY(m.switchOn());
    QTRY_VERIFY(m.machine->getJoysticks()->isExists(2));

    kit.press(0, 3, true);
    kit.move(2, 1, 0.5);
    kit.turn(1, 0, 270);
    kit.press(0, 3, false);
    // The value travels as text in the call, cut to six digits: one third arrives as 0.333333.
    kit.move(2, 1, 1.0 / 3);
    const QStringList on = {"changedButtonJoystick(0,3,1)", "changedAxisJoystick(2,1,0.5)",
                            "changedPOVJoystick(1,0,270)", "changedButtonJoystick(0,3,0)",
                            "changedAxisJoystick(2,1,0.333333)"};
    QTRY_COMPARE(done.handInputs(), on);
    QCOMPARE(m.lengine->getValue("seen").toStringList().first(), QString("button 0,3,1"));

    QVERIFY(switchOff(m));
    kit.press(0, 4, true);
    QCOMPARE(m.machine->getJoysticks()->getButton(0, 4), true);   // still answers
    QVERIFY(m.switchOn());
    // This press is a marker: had the call for button 4 been held back, it would stand before this
    // one and the comparison would fail.
    kit.press(0, 5, true);
    QTRY_COMPARE(done.handInputs(), on + QStringList{"changedButtonJoystick(0,5,1)"});
}

void tst_ZqGMachineHandInputs::pendantCalls()
{
    MachineFixture m;
    m.lscript = recorder;
    QVERIFY(m.start());
    Completed done(m.lengine.get());
    QVERIFY(m.switchOn());
    ZqXHC *xhc = m.machine->getXHC();
    emit xhc->changedWhell(-2);
    emit xhc->changedButtons(1, 0);
    emit xhc->changedSelectorA(17);
    emit xhc->changedSelectorX(26);
    emit xhc->changedStopJog();   // no call of its own
    const QStringList on = {"changedWhellXHC(-2)", "changedButtonsXHC(1,0)", "changedSelectorAXHC(17)",
                            "changedSelectorXXHC(26)"};
    QTRY_COMPARE(done.handInputs(), on);

    QVERIFY(switchOff(m));
    emit xhc->changedWhell(5);
    QVERIFY(m.switchOn());
    emit xhc->changedWhell(7);
    QTRY_COMPARE(done.handInputs(), on + QStringList{"changedWhellXHC(7)"});
    QCOMPARE(m.lengine->getValue("seen").toStringList().last(), QString("wheel 7"));
}

// The wheel jogs X through the logic script: the simulator's axis follows
// while the machine is on, and turns while it is off move nothing.
void tst_ZqGMachineHandInputs::wheelJogsAxis()
{
    MachineFixture m;
    m.lscript = "function changedWhellXHC(d) { MACHINE.goGDriveManual('x', d > 0 ? 1 : -1, Math.abs(d)) }\n";
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    ZqDrive *x = m.machine->getDrive("X");
    QVERIFY(x);
    // The drive must be at rest, and host and simulator must agree. The simulator counts whole
    // steps: with a step of 0.01, position 3 would read 300.
    const auto reaches = [&m, x](double pos) {
        return waitFor([&] {
            return !x->isActiv() && std::abs(x->position() - pos) < 1e-9
                   && m.sim.state("axis 0", "pos") == QString::number(qRound(pos / x->getStepSize()));
        });
    };
    emit m.machine->getXHC()->changedWhell(3);
    QVERIFY(reaches(3));

    QVERIFY(switchOff(m));
    emit m.machine->getXHC()->changedWhell(5);
    QVERIFY(m.switchOn());
    // From 3 one step back gives 2; had the 5 turned while off been replayed, the axis would end
    // at 7.
    emit m.machine->getXHC()->changedWhell(-1);
    QVERIFY(reaches(2));
}

// JOYSTICK and XHC answer the logic script in its thread and the machine script.
void tst_ZqGMachineHandInputs::scriptObjects()
{
    FakeJoystickKit kit;
    kit.add("pad");
    MachineFixture m;
    // Assigning answer without var makes it a global of the script, which is what lets getValue()
    // read it after the function has returned.
    m.lscript = "function probe() { answer = JOYSTICK.getName(0) + ' ' + JOYSTICK.getNum() + ' ' + XHC.isInit() }\n";
    m.mscript = "function probe() { answer = JOYSTICK.getAxis(0, 1) + ' ' + XHC.getSelectorA() }\n";
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    QTRY_VERIFY(m.machine->getJoysticks()->isExists(0));
    kit.move(0, 1, -0.25);
    QCOMPARE(probe(m.lengine.get()), QString("pad 1 false"));
    QCOMPARE(probe(m.mengine.get()), QString("-0.25 0"));
}

QTEST_MAIN(tst_ZqGMachineHandInputs)
#include "tst_zqgmachinehandinputs.moc"
