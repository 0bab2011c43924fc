/*
 * Tests ZqDrive both alone, for its arithmetic and refusals, and on the axes of a running
 * simulator, for moves, homing, gantry and faults. One simulator serves the whole run: simDrive
 * puts a fresh drive on it, and cleanup clears drives, sensors and inputs before the next row.
 * Reports from the axes arrive later, so tests declare a position, start a move and then wait in
 * QTRY macros for idle or a signal. MessageLog catches what the drive says on the way, and the
 * simulator's own state and log serve as a second witness beside the drive's.
 */
#include "machinesim.h"
#include "threadspy.h"
#include "zqdrive.h"
#include "zqmoduleioput.h"

#include <QScriptEngine>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {
using Messages = QList<QPair<QString, int>>;

// Collects the drive's messages.
struct MessageLog
{
    explicit MessageLog(ZqDrive *d)
    {
        QObject::connect(d, &ZqDrive::sendMessage, d, [this](QObject *, QString text, int code) {
            list << qMakePair(text, code);
        });
    }
    bool has(int code) const
    {
        for (const auto &m : list)
            if (m.second == code)
                return true;
        return false;
    }
    // Gives the first message with this code, or an empty string if there is none, so one
    // comparison can also prove that no message came.
    QString text(int code) const
    {
        for (const auto &m : list)
            if (m.second == code)
                return m.first;
        return QString();
    }
    Messages list;
};

// Not moving, and the main axis has echoed any declared position.
bool idle(ZqDrive *d)
{
    // The sub axes are asked separately because a gantry's slave can still run when the main axis
    // rests. Without the flag check, a move could start before the declared position has come
    // back.
    return !d->isActiv() && !d->isMotion() && !d->isMotionSubAxis() && !d->isFlag(DRF_SETPOS);
}

// Declares a position on a drive with axes and waits for its echo.
bool declare(ZqDrive *d, double position)
{
    // A refused position returns false at once, without waiting for an echo that would not come.
    return d->setPosition(position) && QTest::qWaitFor([d] { return !d->isFlag(DRF_SETPOS); }, eventWaitMs);
}
}

// QtTest runs the private slots in this order. A slot ending in _data supplies the rows for the
// slot of the same name, and cleanup runs after each row, also after a failed one.
class tst_ZqDrive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void dimension_data();
    void dimension();
    void badDimension_data();
    void badDimension();
    void rounding_data();
    void rounding();
    void softLimits_data();
    void softLimits();
    void limitsOnTheAxis_data();
    void limitsOnTheAxis();
    void wrappedReports();
    void rotaryTarget_data();
    void rotaryTarget();

    void moves_data();
    void moves();
    void continuousMove();
    void manualJog();
    void velocityZero();
    void refusedPreparationStartsNothing();
    void interpolatedArriveTogether();
    void homing_data();
    void homing();
    void rotaryZoneHoming();
    void secondSequenceRefused();
    void gantryTeachThenFind();
    void gantryMoveCarriesTheSlave();
    void permissionStopsAMove();
    void axisFaults_data();
    void axisFaults();
    void script();

private:
    ZqDrive *simDrive(const QString &name, const QString &axes);
    double skew(ZqDrive *y);
    double restReportedAt(int index);

    // The skew the gantry had when its test began, which skew subtracts. Set it to 0 before taking
    // a new measure, or the old one is subtracted from it.
    double gantrySquare = 0;

    MachineSim m;
    // The drives simDrive made, owned here until cleanup deletes them.
    QList<ZqDrive *> drives;
};

void tst_ZqDrive::initTestCase()
{
    // A failure here makes QtTest skip the tests, so none of them meets a missing simulator.
    QVERIFY2(m.start(), "the simulator did not start");
}

void tst_ZqDrive::cleanup()
{
    for (ZqDrive *d : qAsConst(drives)) {
        // A failed check leaves its test early, perhaps in the middle of a sequence. reset ends
        // that before the drive is deleted.
        d->reset();
        d->setIndexModuleAxisStr(QString());
    }
    qDeleteAll(drives);
    drives.clear();
    m.sim.control("sensor clear");
    // Tests use inputs 2 to 5 as switches and as a permission. One left on would act in the next
    // row, since the simulator keeps running.
    for (int i = 2; i < 7; ++i)
        m.sim.control(QString("input %1 0").arg(i));
    for (int i = 0; i < 6; ++i) {
        ZqAxis *a = m.axis(i);
        // Takes back the stop actions that homing tests bind, which would otherwise halt later
        // moves on the same axis.
        for (auto role : {ZqAxis::AXIS_inORG, ZqAxis::AXIS_inPEL, ZqAxis::AXIS_inMEL})
            m.bindInput(a, role, 0, ZqIOPut::actInNone);
    }
}

