#include "machinefixture.h"
#include "threadspy.h"
#include "zqgdrive.h"
#include "zqgmachinelocker.h"
#include "zqmoduleconnect.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

// Program runs on the simulated machine: the start at the first or a later
// line, pause, resume, stop and reset, progress and the end of the program.
class tst_ZqGMachineRun : public QObject
{
    Q_OBJECT

private slots:
    void startAtPrelude_data();
    void startAtPrelude();
    void startAtMCodes_data();
    void startAtMCodes();
    void startAtApproach_data();
    void startAtApproach();
    void startAtZResidue();
    void startAfterToolChangeLiftsBeforeAsking();
    void startRefused_data();
    void startRefused();
    void startAtShowsProgressInTheWindow();
    void runTimeText_data();
    void runTimeText();
    void runsToTheEnd();
    void closingMarkEndsTheRun();
    void saveFailureAtStartOnlyWarns();
    void startAtEndsWhereFullRunEnds_data();
    void startAtEndsWhereFullRunEnds();
    void startAtUnderToolLength_data();
    void startAtUnderToolLength();
    void commandAtTheEndOfARun();
    void scriptTextHoldingTheEndOfACommand();
    void commandAtAControllerReset();
    void controllerLostDuringARun();
    void controllerStopsARunByItself();
    void inputStopsARun_data();
    void inputStopsARun();
    void controllerResetDuringARun();
    void pauseResumeStopReset();
    void repeatedSpindleCallIgnored();
    void continueAfterStop();
    void resumeRefusedByEmergencyStop();
    void programStopWaitsForTheOperator_data();
    void programStopWaitsForTheOperator();
    void latheToolChangeHoldsTheProgram_data();
    void latheToolChangeHoldsTheProgram();
    void millToolChangeMovesToTheSamePoint();
    void interpreterTellsWithNoLockHeld_data();
    void interpreterTellsWithNoLockHeld();
    void mainProgramM99EndsTheRun();
    void blockBeforeTheMainPartEndsOnlyItself();
};

namespace {
// The X and Z ends of the lines and arcs the machine hands the planner, as
// the machine thread submits them.
class XZMoves
{
public:
    explicit XZMoves(MachineFixture &m)
    {
        m.submission = [this](const ZqElementTraj &e) {
            if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc) {
                QMutexLocker lock(&mutex);
                moves << QPointF(e.endPoint.x, e.endPoint.z);
            }
            return false;
        };
    }
    QList<QPointF> list()
    {
        QMutexLocker lock(&mutex);
        return moves;
    }

private:
    QMutex mutex;
    QList<QPointF> moves;
};

// Thirty lines with modal changes on the way: units, feed, plane,
// incremental moves, spindle and coolant switched more than once.
const char *const modalProgram = "(start-at program)\n"
                                 "G21 G90 G17 G54\n"
                                 "T1 M6\n"
                                 "S12000 M3\n"
                                 "G0 X0 Y0 Z5\n"
                                 "M8\n"
                                 "G1 Z-1 F300\n"
                                 "G1 X20 Y0\n"
                                 "G1 X20 Y20 F450\n"
                                 "G91\n"
                                 "G1 X-20\n"
                                 "G90\n"
                                 "M9\n"
                                 "G0 Z5\n"
                                 "M7\n"
                                 "G0 X40 Y10\n"
                                 "G1 Z-2 F200\n"
                                 "G2 X50 Y20 I10 J0\n"
                                 "G1 X60\n"
                                 "G18\n"
                                 "G1 X70 Z-3\n"
                                 "G17\n"
                                 "M5\n"
                                 "M4 S8000\n"
                                 "G1 X80 Y30 F500\n"
                                 "G1 X90\n"
                                 "G0 Z10\n"
                                 "M9\n"
                                 "M5\n"
                                 "M30\n";

QStringList lineTexts(const QList<SLineGProgram> &lines)
{
    QStringList out;
    for (const SLineGProgram &l : lines)
        out << l.text;
    return out;
}

// A started machine, switched on, with the program loaded.
bool ready(MachineFixture &m, const QString &program)
{
    return m.start() && m.switchOnSettled() && m.loadProgram(program);
}

const ZqGPoint nine = ZqGPoint(0, 0, 0, 0, 0, 0, 0, 0, 0);

// A square with blended corners, half circles in the three planes, a half
// turn of helix, spindle and coolant; it ends at X0 Y0 Z5.
const char *const endToEndProgram = "G21 G90 G17 G64 P0.05 Q0.05\n"
                                    "S10000 M3\n"
                                    "M8\n"
                                    "G0 X0 Y0 Z5\n"
                                    "G1 Z0 F600\n"
                                    "G1 X10 Y0\n"
                                    "G1 X10 Y10\n"
                                    "G1 X0 Y10\n"
                                    "G1 X0 Y0\n"
                                    "G2 X10 Y0 I5 J0\n"
                                    "G18 G3 X20 Z0 I5 K0\n"
                                    "G19 G2 Y10 Z0 J5 K0\n"
                                    "G17 G3 X20 Y0 Z-3 I0 J-5\n"
                                    "M9\n"
                                    "G0 Z5\n"
                                    "M5\n"
                                    "G0 X0 Y0\n"
                                    "M30\n";

// Units of one controller count, and of one step, with the fixture's drives.
constexpr double count = 60.0 / 1600 / 16;
constexpr double step = 60.0 / 1600;

double simAxis(MachineFixture &m, int axis)
{
    return m.sim.state(QString("axis %1").arg(axis), "pos").toDouble() * count;
}

// The calls the machine script completed that are M-codes, in order.
QStringList mCalls(const ThreadSpy &complete)
{
    QStringList out;
    for (const QString &c : spyTexts(complete, 0))
        if (QRegularExpression("^M\\d+\\(\\)$").match(c).hasMatch())
            out << c;
    return out;
}

qint64 simTime(MachineFixture &m)
{
    return qint64(m.sim.control("time").value(0).toDouble());
}

// Long slow moves with the spindle on: time enough to pause and resume.
const char *const slowProgram = "S1000 M3\nG1 X100 F100\nG1 X0\nG1 X100\nG1 X0\nM30\n";

// The operator's side of the machine script's questions: while one is open
// the event loop runs on, as under a modal box, for half a second of the
// simulator's time; then it answers.
class OperatorDialog : public QObject
{
    Q_OBJECT
public:
    std::function<void()> whileOpen;
    QStringList asked;
    bool answer = true;

    Q_INVOKABLE int question(const QString &text, const QString & = QString())
    {
        asked << text;
        whileOpen();
        return answer ? 1 : 0;
    }
};

bool hasRunTime(const ThreadSpy &messages)
{
    for (const QList<QVariant> &msg : messages)
        if (msg.at(2).toInt() == 1 && msg.at(1).toString().startsWith("prog" + QObject::tr("time: ")))
            return true;
    return false;
}

// Runs the loaded program from the line given (and fraction k inside it) to its end.
bool runToEnd(MachineFixture &m, int istart, float k, ThreadSpy &messages)
{
    const bool ok = m.machine->runGProgramKPoint(istart, k, false, nine, QString()) && (m.machine->startMov(), true)
           && waitFor([&] { return hasRunTime(messages) && !m.machine->isReadyRunList(); }, 60000);
    // A run that did not end says what the machine told meanwhile.
    if (!ok)
        for (const auto &message : messages)
            qWarning() << "message:" << message;
    return ok;
}
}

