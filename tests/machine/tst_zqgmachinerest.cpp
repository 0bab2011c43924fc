#include "machinefixture.h"
#include "threadspy.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>

// Where a command starts right after motion: the drives' positions follow the
// axis poll, which the simulator holds back here for certain.
class tst_ZqGMachineRest : public QObject
{
    Q_OBJECT

private slots:
    void relativeAfterEnd();
    void relativeAfterStop();
    void noReadsAtRest_data();
    void noReadsAtRest();
    void silentControllerIsLate();
    void lostControllerDropsTheWaitingCommand();
    void relativeBeforeStopReport();
    void stopReportTooLate();
    void startDuringJog_data();
    void startDuringJog();
    void jogBeforeStart();
    void heldStartAfterOtherRead();
    void jogDuringPause();
    void jogAfterStop_data();
    void jogAfterStop();
};

namespace {
// Units of one controller count with the fixture's drives (60 / 1600 / 16).
constexpr double count = 60.0 / 1600 / 16;

qint64 simX(SimProcess &sim)
{
    return sim.state("axis 0", "pos").toLongLong();
}

// Gives text from the machine's own thread as soon as its run list closes:
// the moment a script or the command line would go on.
struct NextCommand
{
    std::atomic<bool> given{false};
    std::atomic<bool> accepted{false};

    void onEnd(MachineFixture &m, const QString &text)
    {
        ZqGMachine *machine = m.machine.get();
        QObject::connect(machine, &ZqGMachine::changedReadyRunList, machine, [this, machine, text](bool ready) {
            if (!ready && !given.exchange(true))
                accepted = machine->runGCode(text);
        }, Qt::DirectConnection);
    }
};

bool noErrors(const ThreadSpy &messages)
{
    for (const QList<QVariant> &call : messages)
        if (call.at(2).toInt() == -1)
            return false;
    return true;
}

int countMessages(const ThreadSpy &messages, const QString &text, int code)
{
    int n = 0;
    for (const QList<QVariant> &call : messages)
        n += call.at(1).toString() == text && call.at(2).toInt() == code;
    return n;
}

// Motion elements (arcs, lines, U-lines) the planner received since the log was cleared.
int motionFrames(SimProcess &sim)
{
    int n = 0;
    for (const QString &hex : sim.logged("rx")) {
        const QByteArray all = QByteArray::fromHex(hex.toLatin1());
        // One record may hold several frames: length byte, kind, code, arguments.
        for (int at = 0; at + 2 < all.size() && quint8(all[at]) != 0; at += quint8(all[at]))
            n += all[at + 1] == 6 && (all[at + 2] == 2 || all[at + 2] == 3 || all[at + 2] == 16);
    }
    return n;
}

// A zigzag of n relative moves of 1 along X: many elements, none joined.
QString zigzag(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QString("G91 G1 X1 Y%1 F60").arg(i % 2 ? -0.2 : 0.2);
    return lines.join('\n');
}

// X of the first stop point the planner reported since the log was cleared.
bool stopPoint(SimProcess &sim, qint32 *x)
{
    for (const QString &hex : sim.logged("tx")) {
        const QByteArray all = QByteArray::fromHex(hex.toLatin1());
        for (int at = 0; at + 6 < all.size() && quint8(all[at]) != 0; at += quint8(all[at]))
            if (all[at + 1] == 6 && quint8(all[at + 2]) == 0x15) {
                memcpy(x, all.constData() + at + 3, 4);
                return true;
            }
    }
    return false;
}

bool idle(MachineFixture &m)
{
    return !m.machine->isBusy() && !m.machine->isReadyRunList();
}

// Waits for the move sent since the log was cleared to end; empty when X then
// stands 5 mm past from, within one count, else what went wrong.
QString missesFivePast(MachineFixture &m, qint64 from)
{
    if (!waitFor([&] { return motionFrames(m.sim) > 0 && idle(m); }))
        return QStringLiteral("the move did not end");
    const qint64 end = from + std::llround(5 / count);
    const qint64 x = simX(m.sim);
    return qAbs(x - end) <= 1 ? QString() : QStringLiteral("X at %1, not %2").arg(x).arg(end);
}
}

