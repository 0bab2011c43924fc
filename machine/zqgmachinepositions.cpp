// The drives G-code letters address, and where the machine stands: in
// machine coordinates, in the active work coordinate system, as text.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqaxis.h"
#include "zqgdrive.h"
#include "zqgprogram.h"
#include "zqgvalue.h"
#include "zqlogmachine.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqtextform.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include "zqgmachinelocker.h"

namespace {
const char *const gLetters[] = {"X", "Y", "Z", "A", "B", "C"};
}

// Queued like every other message into the machine: the reset it causes
// runs in the machine object's thread, whoever asked.
void ZqGMachine::reportDriveName()
{
    QTimer::singleShot(0, this, [this] { setMessage(this, tr("error name drive"), -1); });
}

ZqGDrive *ZqGMachine::getDrive(const QString &name, bool report)
{
    auto *d = qobject_cast<ZqGDrive *>(ZqMachine::getDrive(name));
    if (!d && report)
        reportDriveName();
    return d;
}

ZqGDrive *ZqGMachine::getGDrive(const QString &gname, bool report)
{
    ZqGDrive *d = getGDrive(gname);
    if (!d && report)
        reportDriveName();
    return d;
}

QString ZqGMachine::getNameGDrive(const QString &gname) const
{
    const ZqGDrive *d = getGDrive(gname);
    return d ? d->getName() : QString();
}

QString ZqGMachine::getNameDriveGDrive(const QString &gname) const
{
    const ZqGDrive *d = getGDrive(gname);
    return d ? d->getName() : gname;
}

bool ZqGMachine::isActivDrive(const QString &nameDrive) const
{
    const auto *d = qobject_cast<ZqGDrive *>(ZqMachine::getDrive(nameDrive));
    return d && d->isActiv();
}

void ZqGMachine::setTruPositionDrive(const QString &nameDrive, bool tru)
{
    if (handedToGuiThread("setTruPositionDrive", [=] { setTruPositionDrive(nameDrive, tru); }))
        return;
    if (ZqGDrive *d = getDrive(nameDrive, false))
        d->setTruPosition(tru);
}

bool ZqGMachine::isTruPositionDrives() const
{
    return std::all_of(driveList.cbegin(), driveList.cend(), [](const ZqDrive *d) { return d->isFlag(DRF_TRUPOS); });
}

bool ZqGMachine::isTruPositionGDrives() const
{
    const QList<ZqGDrive *> drives = getGDrives();
    return std::all_of(drives.cbegin(), drives.cend(), [](const ZqGDrive *d) { return d->isFlag(DRF_TRUPOS); });
}

ZqGPoint ZqGMachine::getCurrentPosition(bool real) const
{
    ZqGPoint p;
    for (ZqGDrive *d : getGDrives())
        p.set(d->getGName(), real ? d->getRealPosition() : d->getViewPosition());
    return p;
}

ZqGPoint ZqGMachine::getCurrentPositionActivSC() const
{
    return m_GCode.getPointActivSC(getCurrentPosition(false), true);
}

double ZqGMachine::getCurPosition(const QString &nameCoord) const
{
    return getCurrentPosition(false).get(nameCoord.toUpper());
}

void ZqGMachine::setCurPosition(const QString &nameCoord, double pos)
{
    if (handedToGuiThread("setCurPosition", [=] { setCurPosition(nameCoord, pos); }))
        return;
    if (refuseNonFinite(nameCoord, pos))
        return;
    if (ZqGDrive *d = getGDrive(nameCoord)) {
        d->setPosition(pos);
        d->setTruPosition(false);
    }
}

// A NaN or an infinity from a script would become a position or an offset
// every later move is reckoned from: it is refused and the operator told.
bool ZqGMachine::refuseNonFinite(const QString &nameCoord, double pos)
{
    if (std::isfinite(pos))
        return false;
    setMessage(this, tr("Position %1 refused: %2 is not a number").arg(nameCoord, QString::number(pos)), -1);
    return true;
}

// Without the height map: the map moves the tool, not the reading.
double ZqGMachine::getCurPositionSC(const QString &nameCoord) const
{
    const QString name = nameCoord.toUpper();
    const double p = getCurrentPositionActivSC().get(name);
    return name == QLatin1String("Z") ? p - m_GCode.getHToolOfst() : p;
}

double ZqGMachine::getCurPositionSCT(const QString &nameCoord) const
{
    const QString name = nameCoord.toUpper();
    const double p = getCurPositionSC(name);
    if (name != QLatin1String("X") && name != QLatin1String("Y") && name != QLatin1String("Z"))
        return p;
    return p - m_GCode.getDataCurToolNum(name + QLatin1Char('o'), 0);
}

