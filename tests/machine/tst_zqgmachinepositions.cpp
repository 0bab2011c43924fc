#include "machinefixture.h"
#include "threadspy.h"
#include "zqaxis.h"
#include "zqgdrive.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

class tst_ZqGMachinePositions : public QObject
{
    Q_OBJECT

private slots:
    void lookup();
    void setCurPositionSC_data();
    void setCurPositionSC();
    void setCurPositionSCT_data();
    void setCurPositionSCT();
    void workZeroBeyondTheBound();
    void nonFinitePositionRefused_data();
    void nonFinitePositionRefused();
    void positionsAfterMoves();
    void commandStartsWhereMachineStands_data();
    void commandStartsWhereMachineStands();
    void positionText();
    void settingPositionClearsHomed();
    void initGDrives();
    void stateDuringARunIsWholeLines();
};

namespace {
const QStringList coordinates = {"X", "Y", "Z", "A"};

// Puts the machine at p (X, Y, Z, A) and waits until the controller has it.
bool placeAt(MachineFixture &m, const ZqGPoint &p)
{
    for (const QString &c : coordinates)
        m.machine->setCurPosition(c, p.get(c));
    return waitFor([&m] {
        const QList<ZqDrive *> drives = m.machine->getDriveList();
        return std::none_of(drives.begin(), drives.end(), [](ZqDrive *d) { return d->isFlag(DRF_SETPOS); });
    });
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

QString differences(const ZqGPoint &a, const ZqGPoint &b)
{
    return a.toString(true) + " != " + b.toString(true);
}

bool nearPoint(const ZqGPoint &a, const ZqGPoint &b)
{
    return (a - b).getR() < 1e-9;
}
}

// A drive named apart from its letter; a missing name resets the machine
// only when the caller asks for the report.
void tst_ZqGMachinePositions::lookup()
{
    MachineFixture m;
    m.drives = {{"X", "0"}, {"SPIN", "1"}, {"Z", "2"}};
    QVERIFY(m.start());
    auto *spin = qobject_cast<ZqGDrive *>(m.machine->getDrive("SPIN"));
    spin->setGName("y");
    QCOMPARE(m.machine->getGDrive("Y", false), spin);
    QCOMPARE(m.machine->getNameGDrive("y"), QString("SPIN"));
    QCOMPARE(m.machine->getNameDriveGDrive("Y"), QString("SPIN"));
    QCOMPARE(m.machine->getNameDriveGDrive("SPIN"), QString("SPIN"));
    QCOMPARE(m.machine->getNameGDrive("A"), QString());
    QCOMPARE(m.machine->getDrive("spin", false), spin);

    ThreadSpy errors(m.machine.get(), &ZqGMachine::error);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(!m.machine->getGDrive("A", false));
    QVERIFY(!m.machine->getDrive("Q", false));
    QVERIFY(m.machine->getGDrive("x", true));
    QVERIFY(!m.machine->getGDrive("B", true));
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY(!m.machine->getDrive("nothing", true));
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.at(0).at(1).toString(), QString("error name drive"));
}

// G54 at 2, 3, 1; tool 1 is 5 long. The other coordinates read the same
// before and after.
void tst_ZqGMachinePositions::setCurPositionSC_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<double>("rot");
    QTest::addColumn<double>("heightMap");
    QTest::addColumn<ZqGPoint>("machine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pos");
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<double>("reading");

    const ZqGPoint at(10, 0, 0, 90, 0, 0, 0, 0, 0);
    const ZqGPoint start(2, 3, 1, 0, 0, 0, 0, 0, 0);
    QTest::newRow("X") << QStringList() << 0.0 << 0.0 << at << "X" << 0.0 << ZqGPoint(10, 3, 1, 0, 0, 0, 0, 0, 0)
                       << 0.0;
    QTest::newRow("X in a turned system") << QStringList() << 30.0 << 0.0 << at << "X" << 0.0
                                          << ZqGPoint(6.700961894323343, 5.714101615137754, 1, 0, 0, 0, 0, 0, 0)
                                          << 0.0;
    QTest::newRow("A never turns") << QStringList() << 30.0 << 0.0 << at << "A" << 0.0
                                   << ZqGPoint(2, 3, 1, 90, 0, 0, 0, 0, 0) << 0.0;
    QTest::newRow("Z with tool length and height map")
        << QStringList{"G43 H1"} << 0.0 << 0.2 << at << "Z" << 0.0 << ZqGPoint(2, 3, -5.2, 0, 0, 0, 0, 0, 0) << 0.2;
    QTest::newRow("X on the diameter") << QStringList{"G7"} << 0.0 << 0.0 << at << "X" << 20.0
                                       << ZqGPoint(0, 3, 1, 0, 0, 0, 0, 0, 0) << 10.0;
    QTest::newRow("G53 moves nothing") << QStringList{"G53"} << 30.0 << 0.0 << at << "X" << 0.0 << start << 10.0;
    QTest::newRow("lower case names nothing") << QStringList() << 30.0 << 0.0 << at << "x" << 0.0 << start
                                              << 5.42820323027551;
}