// The second relative move, given the moment the first ended while the
// drives had not yet read where the first left them, goes on from there.
void tst_ZqGMachineRest::relativeAfterEnd()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    NextCommand next;
    QVERIFY(m.machine->runGCode("G91 G1 X10 F60"));
    QTRY_VERIFY(simX(m.sim) > 0);
    QVERIFY(m.sim.control("positem off").contains("ok"));
    next.onEnd(m, "G91 G1 X10 F60");
    QTRY_VERIFY(next.given);
    QVERIFY(next.accepted);
    QVERIFY(m.sim.control("positem on").contains("ok"));
    const qint64 end = std::llround(20 / count);
    QTRY_VERIFY(!m.machine->isBusy() && !m.machine->isReadyRunList());
    QVERIFY2(qAbs(simX(m.sim) - end) <= 1, qPrintable(QString("%1 != %2").arg(simX(m.sim)).arg(end)));
    QTRY_VERIFY(qAbs(m.machine->getDrive("X")->getPositionCount() - end) <= 1);
    QVERIFY(noErrors(messages));
}

// A stop mid-move, then at once a relative move: it starts where the axis
// came to rest.
void tst_ZqGMachineRest::relativeAfterStop()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    NextCommand next;
    QVERIFY(m.machine->runGCode("G91 G1 X50 F300"));
    QTRY_VERIFY(simX(m.sim) > std::llround(5 / count));
    QVERIFY(m.sim.control("positem off").contains("ok"));
    next.onEnd(m, "G91 G1 X5 F600");
    m.machine->stopMov();
    QTRY_VERIFY(next.given);
    QVERIFY(next.accepted);
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("0"));
    // Nothing moves before the drives have read where the axis stands.
    const qint64 stoppedAt = simX(m.sim);
    QVERIFY(stoppedAt < std::llround(50 / count));
    QVERIFY(m.sim.control("positem on").contains("ok"));
    const qint64 end = stoppedAt + std::llround(5 / count);
    QTRY_VERIFY(!m.machine->isBusy() && !m.machine->isReadyRunList());
    QVERIFY2(qAbs(simX(m.sim) - end) <= 1, qPrintable(QString("%1 != %2").arg(simX(m.sim)).arg(end)));
    QVERIFY(noErrors(messages));
}

void tst_ZqGMachineRest::noReadsAtRest_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("after the end of a move") << false;
    QTest::newRow("after a stop") << true;
}

// The drives never read their positions at rest: past the bound a relative
// command moves nothing and says why; once they read again, the next command
// moves from where the axis stands. After a stop the command comes before the
// controller has reported the stop.
void tst_ZqGMachineRest::noReadsAtRest()
{
    QFETCH(bool, stop);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // Most elements still wait in the controller when the move is stopped.
    QVERIFY(m.machine->runGCode(zigzag(20)));
    QTRY_VERIFY(simX(m.sim) > 0);
    QVERIFY(m.sim.control("positem off").contains("ok"));
    if (stop)
        m.machine->stopMov();
    else
        QTRY_VERIFY(idle(m));
    QVERIFY(m.sim.control("log clear").contains("ok"));

    // Accepted while it waits for the reads, or refused at once when the bound
    // had passed before it came: the message and the standstill tell either way.
    m.machine->runGCode("G91 G1 X5 F600");
    const QString text = "The axes did not report their positions at rest.";
    QTRY_COMPARE(countMessages(messages, text, -1), 1);
    QTRY_VERIFY(idle(m));
    QCOMPARE(motionFrames(m.sim), 0);
    const qint64 restAt = simX(m.sim);
    QVERIFY(stop ? restAt < std::llround(20 / count) : qAbs(restAt - std::llround(20 / count)) <= 1);

    QVERIFY(m.sim.control("positem on").contains("ok"));
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    const QString miss = missesFivePast(m, restAt);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QCOMPARE(countMessages(messages, text, -1), 1);
}

// A controller silent for longer than that bound (held up, or its host held
// up, as a loaded machine can) is late, not without its positions: a command
// given meanwhile moves from where the axis stands once it answers again,
// and nothing is reset (a script that gave it runs on).
void tst_ZqGMachineRest::silentControllerIsLate()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    const qint64 from = simX(m.sim);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    QVERIFY(m.sim.control("silence 6000").contains("ok"));
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    const QString miss = missesFivePast(m, from);
    QVERIFY2(miss.isEmpty(), qPrintable(miss + ": " + spyTexts(messages, 1).join('|')));
    QVERIFY2(noErrors(messages), qPrintable(spyTexts(messages, 1).join('|')));
}