ZqDrive *tst_ZqDrive::simDrive(const QString &name, const QString &axes)
{
    ZqDrive *d = new ZqDrive(name, m.axes());
    // Listed before setUp, because the wait in there can fail and return early; cleanup then still
    // finds the drive.
    drives << d;
    m.setUp(d, axes);
    return d;
}

void tst_ZqDrive::dimension_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("A");
    QTest::addColumn<double>("B");
    QTest::addColumn<double>("stepSize");
    // A step is 16 counts, and the step size is the units per count: 1 / 200 = 0.005 units per
    // step, / 16 = 0.0003125. The next row says the same the other way round, and 0.01 / 16 gives
    // 0.000625.
    QTest::newRow("1 unit per 200 steps") << 2 << 1.0 << 200.0 << 0.0003125;
    QTest::newRow("200 steps per unit") << 0 << 200.0 << 1.0 << 0.0003125;
    QTest::newRow("default") << 1 << 0.01 << 1.0 << 0.000625;
}

void tst_ZqDrive::dimension()
{
    QFETCH(int, type);
    QFETCH(double, A);
    QFETCH(double, B);
    QFETCH(double, stepSize);
    ZqDrive d("x", nullptr);
    QCOMPARE(d.getName(), QString("X"));
    QVERIFY(d.setDimension(ZqDriveDim::typeDim(type), A, B));
    QCOMPARE(d.getStepSize(), stepSize);
    // A type out of range is refused and must leave the step size as it was.
    QVERIFY(!d.setDimension(ZqDriveDim::typeDim(3), 1, 1));
    QCOMPARE(d.getStepSize(), stepSize);
    QVERIFY(d.setPosition(10));
    // The gear halves what a count is worth, yet the position in units stays 10: the drive has not
    // moved, its scale has.
    QVERIFY(d.setKGear(0.5));
    QCOMPARE(d.getStepSize(), stepSize / 2);
    QCOMPARE(d.position(), 10.0);
    QVERIFY(!d.setKGear(0));
}

void tst_ZqDrive::badDimension_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("A");
    QTest::addColumn<double>("B");
    // Each row would give a step size that is zero, infinite or not a number. For steps per unit A
    // is the divisor, so A = 0 gives infinity there but zero for units per step.
    QTest::newRow("A 0 units per step") << 1 << 0.0 << 1.0;
    QTest::newRow("0 steps per unit") << 0 << 0.0 << 1.0;
    QTest::newRow("B 0") << 2 << 60.0 << 0.0;
    QTest::newRow("infinite A") << 1 << inf << 1.0;
    QTest::newRow("NaN A") << 2 << std::nan("") << 1600.0;
}

// A zero or endless count size would send infinite counts to the controller.
void tst_ZqDrive::badDimension()
{
    QFETCH(int, type);
    QFETCH(double, A);
    QFETCH(double, B);
    // Uses a drive on a real axis, since the damage would lie in the counts sent out. A refusal
    // must leave both step size and position untouched.
    ZqDrive *d = simDrive("X", "0");
    QVERIFY(d->setPosition(12.5));
    const double before = d->getStepSize();
    QVERIFY(!d->setDimension(ZqDriveDim::typeDim(type), A, B));
    QCOMPARE(d->getStepSize(), before);
    QCOMPARE(d->position(), 12.5);
    QVERIFY(!d->setPosition(std::numeric_limits<double>::infinity()));
    QCOMPARE(d->position(), 12.5);
}

void tst_ZqDrive::rounding_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<qint64>("count");
    // The step size of a drive whose dimension was never set, the default row of dimension_data.
    // The position 10 is then 10 / 0.000625 = 16000 counts.
    const double s = 0.000625;
    QTest::newRow("10 units") << 10.0 << qint64(16000);
    // Halves round toward plus, as floor(x + 0.5) does: 2.5 becomes 3, but -2.5 becomes -2 and
    // -0.5 becomes 0.
    QTest::newRow("2.5 counts") << 2.5 * s << qint64(3);
    QTest::newRow("-2.5 counts") << -2.5 * s << qint64(-2);
    QTest::newRow("half a count below 0") << -0.5 * s << qint64(0);
}

void tst_ZqDrive::rounding()
{
    QFETCH(double, position);
    QFETCH(qint64, count);
    ZqDrive d("X", nullptr);
    QVERIFY(d.setPosition(position));
    QCOMPARE(d.getPositionCount(), count);
    // The position comes back exactly as declared although the count is rounded, because the drive
    // keeps the remainder. That is at most half a count; the factor allows for floating-point
    // error.
    QCOMPARE(d.position(), position);
    QVERIFY(std::fabs(d.getPositionRest()) <= d.getStepSize() / 2 * (1 + 1e-9));
}

void tst_ZqDrive::softLimits_data()
{
    QTest::addColumn<bool>("endless");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("result");
    // The drive stands at 120, outside its limits of 0 to 100. A move to 110 still ends outside
    // but leads back, so it is allowed; 130 leads further out and is refused. An endless drive may
    // do both.
    QTest::newRow("toward the limits") << false << 110.0 << 1;
    QTest::newRow("further out") << false << 130.0 << -1;
    QTest::newRow("endless toward") << true << 110.0 << 1;
    QTest::newRow("endless further") << true << 130.0 << 1;
}