// Moves the active system's offset so that the position reads pos there.
// Under G53 the active system is row 0, which has no offset to move.
void ZqGMachine::setCurPositionSC(const QString &nameCoord, double pos)
{
    if (handedToGuiThread("setCurPositionSC", [=] { setCurPositionSC(nameCoord, pos); }))
        return;
    if (refuseNonFinite(nameCoord, pos))
        return;
    const ZqGPoint machine = getCurrentPosition(false);
    const ZqGPoint work = getCurrentPositionActivSC();
    ZqGPoint offset;
    const int row = m_GCode.getActivSC(&offset);
    if (row <= 0)
        return;
    ZqGPoint target = work;
    if (nameCoord == QLatin1String("X"))
        target.x = m_GCode.isXDiam() ? pos / 2 : pos;
    else if (nameCoord == QLatin1String("Z"))
        target.z = pos + m_GCode.getHToolOfst() + heightMap.getValue(machine.x, machine.y);
    else if (QStringLiteral("Y,A,B,C,U,V,W").split(QLatin1Char(',')).contains(nameCoord))
        target.set(nameCoord, pos);
    // The shift in work coordinates turns with the system into machine
    // coordinates; the rotary and U, V, W axes do not turn.
    ZqGPoint shift = work - target;
    const double rot = m_GCode.getRotSC(row) * M_PI / 180.0;
    const double x = shift.x * std::cos(rot) - shift.y * std::sin(rot);
    const double y = shift.x * std::sin(rot) + shift.y * std::cos(rot);
    shift.x = x;
    shift.y = y;
    const ZqGPoint moved = offset + shift;
    // The interpreter would refuse every move in the system: the offset stays.
    for (const char *axis : {"X", "Y", "Z", "A", "B", "C"}) {
        const QString why = ZqGValue::problem(moved.get(QLatin1String(axis)));
        if (!why.isEmpty()) {
            setMessage(this, tr("Position %1 refused for %2: offset %3").arg(nameCoord, m_GCode.getSCGStr(row), why), -1);
            return;
        }
    }
    m_GCode.setOffsetSC(row, moved);
    // The program's name is a note beside the offset: one the table's file
    // could not hold (a letter outside its code page) is left out.
    const QString program = m_GProgram ? QFileInfo(m_GProgram->getFileName()).baseName() : QString();
    const QString column = QStringLiteral("GProgram");
    if (m_GProgram && ZqGValue::textProblem(column, program).isEmpty())
        m_GCode.setDataSC(row, column, program);
    else if (m_GProgram)
        qCDebug(lcMachine) << "program name not noted in" << m_GCode.getSCGStr(row) << program;
}

// Changes the offset tool's row so that the position reads pos in the
// active system, as setCurPositionSC does through the system's offset.
void ZqGMachine::setCurPositionSCT(const QString &nameCoord, double pos)
{
    if (handedToGuiThread("setCurPositionSCT", [=] { setCurPositionSCT(nameCoord, pos); }))
        return;
    if (refuseNonFinite(nameCoord, pos))
        return;
    const ZqGPoint work = getCurrentPositionActivSC();
    const int row = m_GCode.getOffsetTool();
    double shift = 0;
    if (nameCoord == QLatin1String("X"))
        shift = work.x - (m_GCode.isXDiam() ? pos / 2 : pos);
    else if (nameCoord == QLatin1String("Y"))
        shift = work.y - pos;
    else if (nameCoord == QLatin1String("Z"))
        shift = work.z - m_GCode.getHToolOfst() - pos;
    else
        return;
    const QString column = nameCoord + QLatin1Char('o');
    m_GCode.setDataTool(row, column, m_GCode.getDataToolNum(row, column, 0) + shift);
}

QString ZqGMachine::getCurPositionStr() const
{
    QString text = QStringLiteral("G53 ");
    for (ZqGDrive *d : getGDrives())
        text += d->getGName() + ZqTextForm::gcodeNumber(d->getViewPosition());
    return text;
}

// From the controller's count: what the axis really reports, before the
// drive's own bookkeeping.
ZqGPoint ZqGMachine::getAxisPosition() const
{
    ZqGPoint p;
    for (const char *letter : gLetters) {
        const auto *d = qobject_cast<ZqGDrive *>(ZqMachine::getDrive(QLatin1String(letter)));
        if (!d)
            continue;
        const qint64 count = d->mainAxis() ? d->mainAxis()->getPosition() : d->getPositionCount();
        p.set(QLatin1String(letter), count * d->getStepSize() + d->getPositionRest());
    }
    return p;
}

ZqGPoint ZqGMachine::getAxisErrorPosition() const
{
    ZqGPoint p;
    for (ZqGDrive *d : getGDrives())
        if (const ZqAxis *a = d->mainAxis())
            p.set(d->getGName(), a->getErrPosition() * d->getStepSize());
    return p;
}

double ZqGMachine::getRapidFeed() const
{
    double slowest = 0;
    for (ZqGDrive *d : getGDrives()) {
        const QString &name = d->getGName();
        if (name != QLatin1String("X") && name != QLatin1String("Y") && name != QLatin1String("Z"))
            continue;
        bool ok = false;
        const double v = d->getPad()->getData(QStringLiteral("main"), &ok).Vma * 60;
        if (ok && v > 0 && (slowest == 0 || v < slowest))
            slowest = v;
    }
    return slowest;
}