// Silent for longer than the link's time-out: once the controller is
// declared lost, the command waiting for its positions is dropped, and
// nothing moves when it answers again.
void tst_ZqGMachineRest::lostControllerDropsTheWaitingCommand()
{
    MachineFixture m;
    m.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(1000, 0); };
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    QVERIFY(m.sim.control("silence 3000").contains("ok"));
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    QTRY_COMPARE_WITH_TIMEOUT(countMessages(messages, "The controller does not answer.", -1), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m.device()->getModuleConnect()->isConnect(), 10000);
    // The positions read again, as a waiting command would take them.
    const ZqDrive *x = m.machine->getDrive("X");
    const quint32 reads = x->getPositionReads();
    QTRY_VERIFY(x->getPositionReads() > reads + 2);
    QTRY_VERIFY(idle(m));
    QCOMPARE(motionFrames(m.sim), 0);
    QCOMPARE(countMessages(messages, "Nothing was started: the controller does not answer.", 0), 1);
}

// A command given after a stop while a report of the running planner is
// still on its way: it must wait for the stop and start where the axis came
// to rest, not go on from where the stopped move would have ended.
void tst_ZqGMachineRest::relativeBeforeStopReport()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // 200 s of the controller's time: still running when a host held up by a
    // loaded machine gives the stop.
    QVERIFY(m.machine->runGCode(zigzag(200)));
    QTRY_VERIFY(simX(m.sim) > 0);
    // Replies held 300 ms: once the axis has gone on 2 mm (200 ms), status
    // reports of the moving planner are on their way when the stop is given.
    QVERIFY(m.sim.control("delay 300").contains("ok"));
    const qint64 held = simX(m.sim);
    QTRY_VERIFY(simX(m.sim) > held + std::llround(2 / count));
    auto *mp = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    m.machine->stopMov();
    QTRY_VERIFY(!mp->isEmpty());
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    QVERIFY(m.sim.control("delay 0").contains("ok"));
    QTRY_VERIFY(motionFrames(m.sim) > 0 && idle(m));
    qint32 stopAt = 0;
    QVERIFY(stopPoint(m.sim, &stopAt));
    QVERIFY(stopAt < std::llround(200 / count));
    const QString miss = missesFivePast(m, stopAt);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QVERIFY(noErrors(messages));
}

// The stop report comes later than a start may wait for it: the reads that
// arrive meanwhile were taken before the stop, so nothing moves and an error
// says why; once the report is in, the next command goes from the rest point.
// The controller's packet held with the delay, a report of its running
// planner, was resent meanwhile: its copies come long after the stop, behind
// many later packets, and none is read again.
void tst_ZqGMachineRest::stopReportTooLate()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    auto *mp = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    ThreadSpy status(mp, &ZqModulePlanner::changedStatus);
    QVERIFY(m.machine->runGCode(zigzag(200)));
    QTRY_VERIFY(simX(m.sim) > 0);
    // Every datagram of the controller held longer than the start waits.
    QVERIFY(m.sim.control("delay 6000").contains("ok"));
    QVERIFY(m.sim.control("log clear").contains("ok"));
    const int beforeStop = status.size();
    m.machine->stopMov();
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    const QString text = "The controller did not report the stop: the commands were dropped.";
    QTRY_VERIFY_WITH_TIMEOUT(countMessages(messages, text, -1) == 1, 60000);
    QVERIFY(m.sim.control("delay 0").contains("ok"));
    qint32 stopAt = 0;
    QTRY_VERIFY(stopPoint(m.sim, &stopAt));
    QTRY_VERIFY(idle(m) && m.sim.state("planner", "status") == "0");
    QCOMPARE(simX(m.sim), qint64(stopAt));

    // Every copy held is out, and read before the answers asked for now.
    QTRY_VERIFY(m.sim.control("faults").value(0).contains(" held=0 "));
    QVERIFY(m.roundTrip());
    const QStringList reported = spyTexts(status, 0).mid(beforeStop);
    const int stopReport = int(reported.indexOf("0"));
    QVERIFY(stopReport >= 0);
    QCOMPARE(reported.mid(stopReport).indexOf("1"), -1);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    const QString miss = missesFivePast(m, stopAt);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QCOMPARE(countMessages(messages, text, -1), 1);
}

void tst_ZqGMachineRest::startDuringJog_data()
{
    QTest::addColumn<bool>("program");
    QTest::newRow("command") << false;
    QTest::newRow("program start") << true;
}

