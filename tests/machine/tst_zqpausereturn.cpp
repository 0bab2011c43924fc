#include "machinefixture.h"
#include "threadspy.h"
#include "zqaxis.h"
#include "zqmoduleaxis.h"

#include <QtTest>

#include <cmath>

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
// and the drives read at its pause point; homed unless told.
bool pausedRun(MachineFixture &m, const QString &program, const char *axis, bool home = true)
{
    if (!m.start() || !m.switchOnSettled())
        return false;
    if (home)
        m.machine->setDrivesFinded();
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

QTEST_MAIN(tst_ZqPauseReturn)
#include "tst_zqpausereturn.moc"
