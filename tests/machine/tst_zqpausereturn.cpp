#include "machinefixture.h"
#include "threadspy.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqmoduleaxis.h"

#include <QtTest>

#include <cmath>
#include <optional>

// Start after the axes were moved in a pause: the machine goes back to the
// pause point at jog speed (the tool axis away from the part first, in last)
// and the run goes on; when it cannot, it says why and moves nothing.
class tst_ZqPauseReturn : public QObject
{
    Q_OBJECT

private slots:
    void returnsThenResumes_data();
    void returnsThenResumes();
    void refusedMovesNothing_data();
    void refusedMovesNothing();
    void pauseStopsTheReturn();
    void stopEndsTheReturn_data();
    void stopEndsTheReturn();
    void unreportedAxesEndTheReturn_data();
    void unreportedAxesEndTheReturn();
    void zAtThePauseLift_data();
    void zAtThePauseLift();
};

namespace {
// Units of one controller count with the fixture's drives (60 / 1600 / 16).
constexpr double count = 60.0 / 1600 / 16;

using Leg = ZqPauseReturn::Leg;

// The counts of X, Y and Z each time a leg begins, and once the move ends.
struct LegRecord
{
    QList<Leg> legs;
    QList<QVector<qint64>> at;
};

bool noErrors(const ThreadSpy &messages)
{
    for (const QList<QVariant> &call : messages)
        if (call.at(2).toInt() == -1)
            return false;
    return true;
}

// A run of the program paused with the axis past 2 mm, the planner paused
// and the drives read at its pause point; homed unless told. `lift`: the
// machine Z the pause lifts to, when the lift is on.
bool pausedRun(MachineFixture &m, const QString &program, const char *axis, bool home = true,
               std::optional<double> lift = std::nullopt)
{
    if (!m.start() || !m.switchOnSettled())
        return false;
    if (home)
        m.machine->setDrivesFinded();
    m.machine->setPauseHeightOn(lift.has_value());
    m.machine->setPauseHeight(lift.value_or(0));
    if (!m.loadProgram(program) || !m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()))
        return false;
    m.machine->startMov();
    ZqDrive *d = m.machine->getDrive(axis);
    if (!waitFor([d] { return qAbs(d->position()) > 2; }))
        return false;
    m.machine->setPause(true);
    return waitFor([&m] {
        return m.machine->isPause() && !m.machine->isRunMScript() && m.sim.state("planner", "status") == "2"
               && m.machine->isPossiblyManual() && m.machine->getPauseReturn().isEmpty();
    });
}

// A step jog of the drive named by its axis letter, ended where it should.
bool jog(MachineFixture &m, const QString &axis, double by)
{
    ZqDrive *d = m.machine->getDrive(axis);
    const double to = d->position() + by;
    return m.machine->goGDriveManual(axis, by > 0 ? 1 : -1, std::abs(by))
           && waitFor([&] { return !d->isActiv() && std::abs(d->position() - to) < count; });
}

QVector<qint64> counts(MachineFixture &m)
{
    QVector<qint64> c;
    for (const char *axis : {"X", "Y", "Z"})
        c << m.machine->getDrive(axis)->getPositionCount();
    return c;
}

// Every drive and every simulated axis at rest.
bool allAtRest(MachineFixture &m)
{
    for (ZqDrive *d : m.machine->getDriveList())
        if (d->isActiv())
            return false;
    for (int axis = 0; axis < 3; ++axis)
        if (m.sim.state(QStringLiteral("axis %1").arg(axis), "status") != "0")
            return false;
    return true;
}

// The drive read its position this many times more: the machine has had
// that many polls to act on what it read.
bool readsOn(ZqDrive *d, quint32 more)
{
    const quint32 from = d->getPositionReads();
    return waitFor([&] { return d->getPositionReads() >= from + more; });
}

