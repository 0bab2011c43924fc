/*
 * Keeps a drive's position in user units as a 64-bit count plus a remainder, and converts units to
 * counts for the controller axes. A position set here is declared to the main axis and marked with
 * DRF_SETPOS; reports from that axis pass through updatePos and followAxis, which hold back older
 * counts until the declaration has taken effect and then extend the 32-bit count to 64 bits.
 * mutexDrive guards this exchange. Axes have to be bound before limits, profiles or positions can
 * reach the controller, and their finish and latch signals drive the automatic sequence through
 * updateAuto.
 */
#include "zqdrive.h"
#include "zqlogmachine.h"

#include "zqioput.h"
#include "zqmachine.h"
#include "zqdevice.h"
#include "zqmoduleaxis.h"

#include <QMutexLocker>
#include <cmath>
#include <limits>
#include <utility>

QList<ZqDrive *> ZqDrive::m_driveList;

ZqDrive::ZqDrive(const QString &name, ZqModuleAxis *module) : moduleAxis(module)
{
    setName(name);
    setDimension(ZqDriveDim::unitsPerStep, 0.01, 1);
    setPercentManual(100);
    // setMainPad returns false without a profile of this name, so a new drive gets one at once.
    pad.SaveAD(0, 100, 100, -100, "main");
    safeAutoTimer.setSingleShot(true);
    safeAutoTimer.setInterval(1500);
    connect(&safeAutoTimer, &QTimer::timeout, this, &ZqDrive::safeAutoTimeout);
    m_driveList << this;
}

ZqDrive::~ZqDrive()
{
    // The list holds plain pointers; an entry left behind would make getDrive read a destroyed
    // drive.
    m_driveList.removeOne(this);
}

ZqDrive *ZqDrive::getDrive(const QString &name)
{
    for (ZqDrive *d : qAsConst(m_driveList))
        if (d->name.toLower() == name.toLower())
            return d;
    return nullptr;
}

void ZqDrive::setName(const QString &n)
{
    name = n.toUpper();
    setObjectName(name);
    emit changedName(name);
}

namespace {
// Within the range of T: a far limit (a soft limit set very wide to mean
// none), an endless value or no number never overflows the conversion.
template <class T> T boundedCount(double counts)
{
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    // NaN fails both range tests below and would reach the cast, whose result is undefined.
    if (std::isnan(counts))
        return 0;
    if (counts <= lo)
        return std::numeric_limits<T>::min();
    // As a double the qint64 maximum rounds up to 2^63, which the type cannot hold, so an equal
    // value must be caught here too.
    if (counts >= hi)
        return std::numeric_limits<T>::max();
    return T(counts);
}
} // namespace

// Nearest count, halves toward plus infinity.
qint64 ZqDrive::toCount(double value, double stepSize)
{
    // A ratio of 2.5 gives 3 and -2.5 gives -2, so the rounding has the same bias on both sides of
    // zero.
    return boundedCount<qint64>(std::floor(value / stepSize + 0.5));
}

qint32 ZqDrive::toAxisCount(double value, double stepSize)
{
    return boundedCount<qint32>(std::floor(value / stepSize + 0.5));
}

bool ZqDrive::setDimension(typeDim t, double A, double B)
{
    double ups;
    // B counts for unitsPerSteps alone; the other kinds store it as 1. A zero A or B is not tested
    // here, as it leads to a zero, endless or NaN step that is refused below.
    switch (t) {
    case ZqDriveDim::stepsPerUnit: ups = 1 / A; B = 1; break;
    case ZqDriveDim::unitsPerStep: ups = A; B = 1; break;
    case ZqDriveDim::unitsPerSteps: ups = A / B; break;
    default: return false;
    }
    // The factor 0.0625 makes a count one sixteenth of a step: 0.01 units per step with gear 1
    // gives 0.000625 units per count, so 1 unit is 1600 counts.
    const double step = ups * dim.kGear * 0.0625;
    // A zero or endless step would put infinite counts on the wire.
    if (!std::isfinite(ups) || !std::isfinite(step) || step == 0)
        return false;
    // Read before dim changes, because position() multiplies by the stepSize in force. The same
    // position is declared again further down in new counts, which setPosition accepts only while
    // the main axis rests.
    const double old = position();
    dim.type = t;
    dim.A = A;
    dim.B = B;
    dim.unitsPerStepValue = ups;
    dim.stepSize = step;
    if (ZqAxis *a = mainAxis()) {
        a->setMinMaxPos(toAxisCount(minPos, step), toAxisCount(maxPos, step));
        setPosition(old);
    }
    return true;
}