// Half way into line 20 (G1 X70 Z-3 in G18) or into the arc of line 17:
// the modal state there, the M-codes in force (the tool change with its own
// values), the approach to the middle of the move, the rest of it, and the
// entry into the run's own state (the line without text).
void tst_ZqGMachineRun::startAtPrelude_data()
{
    QTest::addColumn<int>("istart");
    QTest::addColumn<QStringList>("prelude");

    const QStringList mCodes = {"G40 G80", "M1000", "G90 G53 G0 Z150 //add veskar -up z", "F200", "S0", "T1", "D0", "H0",
                                "M6", "M3", "M7", "F200", "S12000", "T1", "D0", "H0"};
    const QStringList modal = {"G21 ", "G64 P0.05 Q0.05", "G80 ", "G90 ", "G94 ", "G98 ", "M1001"};
    QTest::newRow("line") << 20
                          << mCodes + QStringList{"G90 G53 G0 X65 Y20 //add veskar -mov xy",
                                                  "G90 G53 G0 A0 B0 C0 //add veskar -mov abc",
                                                  "G90 G0 Z7.5 //add veskar -mov z down G0",
                                                  "G90 G1 Z-2.5 F200 //add veskar -mov z down G1", "G1 ", "G18 "}
                                 + modal + QStringList{"X70Y20 Z-3 A0 B0 C0", ""};
    QTest::newRow("arc") << 17
                         << mCodes + QStringList{"G90 G53 G0 X42.928932 Y17.071068 //add veskar -mov xy",
                                                 "G90 G53 G0 A0 B0 C0 //add veskar -mov abc",
                                                 "G90 G0 Z8 //add veskar -mov z down G0",
                                                 "G90 G1 Z-2 F200 //add veskar -mov z down G1", "G2 ", "G17 "}
                                + modal + QStringList{"G2X50Y20 Z-2I7.071068 J-7.071068", ""};
}

void tst_ZqGMachineRun::startAtPrelude()
{
    QFETCH(int, istart);
    QFETCH(QStringList, prelude);
    MachineFixture m;
    QVERIFY(ready(m, modalProgram));
    m.machine->getGCode()->setPositionG28("Z", 150);
    QVERIFY(m.machine->runGProgramKPoint(istart, 0.5f, false, nine, QString()));
    const QList<SLineGProgram> lines = m.machine->getPreRunLines();
    QCOMPARE(lineTexts(lines), prelude);
    // Each M-code on the line that called it, the rest on the line after the start line.
    for (const SLineGProgram &l : lines) {
        const int own = l.text == "M6" ? 2 : l.text == "M3" ? 3 : l.text == "M7" ? 14 : istart + 1;
        QCOMPARE(l.index, own);
    }
}

// The M-codes of the lines before the start, and where the approach stands
// among them ("XY": the move over the start point).
void tst_ZqGMachineRun::startAtMCodes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("istart");
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QStringList>("order");

    const int mill = ZqGMachine::typeMill;
    QTest::newRow("M5 after M3") << "M3\nG1 X1 F100\nM5\nG1 X2\nG1 X3\n" << 4 << mill
                                 << QStringList{"M1000", "M5", "XY", "M1001"};
    QTest::newRow("M3, M8, M9") << "M3\nM8\nG1 X1 F100\nM9\nG1 X2\nG1 X3\n" << 5 << mill
                                << QStringList{"M1000", "M3", "M9", "XY", "M1001"};
    QTest::newRow("order of last occurrence") << "M8\nM3\nM9\nM8\nG1 X1 F100\nG1 X2\n" << 5 << mill
                                              << QStringList{"M1000", "M3", "M8", "XY", "M1001"};
    QTest::newRow("plasma: spindle after the approach") << "M3\nM8\nG1 X1 F100\nG1 X2\n" << 3
                                                        << int(ZqGMachine::typePlasma)
                                                        << QStringList{"M1000", "M8", "XY", "M3", "M1001"};
    QTest::newRow("tool change") << "G1 F250\nT2 M6\nG1 X1\nG1 X2\n" << 3 << mill
                                 << QStringList{"M1000", "M6", "XY", "M1001"};
    QTest::newRow("inside a sub-program") << "M98 P100\nG1 X2 F100\nG1 X3\nM30\nO100\nM8\nG1 X1 F100\nM99\n"
                                          << 2 << mill << QStringList{"M1000", "M8", "XY", "M1001"};
}

void tst_ZqGMachineRun::startAtMCodes()
{
    QFETCH(QString, program);
    QFETCH(int, istart);
    QFETCH(int, typeCode);
    QFETCH(QStringList, order);
    MachineFixture m;
    m.typeCode = typeCode;
    QVERIFY(ready(m, program));
    QVERIFY(m.machine->runGProgramKPoint(istart, 0, false, nine, QString()));
    const QList<SLineGProgram> lines = m.machine->getPreRunLines();
    QStringList seen;
    for (const SLineGProgram &l : lines) {
        if (l.text.startsWith('M'))
            seen << l.text;
        else if (l.text.endsWith("-mov xy"))
            seen << "XY";
    }
    QCOMPARE(seen, order);
}

// Lift to the G28 height within the Z limit, over the start point, down
// fast and then at a feed; line 3 starts at X20 Y0 Z-1 with F300 in force.
void tst_ZqGMachineRun::startAtApproach_data()
{
    QTest::addColumn<double>("g28Z");
    QTest::addColumn<double>("zMax");
    QTest::addColumn<double>("dist");
    QTest::addColumn<double>("feed");
    QTest::addColumn<QString>("lastMove");
    QTest::addColumn<QStringList>("approach");

    const QString xy = "G90 G53 G0 X20 Y0 //add veskar -mov xy";
    const QString abc = "G90 G53 G0 A0 B0 C0 //add veskar -mov abc";
    QTest::newRow("lift, fast then feed") << 150.0 << 1000.0 << 10.0 << 0.0 << "G1"
                                          << QStringList{"G90 G53 G0 Z150 //add veskar -up z", xy, abc,
                                                         "G90 G0 Z9 //add veskar -mov z down G0",
                                                         "G90 G1 Z-1 F300 //add veskar -mov z down G1"};
    QTest::newRow("lift held at the Z limit") << 150.0 << 100.0 << 10.0 << 0.0 << "G1"
                                              << QStringList{"G90 G53 G0 Z100 //add veskar -up z", xy, abc,
                                                             "G90 G0 Z9 //add veskar -mov z down G0",
                                                             "G90 G1 Z-1 F300 //add veskar -mov z down G1"};
    QTest::newRow("G28 below the machine: no lift") << -50.0 << 1000.0 << 10.0 << 0.0 << "G1"
                                                    << QStringList{xy, abc, "G90 G0 Z9 //add veskar -mov z down G0",
                                                                   "G90 G1 Z-1 F300 //add veskar -mov z down G1"};
    QTest::newRow("own approach feed") << 150.0 << 1000.0 << 2.5 << 120.0 << "G1"
                                       << QStringList{"G90 G53 G0 Z150 //add veskar -up z", xy, abc,
                                                      "G90 G0 Z1.5 //add veskar -mov z down G0",
                                                      "G90 G1 Z-1 F120 //add veskar -mov z down G1"};
    QTest::newRow("distance 0: one rapid") << 150.0 << 1000.0 << 0.0 << 0.0 << "G1"
                                           << QStringList{"G90 G53 G0 Z150 //add veskar -up z", xy, abc,
                                                          "G90 G0 Z-1 //add veskar -mov z down G0 only"};
    QTest::newRow("rapid in force: one rapid") << 150.0 << 1000.0 << 10.0 << 0.0 << "G0"
                                               << QStringList{"G90 G53 G0 Z150 //add veskar -up z", xy, abc,
                                                              "G90 G0 Z-1 //add veskar -mov z down G0 only"};
}

