#include "machinefixture.h"
#include "programbuilds.h"
#include "threadspy.h"

#include <QtTest>

// How a run starts: from the machine's start state whatever ended the run
// before, and at a later line with the program's tool and feed.
class tst_ZqGMachineRunStart : public QObject
{
    Q_OBJECT

private slots:
    void nextProgramRunsItsOwnPath_data();
    void nextProgramRunsItsOwnPath();
    void latheStartAtOverTheLineWithItsTool();
    void millStartAtKeepsTheProgramFeed();
};

namespace {
const ZqGPoint nine = ZqGPoint(0, 0, 0, 0, 0, 0, 0, 0, 0);
// Units of one controller count, and of one step, with the fixture's drives.
constexpr double count = 60.0 / 1600 / 16;
constexpr double step = 60.0 / 1600;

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

// The operator answers Yes to every question of the machine script; the
// positions of the X and Z axes when each was asked.
class OperatorDialog : public QObject
{
    Q_OBJECT
public:
    explicit OperatorDialog(MachineFixture &m) : m(m) {}
    QStringList asked;
    QList<QPointF> where;

    Q_INVOKABLE int question(const QString &text, const QString & = QString())
    {
        asked << text;
        where << QPointF(simAxis(m, 0), simAxis(m, 2));
        return 1;
    }

private:
    MachineFixture &m;
};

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

// A turned shaft: roughed and finished with T1, parted off with T2. The
// lines are numbered as the program view numbers them: line 24 is N230.
const char *const shaft = "%\n"
                          "(shaft)\n"
                          "N10 G7 G18 G90 G94\n"
                          "N20 G54\n"
                          "N30 T0101\n"
                          "N40 S800 M3\n"
                          "N50 G0 X52 Z2\n"
                          "N60 G1 X46 F200\n"
                          "N70 G1 Z-60\n"
                          "N80 G0 X48 Z2\n"
                          "N90 G1 X42\n"
                          "N100 G1 Z-40\n"
                          "N110 G0 X44 Z2\n"
                          "N120 G1 X38\n"
                          "N130 G1 Z-40\n"
                          "N140 G0 X40 Z2\n"
                          "N150 G1 X34\n"
                          "N160 G1 Z-20\n"
                          "N170 G0 X36 Z2\n"
                          "N180 G1 X30\n"
                          "N190 G1 Z-20\n"
                          "N200 G0 X32 Z2\n"
                          "N210 G0 X30 Z1\n"
                          "N220 G1 X30 Z1 F150\n"
                          "N230 G1 Z0 F100\n"
                          "N240 G1 X34 Z-2\n"
                          "N250 G1 Z-20\n"
                          "N260 G1 X38\n"
                          "N270 G1 Z-40\n"
                          "N280 G1 X50\n"
                          "N290 G0 X60 Z5\n"
                          "N300 T0202\n"
                          "N310 G0 X50 Z-45\n"
                          "N320 G1 X0 F50\n"
                          "N330 G0 X60\n"
                          "N340 M5\n"
                          "N350 M30\n";
} // namespace

// A program ended inside its compensated section by Stop, by Esc or by a
// controller error leaves no G41 D1 behind, and one refused there as its
// run is prepared leaves the interpreter as the start found it: a command
// typed next moves exactly where it says, and the next program, which has
// no compensation, runs and is drawn exactly along its own path.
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
    QVERIFY(!g->isGCode(41));
    QCOMPARE(g->getValue('D'), 0.0);
    QVERIFY(!g->getContextGCodeList().join(' ').contains("G41"));
    moves.clear();
    QVERIFY(m.machine->runGCode("G90 G1 X7 Y3 F600"));
    QTRY_VERIFY(!moves.list().isEmpty() && !m.machine->isBusy());
    QCOMPARE(xyz(moves.list().last().end).section(',', 0, 1), QString("7,3"));
    QVERIFY(qAbs(simAxis(m, 0) - 7) <= step && qAbs(simAxis(m, 1) - 3) <= step);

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
    // Continue after that run's own end takes up nothing of the stopped one.
    QVERIFY(m.machine->continueGProgram(QString()));
    QVERIFY(!g->isGCode(41));
    m.machine->reset();
}