// A command or a program start while a jog runs is refused and moves nothing;
// after the jog the next command moves from where the jog left the axis.
void tst_ZqGMachineRest::startDuringJog()
{
    QFETCH(bool, program);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    const QString move = "G91 G1 Y5 F600";
    if (program)
        QVERIFY(m.loadProgram(move + "\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    ZqDrive *x = m.machine->getDrive("X");
    QVERIFY(m.machine->goGDriveManual("X", 0.5));
    QTRY_VERIFY(simX(m.sim) > 0);

    const QString text = "Cannot start move while a drive is moving.";
    if (program) {
        QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
        m.machine->startMov();
    } else {
        QVERIFY(!m.machine->runGCode(move));
    }
    QTRY_VERIFY(countMessages(messages, text, 0) > 0);
    QVERIFY(x->isActiv());
    QVERIFY(m.machine->goGDriveManual("X", 0));
    QTRY_VERIFY(!x->isActiv() && idle(m));
    QVERIFY(!m.machine->isRunGProgram());
    QCOMPARE(m.sim.state("axis 1", "pos"), QString("0"));
    QCOMPARE(motionFrames(m.sim), 0);

    const qint64 jogEnd = simX(m.sim);
    QVERIFY(m.machine->runGCode("G91 G1 X5 F600"));
    const QString miss = missesFivePast(m, jogEnd);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QCOMPARE(m.sim.state("axis 1", "pos"), QString("0"));
    QVERIFY(noErrors(messages));
}

// The first start of a program reads its first lines from where the machine
// stands; a jog before the second start leaves that point: the start drops
// them and says so, and the program run again moves from the jog's end.
void tst_ZqGMachineRest::jogBeforeStart()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.loadProgram("G91 G1 X5 F600\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy trajSize(m.machine.get(), &ZqGMachine::changedTrajSize);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    QTRY_VERIFY(!trajSize.isEmpty() && trajSize.last().at(0).toInt() > 0);
    QVERIFY(m.sim.control("log clear").contains("ok"));
    ZqDrive *x = m.machine->getDrive("X");
    QVERIFY(m.machine->goGDriveManual("X", 1, 2));
    QTRY_VERIFY(!x->isActiv() && std::abs(x->position() - 2) < 1e-9);

    m.machine->startMov();
    const QString text = "The machine moved after the commands were read: they were dropped.";
    QTRY_COMPARE(countMessages(messages, text, -1), 1);
    QTRY_VERIFY(idle(m));
    QVERIFY(!m.machine->isRunGProgram());
    QCOMPARE(motionFrames(m.sim), 0);

    const qint64 jogEnd = simX(m.sim);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    const QString miss = missesFivePast(m, jogEnd);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QCOMPARE(countMessages(messages, text, -1), 1);
}

// A start held until the drives read their positions at rest goes on when a
// reading other than its own retry takes the point: here the refill the run's
// preparation posted, served first once the test thread serves events again
// after the reads came.
void tst_ZqGMachineRest::heldStartAfterOtherRead()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.loadProgram("G91 G1 X5 F600\n"));
    QVERIFY(m.sim.control("positem off").contains("ok"));
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    QVector<quint32> before;
    for (ZqDrive *d : m.machine->getDriveList())
        before << d->getPositionReads();
    QVERIFY(m.sim.control("positem on").contains("ok"));
    QElapsedTimer spin;
    spin.start();
    bool read = false;
    while (!read && !spin.hasExpired(5000)) {
        read = true;
        for (int i = 0; i < before.size(); ++i)
            read = read && m.machine->getDriveList().at(i)->getPositionReads() != before.at(i);
    }
    QVERIFY(read);
    const QString miss = missesFivePast(m, 0);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

// A jog during a pause leaves the paused run's path; with the drives not
// homed the machine cannot go back by itself: the resume is refused, told
// as a warning (a box, not only a line in the list) with the move back, and
// the machine stays paused; jogged back to the pause point, the run goes on
// and ends where the program ends.
void tst_ZqGMachineRest::jogDuringPause()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.loadProgram("G90 G1 X10 F300\nG1 Y5\n"));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMov();
    QTRY_VERIFY(simX(m.sim) > 2 / count);
    m.machine->setPause(true);
    QTRY_VERIFY(spyTexts(complete, 0).contains("PAUSE()"));
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("2"));
    const QString heldX = m.sim.state("axis 0", "pos");

    ZqDrive *y = m.machine->getDrive("Y");
    const auto jogY = [&](double direction, double to) {
        return m.machine->goGDriveManual("Y", direction, 2)
            && waitFor([&] { return !y->isActiv() && std::abs(y->position() - to) < 1e-9; });
    };
    QVERIFY(jogY(1, 2));
    // The refusal names the move back, to within the count the pause point
    // may stand off the axis.
    const QRegularExpression refusal("^The machine moved during the pause and cannot go back to the pause point: "
                                     "Y is not homed\\. Move back by Y -(1\\.99\\d|2(\\.00\\d)?) \\(shown beside "
                                     "each axis while paused\\), or stop the program\\.$");
    const auto refused = [&] {
        int n = 0;
        for (const QList<QVariant> &call : messages)
            n += refusal.match(call.at(1).toString()).hasMatch() && call.at(2).toInt() == 0;
        return n;
    };
    m.machine->startMov();
    QTRY_VERIFY2(refused() == 1, qPrintable(spyTexts(messages, 1).join("|")));
    QVERIFY(m.machine->isPause());
    QCOMPARE(m.sim.state("planner", "status"), QString("2"));
    QCOMPARE(m.sim.state("axis 0", "pos"), heldX);

    QVERIFY(jogY(-1, 0));
    QVERIFY(m.machine->getPauseReturn().isEmpty());
    m.machine->startMov();
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isPause() && idle(m), 30000);
    QCOMPARE(simX(m.sim), std::llround(10 / count));
    QCOMPARE(m.sim.state("axis 1", "pos").toLongLong(), std::llround(5 / count));
    QCOMPARE(refused(), 1);
    QVERIFY(noErrors(messages));
}