QList<int> legList(const QList<Leg> &legs)
{
    QList<int> list;
    for (Leg l : legs)
        list << int(l);
    return list;
}
} // namespace

void tst_ZqPauseReturn::returnsThenResumes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("pauseAxis");   // the run pauses with it past 2 mm
    QTest::addColumn<QStringList>("jogs");    // axis and distance
    QTest::addColumn<QList<int>>("legs");     // in order, Idle at the end
    QTest::addColumn<QVector<double>>("end");   // X, Y, Z
    const QString mill = "G90 G1 X10 F300\nG1 Y5\n";
    QTest::newRow("mill, Y off") << int(ZqGMachine::typeMill) << mill << "X" << QStringList{"Y", "2"}
                                 << QList<int>{int(Leg::Across), int(Leg::Idle)} << QVector<double>{10, 5, 0};
    // Z below the pause point goes up first, before X moves back.
    QTest::newRow("mill, Z down, X off") << int(ZqGMachine::typeMill) << mill << "X" << QStringList{"Z", "-1", "X", "3"}
                                         << QList<int>{int(Leg::Out), int(Leg::Across), int(Leg::Idle)}
                                         << QVector<double>{10, 5, 0};
    // Z above it comes down last, once Y is back.
    QTest::newRow("mill, Z up, Y off") << int(ZqGMachine::typeMill) << mill << "X" << QStringList{"Z", "3", "Y", "-2"}
                                       << QList<int>{int(Leg::Across), int(Leg::In), int(Leg::Idle)}
                                       << QVector<double>{10, 5, 0};
    // A lathe's tool axis is X: out and Z back along the part, then X in.
    QTest::newRow("lathe, X out, Z off") << int(ZqGMachine::typeTurn) << "G90 G1 Z-10 F300\nG1 X4\n" << "Z"
                                         << QStringList{"X", "2", "Z", "3"}
                                         << QList<int>{int(Leg::Across), int(Leg::In), int(Leg::Idle)}
                                         << QVector<double>{4, 0, -10};
}

void tst_ZqPauseReturn::returnsThenResumes()
{
    QFETCH(int, type);
    QFETCH(QString, program);
    QFETCH(QString, pauseAxis);
    QFETCH(QStringList, jogs);
    QFETCH(QList<int>, legs);
    QFETCH(QVector<double>, end);
    MachineFixture m;
    m.typeCode = type;
    QVERIFY(pausedRun(m, program, qPrintable(pauseAxis)));
    const QVector<qint64> paused = counts(m);
    for (int i = 0; i < jogs.size(); i += 2)
        QVERIFY(jog(m, jogs.at(i), jogs.at(i + 1).toDouble()));
    const QVector<qint64> moved = counts(m);

    LegRecord record;
    connect(m.machine->getReturnMove(), &ZqPauseReturn::changedLeg, m.machine.get(), [&](Leg leg) {
        record.legs << leg;
        record.at << counts(m);
    });
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->startMov();
    QVERIFY(m.machine->getReturnMove()->isRunning());
    QVERIFY(!m.machine->isPossiblyManual());
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isPause() && !m.machine->isBusy() && !m.machine->isReadyRunList(), 30000);
    QList<int> seen;
    for (Leg l : qAsConst(record.legs))
        seen << int(l);
    QCOMPARE(seen, legs);

    // Each leg moves only its own axes: the tool axis (Z, a lathe's X)
    // alone out and in, the others alone across.
    const int tool = type == ZqGMachine::typeTurn ? 0 : 2;
    for (int i = 0; i + 1 < record.legs.size(); ++i) {
        const QVector<qint64> &from = record.at.at(i);
        const QVector<qint64> &to = record.at.at(i + 1);
        for (int axis = 0; axis < 3; ++axis) {
            const bool own = (record.legs.at(i) == Leg::Across) != (axis == tool);
            if (own)
                QVERIFY2(qAbs(to[axis] - paused[axis]) <= 1, qPrintable(QString("leg %1 axis %2").arg(i).arg(axis)));
            else
                QCOMPARE(to[axis], from[axis]);
        }
    }
    QCOMPARE(record.at.first(), moved);
    for (int axis = 0; axis < 3; ++axis)
        QCOMPARE(m.machine->getDriveList().at(axis)->getPositionCount(), std::llround(end[axis] / count));
    QCOMPARE(messageCount(messages, "The machine moved during the pause", 0), 0);
    QVERIFY(noErrors(messages));
}