void tst_ZqDrive::softLimits()
{
    QFETCH(bool, endless);
    QFETCH(double, target);
    QFETCH(int, result);
    ZqDrive d("X", nullptr);
    MessageLog log(&d);
    QVERIFY(d.setMinMaxPosition(0, 100));
    // An empty range is refused, and the checks below show that 0 to 100 stays in force.
    QVERIFY(!d.setMinMaxPosition(5, 5));
    d.setEndless(endless);
    QVERIFY(d.setPosition(120));
    d.setTruPosition(true);
    QCOMPARE(d.boundPosition(120), endless ? 120.0 : 100.0);
    QCOMPARE(d.setMovAbs(target, false), result);
    QCOMPARE(log.text(-1), result < 0 ? QString("Error soft limit") : QString());
    // Clearing the flag returns -1 when it was set and 0 when there was nothing to clear.
    QCOMPARE(d.setTruPosition(false), -1);
    QCOMPARE(d.setTruPosition(false), 0);
}

// The axis holds the limits in its 32-bit counts: a limit beyond them, or
// an endless one, is the counter's end, never a wrapped value.
void tst_ZqDrive::limitsOnTheAxis_data()
{
    QTest::addColumn<double>("minPos");
    QTest::addColumn<double>("maxPos");
    QTest::addColumn<QVector<qint32>>("counts");   // min and max, then again at half the steps
    constexpr qint32 lowest = std::numeric_limits<qint32>::min();
    constexpr qint32 highest = std::numeric_limits<qint32>::max();
    constexpr double endless = std::numeric_limits<double>::infinity();
    // One count is 60 / 1600 / 16 = 0.00234375 units, so -40 is -17066.7 counts, rounded to
    // -17067, and 80 is 34133. With 800 steps a count is worth twice as much and the numbers
    // halve.
    QTest::newRow("within the counter") << -40.0 << 80.0 << QVector<qint32>{-17067, 34133, -8533, 17067};
    QTest::newRow("beyond the counter") << -1e9 << 1e12 << QVector<qint32>{lowest, highest, lowest, highest};
    QTest::newRow("endless") << -endless << endless << QVector<qint32>{lowest, highest, lowest, highest};
}

void tst_ZqDrive::limitsOnTheAxis()
{
    QFETCH(double, minPos);
    QFETCH(double, maxPos);
    QFETCH(QVector<qint32>, counts);
    ZqDrive *d = simDrive("X", "0");
    QVERIFY(d->setMinMaxPosition(minPos, maxPos));
    QCOMPARE((QVector<qint32>{m.axis(0)->getMinPos(), m.axis(0)->getMaxPos()}), counts.mid(0, 2));
    // The limits are not set again here: the change of dimension alone has to send them to the
    // axis in the new counts.
    QVERIFY(d->setDimension(ZqDriveDim::unitsPerSteps, 60, 800));
    QCOMPARE((QVector<qint32>{m.axis(0)->getMinPos(), m.axis(0)->getMaxPos()}), counts.mid(2, 2));
}

void tst_ZqDrive::wrappedReports()
{
    ZqDrive *d = simDrive("X", "0");
    // Echo of a declared position is not a move; other reports wait for it.
    ThreadSpy moved(d, &ZqDrive::changedPosition);
    // Leaves the drive at count -1, waiting for that echo. The report 5 comes too early and is
    // dropped, and -1 is the echo itself, so neither may signal a move.
    QVERIFY(d->setPosition(-1 * d->getStepSize()));
    moved.clear();
    QMetaObject::invokeMethod(d, "updatePos", Q_ARG(int, 5));
    QMetaObject::invokeMethod(d, "updatePos", Q_ARG(int, -1));
    QCOMPARE(moved.count(), 0);
    // The first report after the echo is a real move. From -1 to 0 is one count plus, which must
    // not be read as a jump at the change of sign.
    QMetaObject::invokeMethod(d, "updatePos", Q_ARG(int, 0));
    QCOMPARE(d->getPositionCount(), qint64(0));
    QVERIFY(d->isFlag(DRF_PLUSDIR));
}

void tst_ZqDrive::rotaryTarget_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("end");
    // The end has the target's angle and is reached the shorter way: from 350 to 10 is 20 forward,
    // so 370, and from 10 to 350 is 20 back, so -10. From 810, which is 90 in its turn, 270 is
    // half a turn either way and the minus side is taken: 630.
    QTest::newRow("350 to 10") << 350.0 << 10.0 << 370.0;
    QTest::newRow("10 to 350") << 10.0 << 350.0 << -10.0;
    QTest::newRow("810 to 270") << 810.0 << 270.0 << 630.0;
}

