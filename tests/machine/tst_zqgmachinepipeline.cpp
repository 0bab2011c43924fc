#include "machinefixture.h"
#include "opencorner.h"
#include "stallprobe.h"
#include "threadspy.h"
#include "zqgdrive.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Lines, programs and M-codes from the machine's pipeline to the simulated
// controller: what reaches its planner, in which order and with which values.
class tst_ZqGMachinePipeline : public QObject
{
    Q_OBJECT

private slots:
    void commandsReachPlanner();
    void elementValues_data();
    void elementValues();
    void arcCentreOnPlaneAxes_data();
    void arcCentreOnPlaneAxes();
    void refusedElementRetried();
    void undefinedMCodeDropped();
    void commandErrorDropsOnlyItsCall();
    void refusedCommandLeavesNoMode();
    void programErrorStopsReading_data();
    void programErrorStopsReading();
    void tableOffsetIsNoLinesError();
    void mCodeWaitsForMotionBeforeIt_data();
    void mCodeWaitsForMotionBeforeIt();
    void mCodeRunsWithItsLine();
    void compensatedCornerAcrossAMoveAlongZ_data();
    void compensatedCornerAcrossAMoveAlongZ();
    void longRunAlongZKeepsTheMachineAnswering();
    void cycleDepthKeptByLinesOfTheirOwnZ_data();
    void cycleDepthKeptByLinesOfTheirOwnZ();
    void cycleLevelsFollowTheToolLength();
    void commandCallWhereverItStands();
    void compensationFromWhereTheToolStands_data();
    void compensationFromWhereTheToolStands();
    void scriptsAtAnOpenCornerGoFirst_data();
    void scriptsAtAnOpenCornerGoFirst();
    void openCornerVisits_data();
    void openCornerVisits();
    void scriptMovesAtAnOpenCornerStopTheRun();
};

namespace {
// Units of one controller count with the fixture's drives (60 / 1600 / 16).
constexpr double count = 60.0 / 1600 / 16;

qint32 steps(double units)
{
    return qint32(std::lround(units / count));
}

// One motion element as the simulator received it.
struct Element
{
    quint8 code = 0;
    quint8 mask = 0;
    QVector<qint32> ends;
    qint32 centre[2] = {0, 0};   // arcs: on the plane's first and second axis
    float F = 0;
    quint32 id = 0;
};

float readFloat(const QByteArray &b, int at)
{
    float f;
    quint32 u = quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
                | quint32(quint8(b[at + 3])) << 24;
    memcpy(&f, &u, 4);
    return f;
}

qint32 readInt(const QByteArray &b, int at)
{
    float f = readFloat(b, at);
    qint32 i;
    memcpy(&i, &f, 4);
    return i;
}

// Lines (3) and arcs (2) the planner received, in order.
QList<Element> received(SimProcess &sim)
{
    QList<Element> out;
    for (const QString &hex : sim.logged("rx")) {
        const QByteArray all = QByteArray::fromHex(hex.toLatin1());
        // One record may hold several frames: length byte, kind, code, arguments.
        for (int at = 0; at < all.size(); at += quint8(all[at])) {
            const QByteArray f = all.mid(at + 1, quint8(all[at]) - 1);
            if (quint8(all[at]) == 0 || f.size() < 4 || f[0] != 6 || (f[1] != 2 && f[1] != 3))
                continue;
            Element e;
            e.code = quint8(f[1]);
            e.mask = quint8(f[2]);
            const int n = quint8(f[3]);
            for (int i = 0; i < n; ++i)
                e.ends << readInt(f, 4 + 5 * i + 1);
            if (e.code == 2) {
                e.centre[0] = readInt(f, 4 + 5 * n);
                e.centre[1] = readInt(f, 4 + 5 * n + 4);
            }
            const int tail = 4 + 5 * n + (e.code == 2 ? 8 : 0);
            e.F = readFloat(f, tail + 4);
            e.id = quint32(readInt(f, tail + 8));
            out << e;
        }
    }
    return out;
}

// The ends of the moves along X, Y and Z the planner received, in machine units.
QList<ZqGPoint> xyzMoves(SimProcess &sim)
{
    QList<ZqGPoint> moves;
    for (const Element &e : received(sim))
        if (e.ends.size() == 3)
            moves << ZqGPoint(e.ends[0] * count, e.ends[1] * count, e.ends[2] * count, 0, 0, 0, 0, 0, 0);
    return moves;
}

QString simX(SimProcess &sim)
{
    return sim.state("axis 0", "pos");
}

// What the machine hands its planner, in order, as the machine thread submits
// it: lines and arcs by their start and end in X and Y (and the Z they go
// to when they change it), scripts by their call, each once however often a
// busy planner refuses it, with the calls the machine script completed in
// between.
class Handed
{
public:
    explicit Handed(MachineFixture &m)
    {
        m.submission = [this](const ZqElementTraj &e) {
            QMutexLocker lock(&mutex);
            if (ids.contains(e.idPlanner))
                return false;
            ids.insert(e.idPlanner);
            if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc)
                moved << e.startPoint << e.endPoint;
            if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc)
                order << QStringLiteral("%1,%2>%3,%4")
                                 .arg(e.startPoint.x, 0, 'f', 4)
                                 .arg(e.startPoint.y, 0, 'f', 4)
                                 .arg(e.endPoint.x, 0, 'f', 4)
                                 .arg(e.endPoint.y, 0, 'f', 4)
                             + (e.startPoint.z == e.endPoint.z ? QString()
                                                               : QStringLiteral(" Z%1").arg(e.endPoint.z));
            else if (e.type == ZqElementTraj::typeScript)
                order << e.script.text;
            return false;
        };
    }
    void completed(const QString &call)
    {
        QMutexLocker lock(&mutex);
        order << "done " + call;
    }
    QStringList list()
    {
        QMutexLocker lock(&mutex);
        return order;
    }
    // The start and end of each line and arc, in order.
    QVector<ZqGPoint> points()
    {
        QMutexLocker lock(&mutex);
        return moved;
    }