void tst_ZqPauseReturn::refusedMovesNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("told");
    QTest::newRow("pause point beyond the limit")
        << "limit" << "The machine moved during the pause and cannot go back to the pause point: the pause "
                      "point of Y lies beyond its limits. Move back by Y -";
    QTest::newRow("limit switch on the way")
        << "switch" << "The machine moved during the pause and cannot go back to the pause point: the limit "
                       "switch of Y is on. Move back by Y -";
    QTest::newRow("a jog still running") << "jog" << "Cannot start move while a drive is moving.";
}

void tst_ZqPauseReturn::refusedMovesNothing()
{
    QFETCH(QString, cause);
    QFETCH(QString, told);
    MachineFixture m;
    // Y's minus limit switch on input 6, doing nothing of itself.
    m.editDevice = [](Taviro &d) {
        static_cast<ZqModuleAxis *>(d.getModule(ZqModule::typeMAxis))->getAxis(1)->setInMEL(6);
    };
    QVERIFY(pausedRun(m, "G90 G1 X10 F300\nG1 Y5\n", "X"));
    QVERIFY(jog(m, "Y", 2));
    ZqDrive *y = m.machine->getDrive("Y");
    if (cause == "limit") {
        QVERIFY(y->setMinMaxPosition(1, 1000));
    } else if (cause == "switch") {
        QCOMPARE(m.sim.control("input 6 1").last(), QString("ok"));
        QTRY_VERIFY(y->getInputMEL());
    } else {
        QVERIFY(m.machine->goGDriveManual("X", -0.01, 0));
    }
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    const QVector<qint64> before = counts(m);
    m.machine->startMov();
    QVERIFY(!m.machine->getReturnMove()->isRunning());
    QTRY_VERIFY2(messageCount(messages, told, 0) == 1, qPrintable(spyTexts(messages, 1).join('|')));
    QVERIFY(m.machine->isPause());
    QCOMPARE(m.sim.state("planner", "status"), QString("2"));
    QCOMPARE(counts(m)[1], before[1]);
    QCOMPARE(counts(m)[2], before[2]);
    QVERIFY(!y->isActiv());
}

// Pause during the move back stops it where it is, still paused; Start
// goes back from there and the run ends where the program ends.
void tst_ZqPauseReturn::pauseStopsTheReturn()
{
    MachineFixture m;
    QVERIFY(pausedRun(m, "G90 G1 X10 F300\nG1 Y5\n", "X"));
    QVERIFY(jog(m, "Y", 20));
    ZqDrive *y = m.machine->getDrive("Y");
    m.machine->startMov();
    QTRY_VERIFY(y->position() < 15);
    m.machine->setPause(true);
    QVERIFY(!m.machine->getReturnMove()->isRunning());
    QTRY_VERIFY(!y->isActiv());
    QVERIFY(m.machine->isPause());
    QVERIFY(y->position() > 1);
    QCOMPARE(m.sim.state("planner", "status"), QString("2"));
    m.machine->startMov();
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isPause() && !m.machine->isBusy() && !m.machine->isReadyRunList(), 30000);
    QCOMPARE(y->getPositionCount(), std::llround(5 / count));
}

// The machine's own Stop, a reset (Esc), a controller error and the power
// button during the first leg of the move back: every drive stops where it
// is, the move back ends without a word of its own, and no later leg starts
// however long the machine keeps polling, nor for a poll that comes late.
void tst_ZqPauseReturn::stopEndsTheReturn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("reset") << "reset";
    QTest::newRow("controller error") << "error 6 3 0";
    QTest::newRow("switched off") << "off";
}