bool ZqDrive::setKGear(float k)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(k > 0) || !std::isfinite(k))
        return false;
    const double old = position();
    dim.kGear = k;
    dim.stepSize = dim.unitsPerStepValue * k * 0.0625;
    if (mainAxis()) {
        for (ZqAxis *a : qAsConst(axisList))
            a->setKGear(k);
        // Limits are kept in units, so the controller needs them again in counts of the new size.
        setMinMaxPosition(minPos, maxPos);
    }
    setPosition(old);
    return true;
}

bool ZqDrive::mainBusy() const
{
    // A drive without axes counts as resting, which lets its position be set before any axis is
    // bound.
    const ZqAxis *a = mainAxis();
    return a && a->getStatus() != ZqAxis::AXIS_statusRest;
}

bool ZqDrive::isMotion() const
{
    return mainBusy();
}

bool ZqDrive::isMotionSubAxis() const
{
    for (const ZqAxis *a : getSubAxisList())
        if (a->getStatus() != ZqAxis::AXIS_statusRest)
            return true;
    return false;
}

bool ZqDrive::setPosition(double p)
{
    QMutexLocker lock(&mutexDrive);
    return setPositionLocked(p);
}

// The caller holds mutexDrive. changedPosition goes out under that lock, and the mutex is not
// recursive, so a directly connected slot must not call setPosition.
bool ZqDrive::setPositionLocked(double p)
{
    if (!std::isfinite(p) || mainBusy()) {
        message(tr("Error set drive position."), -34);
        return false;
    }
    // With a step of 0.000625, p = 1.0003 gives count 1600 (1.0 units) and remainder 0.0003, so
    // position() returns the value that was asked for.
    positionCount = toCount(p, dim.stepSize);
    positionRest = p - positionCount * dim.stepSize;
    emit changedPosition(p);
    lastAxisPosition = qint32(positionCount);
    // The planned position moves along with the declared one, so no distance is left between them.
    nextPositionCount = positionCount;
    nextPositionRest = positionRest;
    // Reading the file, or the controller's count still to be taken (a
    // change of gear re-states the position): nothing to declare.
    if (holdingPosition || adoptCount)
        return true;
    if (ZqAxis *a = mainAxis())
        a->setPos(qint32(positionCount));
    // Still under mutexDrive, so followAxis in another thread cannot take a count between the
    // declaration and this flag.
    flags.set(DRF_SETPOS, true);
    return true;
}

// A controller that another program used or that was not restarted since
// it was last closed counts where its axes stand: its next report is the
// drive's position. A controller just powered on counts from 0: it is told
// the position last saved. Either way the drive is not homed.
void ZqDrive::takeLoadedPosition()
{
    ZqAxis *a = mainAxis();
    if (!a)
        return;
    const ZqModule *module = a->getModule();
    const ZqDevice *device = module ? module->getDevice() : nullptr;
    QMutexLocker lock(&mutexDrive);
    if (device && device->isOpen() && (device->isInUse() || device->keptRunning())) {
        // Nothing is being declared in this case. followAxis takes the next report whole and
        // clears the remainder.
        flags.set(DRF_SETPOS, false);
        adoptCount = true;
        return;
    }
    a->setPos(qint32(positionCount));
    flags.set(DRF_SETPOS, true);
}

void ZqDrive::positionApplied()
{
    QMutexLocker lock(&mutexDrive);
    if (!flags.get(DRF_SETPOS))
        return;
    flags.set(DRF_SETPOS, false);
    // The declared count becomes the reference, so the next report is measured as travel from it.
    lastAxisPosition = qint32(positionCount);
}

bool ZqDrive::corPosition(double latch)
{
    // Shifts the position so that the latched point lies at orgPosition. With orgPosition 10, a
    // latch at 12 and the drive standing at 12.5, the new position is 10.5.
    return setPosition(positionCount * dim.stepSize - (latch - orgPosition));
}

void ZqDrive::updatePos(int c)
{
    // followAxis releases mutexDrive before it returns, so waitAfterUpdatePosition and the slots
    // it signals run without the lock. Reads are counted even when the position did not change,
    // since waiting code needs to know that a fresh report came.
    const bool changed = followAxis(c);
    ++positionReads;
    if (changed)
        waitAfterUpdatePosition();
}