void tst_ZqGMachinePositions::setCurPositionSC()
{
    QFETCH(QStringList, setup);
    QFETCH(double, rot);
    QFETCH(double, heightMap);
    QFETCH(ZqGPoint, machine);
    QFETCH(QString, name);
    QFETCH(double, pos);
    QFETCH(ZqGPoint, offset);
    QFETCH(double, reading);
    MachineFixture m;
    m.drives << MachineFixture::Drive{"A", "3", 1};
    // Diameter programming is a turning code.
    if (setup.contains("G7"))
        m.typeCode = ZqGMachine::typeTurn;
    QVERIFY(m.start());
    QFile program(m.dir.filePath("part.v2.nc"));
    QVERIFY(program.open(QIODevice::WriteOnly) && program.write("G0 X1\n") > 0);
    program.close();
    QVERIFY(m.program->loadFile(program.fileName(), false));
    ZqGCode *g = m.machine->getGCode();
    const ZqGPoint start(2, 3, 1, 0, 0, 0, 0, 0, 0);
    g->setOffsetSC(1, start);
    g->setRotSC(1, rot);
    g->setDataTool(1, "H", 5);
    m.machine->findChild<ZqHeightMap *>()->setDefaultValue(heightMap);
    for (const QString &line : setup)
        QCOMPARE(g->loadStr(line), QString());
    QVERIFY(placeAt(m, machine));
    QMap<QString, double> before;
    for (const QString &c : coordinates)
        before[c] = m.machine->getCurPositionSC(c);

    m.machine->setCurPositionSC(name, pos);
    QVERIFY2(nearPoint(g->getOffsetSC(1), offset), qPrintable(differences(g->getOffsetSC(1), offset)));
    QVERIFY(near(m.machine->getCurPositionSC(name), reading));
    for (const QString &c : coordinates)
        if (c != name)
            QVERIFY2(near(m.machine->getCurPositionSC(c), before[c]), qPrintable(c));
    const bool moved = offset != start || name == "x";
    QCOMPARE(g->getDataSCStr(1, "GProgram", "none"), moved ? QString("part") : QString("none"));
}

// Tool 1 is the offset tool (1 everywhere, 5 long), tool 2 the current
// tool (7 everywhere); the machine stands at 10, 20, 30.
void tst_ZqGMachinePositions::setCurPositionSCT_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pos");
    QTest::addColumn<QString>("column");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("reading");
    QTest::newRow("X") << "" << "X" << 0.0 << "Xo" << 10.0 << 0.0;
    QTest::newRow("Y from the row it writes") << "" << "Y" << 4.0 << "Yo" << 16.0 << 4.0;
    QTest::newRow("Z under the tool length") << "G43 H1" << "Z" << 0.0 << "Zo" << 25.0 << 0.0;
    QTest::newRow("X on the diameter") << "G7" << "X" << 20.0 << "Xo" << 0.0 << 10.0;
}

void tst_ZqGMachinePositions::setCurPositionSCT()
{
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(double, pos);
    QFETCH(QString, column);
    QFETCH(double, value);
    QFETCH(double, reading);
    MachineFixture m;
    m.drives << MachineFixture::Drive{"A", "3", 1};
    if (setup == "G7")
        m.typeCode = ZqGMachine::typeTurn;
    QVERIFY(m.start());
    ZqGCode *g = m.machine->getGCode();
    for (int tool : {1, 2})
        for (const char *c : {"Xo", "Yo", "Zo"})
            g->setDataTool(tool, c, tool == 1 ? 1 : 7);
    g->setDataTool(1, "H", 5);
    g->setOffsetTool(1);
    g->setCurTool(2);
    if (!setup.isEmpty())
        QCOMPARE(g->loadStr(setup), QString());
    QVERIFY(placeAt(m, ZqGPoint(10, 20, 30, 0, 0, 0, 0, 0, 0)));

    m.machine->setCurPositionSCT(name, pos);
    QCOMPARE(g->getDataToolNum(1, column, -1), value);
    QCOMPARE(g->getDataToolNum(2, column, -1), 7.0);
    QVERIFY(near(m.machine->getCurPositionSC(name), reading));
    QVERIFY(near(m.machine->getCurPositionSCT(name), reading - 7));
    const ZqData before = g->getDataTools();
    m.machine->setCurPositionSCT("A", 5);
    QCOMPARE(g->getDataTools().getData(1), before.getData(1));
}