void tst_ZqGMachineRun::startAtApproach()
{
    QFETCH(double, g28Z);
    QFETCH(double, zMax);
    QFETCH(double, dist);
    QFETCH(double, feed);
    QFETCH(QString, lastMove);
    QFETCH(QStringList, approach);
    MachineFixture m;
    m.drives[2].maxPos = zMax;
    QVERIFY(ready(m, QString("G0 X0 Y0 Z5\nG1 Z-1 F300\n%1 X20\nG1 Y10\nG1 X0\n").arg(lastMove)));
    m.machine->setTruPositionDrive("Z", true);   // its limits hold
    m.machine->getGCode()->setPositionG28("Z", g28Z);
    m.machine->setDistG1StartAt(dist);
    m.machine->setFeedG1StartAt(feed);
    QVERIFY(m.machine->runGProgramKPoint(3, 0, false, nine, QString()));
    QStringList seen;
    for (const SLineGProgram &l : m.machine->getPreRunLines())
        if (l.text.contains("//add veskar"))
            seen << l.text;
    QCOMPARE(seen, approach);
}

// 0.1 + 0.2 - 0.3 leaves a residue of about 5.6e-17: written as it is, the
// exponent would read as an E word.
void tst_ZqGMachineRun::startAtZResidue()
{
    MachineFixture m;
    QVERIFY(ready(m, "G0 X0 Y0 Z0.1\nG91\nG1 Z0.2 F100\nG1 Z-0.3\nG90\nG1 X5\n"));
    QVERIFY(m.machine->runGProgramKPoint(5, 0, false, nine, QString()));
    QStringList down;
    for (const SLineGProgram &l : m.machine->getPreRunLines())
        if (l.text.contains("-mov z down"))
            down << l.text;
    QCOMPARE(down, (QStringList{"G90 G0 Z10 //add veskar -mov z down G0", "G90 G1 Z0 F100 //add veskar -mov z down G1"}));
}

// Started after a tool change with the tool just above the part: the tool
// goes up to the G28 height before the change is asked for, and over the
// start point only after it.
void tst_ZqGMachineRun::startAfterToolChangeLiftsBeforeAsking()
{
    MachineFixture m;
    m.mscript = "function M6() { DIALOG.question(\"Set tool 2\") }\n";
    QVERIFY(m.start());
    OperatorDialog dialog;
    QList<double> whenAsked;
    dialog.whileOpen = [&] { whenAsked = {simAxis(m, 0), simAxis(m, 2)}; };
    m.mengine->addObject(&dialog, "DIALOG");
    QVERIFY(m.switchOnSettled() && m.loadProgram("G0 X0 Y0 Z5\nG1 Z-1 F300\nT2 M6\nG1 X10\nG0 Z5\nM30\n"));
    m.machine->getGCode()->setPositionG28("Z", 50);
    QVERIFY(m.machine->runGCode("G90 G0 X5 Y5 Z1.6"));
    QTRY_VERIFY(qAbs(simAxis(m, 2) - 1.6) <= step && !m.machine->isReadyRunList());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 3, 0, messages));
    QCOMPARE(dialog.asked, QStringList{"Set tool 2"});
    QCOMPARE(whenAsked.size(), 2);
    QVERIFY2(qAbs(whenAsked.at(1) - 50) <= step, qPrintable(QString("Z %1").arg(whenAsked.at(1))));
    QVERIFY2(qAbs(whenAsked.at(0) - 5) <= step, qPrintable(QString("X %1").arg(whenAsked.at(0))));
    QVERIFY(qAbs(simAxis(m, 0) - 10) <= step && qAbs(simAxis(m, 2) - 5) <= step);
}

// A refused start reports why and leaves the interpreter as it was: units,
// distance mode and work system of the lines read before the refusal undone.
void tst_ZqGMachineRun::startRefused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("istart");
    QTest::addColumn<bool>("editedInView");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");

    QTest::newRow("after M30") << "G91 G20 G55\nG1 X1 F100\nM30\nG1 X2\n" << 3 << false
                               << "Error start program. Line start after M2/M30." << -1;
    QTest::newRow("G-code error before the start") << "G91 G20 G55\nG1 X[1+]\nG1 X2\n" << 2 << false
                                                   << "Error in G code on line 1: G1 X[1+]\n" << -1;
    QTest::newRow("sub-program missing") << "G91 G20 G55\nM98 P1234\nG1 X2\n" << 2 << false << "The sub-program O1234 is not in"
                                         << -1;
    QTest::newRow("error in a sub-program") << "G91 G20 G55\nM98 P100\nG1 X2\nM30\nO100\nG1 X[1+]\nM99\n" << 2
                                            << false << "Error in sub program on line 1: M98 P100\n" << -1;
    QTest::newRow("line beyond the program") << "G91 G20 G55\nG1 X1\n" << 4 << false << "" << 0;
    QTest::newRow("line after the closing mark") << "%\nG1 X1 F100\n%\nG1 X2\nG1 X3\n" << 4 << false << "" << 0;
    // A start from a script: the view, which asks the operator, is not asked.
    QTest::newRow("edits shown, not accepted") << "G91 G20 G55\nG1 X1\n" << 0 << true
                                               << "The program shown has edits that are not accepted" << 0;
}

void tst_ZqGMachineRun::startRefused()
{
    QFETCH(QString, program);
    QFETCH(int, istart);
    QFETCH(bool, editedInView);
    QFETCH(QString, message);
    QFETCH(int, code);
    MachineFixture m;
    QVERIFY(ready(m, program));
    m.program->setEditedInView(editedInView);
    ZqGCode *g = m.machine->getGCode();
    QVERIFY(!g->isGCode(91) && !g->isGCode(20));
    const int sc = g->getSC();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy runList(m.machine.get(), &ZqGMachine::changedReadyRunList);

    QVERIFY(!m.machine->runGProgramKPoint(istart, 0, false, nine, QString()));
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY(runList.isEmpty());
    QVERIFY(m.machine->getPreRunLines().isEmpty());
    QVERIFY(!g->isGCode(91) && !g->isGCode(20) && g->isGCode(90));
    QCOMPARE(g->getSC(), sc);
    // Refusals are told through the event loop: a mark posted after the
    // start arrives after whatever the start told.
    const QString mark = QStringLiteral("mark after the start");
    QVERIFY(QMetaObject::invokeMethod(m.machine.get(), "setMessage", Qt::QueuedConnection,
                                      Q_ARG(QObject *, nullptr), Q_ARG(QString, mark), Q_ARG(int, 1)));
    QVERIFY(waitFor([&] { return !messages.isEmpty() && messages.last().at(1).toString() == mark; }));
    messages.removeLast();
    QStringList told;
    for (const QList<QVariant> &mess : qAsConst(messages))
        told << mess.at(1).toString();
    QVERIFY2(told.size() == (message.isEmpty() ? 0 : 1), qPrintable(told.join(QStringLiteral(" | "))));
    if (!message.isEmpty()) {
        QVERIFY2(told.first().startsWith(message), qPrintable(told.first()));
        QCOMPARE(messages.first().at(2).toInt(), code);
    }
}