private:
    QMutex mutex;
    QStringList order;
    QVector<ZqGPoint> moved;
    QSet<quint32> ids;
};

// Starts the machine with the 6 mm tool in row 1; the calls the machine
// script completes go to `handed` while `context` lives.
bool startWithTool6(MachineFixture &m, Handed &handed, QObject &context)
{
    if (!m.start() || !m.switchOnSettled())
        return false;
    m.machine->getGCode()->setTool(1, {{"D", 6.0}});
    QObject::connect(m.mengine.get(), &ZqEVScript::complete, &context,
                     [&handed](const QString &call) { handed.completed(call); }, Qt::DirectConnection);
    return true;
}

// Loads the program and starts its run.
bool runProgram(MachineFixture &m, const QString &program)
{
    if (!m.loadProgram(program) || !m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()))
        return false;
    m.machine->startMovPlanner();
    return true;
}

}

void tst_ZqGMachinePipeline::commandsReachPlanner()
{
    MachineFixture m;
    QVERIFY(m.start());
    // No wait for the echo of the positions the drives declared at switch-on:
    // the planner may move X before it arrives, and X must still follow.
    QVERIFY(m.switchOn());
    QVERIFY(m.machine->runGCode("G0 X10\nG1 X20 F600"));
    QTRY_COMPARE(received(m.sim).size(), 2);
    const QList<Element> sent = received(m.sim);
    QCOMPARE(sent[0].id, 1000u);
    QCOMPARE(sent[1].id, 1001u);
    // Always 2, 16 for a rapid, 32 for a path that may blend.
    QCOMPARE(sent[0].mask, quint8(2 | 16 | 32));
    QCOMPARE(sent[1].mask, quint8(2 | 32));
    QCOMPARE(sent[0].ends, (QVector<qint32>{steps(10), 0, 0}));
    QCOMPARE(sent[1].ends, (QVector<qint32>{steps(20), 0, 0}));
    QCOMPARE(sent[0].F, -1.0f);
    QCOMPARE(sent[1].F, float(600.0 / 60 / count));
    // The drives read their positions from the axes the planner moved.
    ZqDrive *x = m.machine->getDrive("X");
    QTRY_COMPARE(x->getPositionCount(), qint64(steps(20)));
    QTRY_VERIFY(!m.machine->isBusy());
}

void tst_ZqGMachinePipeline::elementValues_data()
{
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVector<qint32>>("ends");
    QTest::addColumn<double>("feed");

    const double perMinute = 1 / 60.0 / count;
    QTest::newRow("diagonal at F") << "G1 X3 Y4 F600" << 3 << QVector<qint32>{steps(3), steps(4), 0} << 600 * perMinute;
    // 10 mm in 1/6 min: 1 mm/s.
    QTest::newRow("inverse-time line") << "G93 G1 X10 F6" << 3 << QVector<qint32>{steps(10), 0, 0} << 60 * perMinute;
    // Half a circle of radius 5 in 1/6 min: 5 pi mm in 10 s.
    QTest::newRow("inverse-time arc takes its length")
        << "G93 G17 G3 X10 Y0 I5 J0 F6" << 2 << QVector<qint32>{steps(10), 0, 0} << 6 * 5 * M_PI * perMinute;
    QTest::newRow("arc at F") << "G17 G3 X10 Y0 I5 J0 F600" << 2 << QVector<qint32>{steps(10), 0, 0}
                              << 600 * perMinute;
}