// A work zero whose offset the interpreter would refuse (under a long
// negative tool length the offset passes the entry's own bound) would make
// every later move of the system refused: the old offset stays, and the
// operator is told why.
void tst_ZqGMachinePositions::workZeroBeyondTheBound()
{
    MachineFixture m;
    QVERIFY(m.start());
    ZqGCode *g = m.machine->getGCode();
    const ZqGPoint offset(2, 3, 1, 0, 0, 0, 0, 0, 0);
    g->setOffsetSC(1, offset);
    g->setDataTool(1, "H", -5e8);
    QCOMPARE(g->loadStr("G43 H1"), QString());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);

    m.machine->setCurPositionSC("Z", -6e8);
    QVERIFY2(nearPoint(g->getOffsetSC(1), offset), qPrintable(differences(g->getOffsetSC(1), offset)));
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY2(messages.first().at(1).toString().startsWith("Position Z refused for G54: offset"),
             qPrintable(messages.first().at(1).toString()));
    QCOMPARE(messages.first().at(2).toInt(), -1);
}

void tst_ZqGMachinePositions::nonFinitePositionRefused_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pos");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("work Z NaN") << "SC" << "Z" << nan;
    QTest::newRow("work X infinity") << "SC" << "X" << -inf;
    QTest::newRow("tool offset Z NaN") << "SCT" << "Z" << nan;
    QTest::newRow("machine X NaN") << "machine" << "X" << nan;
}

// A script's NaN or infinity changes no work offset, no tool offset and no
// position: before, G54 Z read "nan" until its table cell was edited.
void tst_ZqGMachinePositions::nonFinitePositionRefused()
{
    QFETCH(QString, setter);
    QFETCH(QString, name);
    QFETCH(double, pos);
    MachineFixture m;
    QVERIFY(m.start());
    ZqGCode *g = m.machine->getGCode();
    g->setOffsetSC(1, ZqGPoint(2, 3, 1, 0, 0, 0, 0, 0, 0));
    g->setDataTool(1, "Zo", 1);
    g->setOffsetTool(1);
    QVERIFY(placeAt(m, ZqGPoint(10, 20, 30, 0, 0, 0, 0, 0, 0)));
    const ZqData scBefore = g->getDataSC();
    const ZqData toolsBefore = g->getDataTools();
    const double machineBefore = m.machine->getCurPosition(name);
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);

    if (setter == "SC")
        m.machine->setCurPositionSC(name, pos);
    else if (setter == "SCT")
        m.machine->setCurPositionSCT(name, pos);
    else
        m.machine->setCurPosition(name, pos);
    QTRY_VERIFY(spyTexts(messages, 1).join('|').contains("refused"));
    QCOMPARE(messages.first().at(2).toInt(), -1);
    QCOMPARE(g->getDataSC().getData(1), scBefore.getData(1));
    QCOMPARE(g->getDataTools().getData(1), toolsBefore.getData(1));
    QCOMPARE(m.machine->getCurPosition(name), machineBefore);
    QVERIFY(std::isfinite(m.machine->getCurPositionSC(name)));
}