void tst_ZqDrive::rotaryTarget()
{
    QFETCH(double, current);
    QFETCH(double, target);
    QFETCH(double, end);
    QCOMPARE(ZqDrive::calcRotaryInfEndPosition(current, target), end);
}

void tst_ZqDrive::moves_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("end");
    QTest::newRow("absolute") << false << 25.0 << 25.0;
    // This target is no whole number of counts: -12.3456 / 0.00234375 = -5267.46. The drive must
    // report the exact value while the axis stands at -5267.
    QTest::newRow("absolute minus") << false << -12.3456 << -12.3456;
    QTest::newRow("relative") << true << 7.5 << 17.5;
}

void tst_ZqDrive::moves()
{
    QFETCH(bool, relative);
    QFETCH(double, value);
    QFETCH(double, end);
    ZqDrive *d = simDrive("X", "0");
    QVERIFY(declare(d, 10));
    ThreadSpy finished(d, &ZqDrive::finished);
    QVERIFY(relative ? d->runMovRel(value, 50, false) : d->runMovAbs(value, 50, false));
    // Idle alone could be true before the move has begun, so the finished signal is required as
    // well.
    QTRY_VERIFY(idle(d) && finished.count() > 0);
    QCOMPARE(d->position(), end);
    QCOMPARE(m.axis(0)->getPosition(), qint32(std::floor(end / d->getStepSize() + 0.5)));
}

void tst_ZqDrive::continuousMove()
{
    ZqDrive *d = simDrive("X", "0");
    // The sign of the speed gives the direction, and the move has no end until stopMov.
    QVERIFY(d->runMovVel(-40, false));
    QTRY_VERIFY(d->position() < -5);
    d->stopMov();
    QTRY_VERIFY(idle(d));
    const double stopped = d->position();
    QVERIFY(stopped < -5);
    // After a stop the next position must be where the drive stands, or a following relative move
    // would start from a stale target.
    QCOMPARE(d->nextPosition(), stopped);
}

void tst_ZqDrive::manualJog()
{
    ZqDrive *d = simDrive("X", "0");
    QVERIFY(d->setMinMaxPosition(0, 100));
    QVERIFY(declare(d, 97));
    d->setTruPosition(true);
    // A step that would pass the limit stops at it.
    d->startMovManual(1, 5, false);
    QTRY_VERIFY(idle(d));
    QCOMPARE(d->position(), 100.0);
    d->startMovManual(-0.5, 3, false);
    QTRY_VERIFY(idle(d));
    QCOMPARE(d->position(), 97.0);
    // A continuous jog runs to the soft limit.
    d->startManualDec(1);
    QTRY_VERIFY(idle(d) && d->position() == 0.0);
}

// Speed 0 would start a continuous move that never ends: it stops instead.
void tst_ZqDrive::velocityZero()
{
    ZqDrive *d = simDrive("X", "0");
    QVERIFY(d->runMovVel(30, false));
    QTRY_VERIFY(d->position() > 2);
    // Zero is refused with false, but the running move is stopped all the same.
    QVERIFY(!d->runMovVel(0, false));
    QTRY_VERIFY(idle(d));
    const double stopped = d->position();
    QVERIFY(!d->runMovVel(0, false));
    // Lets time pass in the controller, so that a move wrongly started by the second zero would
    // show in the position.
    QVERIFY(m.elapse(3000, m.axes()));
    QCOMPARE(d->position(), stopped);
    QVERIFY(!d->isActiv());
}

void tst_ZqDrive::refusedPreparationStartsNothing()
{
    ZqDrive *d = simDrive("X", "0");
    MessageLog log(d);
    QVERIFY(d->setMinMaxPosition(0, 100));
    QVERIFY(declare(d, 50));
    d->setTruPosition(true);
    // A valid move is prepared first on purpose. The refusal of 150 must throw it away too, or
    // startTask below would still run to 80.
    QCOMPARE(d->setMovAbs(80, false), 1);
    QCOMPARE(d->setMovAbs(150, false), -1);
    QVERIFY(log.has(-1));
    QVERIFY(!d->isActiv());
    QVERIFY(!d->runMovAbs(std::nan(""), 10, false));
    // Relative to 50 this would end at 110, past the limit of 100.
    QVERIFY(!d->runMovRel(60, 10, false));
    d->startTask();
    // That nothing starts can be seen only by waiting. The axis's own count, 50 / 0.00234375
    // rounded to 21333, confirms it beside the drive's position.
    QVERIFY(m.elapse(3000, m.axes()));
    QVERIFY(!d->isMotion());
    QCOMPARE(d->position(), 50.0);
    QCOMPARE(m.axis(0)->getPosition(), qint32(std::floor(50 / d->getStepSize() + 0.5)));
}