void tst_ZqGMachinePipeline::elementValues()
{
    QFETCH(QString, gcode);
    QFETCH(int, code);
    QFETCH(QVector<qint32>, ends);
    QFETCH(double, feed);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.machine->runGCode(gcode));
    QTRY_VERIFY(!received(m.sim).isEmpty());
    const QList<Element> sent = received(m.sim);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(int(sent[0].code), code);
    QCOMPARE(sent[0].ends, ends);
    QVERIFY2(qAbs(sent[0].F - feed) < 1e-3 * feed, qPrintable(QString("%1 != %2").arg(sent[0].F).arg(feed)));
}

// A half circle in YZ about Y5 Z0: its centre goes on Y and Z, also when
// the X drive before them has no controller axis.
void tst_ZqGMachinePipeline::arcCentreOnPlaneAxes_data()
{
    QTest::addColumn<QString>("xAxes");
    QTest::addColumn<QVector<qint32>>("ends");
    QTest::newRow("every drive on an axis") << "0" << QVector<qint32>{steps(10), 0, 0};
    QTest::newRow("X without a controller axis") << "" << QVector<qint32>{steps(10), 0};
}

void tst_ZqGMachinePipeline::arcCentreOnPlaneAxes()
{
    QFETCH(QString, xAxes);
    QFETCH(QVector<qint32>, ends);
    MachineFixture m;
    m.drives = {{"X", xAxes}, {"Y", "1"}, {"Z", "2"}};
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    // A drive without an axis has no echo to wait for.
    for (const char *name : {"Y", "Z"}) {
        ZqDrive *d = m.machine->getDrive(name);
        QTRY_VERIFY(!d->isFlag(DRF_SETPOS));
    }
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode("G19 G2 Y10 Z0 J5 K0 F600"));
    QTRY_VERIFY(!received(m.sim).isEmpty());
    const Element arc = received(m.sim).first();
    QCOMPARE(int(arc.code), 2);
    QCOMPARE(arc.ends, ends);
    QCOMPARE(arc.centre[0], steps(5));
    QCOMPARE(arc.centre[1], 0);
    // At the arc's end Y is all but still while Z still runs: wait for both.
    QTRY_COMPARE(m.sim.state("axis 1", "pos"), QString::number(steps(10)));
    QTRY_COMPARE(m.sim.state("axis 2", "pos"), QString("0"));
    QVERIFY(messages.isEmpty());
}

void tst_ZqGMachinePipeline::refusedElementRetried()
{
    MachineFixture m;
    QList<QPair<quint32, qint64>> attempts;
    QElapsedTimer clock;
    clock.start();
    m.submission = [&](const ZqElementTraj &e) {
        attempts << qMakePair(e.idPlanner, clock.elapsed());
        return attempts.size() == 2;
    };
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.machine->runGCode("G0 X5\nG0 X10\nG0 X15"));
    QTRY_COMPARE(received(m.sim).size(), 3);
    QVERIFY(attempts.size() >= 4);
    QCOMPARE(attempts[1].first, 1001u);
    QCOMPARE(attempts[2].first, 1001u);
    QVERIFY(attempts[2].second - attempts[1].second >= 50);
    const QList<Element> sent = received(m.sim);
    QCOMPARE(sent[1].id, 1001u);
    QCOMPARE(sent[1].ends[0], steps(10));
    QCOMPARE(sent[2].id, 1002u);
    QTRY_COMPARE(m.machine->getDrive("X")->getPositionCount(), qint64(steps(15)));
}

void tst_ZqGMachinePipeline::undefinedMCodeDropped()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy calls(m.mengine.get(), &ZqEVScript::complete);
    QVERIFY(m.machine->runGCode("M77\nG0 X5"));
    QTRY_COMPARE(received(m.sim).size(), 1);
    QTRY_VERIFY(spyTexts(messages, 1).contains("function script undefined:M77() "));
    QCOMPARE(messages.at(spyTexts(messages, 1).indexOf("function script undefined:M77() ")).at(2).toInt(), 0);
    QVERIFY(!spyTexts(calls, 0).contains("M77()"));
    QTRY_VERIFY(!m.machine->isBusy());
}