bool ZqDrive::followAxis(int c)
{
    QMutexLocker lock(&mutexDrive);
    // The exchange clears the request, so one report is adopted and later ones are followed as
    // usual. The upper half of the 64-bit count starts anew from the sign of c.
    if (std::exchange(adoptCount, false)) {
        lastAxisPosition = c;
        positionCount = c;
        positionRest = 0;
        nextPositionCount = c;
        nextPositionRest = 0;
        return true;
    }
    if (flags.get(DRF_SETPOS)) {
        // Until the controller echoes the declared count, reports may still carry the count from
        // before it; following one would undo the position just set.
        if (c == qint32(positionCount)) {
            lastAxisPosition = c;
            flags.set(DRF_SETPOS, false);
            return false;
        }
        // A move sent after the declaration means the controller has
        // applied it (commands run in order): the echo was skipped by a
        // report of the move, so follow the axis again.
        if (!mainBusy())
            return false;
        flags.set(DRF_SETPOS, false);
        lastAxisPosition = qint32(positionCount);
    }
    if (c == lastAxisPosition)
        return false;
    // Joins the upper 32 bits of the known position to the reported lower 32, then corrects the
    // upper part when the count passes zero. From -1 to a report of 5 the join gives 5 - 2^32, and
    // adding 2^32 yields 5.
    qint64 n = (positionCount.load() & ~qint64(0xFFFFFFFF)) | qint64(quint32(c));
    // An endless drive may run past the end of the 32-bit counter, so its direction comes from the
    // wrapped difference: from 2147483647 to -2147483648 is one count forward. Otherwise a plain
    // comparison decides.
    const bool plus = flags.get(DRF_INF) ? qint32(quint32(c) - quint32(lastAxisPosition)) > 0
                                         : c > lastAxisPosition;
    if (plus && lastAxisPosition < 0 && c >= 0)
        n += qint64(1) << 32;
    else if (!plus && c < 0 && lastAxisPosition >= 0)
        n -= qint64(1) << 32;
    if (n == positionCount)
        return false;
    // Has to come before positionCount is overwritten, as the direction is the comparison of new
    // with old.
    flags.set(DRF_PLUSDIR, n > positionCount);
    lastAxisPosition = c;
    positionCount = n;
    return true;
}

int ZqDrive::waitAfterUpdatePosition()
{
    emit changedPosition(position());
    return 0;
}

void ZqDrive::updateFreq(float countsPerSecond)
{
    Vnow = countsPerSecond * dim.stepSize;
    emit changedVnow(Vnow);
}

double ZqDrive::position() const
{
    // Without the remainder a declared position would read back rounded to a whole count.
    return positionCount * dim.stepSize + positionRest;
}

double ZqDrive::nextPosition() const
{
    return nextPositionCount * dim.stepSize + nextPositionRest;
}

bool ZqDrive::setVmov(double v)
{
    // Zero is accepted; negative, NaN and endless speeds leave the old value in place.
    if (!(v >= 0) || !std::isfinite(v))
        return false;
    Vmov = v;
    return true;
}

bool ZqDrive::Init()
{
    // A drive starts as not homed, with its soft limits off, even when the call then fails for
    // lack of an axis.
    setTruPosition(false);
    if (!mainAxis())
        return false;
    // followAxis compares reports with this value, so it has to begin at the axis's own count and
    // not at an older one.
    lastAxisPosition = mainAxis()->getPosition();
    return true;
}

bool ZqDrive::setMinMaxPosition(double mn, double mx)
{
    // Equal limits and NaN are refused. Endless or very wide limits pass, and toAxisCount cuts
    // them to the ends of the 32-bit counter. The values are stored without an axis too, but the
    // signals need one.
    if (!(mn < mx))
        return false;
    minPos = mn;
    maxPos = mx;
    if (ZqAxis *a = mainAxis()) {
        a->setMinMaxPos(toAxisCount(mn, dim.stepSize), toAxisCount(mx, dim.stepSize));
        emit changedMaxPosition(mx);
        emit changedMinPosition(mn);
    }
    return true;
}

// Before homing the position is not tied to the machine, and an endless drive has no ends, so in
// both cases the limits must not cut a target.
static bool limitsApply(const ZqFlags &f)
{
    return f.get(DRF_TRUPOS) && !f.get(DRF_INF);
}