// Jogs on the controller, then the positions in machine and work coordinates.
void tst_ZqGMachinePositions::positionsAfterMoves()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    ZqGCode *g = m.machine->getGCode();
    g->setOffsetSC(1, ZqGPoint(3, -2, 1, 0, 0, 0, 0, 0, 0));
    ZqDrive *x = m.machine->getDrive("X");
    ZqDrive *z = m.machine->getDrive("Z");
    QVERIFY(m.machine->goGDriveManual("x", 1, 12));
    QTRY_VERIFY(!x->isActiv() && near(x->position(), 12));
    QVERIFY(m.machine->goGDriveManual("Z", -0.5, 4));
    QTRY_VERIFY(!z->isActiv() && near(z->position(), -4));

    QCOMPARE(m.sim.state("axis 0", "pos"), QString::number(qRound(12 / x->getStepSize())));
    const ZqGPoint machine(12, 0, -4, 0, 0, 0, 0, 0, 0);
    QVERIFY(nearPoint(m.machine->getCurrentPosition(false), machine));
    QVERIFY(nearPoint(m.machine->getCurrentPosition(true), machine));
    QVERIFY(nearPoint(m.machine->getAxisPosition(), machine));
    QVERIFY(nearPoint(m.machine->getAxisErrorPosition(), ZqGPoint()));
    QVERIFY(near(m.machine->getCurPosition("x"), 12));
    QVERIFY(near(m.machine->getCurPositionSC("X"), 9));
    QVERIFY(near(m.machine->getCurPositionSC("y"), 2));
    QVERIFY(near(m.machine->getCurPositionSC("Z"), -5));
    QVERIFY(nearPoint(m.machine->getCurrentPositionActivSC(), ZqGPoint(9, 2, -5, 0, 0, 0, 0, 0, 0)));
    QCOMPARE(m.machine->getCurPositionStr(), QString("G53 X12Y0Z-4"));
    m.machine->updateCurPointGCode();
    QVERIFY(nearPoint(g->state().curGPoint, ZqGPoint(9, 2, -5, 0, 0, 0, 0, 0, 0)));
    QCOMPARE(m.machine->getCurFxyz(), 0.0f);

    // A continuous jog has a path feed until it stops.
    QVERIFY(m.machine->goGDriveManual("Y", 1));
    QTRY_VERIFY(m.machine->getCurFxyz() > 0);
    QVERIFY(m.machine->goGDriveManual("Y", 0));
    QTRY_VERIFY(m.machine->getCurFxyz() == 0 && !m.machine->getDrive("Y")->isActiv());
}

void tst_ZqGMachinePositions::commandStartsWhereMachineStands_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<double>("jog");
    QTest::addColumn<double>("x");
    // Whole controller counts all through, so positions compare exactly.
    QTest::newRow("jog after switching on") << QString() << 6.0 << 9.0;
    // The interpreter ended the command at work X9 (machine 12); the jog took the machine on to 18.
    QTest::newRow("jog after a command") << "G90 G1 X9 F1200" << 6.0 << 21.0;
}

// A relative command after a jog: it starts from the jogged position, in machine
// and in work coordinates, not from where the interpreter's last line ended.
void tst_ZqGMachinePositions::commandStartsWhereMachineStands()
{
    QFETCH(QString, before);
    QFETCH(double, jog);
    QFETCH(double, x);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    QVERIFY(placeAt(m, ZqGPoint()));
    m.machine->getGCode()->setOffsetSC(1, ZqGPoint(3, -2, 1, 0, 0, 0, 0, 0, 0));
    ZqDrive *drive = m.machine->getDrive("X");
    if (!before.isEmpty()) {
        QVERIFY(m.machine->runGCode(before));
        // The run list closes and the planner reports its stop before a jog is allowed.
        QTRY_VERIFY(near(drive->position(), 12) && m.machine->isPossiblyManual());
    }
    const double jogged = drive->position() + jog;
    QVERIFY(m.machine->goGDriveManual("X", 1, jog));
    QTRY_VERIFY(!drive->isActiv() && near(drive->position(), jogged));

    // Started anywhere else, the move never reaches x.
    QVERIFY(m.machine->runGCode("G91 G1 X3 F1200"));
    QTRY_VERIFY(near(drive->position(), x));
    QTRY_VERIFY(!m.machine->isBusy());
    QCOMPARE(m.sim.state("axis 0", "pos"), QString::number(qRound(x / drive->getStepSize())));
    QVERIFY(near(m.machine->getCurPositionSC("X"), x - 3));
    QVERIFY(near(m.machine->getCurPositionSC("Y"), 2));
}

// Only the G-drives there are, in fixed notation: no digits lost, no
// exponent that would read as an E word.
void tst_ZqGMachinePositions::positionText()
{
    MachineFixture m;
    m.drives = {{"Z", "2"}, {"X", "0"}};
    QVERIFY(m.start());
    m.machine->setCurPosition("X", -1.77636e-15);
    m.machine->setCurPosition("Z", 1234.56789);
    QCOMPARE(m.machine->getCurPositionStr(), QString("G53 X0Z1234.56789"));
}