void tst_ZqGMachinePipeline::commandErrorDropsOnlyItsCall()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    // More lines than the read-ahead: the next calls' lines wait behind them.
    QVERIFY(m.machine->runGCode("G0 X1\nG0 X2\nG0 X3\nG0 X4\nG0 X5\nG0 X6\nG0 X7\nG0 X8\nG0 X9\nG0 X10\n"
                                "G0 X11\nG0 X12\nG0 X13\nG0 X14\nG0 X15\nG0 X16\nG0 X17\nG0 X18\nG0 X19\nG0 X20\n"
                                "G0 X21\nG0 X22\nG0 X23\nG0 X24"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->runGCode("G0 Y1\nG0 Y[2+]\nG0 Y3");
    // The error's reset may drop queued elements first; the command after it then starts where the
    // machine stands, so it names Y itself.
    QVERIFY(m.machine->runGCode("G0 Y1 Z1"));
    // Every line of the first call, the line before the error, nothing after it of that call, the last call.
    const QVector<qint32> last{steps(24), steps(1), steps(1)};
    QTRY_VERIFY(!received(m.sim).isEmpty() && received(m.sim).last().ends == last);
    QTRY_VERIFY(!m.machine->isBusy());
    const QList<Element> sent = received(m.sim);
    for (const Element &e : sent)
        QVERIFY(e.ends[1] != steps(3));
    QTRY_COMPARE(m.machine->getDrive("X")->getPositionCount(), qint64(steps(24)));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(2).toInt(), -1);
}

// Commands run one line at a time: the modes and feed of a refused one do
// not reach the next. Here G91 and F0 would make the next line refused too,
// or move it 2 further.
void tst_ZqGMachinePipeline::refusedCommandLeavesNoMode()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.machine->runGCode("G90 G1 X5 F600"));
    QTRY_VERIFY(!received(m.sim).isEmpty() && received(m.sim).last().ends[0] == steps(5));
    QTRY_VERIFY(!m.machine->isBusy());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->runGCode("G91 G1 X1 F0");
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).toString(), QString("No feed for the move: F0"));
    QTRY_VERIFY(!m.machine->isBusy());
    QVERIFY(m.machine->runGCode("G1 X2"));
    QTRY_VERIFY(received(m.sim).last().ends[0] == steps(2));
    QTRY_VERIFY(!m.machine->isBusy());
    QCOMPARE(messages.count(), 1);
}

// A line the interpreter refuses, or a call of a sub-program the program
// does not hold: the run ends there, nothing after it moves.
void tst_ZqGMachinePipeline::programErrorStopsReading_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused line") << "G1 X[12+]" << QString();
    QTest::newRow("no such sub-program") << "M98 P9999" << "The sub-program O9999 is not in the program \"prog\".";
    QTest::newRow("call without P") << "M98" << "M98 without P: no sub-program to call";
    QTest::newRow("return to a line") << "M98 P100"
                                      << "M99 P5 at the end of O100: a return to a line is not supported; M99 "
                                         "returns after its call";
}

void tst_ZqGMachinePipeline::programErrorStopsReading()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QString program;
    for (int i = 1; i <= 30; ++i)
        program += i == 12 ? line + "\n" : QString("G1 X%1 F6000\n").arg(i);
    QVERIFY(m.loadProgram(program + "M30\nO100\nG1 Y3\nM99 P5\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    QTRY_VERIFY(!errors.isEmpty());
    QTRY_VERIFY(!m.machine->isBusy());
    const QString report = spyTexts(messages, 1).filter("Error G code in line").value(0);
    // The twelfth line, numbered 11 as the program view numbers it.
    QVERIFY2(report.startsWith("prog Error G code in line 11: " + line + "\n" + reason), qPrintable(report));
    for (const Element &e : received(m.sim))
        QVERIFY2(e.ends[0] < steps(12), qPrintable(QString::number(e.ends[0])));
}

// An offset the table holds beyond the bound (a whole table a script handed
// over) refuses the run at its first line, a comment: told as the table's
// error, naming the system and axis, not as the line's.
void tst_ZqGMachinePipeline::tableOffsetIsNoLinesError()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    ZqData systems = g->getDataSC();
    QVariantMap g54 = systems.getData(1);
    g54.insert("X", 3e9);
    systems.setData(1, g54);
    g->setDataSC(systems);
    QCOMPARE(g->getSC(), 1);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.loadProgram("(part)\nG0 X1\n"));
    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    QTRY_VERIFY(!errors.isEmpty());
    QTRY_VERIFY(!m.machine->isBusy());
    const QStringList told{"Offset of G54 in the SC table: X3000000000 out of range (largest 1000000000)"};
    QCOMPARE(spyTexts(messages, 1), told);
    QVERIFY(received(m.sim).isEmpty());
}