void tst_ZqDrive::interpolatedArriveTogether()
{
    ZqDrive *x = simDrive("X", "0");
    ZqDrive *y = simDrive("Y", "1");
    // Y gets another profile and half of X's distance, so arriving together has to come from the
    // interpolation and not from equal moves.
    y->getPad()->fromString("main,0,500,40,-500");
    bool endX = false, endY = false;
    // Ends both connections when the test returns, since the lambdas refer to its local variables
    // and the drives live on until cleanup.
    QObject context;
    connect(x, &ZqDrive::finished, &context, [&] { endX = endX || (!x->isMotion() && x->position() == 30.0); });
    connect(y, &ZqDrive::finished, &context, [&] { endY = endY || (!y->isMotion() && y->position() == -15.0); });
    QCOMPARE(x->setMovAbs(30, false), 1);
    QCOMPARE(y->setMovAbs(-15, false), 1);
    x->setInterp(true);
    y->setInterp(true);
    QVERIFY(m.roundTrip());
    // Empties the log before the start, so that restReportedAt finds rest reports of this move and
    // none from the set-up.
    QVERIFY(m.sim.control("log clear").contains("ok"));
    // Only X is started: Y has to go along because both are prepared and set to interpolate.
    x->startTask();
    QTRY_VERIFY(endX && endY);
    QVERIFY(idle(x) && idle(y));
    // Together in the controller's own time, whatever the host's load.
    const double atX = restReportedAt(0), atY = restReportedAt(1);
    // A time of -1 means no rest report was found, and two of them would pass the comparison
    // below.
    QVERIFY(atX > 0 && atY > 0);
    QVERIFY2(qAbs(atX - atY) < 10, qPrintable(QString("%1 ms apart").arg(atX - atY)));
}

// The controller's time (its ms) of its last report that axis `index` rests.
double tst_ZqDrive::restReportedAt(int index)
{
    double at = -1;
    for (const QString &line : m.sim.control("log tx")) {
        // <ms> tx <link> <length> 01 CA <axis> <status << 4 | mode> ...
        const QStringList w = line.split(' ');
        // The size check guards the indexes up to 7. The status is the high half of the byte, so
        // 23 in hex gives 2. A later match overwrites an earlier one, which leaves the last
        // report; with none the result stays -1.
        if (w.size() > 7 && w[4] == "01" && w[5] == "CA" && w[6].toInt(nullptr, 16) == index
            && w[7].toInt(nullptr, 16) >> 4 == ZqAxis::AXIS_statusRest)
            at = w[0].toDouble();
    }
    return at;
}

void tst_ZqDrive::homing_data()
{
    QTest::addColumn<int>("logic");
    QTest::addColumn<double>("backDist");
    QTest::addColumn<bool>("sensor");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("home edge minus, back-off") << int(ZqDrive::onlyMORG) << 2.0 << true << 0;
    QTest::newRow("home edge minus, no back-off") << int(ZqDrive::onlyMORG) << 0.0 << true << 0;
    QTest::newRow("home edge plus, to home") << int(ZqDrive::onlyPORGHome) << 2.0 << true << 0;
    QTest::newRow("minus limit") << int(ZqDrive::onlyMEL) << 2.0 << true << 0;
    QTest::newRow("plus limit, to home") << int(ZqDrive::onlyPELHome) << 0.0 << true << 0;
    QTest::newRow("zone") << int(ZqDrive::onlyORG) << 0.0 << true << 0;
    QTest::newRow("zone, to home") << int(ZqDrive::onlyORGHome) << 0.0 << true << 0;
    QTest::newRow("no home position") << int(ZqDrive::noFindHome) << 0.0 << false << 0;
    // The rows from here on must fail. Without a switch the code depends on whether a back-off is
    // set, -214 or -215. The back-off of 0.05 fails with a working switch, because the axis
    // overruns it while stopping. The zone search fails because the drive does not start on its
    // switch.
    QTest::newRow("no sensor: the limit ends the search") << int(ZqDrive::onlyMORG) << 2.0 << false << -214;
    QTest::newRow("no sensor, no back-off") << int(ZqDrive::onlyMORG) << 0.0 << false << -215;
    QTest::newRow("back-off shorter than the overrun") << int(ZqDrive::onlyMORG) << 0.05 << true << -214;
    QTest::newRow("zone off the sensor") << int(ZqDrive::onlyORG) << 0.0 << false << -8;
}