double ZqDrive::boundPosition(double x) const
{
    return limitsApply(flags) ? qMax(minPos, qMin(maxPos, x)) : x;
}

double ZqDrive::checkPositionMax(double x) const
{
    return limitsApply(flags) && x > maxPos ? maxPos : x;
}

double ZqDrive::checkPositionMin(double x) const
{
    return limitsApply(flags) && x < minPos ? minPos : x;
}

void ZqDrive::setDisableSoftLimit(bool d)
{
    // An endless drive cannot have its limits switched on, whatever the caller asks for.
    if (flags.get(DRF_INF))
        d = true;
    disableSoftLimit = d;
    if (ZqAxis *a = mainAxis())
        a->setDisableLimit(d);
}

void ZqDrive::setEndless(bool endless)
{
    // Clearing the flag does not bring the limits back by itself; setTruPosition(true) or
    // setDisableSoftLimit(false) does.
    flags.set(DRF_INF, endless);
    if (endless)
        setDisableSoftLimit(true);
}

void ZqDrive::loseHome()
{
    // Set first, so that a slot called by changedTruPosition already sees the home as lost.
    homeLost = true;
    setTruPosition(false);
}

// Homing turns the soft limits on unless the drive is endless; losing it turns them off. The
// result is -1 when a homed drive stops being homed, otherwise 0.
int ZqDrive::setTruPosition(bool t)
{
    if (t) {
        homeLost = false;
        flags.set(DRF_TRUPOS, true);
        setDisableSoftLimit(flags.get(DRF_INF));
        emit changedTruPosition(true);
        return 0;
    }
    const bool was = flags.get(DRF_TRUPOS);
    flags.set(DRF_TRUPOS, false);
    setDisableSoftLimit(true);
    emit changedTruPosition(false);
    return was ? -1 : 0;
}

bool ZqDrive::setHomePosition(double x)
{
    homePosition = x;
    return true;
}

void ZqDrive::setOrgSize(double x)
{
    if (x > 0)
        orgSize = x;
}

bool ZqDrive::setLogicFindPos(typeLogiFind logic)
{
    // The method stays fixed while an automatic sequence runs, because its steps depend on it.
    if (flags.get(DRF_AUTO) || logic < noFind || logic > noFindHome)
        return false;
    logicFindPos = logic;
    return true;
}

void ZqDrive::setOffsetAxis(uchar place, double offset)
{
    if (place < 4)
        ofstSlaveAxis[place] = offset;
}

// Values are judged one by one and a refused one keeps its old setting. A search feed must be
// above zero, while a back feed of zero is allowed.
void ZqDrive::setFindFeeds(double v1, double v2, double back)
{
    if (v1 > 0)
        feedVFind1 = v1;
    if (v2 > 0)
        feedVFind2 = v2;
    if (back >= 0)
        feedVBack = back;
}

void ZqDrive::setFindDistances(double back, double free)
{
    if (back >= 0)
        backDistFind = back;
    if (free >= 0)
        freeDistFind = free;
}

bool ZqDrive::setSafeAutoTimeout(int ms)
{
    if (ms < 0)
        return false;
    safeAutoTimer.setInterval(ms);
    return true;
}

// Finds the end position in degrees that reaches the target angle by the shorter way, dropping
// whole turns of the target. Both angles are brought to within half a turn of zero and the turns
// of the current position are added back. From 350 to 10 the result is 370, a move of +20.
double ZqDrive::calcRotaryInfEndPosition(double current, double target)
{
    double cw, tw;
    double cf = std::modf(current / 360, &cw);
    double tf = std::modf(target / 360, &tw);
    if (cf > 0.5) { cf -= 1; cw += 1; }
    else if (cf < -0.5) { cf += 1; cw -= 1; }
    if (tf > 0.5) tf -= 1;
    else if (tf < -0.5) tf += 1;
    // Two angles can still lie on opposite sides of the half turn: from 170 to -170 the fractions
    // differ by 0.94, so a turn is added and the result is 190.
    if (std::fabs(tf - cf) > 0.5)
        tf += tf > cf ? -1 : 1;
    return (tf + cw) * 360;
}