void tst_ZqGMachinePipeline::mCodeWaitsForMotionBeforeIt_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("x");
    QTest::newRow("end in a motion line") << "G1 X100 F12000 M30\n" << "M30()" << 100.0;
    QTest::newRow("M8 alone inside a sub-program")
        << "G1 X5 F12000\nM98 P100\nG1 X0\nM30\nO100\nG1 X30\nG1 X60\nM8\nM99\n" << "M8()" << 60.0;
    QTest::newRow("tool change after its move") << "G1 X40 F12000 M6\nM30\n" << "M6()" << 40.0;
}

// Where the planner stood when the call ran: nothing sent before it had moved yet.
void tst_ZqGMachinePipeline::mCodeWaitsForMotionBeforeIt()
{
    QFETCH(QString, program);
    QFETCH(QString, call);
    QFETCH(double, x);
    MachineFixture m;
    m.mscript = QString("var atCall = '';\nfunction %1 { atCall = 'called'; }\n").arg(call.chopped(2) + "()");
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.loadProgram(program));
    QString positionAtCall;
    QObject context;
    connect(m.mengine.get(), &ZqEVScript::changedBusy, &context, [&](bool busy) {
        if (busy && positionAtCall.isEmpty())
            positionAtCall = simX(m.sim);
    });
    ThreadSpy done(m.mengine.get(), &ZqEVScript::complete);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    QTRY_VERIFY(spyTexts(done, 0).contains(call));
    QCOMPARE(positionAtCall, QString::number(steps(x)));
}

// A plain M-code runs as soon as the motion of its own line executes.
void tst_ZqGMachinePipeline::mCodeRunsWithItsLine()
{
    MachineFixture m;
    m.mscript = "function M8() { }\n";
    m.simOptions = QStringList{"--speed", "1"};
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    // 1.5 s in real time.
    QVERIFY(m.loadProgram("G1 X60 F2400 M8\nM30\n"));
    QString positionAtCall;
    QObject context;
    ThreadSpy done(m.mengine.get(), &ZqEVScript::complete);
    connect(m.mengine.get(), &ZqEVScript::complete, &context, [&](const QString &c) {
        if (c == "M8()")
            positionAtCall = simX(m.sim);
    });
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    QTRY_VERIFY(spyTexts(done, 0).contains("M30()"));
    QVERIFY2(!positionAtCall.isEmpty() && positionAtCall.toInt() < steps(60), qPrintable(positionAtCall));
}

// The pipeline holds a compensated move back until its corner is known,
// also across a move along Z: the line before it reaches the planner ending
// at the corner (X27 for the 6 mm tool), never 3 mm into the next wall.
// The moves along Z at a concave compensated corner wait with it: they start
// at the corner point, not at the end of the uncompensated move before.
void tst_ZqGMachinePipeline::compensatedCornerAcrossAMoveAlongZ_data()
{
    QTest::addColumn<QString>("along");
    QTest::addColumn<QList<double>>("zs");   // the Z of each move along Z
    QTest::newRow("one move") << "G0 Z6\n" << QList<double>{6};
    // A single move hides a corner whose held part is found wrongly.
    QTest::newRow("two moves") << "G0 Z6\nG0 Z4\n" << QList<double>{6, 4};
    QTest::newRow("three moves") << "G0 Z6\nG1 Z4\nG0 Z5\n" << QList<double>{6, 4, 5};
}

void tst_ZqGMachinePipeline::compensatedCornerAcrossAMoveAlongZ()
{
    QFETCH(QString, along);
    QFETCH(QList<double>, zs);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    m.machine->getGCode()->setTool(1, {{"D", 6.0}});
    QVERIFY(m.machine->runGCode("G0 X0 Y0\nG41 D1 G1 X20 Y10 F600\nG1 X30\n" + along + "G1 Y20\nG40 G0 X40 Y40"));
    const int n = 5 + zs.size();
    QTRY_COMPARE(received(m.sim).size(), n);
    const QList<Element> sent = received(m.sim);
    const auto at = [](const Element &e, double x, double y, double z) {
        const qint32 want[] = {steps(x), steps(y), steps(z)};
        for (int i = 0; i < 3; ++i)
            if (e.ends.size() != 3 || std::abs(e.ends[i] - want[i]) > 1)
                return false;
        return true;
    };
    const auto where = [](const Element &e) {
        QStringList c;
        for (qint32 v : e.ends)
            c << QString::number(v * count);
        return c.join(' ');
    };
    QVERIFY2(at(sent[2], 27, 13, 0), qPrintable(where(sent[2])));
    for (int i = 0; i < zs.size(); ++i)
        QVERIFY2(at(sent[3 + i], 27, 13, zs[i]), qPrintable(where(sent[3 + i])));
    QVERIFY2(at(sent[3 + zs.size()], 27, 20, zs.last()), qPrintable(where(sent[3 + zs.size()])));
    QTRY_VERIFY(!m.machine->isBusy());
}