// On a machine with limit switches at -30 and 70 (drive units at the start),
// the searched edge (or the zone's centre) becomes orgPosition 3; the search
// ends at orgPosition, or for the logics with Home at homePosition, 20 (-20
// off the plus limit).
void tst_ZqDrive::homing()
{
    QFETCH(int, logic);
    QFETCH(double, backDist);
    QFETCH(bool, sensor);
    QFETCH(int, errorCode);
    ZqDrive *d = simDrive("X", "0");
    MessageLog log(d);
    const auto l = ZqDrive::typeLogiFind(logic);
    // Strips the Home variant, so a logic that ends at home gets the same switches and start as
    // its plain form.
    const auto plain = ZqDrive::removeHomeLogicFindPos(l);
    const bool zone = plain == ZqDrive::onlyORG;
    const bool minus = plain == ZqDrive::onlyMORG || plain == ZqDrive::onlyMEL;
    const auto role = plain == ZqDrive::onlyMEL ? ZqAxis::AXIS_inMEL
                      : plain == ZqDrive::onlyPEL ? ZqAxis::AXIS_inPEL : ZqAxis::AXIS_inORG;
    // A zone search crosses the switch: no stop action on it.
    m.bindInput(m.axis(0), ZqAxis::AXIS_inORG, 2, zone ? ZqIOPut::actInNone : ZqIOPut::actInSdStop);
    m.bindInput(m.axis(0), ZqAxis::AXIS_inMEL, 3, ZqIOPut::actInSdStop);
    m.bindInput(m.axis(0), ZqAxis::AXIS_inPEL, 4, ZqIOPut::actInSdStop);
    QVERIFY(d->setLogicFindPos(l));
    d->setFindDistances(backDist, 1);
    d->setFindFeeds(20, 5, 0);
    d->setOrgPosition(3);
    d->setOrgSize(4);
    // After a search for the plus limit that switch stands at 3 and the free travel lies below it,
    // so a home at 20 would be beyond the switch.
    const double home = role == ZqAxis::AXIS_inPEL ? -20 : 20;
    d->setHomePosition(home);
    QVERIFY(d->setMinMaxPosition(-40, 80));
    // A zone search has to start on its switch: -4 is the middle of -6 to -2. The others start at
    // 30, between both edges.
    QVERIFY(declare(d, zone ? -4 : 30));
    // Placed after the declaration, because sensor converts these numbers with the drive's units;
    // the limit switches then stay put while the search renumbers the drive.
    QVERIFY(m.sensor(d, 3, 0, -10000, -30) && m.sensor(d, 4, 0, 70, 10000));
    // The home switch in the drive's present units: a zone -6..-2, an edge
    // at -10 (minus search) or 50 (plus search).
    if (sensor && role == ZqAxis::AXIS_inORG)
        QVERIFY(zone ? m.sensor(d, 2, 0, -6, -2) : minus ? m.sensor(d, 2, 0, -10000, -10) : m.sensor(d, 2, 0, 50, 10000));
    // Waits until the drive has seen its switch in the expected state, since the search depends on
    // it from the start.
    QTRY_COMPARE(d->getInputORG(), zone && sensor);
    ThreadSpy ended(d, &ZqDrive::autoFinished);
    QVERIFY(d->setMovFind());
    d->startTask();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0 && idle(d), 30000);
    if (errorCode) {
        QVERIFY2(log.has(errorCode), qPrintable(log.list.value(0).first));
        // A failed search must not leave the position marked as true.
        QVERIFY(!d->isFlag(DRF_TRUPOS));
        // An overrun past the back-off comes of a search too fast to stop in it.
        if (sensor)
            QVERIFY2(log.text(errorCode).contains("the search speed (Find 1) may be too high"),
                     qPrintable(log.text(errorCode)));
        return;
    }
    QVERIFY2(log.list.isEmpty(), qPrintable(log.list.value(0).first));
    QVERIFY(d->isFlag(DRF_TRUPOS));
    QCOMPARE(d->position(), ZqDrive::isHomeLogicFindPos(l) ? home : 3.0);
    if (!sensor)
        return;
    // The switch is now where orgPosition says: on just inside, off just outside.
    m.bindInput(m.axis(0), role, role == ZqAxis::AXIS_inMEL ? 3 : role == ZqAxis::AXIS_inPEL ? 4 : 2,
                ZqIOPut::actInNone);
    // The zone is 4 wide and now centred on 3, so it reaches from 1 to 5: 3 is on it and 6 is off.
    // For an edge 0.1 to either side is enough, with the switch on below 3 after a minus search
    // and above 3 after a plus search.
    const double inside = zone ? 3 : minus ? 2.9 : 3.1;
    const double outside = zone ? 6 : minus ? 3.1 : 2.9;
    // Goes outside first, so the input has to be seen going off and then on again.
    QVERIFY(d->runMovAbs(outside, 20, false));
    QTRY_VERIFY(idle(d));
    QTRY_VERIFY(!d->getInput(role, false));
    QVERIFY(d->runMovAbs(inside, 20, false));
    QTRY_VERIFY(idle(d));
    QTRY_VERIFY(d->getInput(role, false));
}

// One automatic sequence at a time: a second is refused until a reset.
void tst_ZqDrive::secondSequenceRefused()
{
    ZqDrive d("X", nullptr);
    MessageLog log(&d);
    // Preparing is enough to make the drive busy; no startTask is needed, so this works without
    // axes.
    QVERIFY(d.setMovFind());
    QVERIFY(!d.setMovTeach());
    QVERIFY(!d.setMovVerify());
    QCOMPARE(log.list, (Messages{{"Cannot start teach for drive position.Drive Busy", -10},
                                 {"Cannot start verify for axis position.Drive Busy", -10}}));
    d.reset();
    QVERIFY(d.setMovVerify());
    d.reset();
}