void tst_ZqGMachineRest::jogAfterStop_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("readsCome");
    QTest::addColumn<bool>("script");
    QTest::newRow("stop, read at rest") << false << true << false;
    QTest::newRow("pause, read at rest") << true << true << false;
    QTest::newRow("stop, no read at rest") << false << false << false;
    QTest::newRow("script, stop, read at rest") << false << true << true;
    QTest::newRow("script, pause, read at rest") << true << true << true;
    QTest::newRow("script, stop, no read at rest") << false << false << true;
}

// A jog step the moment the planner reports its stop (or pause) goes from
// where the axis came to rest, which the drive knows only from a read after
// the report; without one in time it moves nothing and says why, and the
// next step, once the axis reads again, goes from the rest point.
void tst_ZqGMachineRest::jogAfterStop()
{
    QFETCH(bool, pause);
    QFETCH(bool, readsCome);
    QFETCH(bool, script);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode("G91 G1 X50 F300"));
    QTRY_VERIFY(simX(m.sim) > std::llround(5 / count));
    QVERIFY(m.sim.control("positem off").contains("ok"));
    // The drive's last read lags the axis by a good distance.
    const qint64 held = simX(m.sim);
    QTRY_VERIFY(simX(m.sim) > held + std::llround(1 / count));
    if (pause)
        m.machine->setPause(true);
    else
        m.machine->stopMov();
    QTRY_VERIFY(m.machine->isPossiblyManual());
    const qint64 restAt = simX(m.sim);
    ZqDrive *x = m.machine->getDrive("X");
    // Shorter than the lag: a step from the old read would end behind the rest
    // point. A script moves from its own thread and waits there.
    std::future<bool> moved;
    const auto step = [&] {
        if (!script)
            return m.machine->goGDriveManual("X", 1, 0.5);
        moved = std::async(std::launch::async, [x] { return x->runMovRel(0.5, 20, false); });
        return true;
    };
    const auto stepReturned = [&] { return !script || moved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    QVERIFY(step());

    const QString text = QString("The drive X did not report its position at rest: the %1 was not started.")
                             .arg(script ? "move" : "jog");
    if (!readsCome) {
        QTRY_COMPARE_WITH_TIMEOUT(countMessages(messages, text, -1), 1, 10000);
        QTRY_VERIFY(stepReturned());
        QVERIFY(!script || !moved.get());
        QCOMPARE(simX(m.sim), restAt);
        QVERIFY(!x->isActiv());
    }
    QVERIFY(m.sim.control("positem on").contains("ok"));
    if (!readsCome) {
        QTRY_VERIFY(qAbs(x->getPositionCount() - restAt) <= 1);
        QVERIFY(step());
    }
    QTRY_VERIFY_WITH_TIMEOUT(stepReturned(), 10000);
    QVERIFY(!script || moved.get());
    const qint64 end = restAt + std::llround(0.5 / count);
    QTRY_VERIFY(!x->isActiv() && !x->isMotion() && simX(m.sim) != restAt);
    QVERIFY2(qAbs(simX(m.sim) - end) <= 1, qPrintable(QString("%1 != %2").arg(simX(m.sim)).arg(end)));
    QCOMPARE(countMessages(messages, text, -1), readsCome ? 0 : 1);
}

QTEST_GUILESS_MAIN(tst_ZqGMachineRest)
#include "tst_zqgmachinerest.moc"