// A start far into a long program re-reads it with a progress dialog of
// the machine's window, keeps the events flowing meanwhile (a second start
// is refused then), and the dialog's cancel ends the start.
void tst_ZqGMachineRun::startAtShowsProgressInTheWindow()
{
    QString program;
    for (int i = 0; i < 12000; ++i)
        program += QString("G1 X%1 F600\n").arg(i % 50);
    MachineFixture m;
    QVERIFY(ready(m, program));
    QWidget window;
    window.show();
    m.machine->setWindow(&window);
    int ticks = 0;
    bool dialog = false;
    bool secondTried = false;
    bool secondStarted = false;
    bool clockKept = false;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        ++ticks;
        // A second start while the first reads its lines is refused, and the
        // first's run clock goes on: tried once that clock shows time.
        const qint64 ran = m.machine->getRunClock().elapsedMs;
        if (!secondTried && ran > 0) {
            secondTried = true;
            secondStarted = m.machine->runGProgramKPoint(0, 0, false, nine, QString());
            clockKept = m.machine->getRunClock().elapsedMs >= ran;
        }
        if (!secondTried)
            return;
        if (auto *d = window.findChild<QProgressDialog *>()) {
            dialog = d->labelText() == QObject::tr("preparation for launch");
            d->findChild<QPushButton *>()->click();
        }
    });
    tick.start(0);
    QVERIFY(!m.machine->runGProgramKPoint(11000, 0, false, nine, QString()));
    QVERIFY(ticks > 0);
    QVERIFY(secondTried);
    QVERIFY(!secondStarted);
    QVERIFY(clockKept);
    QVERIFY(dialog);
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY(!m.machine->isReadyRunList());
    QTRY_VERIFY(!window.findChild<QProgressDialog *>());
}

void tst_ZqGMachineRun::runTimeText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("3725 s") << qint64(3725400) << "01:02:05";
    QTest::newRow("over a day: hours go on") << qint64((25 * 3600 + 3 * 60 + 10) * 1000) << "25:03:10";
}

void tst_ZqGMachineRun::runTimeText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ZqGMachine::runTimeText(ms), text);
}

void tst_ZqGMachineRun::runsToTheEnd()
{
    MachineFixture m;
    QVERIFY(ready(m, endToEndProgram));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QCOMPARE(mCalls(complete), (QStringList{"M3()", "M8()", "M9()", "M5()", "M30()"}));
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY(qAbs(simAxis(m, 0) - 0) <= step);
    QVERIFY(qAbs(simAxis(m, 1) - 0) <= step);
    QVERIFY2(qAbs(simAxis(m, 2) - 5) <= step, qPrintable(QString::number(simAxis(m, 2))));
    QCOMPARE(m.program->getActivElement(), 0u);
    // Cutting with the spindle on: the square and its plunge, three half
    // circles and the helix; the rapids do not wear the tool.
    const double wear = m.machine->getGCode()->getDataCurToolNum("distWear", 0);
    QVERIFY2(wear > 104 && wear < 110, qPrintable(QString::number(wear)));
}

// The second "%" ends the program as the end of the file would: the move
// after it never runs.
void tst_ZqGMachineRun::closingMarkEndsTheRun()
{
    MachineFixture m;
    QVERIFY(ready(m, "%\nG1 X5 F600\n%\nG1 X50\n"));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QCOMPARE(mCalls(complete), QStringList{"M30()"});
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY2(qAbs(simAxis(m, 0) - 5) <= step, qPrintable(QString::number(simAxis(m, 0))));
}

// A program start saves the configuration once; when that fails the run
// still goes to its end, with a warning and no pause.
void tst_ZqGMachineRun::saveFailureAtStartOnlyWarns()
{
    MachineFixture m;
    QVERIFY(ready(m, "G1 X5 F600\nM30\n"));
    const QString blocked = ZqPaths::configFile("mmconfig.xml");
    QFile::remove(blocked);
    QVERIFY(QDir().mkdir(blocked));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy pause(m.machine.get(), &ZqGMachine::changedPause);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QStringList warnings;
    for (const QList<QVariant> &msg : messages)
        if (msg.at(2).toInt() == 0)
            warnings << msg.at(1).toString();
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains("mmconfig.xml"));
    QVERIFY(pause.isEmpty() && !m.machine->isPause());
}

// A start inside a later line ends where a run from the first line ended:
// inside the helix, and half way into the G18 move of the thirty-line program.
void tst_ZqGMachineRun::startAtEndsWhereFullRunEnds_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("istart");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("helix") << QString(endToEndProgram) << 12
                           << QStringList{"M1000()", "M3()", "M8()", "M1001()", "M9()", "M5()", "M30()"};
    QTest::newRow("modal changes") << QString(modalProgram) << 20
                                   << QStringList{"M1000()", "M6()", "M3()", "M7()", "M1001()", "M5()", "M4()",
                                                  "M9()", "M5()", "M30()"};
    // The prelude is read before the program's end is declared.
    QTest::newRow("inside the last line, no M30, no last line end")
        << QString("G0 X0 Y0 Z5\nG1 X10 F600\nG1 X20 Y4") << 2 << QStringList{"M1000()", "M1001()", "M30()"};
}

void tst_ZqGMachineRun::startAtEndsWhereFullRunEnds()
{
    QFETCH(QString, program);
    QFETCH(int, istart);
    QFETCH(QStringList, calls);
    MachineFixture m;
    QVERIFY(ready(m, program));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    const QList<double> end = {simAxis(m, 0), simAxis(m, 1), simAxis(m, 2)};

    // Away from the end first, so that reaching it again shows.
    QVERIFY(m.machine->runGCode("G90 G0 X5 Y5 Z20"));
    QTRY_VERIFY(qAbs(simAxis(m, 2) - 20) <= step && !m.machine->isReadyRunList());
    complete.clear();
    messages.clear();
    QVERIFY(runToEnd(m, istart, 0.5f, messages));
    QCOMPARE(mCalls(complete), calls);
    for (int axis = 0; axis < 3; ++axis)
        QVERIFY2(qAbs(simAxis(m, axis) - end.at(axis)) <= step,
                 qPrintable(QString("axis %1: %2, not %3").arg(axis).arg(simAxis(m, axis)).arg(end.at(axis))));
}