void tst_ZqPauseReturn::stopEndsTheReturn()
{
    QFETCH(QString, how);
    MachineFixture m;
    QVERIFY(pausedRun(m, "G90 G1 X10 F300\nG1 Y5\n", "X"));
    const QVector<qint64> paused = counts(m);
    // Z below the pause point: it goes up first, X across after it; Z
    // slowly enough (some 10 s) for the stop to land in its leg however
    // loaded the machine.
    QVERIFY(jog(m, "Z", -2));
    QVERIFY(jog(m, "X", 3));
    m.machine->setPercentManual(0.02);
    const QVector<qint64> moved = counts(m);
    QList<Leg> legs;
    connect(m.machine->getReturnMove(), &ZqPauseReturn::changedLeg, m.machine.get(), [&legs](Leg l) { legs << l; });
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->startMov();
    QCOMPARE(legList(legs), QList<int>{int(Leg::Out)});
    ZqDrive *z = m.machine->getDrive("Z");
    QTRY_VERIFY(z->getPositionCount() > moved[2] + 10);

    if (how == "stop")
        m.machine->stopMov();
    else if (how == "reset")
        m.machine->reset();
    else if (how == "off")
        m.machine->setEnable(false);
    else
        QCOMPARE(m.sim.control(how).last(), QString("ok"));
    if (!how.startsWith("error"))
        QVERIFY(!m.machine->getReturnMove()->isRunning());
    QTRY_VERIFY(!m.machine->getReturnMove()->isRunning());
    QTRY_VERIFY(allAtRest(m));
    // Z stopped on its way up, short of the pause point.
    QVERIFY(z->getPositionCount() < paused[2] - 10);
    const QVector<qint64> stopped = counts(m);
    // A poll of the move back that comes after it ended starts no leg.
    QTimer *poll = m.machine->getReturnMove()->findChild<QTimer *>();
    QVERIFY(poll && !poll->isActive());
    QVERIFY(QMetaObject::invokeMethod(poll, "timeout"));
    QVERIFY(!m.machine->getReturnMove()->isRunning());
    QVERIFY(readsOn(m.machine->getDrive("X"), 40));
    QCOMPARE(counts(m), stopped);
    QCOMPARE(stopped[0], moved[0]);
    QCOMPARE(stopped[1], moved[1]);
    QCOMPARE(legList(legs), (QList<int>{int(Leg::Out), int(Leg::Idle)}));
    QVERIFY2(spyTexts(messages, 1).filter("The move back to the pause point").isEmpty(),
             qPrintable(spyTexts(messages, 1).join('|')));
}

// The controller stops reporting the axes in the middle of the move back:
// the move back stops its drives and says so once its bound has passed,
// instead of waiting for ever; the run stays paused.
void tst_ZqPauseReturn::unreportedAxesEndTheReturn_data()
{
    QTest::addColumn<QStringList>("silence");   // simulator commands, each undone with "on"
    QTest::newRow("positions unreported") << QStringList{"positem"};
    QTest::newRow("positions and states unreported") << QStringList{"positem", "stateitem"};
}