// Pairs with removeHomeLogicFindPos, and the two switches must list the same pairs. A method that
// already has its home form comes back unchanged, so repeated calls do no harm.
ZqDrive::typeLogiFind ZqDrive::addHomeLogicFindPos(typeLogiFind l)
{
    switch (l) {
    case noFind: return noFindHome;
    case onlyORG: return onlyORGHome;
    case onlyPEL: return onlyPELHome;
    case onlyMEL: return onlyMELHome;
    case onlyPORG: return onlyPORGHome;
    case onlyMORG: return onlyMORGHome;
    default: return l;
    }
}

ZqDrive::typeLogiFind ZqDrive::removeHomeLogicFindPos(typeLogiFind l)
{
    switch (l) {
    case noFindHome: return noFind;
    case onlyORGHome: return onlyORG;
    case onlyPELHome: return onlyPEL;
    case onlyMELHome: return onlyMEL;
    case onlyPORGHome: return onlyPORG;
    case onlyMORGHome: return onlyMORG;
    default: return l;
    }
}

bool ZqDrive::isHomeLogicFindPos(typeLogiFind l)
{
    // The home forms are the ones that removal changes, so a new pair needs no edit here.
    return removeHomeLogicFindPos(l) != l;
}

// ---- axes ------------------------------------------------------------------

void ZqDrive::setIndexModuleAxisStr(const QString &text)
{
    // Runs while the old axes are still bound. They are then reset and disconnected, or an axis
    // bound again would deliver its signals twice.
    setEnable(false);
    for (ZqAxis *a : qAsConst(axisList)) {
        a->reset();
        disconnect(a, nullptr, this, nullptr);
    }
    axisList.clear();
    if (!moduleAxis)
        return;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const int n = part.trimmed().toInt(&number);
        // Parts beyond the fourth axis are passed over without a message; ofstSlaveAxis has room
        // for four.
        if (axisList.size() >= 4)
            continue;
        // A bad part is reported and skipped, and the first good one becomes the main axis:
        // "x,2,3" gives main axis 2 with axis 3 following.
        ZqAxis *a = number && n >= 0 && n < moduleAxis->getCount() ? moduleAxis->getAxis(n) : nullptr;
        if (!a) {
            message(tr("Axis index is wrong.") + part.trimmed(), -1);
            continue;
        }
        connect(a, &ZqAxis::finished, this, &ZqDrive::updateAuto, Qt::QueuedConnection);
        connect(a, &ZqAxis::changedLatchR, this, &ZqDrive::setLatchR, Qt::QueuedConnection);
        connect(a, &ZqAxis::changedLatchF, this, &ZqDrive::setLatchF, Qt::QueuedConnection);
        connect(a, &ZqAxis::changedInput, this, &ZqDrive::updateInputAxis, Qt::QueuedConnection);
        connect(a, &ZqAxis::sendMessage, this, &ZqDrive::setMessage, Qt::QueuedConnection);
        if (axisList.isEmpty()) {
            connect(a, &ZqAxis::changedFreq, this, &ZqDrive::updateFreq);
            // Direct, so the position is followed at once in the thread that emits the report,
            // which is why followAxis locks mutexDrive. The queued slots run in the drive's own
            // thread.
            connect(a, &ZqAxis::changedPosition, this, &ZqDrive::updatePos, Qt::DirectConnection);
            connect(a, &ZqAxis::finished, this, &ZqDrive::setFinished, Qt::QueuedConnection);
        } else {
            // A following axis is tied to the main axis by index. Position limits are sent to the
            // main axis alone, so the follower's own check is switched off.
            a->setModeSub(quint8(axisList.first()->getIndex()));
            a->setDisableLimit(true);
            a->setPos(0);
            a->setKF(1);
        }
        axisList << a;
    }
}

// Changes nothing and returns the first problem found. Without a machine the test against other
// drives has nothing to search, and an empty text gives no problem.
QString ZqDrive::bindingProblem(const QString &text) const
{
    const int count = moduleAxis ? moduleAxis->getCount() : 0;
    QList<ZqAxis *> bound;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const int n = part.trimmed().toInt(&number);
        if (!number)
            return tr("\"%1\" is not an axis index.").arg(part.trimmed());
        ZqAxis *a = n >= 0 && n < count ? moduleAxis->getAxis(n) : nullptr;
        if (!a)
            return count > 0 ? tr("The controller has no axis %1: its axes are 0 to %2.").arg(n).arg(count - 1)
                             : tr("The controller has no axis %1.").arg(n);
        if (bound.contains(a))
            return tr("Axis %1 is named twice.").arg(n);
        if (bound.size() == 4)
            return tr("A drive moves at most four axes.");
        const QList<ZqDrive *> drives = machine ? machine->getDriveList() : QList<ZqDrive *>();
        for (const ZqDrive *other : drives)
            if (other != this && other->axisList.contains(a))
                return tr("Axis %1 is moved by the drive %2.").arg(n).arg(other->getName());
        bound << a;
    }
    return QString();
}