// The approach lines carry their own G90: the tool length applies to their
// Z in G91 too. Each start at line 4 (or inside it) ends where the whole
// run ends: X 20 and Z 0 of the program in the work system, the tool length
// (12.5) added by G43, taken by G44, none with G49.
void tst_ZqGMachineRun::startAtUnderToolLength_data()
{
    QTest::addColumn<QString>("sc");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<float>("k");
    QTest::addColumn<double>("endX");
    QTest::addColumn<double>("endZ");

    const QList<std::tuple<QString, double, double>> systems = {{"G54", 0, -5}, {"G55", 7, -9}};
    const QList<std::pair<QString, double>> tools = {{"G43", 12.5}, {"G44", -12.5}, {"G49", 0}};
    for (const auto &sc : systems)
        for (const auto &tool : tools)
            for (const QString mode : {"G90", "G91"})
                QTest::addRow("%s %s %s", qPrintable(std::get<0>(sc)), qPrintable(tool.first), qPrintable(mode))
                    << std::get<0>(sc) << tool.first << mode << 0.0f << 20 + std::get<1>(sc)
                    << std::get<2>(sc) + tool.second;
    QTest::newRow("G54 G43 G91 inside the line") << "G54" << "G43" << "G91" << 0.5f << 20.0 << -5 + 12.5;
    QTest::newRow("G55 G44 G91 inside the line") << "G55" << "G44" << "G91" << 0.5f << 27.0 << -9 - 12.5;
}

void tst_ZqGMachineRun::startAtUnderToolLength()
{
    QFETCH(QString, sc);
    QFETCH(QString, tool);
    QFETCH(QString, mode);
    QFETCH(float, k);
    QFETCH(double, endX);
    QFETCH(double, endZ);
    const QString moves = mode == "G91" ? "G1 X10 Z-1\nG1 X10 Z-1\n" : "G1 X10 Z1\nG1 X20 Z0\n";
    MachineFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    ZqGCode *g = m.machine->getGCode();
    g->setOffsetSC(1, ZqGPoint(0, 0, -5, 0, 0, 0, 0, 0, 0));
    g->setOffsetSC(2, ZqGPoint(7, 0, -9, 0, 0, 0, 0, 0, 0));
    g->setDataTool(1, "H", 12.5);
    QVERIFY(m.loadProgram(QString("%1 G0 X0 Y0 Z5\n%2 H1\nG1 Z2 F1200\n%3\n%4G90\nM30\n")
                              .arg(sc, tool, mode, moves)));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QVERIFY2(qAbs(simAxis(m, 0) - endX) <= step && qAbs(simAxis(m, 2) - endZ) <= step,
             qPrintable(QString("whole run: X %1 Z %2").arg(simAxis(m, 0)).arg(simAxis(m, 2))));

    QVERIFY(m.machine->runGCode("G90 G53 G0 X5 Z30"));
    QTRY_VERIFY(qAbs(simAxis(m, 2) - 30) <= step && !m.machine->isReadyRunList());
    messages.clear();
    QVERIFY(runToEnd(m, 4, k, messages));
    QVERIFY2(qAbs(simAxis(m, 0) - endX) <= step && qAbs(simAxis(m, 2) - endZ) <= step,
             qPrintable(QString("start at line 4: X %1 Z %2").arg(simAxis(m, 0)).arg(simAxis(m, 2))));
}

// A command given the moment the run list closes, before the planner has
// reported the stop that closing sent it, still runs.
void tst_ZqGMachineRun::commandAtTheEndOfARun()
{
    MachineFixture m;
    QVERIFY(ready(m, "G1 X5 F600\nM30\n"));
    bool sent = false;
    connect(m.machine.get(), &ZqGMachine::changedReadyRunList, this, [&](bool on) {
        if (!on && !sent)
            sent = m.machine->runGCode("G90 G0 X12");
    });
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QVERIFY(sent);
    QTRY_VERIFY(qAbs(simAxis(m, 0) - 12) <= step);
    QTRY_VERIFY(!m.machine->isReadyRunList() && !m.machine->isBusy());
}

// The machine script takes a script text (a periodic text of a button, say)
// just as the planner reports the command's move done: the closing of the
// run list waits for the text, and the text's end closes it. Left open, the
// planner stays running and every manual control stays off.
void tst_ZqGMachineRun::scriptTextHoldingTheEndOfACommand()
{
    MachineFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    // Connected after the machine's own queued reaction to the same report,
    // so the text is queued between that reaction and its run.
    std::atomic<bool> queued{false};
    connect(planner, &ZqModulePlanner::changedEmpty, planner, [&](bool empty) {
        if (empty && !queued)
            queued = m.mengine->runScript(QStringLiteral("var held = 1"));
    }, Qt::DirectConnection);
    QVERIFY(m.machine->runGCode("G91 G1 X1 F600"));
    QTRY_VERIFY(queued);
    QTRY_VERIFY(!m.machine->isReadyRunList() && !m.machine->isBusy());
    QTRY_COMPARE(planner->getStatus(), 0);
}

// A command given when the controller's reset is reported is refused with
// a message (the machine's reset for it would drop the command unseen); once
// the controller has its settings back and the machine is on and homed
// again, the same command runs.
void tst_ZqGMachineRun::commandAtAControllerReset()
{
    MachineFixture m;
    QVERIFY(m.start() && m.switchOnSettled());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    int atReset = -1;
    connect(m.machine.get(), &ZqGMachine::error, this, [&] {
        if (atReset < 0)
            atReset = m.machine->runGCode("G90 G0 X12");
    });
    QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    QTRY_VERIFY(atReset >= 0);
    QCOMPARE(atReset, 0);
    const QString refused = QObject::tr("Nothing was started: the controller is set up again after its reset.");
    QTRY_VERIFY(spyTexts(messages, 1).contains(refused));
    QTRY_VERIFY(!m.machine->isEnable());
    QVERIFY(m.switchOnSettled());
    QVERIFY2(m.machine->goDrivesFind(), qPrintable(spyTexts(messages, 1).join('|')));
    QTRY_VERIFY(m.machine->isTruPositionDrives() && !m.machine->isAuto());
    QTRY_VERIFY(m.machine->runGCode("G90 G0 X12"));
    QTRY_VERIFY(qAbs(simAxis(m, 0) - 12) <= step);
    QCOMPARE(spyTexts(messages, 1).count(QObject::tr("The controller has been reset.")), 1);
}

// The controller stops answering during a run: once the link's time-out
// declares it lost, one error says so and the run has ended; when it
// answers again nothing moves by itself.
void tst_ZqGMachineRun::controllerLostDuringARun()
{
    MachineFixture m;
    m.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(1000, 0); };
    QVERIFY(ready(m, slowProgram));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(simAxis(m, 0) > 2);

    const QString lost = QObject::tr("The controller does not answer.");
    const auto count = [&messages](const QString &start, int code) { return messageCount(messages, start, code); };
    QCOMPARE(m.sim.control("silence 8000").last(), QString("ok"));
    QTRY_COMPARE(count(lost, -1), 1);
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY(!m.machine->isReadyRunList());
    QTRY_VERIFY(!m.machine->isBusy());
    QVERIFY(!m.machine->runGCode("G90 G0 X50"));

    QTRY_VERIFY(m.device()->getModuleConnect()->isConnect());
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("0"));
    const QString held = m.sim.state("axis 0", "pos");
    const qint64 back = simTime(m);
    QTRY_VERIFY(simTime(m) > back + 1000);
    QCOMPARE(m.sim.state("axis 0", "pos"), held);
    QCOMPARE(count(lost, -1), 1);
    QVERIFY(count(QObject::tr("Detect maximal ping Ethernet."), 1) <= 1);
}