void tst_ZqPauseReturn::unreportedAxesEndTheReturn()
{
    QFETCH(QStringList, silence);
    MachineFixture m;
    QVERIFY(pausedRun(m, "G90 G1 X10 F300\nG1 Y5\n", "X"));
    const QVector<qint64> paused = counts(m);
    QVERIFY(jog(m, "Y", 20));
    // Slow enough for the leg to outlast the bound many times.
    m.machine->setPercentManual(0.1);
    ZqDrive *y = m.machine->getDrive("Y");
    const qint64 jogged = y->getPositionCount();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->startMov();
    QVERIFY(m.machine->getReturnMove()->isRunning());
    QTRY_VERIFY(y->getPositionCount() < jogged - 10);
    const auto speak = qScopeGuard([&] {
        for (const QString &c : silence)
            m.sim.control(c + " on");
    });
    for (const QString &c : silence)
        QCOMPARE(m.sim.control(c + " off").last(), QString("ok"));

    const QString told = "The move back to the pause point was stopped: the controller does not report the axes.";
    QTRY_VERIFY2(messageCount(messages, told, 0) == 1, qPrintable(spyTexts(messages, 1).join('|')));
    QVERIFY(!m.machine->getReturnMove()->isRunning());
    QVERIFY(m.machine->isPause());
    // The controller stopped Y on its way, far from the pause point.
    QTRY_COMPARE(m.sim.state("axis 1", "status"), QString("0"));
    const qint64 at = m.sim.state("axis 1", "pos").toLongLong();
    QVERIFY2(at > paused[1] + (jogged - paused[1]) / 2, qPrintable(QString::number(at)));
    QCOMPARE(m.sim.state("planner", "status"), QString("2"));
}

// With the pause lift on, the controller holds Z at the lift height during
// the pause: Z there is not off the pause point, so nothing names it and
// no move back moves it; Z moved elsewhere goes back to the lift height,
// where the controller takes it on. (The simulator's planner does not lift:
// a jog puts Z where a controller would hold it.)
void tst_ZqPauseReturn::zAtThePauseLift_data()
{
    QTest::addColumn<QStringList>("jogs");      // axis and distance
    QTest::addColumn<QStringList>("named");     // the drives off the pause point
    QTest::addColumn<QList<int>>("legs");
    QTest::newRow("Z at the lift") << QStringList{"Z", "5"} << QStringList{} << QList<int>{};
    QTest::newRow("Z at the lift, Y off") << QStringList{"Z", "5", "Y", "2"} << QStringList{"Y"}
                                          << QList<int>{int(Leg::Across), int(Leg::Idle)};
    QTest::newRow("Z above the lift") << QStringList{"Z", "8"} << QStringList{"Z"}
                                      << QList<int>{int(Leg::In), int(Leg::Idle)};
}

void tst_ZqPauseReturn::zAtThePauseLift()
{
    QFETCH(QStringList, jogs);
    QFETCH(QStringList, named);
    QFETCH(QList<int>, legs);
    MachineFixture m;
    QVERIFY(pausedRun(m, "G90 G1 X10 F300\nG1 Y5\n", "X", true, 5.0));
    for (int i = 0; i < jogs.size(); i += 2)
        QVERIFY(jog(m, jogs.at(i), jogs.at(i + 1).toDouble()));
    QStringList off;
    for (const ZqGMachine::PauseReturn &r : m.machine->getPauseReturn())
        off << r.drive->getName();
    QCOMPARE(off, named);

    QList<Leg> seen;
    qint64 zAtArrival = 0;
    connect(m.machine->getReturnMove(), &ZqPauseReturn::changedLeg, m.machine.get(), [&](Leg l) {
        seen << l;
        zAtArrival = m.machine->getDrive("Z")->getPositionCount();
    });
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->startMov();
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isPause() && !m.machine->isBusy() && !m.machine->isReadyRunList(), 30000);
    QCOMPARE(legList(seen), legs);
    // The move back leaves Z at the lift height.
    if (!legs.isEmpty())
        QVERIFY2(qAbs(zAtArrival - std::llround(5 / count)) <= 1, qPrintable(QString::number(zAtArrival)));
    QCOMPARE(messageCount(messages, "The machine moved during the pause", 0), 0);
    QVERIFY(noErrors(messages));
    QCOMPARE(m.machine->getDrive("Y")->getPositionCount(), std::llround(5 / count));
}

QTEST_MAIN(tst_ZqPauseReturn)
#include "tst_zqpausereturn.moc"