void tst_ZqDrive::rotaryZoneHoming()
{
    ZqDrive *a = simDrive("A", "3");
    MessageLog log(a);
    // One count is 360 / 6400 / 16 = 0.003515625 degrees.
    a->setDimension(ZqDriveDim::unitsPerSteps, 360, 6400);
    a->setEndless(true);
    m.bindInput(m.axis(3), ZqAxis::AXIS_inORG, 3, ZqIOPut::actInNone);
    QVERIFY(a->setLogicFindPos(ZqDrive::onlyORG));
    a->setFindFeeds(90, 30, 0);
    a->setOrgSize(10);
    a->setOrgPosition(0);
    QVERIFY(declare(a, 100));
    // The switch 45 to 35 degrees behind where the axis stands.
    QVERIFY(m.sensor(a, 3, 0, 55, 65));
    QTRY_VERIFY(!a->getInput(ZqAxis::AXIS_inORG, false));
    ThreadSpy ended(a, &ZqDrive::autoFinished);
    QVERIFY(a->setMovFind());
    a->startTask();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0 && idle(a), 30000);
    QVERIFY2(log.list.isEmpty(), qPrintable(log.list.value(0).first));
    QVERIFY(a->isFlag(DRF_TRUPOS));
    QVERIFY(a->isDisableSoftLimit());
    // The middle of the zone, 60 in the old numbers, has become orgPosition 0, and the input below
    // confirms that the axis stands on the switch.
    QCOMPARE(a->position(), 0.0);
    QVERIFY(a->getInput(ZqAxis::AXIS_inORG, false));
}

// Teach learns how much later the slave meets its switch on a square gantry;
// find after the gantry was pushed out of square makes it square again, as
// the verify report shows.
void tst_ZqDrive::gantryTeachThenFind()
{
    ZqDrive *y = simDrive("Y", "1,2");
    MessageLog log(y);
    // Cleared before the measure, because skew subtracts it; from here on skew is 0 for the gantry
    // as it stood at the start.
    gantrySquare = 0;
    gantrySquare = skew(y);
    m.bindInput(m.axis(1), ZqAxis::AXIS_inORG, 4, ZqIOPut::actInSdStop);
    m.bindInput(m.axis(2), ZqAxis::AXIS_inORG, 5, ZqIOPut::actInSdStop);
    QVERIFY(y->setLogicFindPos(ZqDrive::onlyMORG));
    y->setFindDistances(2, 1);
    y->setFindFeeds(20, 4, 0);
    // Misaligned switches: the slave's sits 0.6 further minus.
    QVERIFY(m.sensor(y, 4, 0, -10000, -10));
    // Place 1 in the drive's axis list is the slave, axis 2. Teach should find the difference
    // -10.6 - -10 = -0.6, within 0.02 or about 8 counts.
    QVERIFY(m.sensor(y, 5, 1, -10000, -10.6));
    ThreadSpy ended(y, &ZqDrive::autoFinished);
    QVERIFY(y->setMovTeach());
    y->startTask();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1 && idle(y), 30000);
    QVERIFY2(log.list.isEmpty(), qPrintable(log.list.value(0).first));
    QVERIFY(std::fabs(y->getOfstSlaveAxis(1) - -0.6) < 0.02);

    // Push the slave 0.4 units plus on its own: out of square.
    const double taught = skew(y);
    // Moves the slave's axis directly, past the drive, which would carry both. 0.4 / 0.00234375 is
    // cut to 170 counts, or 0.398 units, well within the tolerance below.
    m.axis(2)->movPos(ZqAxis::moveHoming, qint32(0.4 / y->getStepSize()), 2000);
    QTRY_VERIFY(!y->isMotionSubAxis());
    QTRY_VERIFY(std::fabs(skew(y) - taught - 0.4) < 0.02);

    // Frees the drive from the finished teach before the find. The spy goes on counting, so the
    // second end is count 2.
    y->reset();
    QVERIFY(y->setMovFind());
    y->startTask();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2 && !y->isMotion() && !y->isMotionSubAxis(), 30000);
    QVERIFY2(log.list.isEmpty(), qPrintable(log.list.value(0).first));
    QVERIFY(y->isFlag(DRF_TRUPOS));
    // Measured against the start of the test and not against the taught state, so the find must
    // remove the push completely.
    QVERIFY2(std::fabs(skew(y)) < 0.02, qPrintable(QString::number(skew(y))));
}

