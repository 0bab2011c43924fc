#include "machinefixture.h"
#include "threadspy.h"

#include <QtTest>

#include <atomic>
#include <cmath>

// Where a command starts right after motion: the drives' positions follow the
// axis poll, which the simulator holds back here for certain.
class tst_ZqGMachineRest : public QObject
{
    Q_OBJECT

private slots:
    void relativeAfterEnd();
    void relativeAfterStop();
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
    QTRY_VERIFY_WITH_TIMEOUT(simX(m.sim) > 0, 5000);
    QVERIFY(m.sim.control("positem off").contains("ok"));
    next.onEnd(m, "G91 G1 X10 F60");
    QTRY_VERIFY_WITH_TIMEOUT(next.given, 20000);
    QVERIFY(next.accepted);
    QVERIFY(m.sim.control("positem on").contains("ok"));
    const qint64 end = std::llround(20 / count);
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isBusy() && !m.machine->isReadyRunList(), 20000);
    QVERIFY2(qAbs(simX(m.sim) - end) <= 1, qPrintable(QString("%1 != %2").arg(simX(m.sim)).arg(end)));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m.machine->getDrive("X")->getPositionCount() - end) <= 1, 5000);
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
    QTRY_VERIFY_WITH_TIMEOUT(simX(m.sim) > std::llround(5 / count), 10000);
    QVERIFY(m.sim.control("positem off").contains("ok"));
    next.onEnd(m, "G91 G1 X5 F600");
    m.machine->stopMov();
    QTRY_VERIFY_WITH_TIMEOUT(next.given, 10000);
    QVERIFY(next.accepted);
    QTRY_COMPARE_WITH_TIMEOUT(m.sim.state("planner", "status"), QString("0"), 5000);
    // Nothing moves before the drives have read where the axis stands.
    const qint64 stoppedAt = simX(m.sim);
    QVERIFY(stoppedAt < std::llround(50 / count));
    QVERIFY(m.sim.control("positem on").contains("ok"));
    const qint64 end = stoppedAt + std::llround(5 / count);
    QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isBusy() && !m.machine->isReadyRunList(), 20000);
    QVERIFY2(qAbs(simX(m.sim) - end) <= 1, qPrintable(QString("%1 != %2").arg(simX(m.sim)).arg(end)));
    QVERIFY(noErrors(messages));
}

QTEST_GUILESS_MAIN(tst_ZqGMachineRest)
#include "tst_zqgmachinerest.moc"