// The link is silent for longer than the controller's time-out (its clock
// runs ten times faster) but not the host's: the controller stops the run by
// itself, and the run ends with an error that says so.
void tst_ZqGMachineRun::controllerStopsARunByItself()
{
    MachineFixture m;
    m.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(2000, 0); };
    QVERIFY(ready(m, slowProgram));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(simAxis(m, 0) > 2);

    QCOMPARE(m.sim.control("silence 600").last(), QString("ok"));
    const auto errors = [&messages](const QString &text) { return messageCount(messages, text, -1); };
    QTRY_COMPARE(errors(QObject::tr("The controller stopped the run by itself.")), 1);
    QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isReadyRunList() && !m.machine->isBusy());
    QCOMPARE(errors(QObject::tr("The controller does not answer.")), 0);
    QCOMPARE(m.sim.state("planner", "status"), QString("0"));
}

// The controller stops the planner by itself for a cause it has a message
// of its own for: the safe probe touching, the operator's stop button on the
// planner's stop input. The run ends as a stop, not as an unexplained one.
void tst_ZqGMachineRun::inputStopsARun_data()
{
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("told");
    QTest::newRow("safe probe") << true << QObject::tr("Warning! Detect safe inProbe");
    QTest::newRow("stop input") << false << QString();
}
void tst_ZqGMachineRun::inputStopsARun()
{
    QFETCH(bool, probe);
    QFETCH(QString, told);
    MachineFixture m;
    m.inputs.probe = 4;
    m.inputs.stop = 5;
    // Slow enough that the stop input comes long before the end of the move.
    QVERIFY(ready(m, "G1 Z-5 F30\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    if (probe) {
        m.machine->setSafeProbe(true);
        QCOMPARE(m.sim.control(QString("surface 2 %1 -").arg(qRound(-1 / count))).last(), QString("ok"));
    }
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    if (!probe) {
        QTRY_VERIFY(simAxis(m, 2) < -1);
        QCOMPARE(m.sim.control("input 5 1").last(), QString("ok"));
    }
    QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isReadyRunList() && !m.machine->isBusy());
    QVERIFY(simAxis(m, 2) > -5 + count);
    if (probe)
        QVERIFY(qAbs(simAxis(m, 2) + 1) <= 2 * count);
    if (!told.isEmpty())
        QCOMPARE(messageCount(messages, told, 0), 1);
    QCOMPARE(messageCount(messages, QObject::tr("The controller stopped the run by itself."), -1), 0);
    QCOMPARE(m.sim.state("planner", "status"), QString("0"));
}

// The controller resets during a run: the run ends with the reset's error,
// and once the settings are back nothing moves by itself.
void tst_ZqGMachineRun::controllerResetDuringARun()
{
    MachineFixture m;
    QVERIFY(ready(m, slowProgram));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(simAxis(m, 0) > 2);

    QCOMPARE(m.sim.control("reboot").last(), QString("ok"));
    QTRY_VERIFY(spyTexts(messages, 1).contains(QObject::tr("The controller has been reset.")));
    QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isReadyRunList() && !m.machine->isBusy());
    QVERIFY(m.roundTrip());
    const QString held = m.sim.state("axis 0", "pos");
    const qint64 back = simTime(m);
    QTRY_VERIFY(simTime(m) > back + 1000);
    QCOMPARE(m.sim.state("axis 0", "pos"), held);
    QCOMPARE(m.sim.state("planner", "status"), QString("0"));
}

void tst_ZqGMachineRun::pauseResumeStopReset()
{
    MachineFixture m;
    QVERIFY(ready(m, slowProgram));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(simAxis(m, 0) > 2);

    m.machine->setPause(true);
    QTRY_VERIFY(spyTexts(complete, 0).contains("PAUSE()"));
    QVERIFY(m.machine->isPause());
    const QStringList paused = spyTexts(messages, 1).filter("pause");
    QCOMPARE(paused.size(), 1);
    QVERIFY2(QRegularExpression("^Program set pause: \"prog\" line: \\d+$").match(paused.at(0)).hasMatch(),
             qPrintable(paused.at(0)));
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("2"));
    const QString held = m.sim.state("axis 0", "pos");
    const qint64 pausedAt = simTime(m);
    QTRY_VERIFY(simTime(m) > pausedAt + 500);
    QCOMPARE(m.sim.state("axis 0", "pos"), held);

    // Switched off by hand during the pause: the spindle turns again first.
    m.machine->setStateSpindle(0);
    complete.clear();
    m.machine->startMov();
    QTRY_COMPARE(spyTexts(complete, 0), (QStringList{"M3()", "CONTINUE()"}));
    QTRY_VERIFY(m.sim.state("axis 0", "pos") != held);
    QVERIFY(!m.machine->isPause());

    complete.clear();
    m.machine->stopMov();
    QTRY_VERIFY(spyTexts(complete, 0).contains("STOP()"));
    QVERIFY(!m.machine->isRunGProgram());
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("0"));

    // Reset in the middle of the next run.
    QTRY_VERIFY(!m.machine->isReadyRunList());
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(m.sim.state("planner", "status") == "1");
    complete.clear();
    messages.clear();
    m.machine->reset();
    QTRY_VERIFY(spyTexts(complete, 0).contains("RESET()"));
    QVERIFY(spyTexts(messages, 1).value(0).startsWith(QObject::tr("The machine has been reset") + ", program: \"prog\""));
    QVERIFY(!m.machine->isRunGProgram());
    QVERIFY(!m.machine->isPause());
    QVERIFY(!m.machine->isReadyRunList());
    QVERIFY(m.machine->getPreRunLines().isEmpty());
    QTRY_COMPARE(m.sim.state("planner", "status"), QString("0"));
    QTRY_VERIFY(!m.machine->isBusy());
}

// With repeats to be skipped, an M3 while the spindle already turns
// clockwise is not run again, and the message names the call.
void tst_ZqGMachineRun::repeatedSpindleCallIgnored()
{
    MachineFixture m;
    QVERIFY(ready(m, "S1000 M3\nG1 X1 F600\nM3\nG1 X2\nM30\n"));
    m.machine->setIgnoreRScriptM345(true);
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QCOMPARE(spyTexts(complete, 0).count("M3()"), 1);
    QCOMPARE(spyTexts(messages, 1).filter("Re-execution"), QStringList{"Re-execution of the script was ignored: M3()"});
}

// After a stop the program goes on at the line it stopped in, after the
// given lines, and runs to its end.
void tst_ZqGMachineRun::continueAfterStop()
{
    MachineFixture m;
    QVERIFY(ready(m, "S1000 M3\nG1 X100 F600\nG1 X0\nG1 X100\nG1 X0\nM30\n"));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY_WITH_TIMEOUT(m.program->getLastMovElement() == 2, 30000);
    m.machine->stopMov();
    QTRY_VERIFY(spyTexts(complete, 0).contains("STOP()"));
    QTRY_VERIFY(!m.machine->isReadyRunList());

    complete.clear();
    QVERIFY(m.machine->continueGProgram("M8"));
    m.machine->startMov();
    QVERIFY(waitFor([&] { return hasRunTime(messages) && !m.machine->isReadyRunList(); }, 60000));
    QCOMPARE(mCalls(complete), (QStringList{"M8()", "M30()"}));
    QVERIFY(qAbs(simAxis(m, 0) - 0) <= step);
}