// The shaft run to its end leaves T2 (X offset 5) in the turret. Started at
// line 25 (N240 G1 X34 Z-2, after N230 G1 Z0 F100 at X30): the tool goes up
// where it stands, the change to T1 is asked with the tool up, the approach
// ends over the start of line 25 with T1's offsets (G54 X0 at machine X 100:
// X 115), and line 25 runs at F100, not at the approach's own feed.
void tst_ZqGMachineRunStart::latheStartAtOverTheLineWithItsTool()
{
    MachineFixture m;
    m.typeCode = ZqGMachine::typeTurn;
    Moves moves(m);
    QVERIFY(m.start());
    OperatorDialog dialog(m);
    m.mengine->addObject(&dialog, "DIALOG");
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"Xo", 0}, {"Zo", 0}});
    g->setTool(2, {{"Xo", 5}, {"Zo", 0}});
    g->setOffsetSC(1, ZqGPoint(100, 0, 0, 0, 0, 0, 0, 0, 0));
    g->setPositionG28("Z", 50);
    m.machine->setFeedG1StartAt(300);
    QVERIFY(m.switchOnSettled() && m.loadProgram(shaft));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, messages));
    QCOMPARE(dialog.asked, (QStringList{"Please set tool number: 1", "Please set tool number: 2"}));
    QCOMPARE(g->getCurTool(), 2);
    QVERIFY(qAbs(simAxis(m, 0) - 135) <= step && qAbs(simAxis(m, 2) + 45) <= step);

    dialog.asked.clear();
    dialog.where.clear();
    moves.clear();
    messages.clear();
    QVERIFY(runToEnd(m, 25, messages));
    QCOMPARE(dialog.asked.value(0), QString("Please set tool number: 1"));
    QVERIFY2(qAbs(dialog.where.at(0).x() - 135) <= step && qAbs(dialog.where.at(0).y() - 50) <= step,
             qPrintable(QString("asked at X %1 Z %2").arg(dialog.where.at(0).x()).arg(dialog.where.at(0).y())));

    const QList<Moves::Move> sent = moves.list();
    QStringList approach;
    int first = -1;
    for (int i = 0; i < sent.size() && first < 0; ++i) {
        if (sent.at(i).text.contains("//add veskar"))
            approach << xyz(sent.at(i).start) + '>' + xyz(sent.at(i).end) + " F" + QString::number(sent.at(i).F);
        else if (sent.at(i).line == 25)
            first = i;
    }
    QCOMPARE(approach, (QStringList{"135,0,-45>135,0,50 F-1", "135,0,50>115,0,50 F-1", "115,0,50>115,0,10 F-1",
                                    "115,0,10>115,0,0 F300"}));
    QVERIFY(first > 0);
    QCOMPARE(xyz(sent.at(first).start), QString("115,0,0"));
    for (int i = first; i < sent.size() && sent.at(i).line < 30; ++i)
        QVERIFY2(sent.at(i).F == 100, qPrintable(QString("line %1 at F%2").arg(sent.at(i).line).arg(sent.at(i).F)));
    QVERIFY(qAbs(simAxis(m, 0) - 135) <= step && qAbs(simAxis(m, 2) + 45) <= step);
}

// The mill's approach at its own feed (300) ends; line 3 and those after
// it run at the program's F600.
void tst_ZqGMachineRunStart::millStartAtKeepsTheProgramFeed()
{
    MachineFixture m;
    Moves moves(m);
    QVERIFY(m.start() && m.switchOnSettled());
    m.machine->setFeedG1StartAt(300);
    QVERIFY(m.loadProgram("G61 G0 X0 Y0 Z5\nG1 Z-1 F600\nG1 X20\nG1 Y10\nG1 X0\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 3, messages));
    QStringList feeds;
    for (const Moves::Move &move : moves.list())
        feeds << QString("%1 F%2").arg(move.text.contains("//add veskar") ? "approach" : QString::number(move.line))
                     .arg(move.F);
    QCOMPARE(feeds, (QStringList{"approach F-1", "approach F-1", "approach F300", "3 F600", "4 F600"}));
}

QTEST_MAIN(tst_ZqGMachineRunStart)
#include "tst_zqgmachinerunstart.moc"