QString ZqDrive::getIndexModuleAxisStr() const
{
    QStringList parts;
    // Main axis first, the order setIndexModuleAxisStr expects, so the text can be passed back to
    // it.
    for (const ZqAxis *a : axisList)
        parts << QString::number(a->getIndex());
    return parts.join(',');
}

void ZqDrive::setModuleAxis(ZqModuleAxis *module)
{
    if (!module)
        return;
    moduleAxis = module;
    // The listed axes belong to the former module, so the indexes must be bound again after this
    // call.
    axisList.clear();
}

bool ZqDrive::getInput(ZqAxis::typeInputAxis role, bool all) const
{
    for (const ZqAxis *a : axisList) {
        const bool on = a->getInput(role)->isNow();
        if (all && !on)
            return false;
        if (!all && on)
            return true;
    }
    // With all set, no axis was off; otherwise none was on. A drive without axes therefore answers
    // true for all and false for any.
    return all;
}

QString ZqDrive::getInputListStr(ZqAxis::typeInputAxis role, bool state, bool withLabel) const
{
    QStringList parts;
    for (const ZqAxis *a : axisList) {
        const ZqIOPut *in = a->getInput(role);
        if (in->isNow() == state)
            parts << in->getIndexStr(withLabel);
    }
    return parts.join(',');
}

// Needs the latch on all axes, and is true for a drive without axes; isAnyLatchR is false there.
bool ZqDrive::isLatchR() const
{
    for (const ZqAxis *a : axisList)
        if (!a->isFlagLatchR())
            return false;
    return true;
}

bool ZqDrive::isLatchF() const
{
    for (const ZqAxis *a : axisList)
        if (!a->isFlagLatchF())
            return false;
    return true;
}

bool ZqDrive::isAnyLatchR() const
{
    for (const ZqAxis *a : axisList)
        if (a->isFlagLatchR())
            return true;
    return false;
}

bool ZqDrive::isAnyLatchF() const
{
    for (const ZqAxis *a : axisList)
        if (a->isFlagLatchF())
            return true;
    return false;
}

int ZqDrive::getLatch2PosL(uchar place) const
{
    // value() returns null for a place beyond the list, so the result is 0, which a real latch can
    // also be.
    const ZqAxis *a = axisList.value(place);
    return a ? a->getLatchR() : 0;
}

double ZqDrive::getLatch2Pos(uchar i) const
{
    const ZqAxis *a = axisList.value(i);
    return a ? a->getLatchR() * dim.stepSize : 0;
}

double ZqDrive::getLatch3Pos(uchar i) const
{
    const ZqAxis *a = axisList.value(i);
    return a ? a->getLatchF() * dim.stepSize : 0;
}

void ZqDrive::setLatchR(int count)
{
    // The count is only logged; the signal serves to let the automatic sequence take its next
    // step.
    qCDebug(lcMachine) << Q_FUNC_INFO << name << count;
    updateAuto();
}

void ZqDrive::setLatchF(int count)
{
    qCDebug(lcMachine) << Q_FUNC_INFO << name << count;
    updateAuto();
}

void ZqDrive::updateInputAxis(ZqAxis::typeInputAxis role)
{
    qCDebug(lcMachine) << Q_FUNC_INFO << name << role;
}

void ZqDrive::addInResolutionMov(ZqIOPut *element, bool state)
{
    inResolutionMov << ZqIOData{element, state};
    connect(element, &ZqIOPut::changed, this, &ZqDrive::updateInResolutionMov, Qt::QueuedConnection);
}

void ZqDrive::removeInResolutionMov(ZqIOPut *element)
{
    for (int i = 0; i < inResolutionMov.size(); ++i) {
        if (inResolutionMov[i].element == element) {
            inResolutionMov.removeAt(i);
            disconnect(element, &ZqIOPut::changed, this, &ZqDrive::updateInResolutionMov);
            return;
        }
    }
}