void tst_ZqGMachineRun::resumeRefusedByEmergencyStop()
{
    MachineFixture m;
    m.inputs.emgStop = 5;
    QVERIFY(ready(m, slowProgram));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
    m.machine->startMov();
    QTRY_VERIFY(simAxis(m, 0) > 2);
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    m.machine->setPause(true);
    QTRY_VERIFY(spyTexts(complete, 0).contains("PAUSE()"));

    QCOMPARE(m.sim.control("input 5 1").last(), QString("ok"));
    auto *axes = m.module<ZqModuleAxis>(ZqModule::typeMAxis);
    QTRY_VERIFY(axes->getInput(ZqModuleAxis::inMAXIS_EMGStop)->isNow());
    messages.clear();
    const QString warning = QObject::tr("Cannot continue move if %1 is activ.").arg("inEMGStop")
                            + QObject::tr("Check input number:")
                            + axes->getInput(ZqModuleAxis::inMAXIS_EMGStop)->getIndexStr(true);
    // A resume asked before the machine has taken PAUSE()'s end (queued) is
    // dropped without a word, so ask as an operator would, until answered.
    QTRY_VERIFY((m.machine->startMov(), spyTexts(messages, 1).contains(warning)));
    QVERIFY(m.machine->isPause());
}


void tst_ZqGMachineRun::programStopWaitsForTheOperator_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("answer");
    QTest::newRow("M0, go on") << "M0" << "M0()" << true;
    QTest::newRow("M00, reset") << "M00" << "M0()" << false;
    QTest::newRow("M1, go on") << "M1" << "M1()" << true;
    QTest::newRow("M01, reset") << "M01" << "M1()" << false;
}

// The stop words reach functions of their own, which hold the program with
// the spindle stopped while the operator looks; the answer goes on with the
// spindle turning as before, or resets the machine where it stands.
void tst_ZqGMachineRun::programStopWaitsForTheOperator()
{
    QFETCH(QString, word);
    QFETCH(QString, call);
    QFETCH(bool, answer);
    MachineFixture m;
    m.mscript = "function M30() {}\n";   // the end of the program leaves the spindle as it is
    QVERIFY(m.start());
    OperatorDialog dialog;
    dialog.answer = answer;
    int spindleWhileOpen = -2;
    double xOpened = -1, xAnswered = -1;
    dialog.whileOpen = [&] {
        spindleWhileOpen = m.machine->getStateSpindle();
        xOpened = simAxis(m, 0);
        const qint64 opened = simTime(m);
        waitFor([&] { return simTime(m) > opened + 500; });
        xAnswered = simAxis(m, 0);
    };
    m.mengine->addObject(&dialog, "DIALOG");
    QVERIFY(m.switchOnSettled() && m.loadProgram("S1000 M3\nG1 X5 F600\n" + word + "\nG1 X10\nM30\n"));
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()) && (m.machine->startMov(), true));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.asked.size(), 1, 30000);
    QVERIFY(!spyTexts(messages, 1).join('|').contains("function script undefined"));
    QCOMPARE(spindleWhileOpen, 0);
    QVERIFY2(qAbs(xOpened - 5) <= step, qPrintable(QString::number(xOpened)));
    QCOMPARE(xAnswered, xOpened);
    if (answer) {
        QTRY_VERIFY_WITH_TIMEOUT(hasRunTime(messages) && !m.machine->isReadyRunList(), 60000);
        QCOMPARE(mCalls(complete), (QStringList{"M3()", call, "M30()"}));
        QVERIFY(qAbs(simAxis(m, 0) - 10) <= step);
        QCOMPARE(m.machine->getStateSpindle(), 1);
    } else {
        QTRY_VERIFY(spyTexts(complete, 0).contains("RESET()"));
        QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isBusy());
        QVERIFY(qAbs(simAxis(m, 0) - 5) <= step);
        QCOMPARE(m.machine->getStateSpindle(), 0);
    }
}

void tst_ZqGMachineRun::latheToolChangeHoldsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("movesBefore");   // of the lines before the T word
    // X (radius) and Z in machine coordinates: the end of the first move
    // after the question, and where the machine ends.
    QTest::addColumn<QPointF>("next");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<int>("offsetRow");     // in force at the end
    const QString change = "G7\nT0202\nG0 X60 Z-30\nG1 X40 F200\n";
    QTest::newRow("T0202, Yes") << change << true << 0 << QPointF(29, -29.5) << QPointF(19, -29.5) << 2;
    QTest::newRow("T0202, No") << change << false << 0 << QPointF() << QPointF(0, 0) << 1;
    // The move in the T word's own line goes with the new tool too.
    QTest::newRow("T0202 X40") << "G7\nG0 X60 Z-30\nT0202 X40\nG1 Z-40 F200\n" << true << 1 << QPointF(19, -29.5)
                               << QPointF(19, -39.5) << 2;
    // The new tool goes to the point the old one stands at: that move moves.
    QTest::newRow("T0101, T0202, same point")
        << "G7\nT0101\nG0 X60 Z-30\nT0202\nG0 X60 Z-30\nG1 X40 F200\n" << true << 1 << QPointF(29, -29.5)
        << QPointF(19, -29.5) << 2;
    // T0101 is the tool in place already: only T0100 asks.
    QTest::newRow("T0101 then T0100") << "G7\nT0101\nG0 X60 Z-30\nT0100\nG1 X40 F200\nM30\n" << true << 1
                                      << QPointF(20, -30) << QPointF(20, -30) << 0;
}