// Under G41 a run of moves along Z keeps the corner open, so the machine
// reads the whole run before any of it may go: that reading freezes no
// thread for as long as a second (it once worked the whole run again for
// every line, half a minute for these 2000), and the corner after it is right.
void tst_ZqGMachinePipeline::longRunAlongZKeepsTheMachineAnswering()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    m.machine->getGCode()->setTool(1, {{"D", 6.0}});
    QString program = "G0 X0 Y0\nG41 D1 G1 X20 Y10 F6000\nG1 X30\n";
    for (int i = 0; i < 2000; ++i)
        program += i % 2 ? "G1 Z0\n" : "G1 Z-0.01\n";
    program += "G1 Y20\nG40 G0 X40 Y40\nM30\n";
    QVERIFY(m.loadProgram(program));
    // The run is read in one go in whichever thread refills the queue: each
    // thread's longest time away from its event loop, in its own processor
    // time, so that a loaded host does not count.
    StallProbe here;
    StallProbe *there = nullptr;
    QObject *device = m.machine->getDevice();
    QMetaObject::invokeMethod(device, [&there] { there = new StallProbe; }, Qt::BlockingQueuedConnection);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    // The line before the run, and the run, go once the corner after it is read.
    QTRY_VERIFY_WITH_TIMEOUT(received(m.sim).size() >= 4, 60000);
    double longest = 0;
    QMetaObject::invokeMethod(device, [&] { longest = there->longestMs(); delete there; }, Qt::BlockingQueuedConnection);
    longest = std::max(longest, here.longestMs());
    QVERIFY2(longest < 1000, qPrintable(QString("a thread was away from its events for %1 ms").arg(longest)));
    const QList<Element> sent = received(m.sim);
    // The run along Z stands at the corner, X27 for the 6 mm tool.
    const auto along = std::find_if(sent.cbegin(), sent.cend(), [](const Element &e) { return e.ends.value(2) != 0; });
    QVERIFY(along != sent.cend());
    QVERIFY(std::abs(along->ends[0] - steps(27)) <= 1 && std::abs(along->ends[1] - steps(13)) <= 1);
    m.machine->stopMov();
    QTRY_VERIFY(!m.machine->isBusy());
}

// A line of a running drill cycle with G28, G92 or G52 reads its Z for
// itself: the cycle's depth stays, and the next hole goes to it (in the
// coordinates then in force). (G53 there is refused.)
void tst_ZqGMachinePipeline::cycleDepthKeptByLinesOfTheirOwnZ_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("ownZ");      // a move of the line to this machine Z; NaN: none
    QTest::addColumn<double>("shift");     // of work Z after the line, to machine Z
    const double none = std::nan("");
    QTest::newRow("G28") << "G28 Z8" << 8.0 << 0.0;
    QTest::newRow("G52") << "G52 Z3" << none << 3.0;
    // The tool stands at the initial level, 10, when the line comes.
    QTest::newRow("G92") << "G92 Z4" << none << 6.0;
}

void tst_ZqGMachinePipeline::cycleDepthKeptByLinesOfTheirOwnZ()
{
    QFETCH(QString, line);
    QFETCH(double, ownZ);
    QFETCH(double, shift);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode("G90 G0 X0 Y0 Z10\nG98 G81 X0 Y0 Z-2 R1 F600\n" + line + "\nX5\nG80\nG0 X0 Y7"));
    const auto ended = [&m] {
        const QList<Element> sent = received(m.sim);
        return !sent.isEmpty() && sent.last().ends.value(1) == steps(7) && !m.machine->isBusy();
    };
    QTRY_VERIFY(ended());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(1).toString()));
    // X and Z of each move's end, in machine units.
    const QList<ZqGPoint> moves = xyzMoves(m.sim);
    QString trace;
    for (const ZqGPoint &p : qAsConst(moves))
        trace += QStringLiteral(" (%1 %2)").arg(p.x).arg(p.z);
    // The line's own move, between the two holes.
    const auto firstAt5
        = std::find_if(moves.cbegin(), moves.cend(), [](const ZqGPoint &p) { return std::abs(p.x - 5) <= count; });
    const bool ownMove = std::any_of(moves.cbegin(), firstAt5, [ownZ](const ZqGPoint &p) {
        return std::abs(p.z - ownZ) <= count;
    });
    QVERIFY2(ownMove == !std::isnan(ownZ), qPrintable(trace));
    // The second hole's bottom.
    double bottom = 1e9;
    for (const ZqGPoint &p : qAsConst(moves))
        if (std::abs(p.x - 5) <= count)
            bottom = std::min(bottom, p.z);
    QVERIFY2(std::abs(bottom - (-2 + shift)) <= count, qPrintable(trace));
}