// An ordinary move goes to the main axis only; the controller carries the slave.
void tst_ZqDrive::gantryMoveCarriesTheSlave()
{
    ZqDrive *y = simDrive("Y", "1,2");
    gantrySquare = 0;
    gantrySquare = skew(y);
    QVERIFY(y->runMovAbs(12, 20, false));
    QTRY_VERIFY(idle(y));
    QCOMPARE(y->position(), 12.0);
    // The tolerance is far below one count, so the slave must stand at exactly the main axis's
    // count.
    QVERIFY2(std::fabs(skew(y)) < 1e-9, qPrintable(QString::number(skew(y))));
}

// A permission input that drops while the drive moves stops it; while the
// drive stands the same change says nothing.
void tst_ZqDrive::permissionStopsAMove()
{
    ZqDrive *x = simDrive("X", "0");
    MessageLog log(x);
    auto *io = static_cast<ZqModuleIOPut *>(m.device.getModule(ZqModule::typeMIOPut));
    ZqIOPut *door = io->getInput(5);
    door->setLabel("door");
    m.sim.control("input 5 1");
    QTRY_VERIFY(door->isNow());
    // Added while the input is on, the state it asks for, so the drop that follows is a real loss
    // of permission on a standing drive.
    x->addInResolutionMov(door, true);
    m.sim.control("input 5 0");
    QTRY_VERIFY(!door->isNow());
    QVERIFY(m.roundTrip());
    QVERIFY(log.list.isEmpty());
    m.sim.control("input 5 1");
    // The target is far enough away that the drive is surely still on its way when the input
    // drops; ending below 100 shows that it was stopped.
    QVERIFY(x->runMovAbs(500, 20, false));
    QTRY_VERIFY(x->isMotion());
    ThreadSpy paused(x, &ZqDrive::paused);
    m.sim.control("input 5 0");
    QTRY_VERIFY(paused.count() == 1 && !x->isMotion());
    QCOMPARE(log.text(-15), QString("No permission to move.input:5 (door)"));
    QVERIFY(x->position() < 100);
    x->removeInResolutionMov(door);
}

void tst_ZqDrive::axisFaults_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("head");
    QTest::addColumn<bool>("keepsTruePosition");
    // The message carries the code negated, so fault 9 is looked up as -9. Of these faults only
    // the emergency input costs the drive its true position.
    QTest::newRow("out of limits") << 9 << "Out soft limit.Detect error from Axis." << true;
    QTest::newRow("emergency input") << 4 << "Detect error from Axis." << false;
    QTest::newRow("alarm") << 6 << "Detect error from Axis." << true;
}

// The controller's faults for an axis come out as the drive's own messages
// and reset it.
void tst_ZqDrive::axisFaults()
{
    QFETCH(int, code);
    QFETCH(QString, head);
    QFETCH(bool, keepsTruePosition);
    ZqDrive *x = simDrive("X", "0");
    MessageLog log(x);
    // Set beforehand, so that a fault which clears it can be told from one which keeps it.
    x->setTruPosition(true);
    ThreadSpy resets(x, &ZqDrive::changedAuto);
    QVERIFY(m.sim.control(QString("error 1 %1 0").arg(code)).contains("ok"));
    QTRY_VERIFY(log.has(-code));
    QVERIFY2(log.text(-code).startsWith(head), qPrintable(log.text(-code)));
    // Exactly one signal: a fault must reset the drive once, not again for each report.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(x->isFlag(DRF_TRUPOS), keepsTruePosition);
}

// How far the slave stands plus of the main axis on the machine, in units,
// against where it stood when the test began.
double tst_ZqDrive::skew(ZqDrive *y)
{
    const auto place = [this](int axis) {
        const QString line = m.simState(QString("axis %1 status=").arg(axis));
        return line.mid(line.indexOf("place=") + 6).toDouble();
    };
    // Reads axes 1 and 2 by number, so it fits only a drive set up on "1,2". Counts become units
    // before the starting skew is taken off.
    return (place(2) - place(1)) * y->getStepSize() - gantrySquare;
}

void tst_ZqDrive::script()
{
    ZqDrive *x = simDrive("X", "0");
    QScriptEngine engine;
    // The engine does not take ownership of the drive, so cleanup can still delete it. The script
    // knows it as DRIVEX.
    engine.globalObject().setProperty("DRIVE" + x->getName(), engine.newQObject(x));
    QCOMPARE(engine.evaluate("DRIVEX.runMovAbs(12.5, 40, false)").toBool(), true);
    QTRY_VERIFY(idle(x));
    QCOMPARE(engine.evaluate("DRIVEX.position()").toNumber(), 12.5);
    QCOMPARE(engine.evaluate("DRIVEX.setMinMaxPosition(5, 5)").toBool(), false);
    // An index far beyond the drive's single axis gives 0 to the script instead of an error.
    QCOMPARE(engine.evaluate("DRIVEX.getLatch2Pos(9)").toNumber(), 0.0);
}

// Runs on a core application without a display, which still provides the event loop the waits
// need.
QTEST_GUILESS_MAIN(tst_ZqDrive)
#include "tst_zqdrive.moc"