void ZqDrive::updateInResolutionMov()
{
    for (const ZqIOData &d : qAsConst(inResolutionMov)) {
        // The element is a guarded pointer that turns null when the object is deleted, and such an
        // entry no longer blocks the drive.
        if (!d.element || d.element->isNow() == d.state)
            continue;
        if (mainBusy()) {
            startStop();
            message(tr("No permission to move.") + (d.element->isInput() ? tr("input:") : tr("output:"))
                        + QString::number(d.element->getIndex()) + " (" + d.element->getLabel() + ")",
                    -15);
        }
        // One missing permission is enough, so a single stop and message are given even if several
        // are missing.
        return;
    }
}

bool ZqDrive::setPad(const dataPad &p, ZqAxis::typeMParAxis kind)
{
    // Profiles are in units and the axes take counts: at a step of 0.000625 a speed of 100 becomes
    // 160000 counts per second. The loop ends at the first axis that refuses, with the earlier
    // ones already set.
    const double s = dim.stepSize;
    for (ZqAxis *a : qAsConst(axisList))
        if (!a->setMPar(float(p.Aac / s), float(p.Ade / s), float(p.Vst / s), float(p.Vma / s), kind))
            return false;
    return true;
}

bool ZqDrive::setMainPad()
{
    if (!pad.findData("main"))
        return false;
    // A second profile gives the minus direction its own values; without it "main" serves both.
    // The result tells that "main" exists, not that the axes accepted it.
    if (pad.findData("mainMinus")) {
        setPad(pad.getData("main"), ZqAxis::MPAR_plus);
        setPad(pad.getData("mainMinus"), ZqAxis::MPAR_minus);
    } else {
        setPad(pad.getData("main"), ZqAxis::MPAR_both);
    }
    return true;
}

bool ZqDrive::setNamePad(const QString &n)
{
    if (n.isEmpty())
        return setMainPad();
    bool ok = false;
    const dataPad p = pad.getData(n, &ok);
    // An unknown name leaves the axes with the profile they had.
    if (ok)
        setPad(p, ZqAxis::MPAR_both);
    return ok;
}

bool ZqDrive::setCurPad()
{
    return setPad(pad.getData(QString()), ZqAxis::MPAR_both);
}

void ZqDrive::setInterp(bool on)
{
    // With no distance planned the call changes nothing, also when on is false.
    if (nextPosition() - position() == 0)
        return;
    flags.set(DRF_INTERP, on);
    padInterp = pad.getData(QString());
}

bool ZqDrive::setScurve(double delay)
{
    ZqAxis *a = mainAxis();
    if (!a)
        return false;
    if (mainBusy())
        qCDebug(lcMachine) << Q_FUNC_INFO << name << "main axis busy";
    // The delay can be raised here but not lowered: with 5000 on the axis, a request for 2000 or 0
    // keeps 5000.
    a->setDelaySCurve(float(qMax<double>(a->getDelaySCurve(), delay)), false);
    return true;
}

void ZqDrive::setMessage(QObject *source, QString text, int code)
{
    // The class name must match exactly, so messages from other senders, and those with code 0, do
    // not reset the drive.
    if (code == 0 || !source || QString(source->metaObject()->className()) != "ZqAxis")
        return;
    const QString head = code == 9 || code == -9 ? tr("Out soft limit.") : QString();
    // Sent before the reset, so the cause is told ahead of whatever the reset itself reports. An
    // error on a following axis resets the whole drive too.
    emit sendMessage(this, head + tr("Detect error from Axis.") + text, code);
    reset();
    if (code == -4)
        setTruPosition(false);
}

void ZqDrive::safeAutoTimeout()
{
    message(tr("timeout safe timer auto operation (ms) ") + QString::number(safeAutoTimer.interval()), -1);
    // The timer is single-shot, so an expired wait ends the motion once and has to be started
    // anew.
    reset();
}

void ZqDrive::stopSafeTimer()
{
    // A QTimer may be stopped or started only in its own thread, so the call is queued there. It
    // takes effect when that thread's event loop runs, not on return.
    QMetaObject::invokeMethod(&safeAutoTimer, "stop", Qt::QueuedConnection);
}

void ZqDrive::startSafeTimer()
{
    // Starting a timer that is already running begins its interval again.
    QMetaObject::invokeMethod(&safeAutoTimer, "start", Qt::QueuedConnection);
}
