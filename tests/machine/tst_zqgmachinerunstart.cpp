#include "machinefixture.h"
#include "programbuilds.h"
#include "threadspy.h"

#include <QtTest>

// How a run starts: from the machine's start state whatever ended the run
// before.
class tst_ZqGMachineRunStart : public QObject
{
    Q_OBJECT

private slots:
    void nextProgramRunsItsOwnPath_data();
    void nextProgramRunsItsOwnPath();
};

namespace {
const ZqGPoint nine = ZqGPoint(0, 0, 0, 0, 0, 0, 0, 0, 0);
// Units of one controller count with the fixture's drives.
constexpr double count = 60.0 / 1600 / 16;

double simAxis(MachineFixture &m, int axis)
{
    return m.sim.state(QString("axis %1").arg(axis), "pos").toDouble() * count;
}

bool hasRunTime(const ThreadSpy &messages)
{
    for (const QList<QVariant> &msg : messages)
        if (msg.at(2).toInt() == 1 && msg.at(1).toString().startsWith("prog" + QObject::tr("time: ")))
            return true;
    return false;
}

bool runToEnd(MachineFixture &m, int istart, ThreadSpy &messages)
{
    const bool ok = m.machine->runGProgramKPoint(istart, 0, false, nine, QString()) && (m.machine->startMov(), true)
                    && waitFor([&] { return hasRunTime(messages) && !m.machine->isReadyRunList(); }, 60000);
    if (!ok)
        for (const auto &message : messages)
            qWarning() << "message:" << message;
    return ok;
}

// Every move the machine hands the planner: its line, the line's text, its
// end and feed.
class Moves
{
public:
    struct Move
    {
        int line;
        QString text;
        ZqGPoint start;
        ZqGPoint end;
        double F;
    };
    explicit Moves(MachineFixture &m)
    {
        m.submission = [this](const ZqElementTraj &e) {
            if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc
                || e.type == ZqElementTraj::typeULine) {
                QMutexLocker lock(&mutex);
                moves << Move{int(e.index), e.sourceText, e.startPoint, e.endPoint, e.F};
            }
            return false;
        };
    }
    QList<Move> list()
    {
        QMutexLocker lock(&mutex);
        return moves;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        moves.clear();
    }

private:
    QMutex mutex;
    QList<Move> moves;
};

QString xyz(const ZqGPoint &p)
{
    const auto n = [](double v) { return QString::number(qAbs(v) < 1e-9 ? 0 : v, 'g', 6); };
    return n(p.x) + ',' + n(p.y) + ',' + n(p.z);
}

// Steps up and to the right, 10 mm each, cut with the tool's radius (D1:
// 10 mm across) on their left: more elements than the machine reads ahead
// and the controller holds, so that what ends the run finds the
// compensation on in the lines read. With an offset the compensation
// refuses on line 5, which is read ahead as the run is prepared: the run
// ends at its start.
QString contour(bool offset)
{
    QString text = "G0 X10 Y-10 Z5\nG1 Z-1 F200\nG41 D1 G1 X10 Y0\n";
    for (int i = 1; i <= 100; ++i) {
        text += QString("G1 X%1 Y%2\n").arg(10 * (i / 2 + 1)).arg(10 * ((i + 1) / 2));
        if (offset && i == 2)
            text += "G52 X5\n";
    }
    return text + "G40 G1 X600 Y400\nM30\n";
}

// Without compensation, every corner exact.
const char *const square = "G61\n"
                           "G0 X0 Y0 Z5\n"
                           "G1 Z0 F600\n"
                           "G1 X20 Y0\n"
                           "G1 X20 Y20\n"
                           "G0 Z5\n"
                           "M30\n";

} // namespace

// A program ended inside its compensated section by Stop, by a refusal as
// its run is prepared, by Esc or by a controller error leaves G41 D1 in
// the interpreter: the next program, which has none, runs and is drawn
// exactly along its own path.
void tst_ZqGMachineRunStart::nextProgramRunsItsOwnPath_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("refused as the run is prepared") << "refused";
    QTest::newRow("Esc") << "reset";
    QTest::newRow("controller error") << "error 6 3 0";
}

void tst_ZqGMachineRunStart::nextProgramRunsItsOwnPath()
{
    QFETCH(QString, ending);
    MachineFixture m;
    Moves moves(m);
    QVERIFY(m.start() && m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", 10}});
    const bool refused = ending == "refused";
    QVERIFY(m.loadProgram(contour(refused)));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    if (refused) {
        QTRY_COMPARE(messageCount(messages, "prog " + QObject::tr("Error G code in line %1: ").arg(5), -1), 1);
    } else {
        m.machine->startMov();
        QTRY_VERIFY(simAxis(m, 1) > 5);
        if (ending == "stop")
            m.machine->stopMov();
        else if (ending == "reset")
            m.machine->reset();
        else
            QCOMPARE(m.sim.control(ending).last(), QString("ok"));
    }
    QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isReadyRunList() && !m.machine->isBusy());
    QVERIFY2(g->isGCode(41), "the run ended with the compensation on");

    QVERIFY(m.loadProgram(square));
    m.program->updateShowTraj();
    QVERIFY(waitForBuilds(m.program.get()));
    const QVector<ZqShowPointProgram2> drawn = m.program->getShowPoints();
    QVERIFY(!drawn.isEmpty());
    for (const ZqShowPointProgram2 &p : drawn) {
        const QPointF xy(p.x, p.y);
        QVERIFY2(xy == QPointF(0, 0) || xy == QPointF(20, 0) || xy == QPointF(20, 20),
                 qPrintable(QString("drawn at %1,%2").arg(p.x).arg(p.y)));
    }

    moves.clear();
    messages.clear();
    QVERIFY(runToEnd(m, 0, messages));
    QStringList ends;
    for (const Moves::Move &move : moves.list())
        ends << xyz(move.end);
    QCOMPARE(ends, (QStringList{"0,0,5", "0,0,0", "20,0,0", "20,20,0", "20,20,5"}));
}

QTEST_MAIN(tst_ZqGMachineRunStart)
#include "tst_zqgmachinerunstart.moc"
