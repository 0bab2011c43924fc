#include "machinefixture.h"
#include "programbuilds.h"
#include "sentmoves.h"
#include "threadspy.h"

#include <QtTest>

// How a run starts: from the operator's set-up whatever ended the run
// before, and at a later line as the run had it there: with the program's
// tool and feed, inside a compensated contour or a drill cycle, or refused
// before anything moves.
class tst_ZqGMachineRunStart : public QObject
{
    Q_OBJECT

private slots:
    void nextProgramRunsItsOwnPath_data();
    void nextProgramRunsItsOwnPath();
    void runStartsFromTheOperatorsSetUp_data();
    void runStartsFromTheOperatorsSetUp();
    void latheStartAtOverTheLineWithItsTool();
    void millStartAtKeepsTheProgramFeed();
    void restartRunsTheLineAsTheRunHadIt_data();
    void restartRunsTheLineAsTheRunHadIt();
    void restartRefusedBeforeAnythingMoves_data();
    void restartRefusedBeforeAnythingMoves();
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

// Steps up and to the right, 10 mm each, cut with the tool's radius (D1:
// 10 mm across) on their left: more elements than the machine reads ahead
// and the controller holds, so that what ends the run finds the
// compensation on in the lines read. With an offset the compensation
// refuses on line 5, which is read ahead as the run is prepared: the run
// ends at its start. A spindle start before it holds the reading until it
// has run, after the planner started: the offset, on line 6, is refused
// then, still before anything moved.
QString contour(bool offset, bool spindle = false)
{
    QString text = QString(spindle ? "S1000 M3\n" : "") + "G0 X10 Y-10 Z5\nG1 Z-1 F200\nG41 D1 G1 X10 Y0\n";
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
// A square X50..250 Y50..250 at Z-15, cut inside with the tool's radius
// (D1: 10 mm across), entered on line 4; `side` 41 runs it counter-clockwise
// with the tool on the left, 42 clockwise with it on the right.
QString compensatedSquare(int side)
{
    const QString path = side == 41 ? "G1 X250\nG1 Y250\nG1 X50\nG1 Y50\n" : "G1 Y250\nG1 X250\nG1 Y50\nG1 X50\n";
    return QString("G90 G17 G61\nG0 X0 Y0 Z5\nG1 Z-15 F300\nS1000 M3\nG%1 D1 G1 X50 Y50 F600\n").arg(side) + path
           + "G40 G1 X0 Y0\nG0 Z5\nM30\n";
}

// The G41 square's first side (5), then a line along Z or a tangent arc (6)
// before the next side in the plane (7).
QString squareWith(const QString &line6)
{
    return "G90 G17 G61\nG0 X0 Y0 Z5\nG1 Z-15 F300\nS1000 M3\nG41 D1 G1 X50 Y50 F600\nG1 X250\n" + line6
           + "G1 Y250\nG40 G1 X400 Y300\nG0 Z5\nM30\n";
}

// Three holes of a cycle, the third on line 5.
QString holes(const QString &cycle)
{
    return "G90 G17 G61\nG0 X0 Y0 Z10\nS1000 M3\n" + cycle + " X50 Y50 F300\nX100\nX150\nG80\nG0 Z20\nM30\n";
}

// A sub-program called on line 3 from a line that also starts the coolant.
const char *const callWithCoolant = "G90 G17 G61\nG0 X0 Y0 Z5\nG1 Z-1 F300\nM98 P100 M8\nG1 X0 Y0\nG0 Z5\nM30\n"
                                    "O100\nG1 X20\nG1 Y20\nM99\n";

// A turned step under tool-nose compensation (D1: 1.6 across), X in diameters.
const char *const turnedStep = "G7 G18 G90 G94 G61\n"
                               "G0 X40 Z5\n"
                               "S800 M3\n"
                               "G42 D1 G1 X30 Z2 F200\n"
                               "G1 Z-20\n"
                               "G1 X40 Z-25\n"
                               "G1 Z-40\n"
                               "G40 G1 X60 Z-40\n"
                               "G0 Z5\n"
                               "M30\n";

// The same with tool 1 asked for on line 1 (T0101): the step's lines one
// further on.
QString turnedStepWithItsTool()
{
    return QString(turnedStep).replace("G94 G61\n", "G94 G61\nT0101\n");
}

// The program lines' moves of a run, from the first of line `from` on.
QList<SentMoves::Move> programMoves(const QList<SentMoves::Move> &sent, int from)
{
    QList<SentMoves::Move> out;
    for (const SentMoves::Move &move : sent)
        if (!move.approach() && (!out.isEmpty() || move.line >= from))
            out << move;
    return out;
}

QStringList described(const QList<SentMoves::Move> &moves)
{
    QStringList out;
    for (const SentMoves::Move &move : moves)
        out << QString("%1: %2>%3 F%4").arg(move.line).arg(xyz(move.start), xyz(move.end)).arg(move.F);
    return out;
}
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
    QTest::newRow("refused as the run starts") << "refused as it starts";
    QTest::newRow("Esc") << "reset";
    QTest::newRow("controller error") << "error 6 3 0";
}

void tst_ZqGMachineRunStart::nextProgramRunsItsOwnPath()
{
    QFETCH(QString, ending);
    RecordingFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", 10}});
    const bool refused = ending.startsWith("refused");
    const bool asItStarts = ending == "refused as it starts";
    QVERIFY(m.loadProgram(contour(refused, asItStarts)));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    if (asItStarts)
        m.machine->startMov();
    if (refused) {
        const int line = asItStarts ? 6 : 5;
        QTRY_COMPARE(messageCount(messages, "prog " + QObject::tr("Error G code in line %1: ").arg(line), -1), 1);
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
    if (refused)
        QVERIFY(m.moves().list().isEmpty());
    QVERIFY(!g->isGCode(41));
    QCOMPARE(g->getValue('D'), 0.0);
    QVERIFY(!g->getContextGCodeList().join(' ').contains("G41"));
    m.moves().clear();
    QVERIFY(m.machine->runGCode("G90 G1 X7 Y3 F600"));
    QTRY_VERIFY(!m.moves().list().isEmpty() && !m.machine->isBusy());
    QCOMPARE(xyz(m.moves().list().last().end).section(',', 0, 1), QString("7,3"));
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

    m.moves().clear();
    messages.clear();
    QVERIFY(runToEnd(m, 0, messages));
    QStringList ends;
    for (const SentMoves::Move &move : m.moves().list())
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
    RecordingFixture m(ZqGMachine::typeTurn);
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
    m.moves().clear();
    messages.clear();
    QVERIFY(runToEnd(m, 25, messages));
    QCOMPARE(dialog.asked.value(0), QString("Please set tool number: 1"));
    QVERIFY2(qAbs(dialog.where.at(0).x() - 135) <= step && qAbs(dialog.where.at(0).y() - 50) <= step,
             qPrintable(QString("asked at X %1 Z %2").arg(dialog.where.at(0).x()).arg(dialog.where.at(0).y())));

    const QList<SentMoves::Move> sent = m.moves().list();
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
    RecordingFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    m.machine->setFeedG1StartAt(300);
    QVERIFY(m.loadProgram("G61 G0 X0 Y0 Z5\nG1 Z-1 F600\nG1 X20\nG1 Y10\nG1 X0\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 3, messages));
    QStringList feeds;
    for (const SentMoves::Move &move : m.moves().list())
        feeds << QString("%1 F%2").arg(move.text.contains("//add veskar") ? "approach" : QString::number(move.line))
                     .arg(move.F);
    QCOMPARE(feeds, (QStringList{"approach F-1", "approach F-1", "approach F300", "3 F600", "4 F600"}));
}

// What the operator set up by hand holds into the next run and its
// preview (a G92 zero, a tool length typed), and what an earlier program
// left does not: after its M30 the interpreter shows what is in force, the
// set-up it started from.
void tst_ZqGMachineRunStart::runStartsFromTheOperatorsSetUp_data()
{
    const int mill = ZqGMachine::typeMill;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("type");
    QTest::newRow("G92 zero typed") << "G0 X10 Y20 Z0\nG92 X0 Y0 Z0" << "" << "G1 X5 Y5 F600\nM30\n"
                                    << "15,25,0" << mill;
    QTest::newRow("G43 H1 typed") << "G43 H1" << "" << "G0 X5 Y5 Z0\nM30\n" << "5,5,5" << mill;
    QTest::newRow("earlier program left G52 X5")
        << "" << "S1000 F300 D1\nG52 X5\nG0 X0 Y0 Z0\nM30\n" << "G0 X1 Y1 Z0\nM30\n" << "1,1,0" << mill;
    QTest::newRow("earlier program left G51 X2 Y2")
        << "" << "G51 X2 Y2\nG43 H1\nG0 X1 Y1 Z0\nM30\n" << "G0 X1 Y1 Z0\nM30\n" << "1,1,0" << mill;
    // X in diameters: the zero at diameter 20, then X10 is 5 mm further out.
    QTest::newRow("lathe, G7 and a G92 zero typed")
        << "G7\nG0 X20 Z0\nG92 X0 Z0" << "" << "G1 X10 Z5 F600\nM30\n" << "15,0,5" << int(ZqGMachine::typeTurn);
    QTest::newRow("lathe, earlier program left G52 X5 and G42")
        << "" << "G18\nG52 X5\nG42 D1 G1 X10 Z0 F300\nM30\n" << "G18 G0 X1 Z1\nM30\n" << "1,0,1"
        << int(ZqGMachine::typeTurn);
}

void tst_ZqGMachineRunStart::runStartsFromTheOperatorsSetUp()
{
    QFETCH(QString, typed);
    QFETCH(QString, earlier);
    QFETCH(QString, program);
    QFETCH(QString, end);
    QFETCH(int, type);
    RecordingFixture m(type);
    QVERIFY(m.start() && m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", 10}, {"H", 5}});
    for (const QString &line : typed.split('\n', Qt::SkipEmptyParts)) {
        QVERIFY(m.machine->runGCode(line));
        QTRY_VERIFY(!m.machine->isBusy() && !m.machine->isReadyRunList());
    }
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    if (!earlier.isEmpty()) {
        const QString inForce = g->getActivGCodeString();
        const QStringList values = g->getContextGValueList(QString());
        QVERIFY(m.loadProgram(earlier));
        QVERIFY(runToEnd(m, 0, messages));
        QCOMPARE(g->getActivGCodeString(), inForce);
        QCOMPARE(g->getContextGValueList(QString()), values);
    }

    QVERIFY(m.loadProgram(program));
    m.program->updateShowTraj();
    QVERIFY(waitForBuilds(m.program.get()));
    // Within a step: the typed moves end on whole steps.
    const QStringList e = end.split(',');
    const auto atEnd = [&e](double x, double y, double z) {
        return qAbs(x - e[0].toDouble()) < step && qAbs(y - e[1].toDouble()) < step && qAbs(z - e[2].toDouble()) < step;
    };
    QStringList drawn;
    for (const ZqShowPointProgram2 &p : m.program->getShowPoints())
        drawn << xyz(ZqGPoint(p.x, p.y, p.z, 0, 0, 0, 0, 0, 0));
    const QVector<ZqShowPointProgram2> points = m.program->getShowPoints();
    QVERIFY2(!points.isEmpty() && atEnd(points.last().x, points.last().y, points.last().z), qPrintable(drawn.join(' ')));

    m.moves().clear();
    messages.clear();
    QVERIFY(runToEnd(m, 0, messages));
    QVERIFY(!m.moves().list().isEmpty());
    const ZqGPoint reached = m.moves().list().last().end;
    QVERIFY2(atEnd(reached.x, reached.y, reached.z), qPrintable(xyz(reached)));
    // Still in force after the run.
    if (typed.contains("G92"))
        QVERIFY(g->state().activOffsetG52);
    if (typed.contains("G43"))
        QCOMPARE(g->getHToolOfst(), 5.0);
}

// A start at a later line (Start at, and Continue, which starts at the
// stopped line) runs the program's moves from that line exactly as a run
// from the top made them, after an approach that ends where the first of
// them begins: inside a compensated contour at the line's compensated
// start (the corner with the line before as the run had it, not an entry
// made anew), inside a drill cycle at the last hole with the cycle's
// levels, on the mill and on the lathe. `first`: where the line's first
// move begins, where it is known by hand.
void tst_ZqGMachineRunStart::restartRunsTheLineAsTheRunHadIt_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("first");
    // The tool put in by hand before the start (0: the program's stays).
    QTest::addColumn<int>("putIn");
    const int mill = ZqGMachine::typeMill;
    QTest::newRow("G41, the entry line") << compensatedSquare(41) << mill << 4 << "0,0,-15" << 0;
    QTest::newRow("G41, the line after the entry") << compensatedSquare(41) << mill << 5 << "46.4645,53.5355,-15" << 0;
    QTest::newRow("G41, an inside corner") << compensatedSquare(41) << mill << 6 << "245,55,-15" << 0;
    QTest::newRow("G41, the exit") << compensatedSquare(41) << mill << 9 << "55,50,-15" << 0;
    QTest::newRow("G42, an inside corner") << compensatedSquare(42) << mill << 6 << "55,245,-15" << 0;
    QTest::newRow("G41, a line along Z at the corner") << squareWith("G1 Z-16\n") << mill << 6 << "245,55,-15" << 0;
    QTest::newRow("G41, the line after one along Z") << squareWith("G1 Z-16\n") << mill << 7 << "245,55,-16" << 0;
    QTest::newRow("G41, an arc") << squareWith("G3 X300 Y100 R50\n") << mill << 6 << "250,55,-15" << 0;
    QTest::newRow("G41, the line after an arc") << squareWith("G3 X300 Y100 R50\n") << mill << 7 << "295,100,-15" << 0;
    QTest::newRow("G81 G98, the third hole") << holes("G98 G81 Z-5 R2") << mill << 5 << "100,50,10" << 0;
    QTest::newRow("G83 G99, the third hole") << holes("G99 G83 Z-6 R2 Q2") << mill << 5 << "100,50,2" << 0;
    QTest::newRow("at a call with M8 on its line") << QString(callWithCoolant) << mill << 3 << "0,0,-1" << 0;
    QTest::newRow("after a call with M8 on its line") << QString(callWithCoolant) << mill << 4 << "20,20,-1" << 0;
    QTest::newRow("lathe G42, the first side") << QString(turnedStep) << int(ZqGMachine::typeTurn) << 4 << "" << 0;
    QTest::newRow("lathe G42, a taper") << QString(turnedStep) << int(ZqGMachine::typeTurn) << 5 << "" << 0;
    QTest::newRow("lathe G42, after the taper") << QString(turnedStep) << int(ZqGMachine::typeTurn) << 6 << "" << 0;
    QTest::newRow("lathe G42, a taper, another tool in place")
        << turnedStepWithItsTool() << int(ZqGMachine::typeTurn) << 6 << "" << 2;
}

void tst_ZqGMachineRunStart::restartRunsTheLineAsTheRunHadIt()
{
    QFETCH(QString, program);
    QFETCH(int, type);
    QFETCH(int, line);
    QFETCH(QString, first);
    QFETCH(int, putIn);
    RecordingFixture m(type);
    QVERIFY(m.start());
    OperatorDialog dialog(m);
    m.mengine->addObject(&dialog, "DIALOG");
    QVERIFY(m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", type == ZqGMachine::typeTurn ? 1.6 : 10}});
    g->setTool(2, {{"Xo", 5}, {"Zo", 3}});
    QVERIFY(m.loadProgram(program));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, messages));
    const QList<SentMoves::Move> whole = programMoves(m.moves().list(), line);
    QVERIFY(!whole.isEmpty());
    if (putIn) {
        g->setCurTool(putIn);
        g->setOffsetTool(putIn);
    }

    m.moves().clear();
    messages.clear();
    QVERIFY(runToEnd(m, line, messages));
    const QList<SentMoves::Move> sent = m.moves().list();
    QVERIFY(!sent.isEmpty() && sent.first().approach());
    const QList<SentMoves::Move> restarted = programMoves(sent, 0);
    QCOMPARE(described(restarted), described(whole));
    int approach = 0;
    while (sent.at(approach + 1).approach())
        ++approach;
    QCOMPARE(xyz(sent.at(approach).end), xyz(restarted.first().start));
    if (!first.isEmpty())
        QCOMPARE(xyz(restarted.first().start), first);
}

// A start that cannot enter the program as the run had it is refused with
// the reason and the line to start at instead, before anything moves, and
// leaves the interpreter as it found it.
void tst_ZqGMachineRunStart::restartRefusedBeforeAnythingMoves_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("line");
    QTest::addColumn<double>("k");
    QTest::addColumn<QString>("message");
    const int mill = ZqGMachine::typeMill;
    QTest::newRow("inside a sub-program")
        << "G90 G17\nG0 X0 Y0 Z5\nM98 P100\nG0 X10\nM98 P100\nM30\nO100\nG1 X5 F300\nG1 Y5\nM99\n" << mill << 7
        << 0.0
        << "Line 7 is in the sub-program O100: a run cannot start inside a sub-program. Start at a line that "
           "calls it instead: 2, 4.";
    QTest::newRow("inside a compensated line") << compensatedSquare(41) << mill << 5 << 0.5
                                               << "Line 5 runs under cutter compensation with its corner still "
                                                  "open: a run cannot start inside it. Start at line 5 instead.";
    QTest::newRow("a tool change the run refuses")
        << "G90 G17\nG0 X0 Y0 Z5\nG41 D1 G1 X50 Y50 F600\nG1 X250\nT2 M6\nG1 Y250\nG40 G1 X0 Y0\nM30\n" << mill
        << 4 << 0.0 << "Error in G code on line 4: T2 M6\n";
    QTest::newRow("lathe, inside a compensated line")
        << QString(turnedStep) << int(ZqGMachine::typeTurn) << 5 << 0.5
        << "Line 5 runs under cutter compensation with its corner still open: a run cannot start inside it. Start "
           "at line 5 instead.";
}

void tst_ZqGMachineRunStart::restartRefusedBeforeAnythingMoves()
{
    QFETCH(QString, program);
    QFETCH(int, type);
    QFETCH(int, line);
    QFETCH(double, k);
    QFETCH(QString, message);
    RecordingFixture m(type);
    QVERIFY(m.start() && m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", type == ZqGMachine::typeTurn ? 1.6 : 10}});
    QVERIFY(m.machine->runGCode("G0 X7 Y3"));
    QTRY_VERIFY(!m.machine->isBusy() && !m.machine->isReadyRunList());
    QVERIFY(m.loadProgram(program));
    const ZqGCodeData before = g->getData();
    m.moves().clear();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(!m.machine->runGProgramKPoint(line, float(k), false, nine, QString()));
    QVERIFY2(messageCount(messages, message, -1) == 1, qPrintable(spyTexts(messages, 1).join('|')));
    QVERIFY(!m.machine->isReadyRunList() && !m.machine->isRunGProgram());
    QCOMPARE(g->getActivGCodeString(), ZqGCode(before).getActivGCodeString());
    QCOMPARE(g->state().curGPoint, before->curGPoint);
    m.machine->startMov();
    QVERIFY(m.roundTrip());
    QVERIFY(m.moves().list().isEmpty());
    // A command typed next moves where it says, with no compensation.
    QVERIFY(m.machine->runGCode("G90 G1 X20 Y10 Z-2 F600"));
    QTRY_VERIFY(!m.moves().list().isEmpty() && !m.machine->isBusy());
    QCOMPARE(xyz(m.moves().list().last().end), QString("20,10,-2"));
}

QTEST_MAIN(tst_ZqGMachineRunStart)
#include "tst_zqgmachinerunstart.moc"