// A longer tool (H2 25.5 after H1 10) selected on the second hole's line:
// that hole's R plane, bottom and start level follow it, 27.5, 20.5 and
// 35.5 (the programmed 2, -5 and 10), and so does the move after the cycle.
// Before, the hole went back to the first tool's start level, 20, a rapid
// down below its own bottom, and the next move ran there.
void tst_ZqGMachinePipeline::cycleLevelsFollowTheToolLength()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    m.machine->getGCode()->setTool(1, {{"H", 10.0}});
    m.machine->getGCode()->setTool(2, {{"H", 25.5}});
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode("G90 G0 X0 Y0\nG43 H1 G0 Z10\nG98 G81 X0 Y0 Z-5 R2 F600\nG43 H2 X5\nG80\nG0 X0 Y7"));
    QTRY_VERIFY(!received(m.sim).isEmpty() && received(m.sim).last().ends.value(1) == steps(7)
                && !m.machine->isBusy());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(1).toString()));
    const QList<ZqGPoint> moves = xyzMoves(m.sim);
    QString trace;
    QList<double> atSecond;
    for (const ZqGPoint &p : moves) {
        trace += QStringLiteral(" (%1 %2 %3)").arg(p.x).arg(p.y).arg(p.z);
        if (std::abs(p.x - 5) <= count)
            atSecond << p.z;
    }
    const auto near = [](double a, double b) { return std::abs(a - b) <= count; };
    QVERIFY2(atSecond.size() >= 3 && near(*std::min_element(atSecond.cbegin(), atSecond.cend()), 20.5)
                 && near(atSecond.last(), 35.5),
             qPrintable(trace));
    QVERIFY2(near(moves.last().z, 35.5), qPrintable(trace));
}

// A typed command calls a sub-program of the loaded program wherever the
// call stands on its line, as a program line does: M8 with the call, and
// the sub-program's move after. Before, a call that was not the line's last
// element was dropped without a word.
void tst_ZqGMachinePipeline::commandCallWhereverItStands()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QVERIFY(m.loadProgram("M30\nO100\nG1 Y8 F6000\nM99\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode("G0 X2 Y0\nM98 P100 M8"));
    QTRY_VERIFY(!received(m.sim).isEmpty() && received(m.sim).last().ends.value(1) == steps(8)
                && !m.machine->isBusy());
    QCOMPARE(received(m.sim).last().ends.value(0), steps(2));
    QCOMPARE(messageCount(messages, QString(), -1), 0);
}

// The elements the planner is handed after a change of the programmed
// frame: the G41 entry starts where the tool stands and ends where the same
// path without the change ends (X12.94 Y-49.41 for the 6 mm tool, not X10
// Y-47). After G40 and G52 X5 an arc is worked out from where the
// compensated tool stands (X20 Y3): off its circle, it is refused, where it
// went to the planner worked out from X25 Y3. No corner smoothing (G64 P0),
// so every corner stays where the compensation put it.
void tst_ZqGMachinePipeline::compensationFromWhereTheToolStands_data()
{
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("entry after G52")
        << "G64 P0 Q0\nG0 X0 Y0\nG52 Y-50\nG41 D1 G1 X10 Y0 F600\nG1 X10 Y-10\nG40 G0 X20 Y-20"
        << QStringList{"0.0000,0.0000>12.9417,-49.4117", "12.9417,-49.4117>13.0000,-50.0000",
                       "13.0000,-50.0000>13.0000,-60.0000", "13.0000,-60.0000>20.0000,-70.0000"}
        << QString();
    QTest::newRow("arc after G40 and G52")
        << "G64 P0 Q0\nG0 X-10 Y0\nG41 D1 G1 X0 Y0 F600\nG1 X20\nG40\nG52 X5\nG2 X23 Y0 I5 J0"
        << QStringList{"0.0000,0.0000>-10.0000,0.0000", "-10.0000,0.0000>0.0000,3.0000",
                       "0.0000,3.0000>20.0000,3.0000"}
        << "Arc after G40 starts where the compensated tool stands, 5.83095 from its centre against 3 at its end: "
           "leave compensation with a straight move";
}

void tst_ZqGMachinePipeline::compensationFromWhereTheToolStands()
{
    QFETCH(QString, gcode);
    QFETCH(QStringList, moves);
    QFETCH(QString, refusal);
    MachineFixture m;
    Handed handed(m);
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    m.machine->getGCode()->setTool(1, {{"D", 6.0}});
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGCode(gcode));
    QTRY_COMPARE(handed.list().size(), moves.size());
    QTRY_VERIFY(!m.machine->isBusy());
    if (!refusal.isEmpty())
        QTRY_COMPARE(spyTexts(messages, 1), QStringList{refusal});
    QCOMPARE(handed.list(), moves);
}