float ZqGMachine::getCurFxyz() const
{
    {
        // The planner moves the axes on its own: their speeds do not show it.
        ZqGMachineLocker lock(&sentMutex);
        if (motionClock.isMoving()) {
            const ZqElementTraj &e = sentList.first();
            const bool path = e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc
                              || e.type == ZqElementTraj::typeULine;
            if (path && e.F > 0)
                return float((e.inverseTime ? e.F * e.movDistance : e.F) / 60 * percentF / 100);
        }
    }
    float sum = 0;
    for (ZqGDrive *d : getGDrives()) {
        if (d->getGName() == QLatin1String("X") || d->getGName() == QLatin1String("Y")
            || d->getGName() == QLatin1String("Z")) {
            const float v = float(d->getVnow());
            sum += v * v;
        }
    }
    return std::sqrt(sum);
}

void ZqGMachine::updateCurPointGCode()
{
    const ZqGPoint machine = getCurrentPosition(false);
    m_GCode.state().curGPoint = m_GCode.getPointActivSC(machine, true);
    m_GCode.placeToolAtCurPoint();
    trajPoint = machine;
    qCDebug(lcMachine) << "ZqGMachine::updateCurPointGCode()" << machine.toString();
}

ZqGCodeData ZqGMachine::getCurGCodeData()
{
    {
        ZqGMachineLocker lock(&sentMutex);
        if (!sentList.isEmpty())
            return sentList.first().gcodeData;
    }
    // The pipeline reads lines ahead with the interpreter under listMutex:
    // a copy taken without it mixes the lines it is working through.
    ZqGMachineLocker list(&listMutex);
    return m_GCode.getData();
}

QList<ZqElementTraj> ZqGMachine::getSentElements()
{
    ZqGMachineLocker lock(&sentMutex);
    QList<ZqElementTraj> copy;
    copy.reserve(sentList.size());
    // Element by element: a shared list would make the machine thread copy
    // it at its next change.
    for (const ZqElementTraj &e : qAsConst(sentList))
        copy.append(e);
    return copy;
}

void ZqGMachine::setIndexLastMovElementProgram(uint index)
{
    if (!m_GProgram)
        return;
    ZqElementTraj mark;
    mark.index = index;
    mark.gcodeData = getCurGCodeData();
    m_GProgram->setLastMovElement(mark);
}

int ZqGMachine::getTrajIProgramSize()
{
    ZqGMachineLocker lock(&trajMutex);
    return MillTraj.isEmpty() ? 0 : int(MillTraj.last().index) - int(MillTraj.first().index);
}

bool ZqGMachine::initGDrives()
{
    if (awayFromGuiThread())
        return inGuiThread("initGDrives", [this] { return initGDrives(); });
    ZqDrive::setMainPadDrives();
    correction.updateMainDimXYZ();
    setMaxArcR(200000000 * correction.getMainDimXYZ());

    const QList<ZqGDrive *> gdrives = getGDrives();
    gDriveMask.clear();
    for (ZqGDrive *d : gdrives)
        if (const ZqAxis *a = d->mainAxis())
            gDriveMask.append(char(a->getIndex()));
    qCDebug(lcMachine) << "ZqModulePlanner indexs size" << gDriveMask.size();
    if (ZqModulePlanner *mp = planner())
        mp->setIAxisSlave(reinterpret_cast<const quint8 *>(gDriveMask.constData()), quint8(gDriveMask.size()));

    if (ZqMPG *wheel = getMPG()) {
        if (useMPG) {
            wheel->clearDataAxis();
            // A wheel without pulses per turn moves nothing rather than
            // sending an endless factor.
            const float perPulse = wheel->getPulses() > 0 ? 1.0f / float(wheel->getPulses()) : 0.0f;
            for (int i = 0; i < gdrives.size(); ++i)
                if (const ZqAxis *a = gdrives[i]->mainAxis())
                    wheel->setDataAxis(uchar(i), a->getIndex(), perPulse / float(gdrives[i]->getStepSize()),
                                       gdrives[i]->getName());
            wheel->setEnable(true);
        } else {
            wheel->setEnable(false);
        }
    }

    // The axes' own fast moves (the controller's manual and search moves)
    // take the drives' "fast" and "minusFast" profiles in counts.
    for (ZqDrive *d : qAsConst(driveList)) {
        d->setMainPad();
        ZqAxis *a = d->mainAxis();
        if (!a)
            continue;
        a->clearMParList();
        const double step = d->getStepSize();
        for (const dataPad &pad : d->getPad()->getDataList())
            if (pad.name == QLatin1String("fast") || pad.name == QLatin1String("minusFast"))
                a->addMParList(float(pad.Aac / step), float(pad.Ade / step), float(pad.Vst / step),
                               float(pad.Vma / step), pad.name);
    }

    emit changedDrives();
    return true;
}