// A lathe's T word is a tool change: the program stops being fed, the moves
// before it end, and only the answer lets the lines after it be worked out,
// with the new tool's offsets. No leaves the machine where it stood. The
// change asks once, and a question its run did not answer is not asked by
// the next program.
void tst_ZqGMachineRun::latheToolChangeHoldsTheProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, answer);
    QFETCH(int, movesBefore);
    QFETCH(QPointF, next);
    QFETCH(QPointF, end);
    QFETCH(int, offsetRow);
    MachineFixture m;
    m.typeCode = ZqGMachine::typeTurn;
    XZMoves recorded(m);
    const auto movesSent = [&recorded] { return recorded.list(); };
    QVERIFY(m.start());
    OperatorDialog dialog;
    dialog.answer = answer;
    QList<int> movesAnswered;
    dialog.whileOpen = [&] {
        const qint64 opened = simTime(m);
        waitFor([&] { return simTime(m) > opened + 500; });
        movesAnswered << movesSent().size();
    };
    m.mengine->addObject(&dialog, "DIALOG");
    ZqGCode *g = m.machine->getGCode();
    g->setTool(0, {{"Xo", 0}, {"Zo", 0}});
    g->setTool(1, {{"Xo", 2}, {"Zo", -1}});
    g->setTool(2, {{"Xo", -1}, {"Zo", 0.5}});
    g->setCurTool(1);
    g->setT(1);
    g->setOffsetTool(1);
    QVERIFY(m.switchOnSettled() && m.loadProgram(program));
    // The interpreter's tool changes are told once the machine's locks are
    // released (the drop of a question at a stop, a line read again after
    // its change): a receiver may call back into the machine. Asked from
    // another thread, so that a lock still held shows as a wait, not as a
    // deadlock.
    std::atomic<int> told{0}, toldUnderLock{0};
    QMutex askedMutex;
    std::vector<std::future<QString>> asked;
    QObject listener;
    connect(
        g, &ZqGCode::changedTool, &listener,
        [&] {
            ++told;
            auto call = std::async(std::launch::async, [&m] { return m.machine->getRunMGCodeCall(); });
            if (call.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
                ++toldUnderLock;
            QMutexLocker lock(&askedMutex);
            asked.push_back(std::move(call));
        },
        Qt::DirectConnection);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()) && (m.machine->startMov(), true));
    if (answer)
        QTRY_VERIFY_WITH_TIMEOUT(hasRunTime(messages) && !m.machine->isReadyRunList(), 60000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.asked.isEmpty() && !m.machine->isRunGProgram() && !m.machine->isBusy(), 30000);
    QCOMPARE(movesAnswered, QList<int>{movesBefore});
    const QList<QPointF> sent = movesSent();
    if (answer) {
        QVERIFY(sent.size() > movesBefore);
        QCOMPARE(sent.at(movesBefore), next);
    } else {
        QCOMPARE(sent.size(), 0);
    }
    QVERIFY2(qAbs(simAxis(m, 0) - end.x()) <= step, qPrintable(QString::number(simAxis(m, 0))));
    QVERIFY2(qAbs(simAxis(m, 2) - end.y()) <= step, qPrintable(QString::number(simAxis(m, 2))));
    QCOMPARE(g->getOffsetTool(), offsetRow);
    QVERIFY(told > 0);
    QCOMPARE(toldUnderLock.load(), 0);

    // The next program names no tool.
    QVERIFY(m.loadProgram("G0 X10\nM30\n"));
    messages.clear();
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()) && (m.machine->startMov(), true));
    QTRY_VERIFY_WITH_TIMEOUT((hasRunTime(messages) && !m.machine->isReadyRunList()) || dialog.asked.size() > 1, 60000);
    QCOMPARE(dialog.asked.size(), 1);
}

// A mill's tool change whose script selects the new tool's offsets: the
// move to the point the old tool stands at brings the new one there, and
// the feed after it runs along X only.
void tst_ZqGMachineRun::millToolChangeMovesToTheSamePoint()
{
    MachineFixture m;
    m.mscript = "function M6() { GCODE.setCurTool(GCODE.getT()); GCODE.setOffsetTool(GCODE.getT()); }";
    XZMoves sent(m);
    QVERIFY(m.start());
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"Xo", 2}, {"Zo", -1}});
    g->setTool(2, {{"Xo", -1}, {"Zo", 0.5}});
    QVERIFY(m.switchOnSettled() && m.loadProgram("T1 M6\nG0 X60 Z-30\nT2 M6\nG0 X60 Z-30\nG1 X40 F600\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QCOMPARE(sent.list(), (QList<QPointF>{{62, -31}, {59, -29.5}, {39, -29.5}}));
    QVERIFY2(qAbs(simAxis(m, 0) - 39) <= step, qPrintable(QString::number(simAxis(m, 0))));
    QVERIFY2(qAbs(simAxis(m, 2) + 29.5) <= step, qPrintable(QString::number(simAxis(m, 2))));
}

// M99 in the main program ends the run there: the sub-program's block after
// it runs only when called, and no script is asked for an M99.
void tst_ZqGMachineRun::mainProgramM99EndsTheRun()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled()
            && m.loadProgram("G1 X1 F600\nM98 P100\nM99\nO100\nG91 G1 X5\nG90\nM99\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QVERIFY2(qAbs(simAxis(m, 0) - 6) <= step, qPrintable(QString::number(simAxis(m, 0))));
    QVERIFY(!spyTexts(messages, 1).join('|').contains("M99"));
}

// The interpreter's tool and system changes are told once the machine's
// locks are released, whichever thread works the interpreter: the pipeline
// reading T, D, H and system words, a stop dropping a lathe's tool request
// read ahead. A receiver finds none of the locks held, in any build, and
// may take one.
void tst_ZqGMachineRun::interpreterTellsWithNoLockHeld_data()
{
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("stop");
    QTest::newRow("mill: T, D, H and systems") << int(ZqGMachine::typeMill)
                                               << "G55\nT2 D2 H2\nG0 X5\nG54\nT3 D3\nG1 X0 F600\nM30\n" << false;
    QTest::newRow("lathe: stopped before its T word") << int(ZqGMachine::typeTurn)
                                                      << "G7\nG1 X20 F60\nT0202\nG1 Z-10\n" << true;
}

void tst_ZqGMachineRun::interpreterTellsWithNoLockHeld()
{
    QFETCH(int, typeCode);
    QFETCH(QString, program);
    QFETCH(bool, stop);
    MachineFixture m;
    m.typeCode = typeCode;
    QVERIFY(m.start() && m.switchOnSettled() && m.loadProgram(program));
    std::atomic<int> told{0}, underLock{0};
    const auto receiver = [&] {
        ++told;
        if (!ZqGMachineLocker::noneHeld()) {
            ++underLock;
            return;
        }
        m.machine->getRunMGCodeCall();   // takes one
    };
    QObject listener;
    connect(m.machine->getGCode(), &ZqGCode::changedTool, &listener, receiver, Qt::DirectConnection);
    connect(m.machine->getGCode(), &ZqGCode::changedSC, &listener, receiver, Qt::DirectConnection);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    if (stop) {
        QVERIFY(m.machine->runGProgramKPoint(0, 0, false, nine, QString()));
        m.machine->startMov();
        QTRY_VERIFY(simAxis(m, 0) > 1);
        m.machine->stopMov();
        QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isBusy());
    } else {
        QVERIFY(runToEnd(m, 0, 0, messages));
    }
    QVERIFY(told > 0);
    QCOMPARE(underLock.load(), 0);
}

// An M99 that closes a sub-program's block standing before the main part
// ends the block, not the run: the run goes on to X5 and ends at its M30.
void tst_ZqGMachineRun::blockBeforeTheMainPartEndsOnlyItself()
{
    MachineFixture m;
    XZMoves sent(m);
    QVERIFY(m.start());
    // A rapid to X5: no corner blended into the move to X30.
    QVERIFY(m.switchOnSettled() && m.loadProgram("O100\nG1 X30 F600\nM99\nG0 X5\nM30\n"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy complete(m.mengine.get(), &ZqEVScript::complete);
    QVERIFY(runToEnd(m, 0, 0, messages));
    QCOMPARE(sent.list(), (QList<QPointF>{{30, 0}, {5, 0}}));
    QCOMPARE(mCalls(complete), QStringList{"M30()"});
    QVERIFY2(qAbs(simAxis(m, 0) - 5) <= step, qPrintable(QString::number(simAxis(m, 0))));
}

QTEST_MAIN(tst_ZqGMachineRun)
#include "tst_zqgmachinerun.moc"