// Under G41 with the corner open, a line of two M-codes that call scripts,
// then moves along Z: both scripts reach the planner, and run, before the
// move after them, and a move along Z read before them is handed on as a
// move along Z.
void tst_ZqGMachinePipeline::scriptsAtAnOpenCornerGoFirst_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("after the corner's move") << QString();
    QTest::newRow("after a move along Z") << "G0 Z8\n";
}

void tst_ZqGMachinePipeline::scriptsAtAnOpenCornerGoFirst()
{
    QFETCH(QString, before);
    MachineFixture m;
    m.mscript = "function M7() { }\nfunction M8() { }\n";
    Handed handed(m);
    QObject context;
    QVERIFY(startWithTool6(m, handed, context));
    QVERIFY(runProgram(m, "G0 X0 Y0\nG41 D1 G1 X20 Y10 F600\nG1 X30\n" + before
                              + "M7 M8\nG0 Z6\nG0 Z4\nG1 Y20\nG40 G0 X40 Y40\nM30\n"));
    QTRY_VERIFY(handed.list().contains("done M30()"));
    const QStringList order = handed.list();
    const QString told = order.join(" | ");
    const int m7 = order.indexOf("M7()");
    const int m8 = order.indexOf("M8()");
    int next = m8 + 1;
    while (next < order.size() && !order[next].contains('>'))
        ++next;
    QVERIFY2(m7 >= 0 && m8 > m7 && next < order.size(), qPrintable(told));
    QVERIFY2(order.indexOf("done M7()") > m7 && order.indexOf("done M7()") < next, qPrintable(told));
    QVERIFY2(order.indexOf("done M8()") > m8 && order.indexOf("done M8()") < next, qPrintable(told));
    for (int i = 0; i < m7; ++i) {
        const QStringList ends = order[i].section(' ', 0, 0).split('>');
        QVERIFY2(!order[i].contains(" Z") || ends.value(0) == ends.value(1), qPrintable(told));
    }
}

// A script, a dwell or an output task at an open compensated corner: the
// planner is handed the path the dump lists, the move before them cut back
// to the corner at X27, the moves after them from there. Before, a script
// handed the move on uncut, to X30 Y13, and the next move entered the
// compensation anew; a dwell released the corner, or the line joining
// stretched a move onto the dwell's programmed X30 Y10.
void tst_ZqGMachinePipeline::openCornerVisits_data()
{
    OpenCorner::addCases();
}

void tst_ZqGMachinePipeline::openCornerVisits()
{
    QFETCH(QString, gcode);
    QFETCH(QStringList, visits);
    MachineFixture m;
    m.mscript = "function M7() { }\nfunction M8() { }\n";
    Handed handed(m);
    QObject context;
    QVERIFY(startWithTool6(m, handed, context));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runProgram(m, gcode));
    QTRY_VERIFY(handed.list().contains("done M30()"));
    QCOMPARE(OpenCorner::visits(handed.points()), visits);
    QVERIFY2(messageCount(messages, QString(), -1) == 0, qPrintable(spyTexts(messages, 1).join('|')));
}

// A script at an open compensated corner that sends moves of its own: the
// program's moves after it are worked out already (the one that closes the
// corner among them), so the script's would come after them, compensated as
// part of the program's path. The run stops with the reason: the move to
// the corner has gone, nothing of the script's moves or past the corner.
void tst_ZqGMachinePipeline::scriptMovesAtAnOpenCornerStopTheRun()
{
    MachineFixture m;
    m.mscript = "function M7() { MACHINE.runGCode(\"G0 Z10\") }\n";
    Handed handed(m);
    QObject context;
    QVERIFY(startWithTool6(m, handed, context));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runProgram(m, OpenCorner::program("G1 X30\nM7\nG1 Y20\n")));
    QTRY_COMPARE(messageCount(messages, "The script M7() sends moves while the compensated corner before it is open", -1),
                 1);
    QTRY_VERIFY(!m.machine->isBusy());
    QVERIFY(!m.machine->isRunGProgram());
    const QStringList told = handed.list();
    QVERIFY2(told.contains("M7()") && told.contains("20.0000,13.0000>27.0000,13.0000"), qPrintable(told.join('|')));
    for (const ZqGPoint &p : handed.points())
        QVERIFY2(p.y <= 13 && p.z == 0, qPrintable(told.join('|')));
}

QTEST_GUILESS_MAIN(tst_ZqGMachinePipeline)
#include "tst_zqgmachinepipeline.moc"