void tst_ZqGMachinePositions::settingPositionClearsHomed()
{
    MachineFixture m;
    QVERIFY(m.start());
    m.machine->setTruPositionDrive("x", true);
    m.machine->setTruPositionDrive("Y", true);
    m.machine->setTruPositionDrive("Z", true);
    QVERIFY(m.machine->isTruPositionDrives() && m.machine->isTruPositionGDrives());
    m.machine->setCurPosition("y", 5);
    QVERIFY(!m.machine->getDrive("Y")->isFlag(DRF_TRUPOS));
    QVERIFY(!m.machine->isTruPositionGDrives());
    QVERIFY(near(m.machine->getCurPosition("Y"), 5));
    m.machine->setCurPosition("Q", 5);
    QVERIFY(m.machine->getDrive("X")->isFlag(DRF_TRUPOS));
}

// Switching on hands the planner the main axes of X, Y, Z, A, B, C in that
// order, and each axis the drive's fast profiles in counts.
void tst_ZqGMachinePositions::initGDrives()
{
    MachineFixture m;
    m.drives = {{"Z", "2"}, {"W", "1"}, {"X", "0"}};
    QVERIFY(m.start());
    ZqDrive *x = m.machine->getDrive("X");
    x->getPad()->SaveAD(1, 60, 300, -300, "fast");
    x->getPad()->SaveAD(1, 60, 300, -300, "slow");
    ThreadSpy drives(m.machine.get(), &ZqGMachine::changedDrives);
    QVERIFY(m.switchOn());
    QCOMPARE(drives.count(), 1);
    QCOMPARE(m.machine->getMaskGPoint(), ZqGPoint(1, 0, 1, 0, 0, 0, 0, 0, 0));
    QTRY_COMPARE(m.sim.stateLine("planner axes"), QString("planner axes 0,2"));
    QTRY_VERIFY(m.sim.stateLine("axis 0 pid").contains("mparList=fast "));
    QVERIFY(m.sim.stateLine("axis 1 pid").contains("mparList= "));
}

// The state the window shows during a run, read again and again while the
// machine thread reads lines ahead (an M-code waits for the motion before
// it, and the queue to the planner empties around it): each read is the
// state after a whole line, or the one a sent element carries (its line's
// words read, the move not yet made), never a line half read: the F word
// stored but not yet the feed, or one line's end point with another's feed.
void tst_ZqGMachinePositions::stateDuringARunIsWholeLines()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOnSettled());
    QString program;
    for (int i = 1; i <= 80; ++i)
        program += i % 4 ? "G1 X10 F600\nG1 X20 F1200\n" : "G1 X10 F600\nG1 X20 F1200\nM5\n";
    QVERIFY(m.loadProgram(program + "M30\n"));
    const auto described = [](const ZqGCodeData &d) {
        return QStringLiteral("X%1 from X%2 F%3 word F%4")
            .arg(d->curGPoint.x)
            .arg(d->lastGPoint.x)
            .arg(d->feed)
            .arg(d->values[zqgcodevalues::valuePlace['F']]);
    };
    // Before the run: no F read yet.
    const QString before = described(m.machine->getCurGCodeData());
    const auto broken = [&](const ZqGCodeData &d) {
        const double x = d->curGPoint.x;
        const double f = d->feed;
        const QString text = described(d);
        if (text == before)
            return QString();
        if (d->values[zqgcodevalues::valuePlace['F']] != f)
            return text;
        const bool moved = std::abs(x - d->lastGPoint.x) > 0.01;
        const bool lineEnd = (std::abs(x - 10) < 0.01 && f == 600) || (std::abs(x - 20) < 0.01 && f == 1200);
        return moved && !lineEnd ? text : QString();
    };
    ThreadSpy done(m.mengine.get(), &ZqEVScript::complete);
    QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
    m.machine->startMovPlanner();
    int reads = 0;
    int unsent = 0;
    QString half;
    const bool ended = waitFor([&] {
        for (int i = 0; i < 200 && half.isEmpty(); ++i) {
            const bool nothingSent = m.machine->getSentElements().isEmpty();
            half = broken(m.machine->getCurGCodeData());
            // The run's end gives the interpreter back to the operator's
            // set-up after the run flag drops: that state is no line's.
            if (!m.machine->isRunGProgram())
                half.clear();
            ++reads;
            unsent += nothingSent && m.machine->isRunGProgram();
        }
        return !half.isEmpty() || (spyTexts(done, 0).contains("M30()") && !m.machine->isBusy());
    });
    QVERIFY2(half.isEmpty(), qPrintable(half));
    QVERIFY(ended);
    QCOMPARE(spyTexts(done, 0).count("M5()"), 20);
    // The reads met the machine thread at work between sends.
    QVERIFY2(unsent > 0, qPrintable(QString::number(reads)));
}

QTEST_MAIN(tst_ZqGMachinePositions)
#include "tst_zqgmachinepositions.moc"
