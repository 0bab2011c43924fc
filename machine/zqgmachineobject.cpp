// The machine as scripts see it (MACHINE): program queries, the planner's
// inputs, controller I/O, probe settings and the homing of G-drives.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqioput.h"
#include "zqlogmachine.h"
#include "zqmoduleaxis.h"
#include "zqmoduleplanner.h"
#include "zqthreadcall.h"

#include <QFileInfo>
#include <QThread>
#include "zqgmachinelocker.h"

namespace {
// A null input reads as off, so a module that gives no such input answers false to the getters
// below instead of crashing them.
bool isOn(const ZqIOPut *input)
{
    return input && input->isNow();
}
}

bool ZqGMachine::isIgnoreInPause() const
{
    const ZqModulePlanner *mp = planner();
    return mp && mp->isIgnorePause();
}

bool ZqGMachine::isIgnoreInStop() const
{
    const ZqModulePlanner *mp = planner();
    return mp && mp->isIgnoreStop();
}

// Without a planner the request is dropped, not kept for later: a caller has to ask again once
// there is one.
void ZqGMachine::setIgnoreInPause(bool ingnore)
{
    if (ZqModulePlanner *mp = planner())
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_pause, ingnore);
}

void ZqGMachine::setIgnoreInStop(bool ingnore)
{
    if (ZqModulePlanner *mp = planner())
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_stop, ingnore);
}

// The arguments are captured by value. False means either that the start was refused or that the
// GUI thread did not take the call in time; only the log tells the two apart.
bool ZqGMachine::runGProgram(int istart, const QString &preRunGCode)
{
    return inGuiThread("runGProgram", [=] { return runGProgramKPoint(istart, 0, false, ZqGPoint(), preRunGCode); });
}

// The short name ends at the first dot of the file's name: "part.v2.nc" gives "part". With no
// program loaded both forms are empty.
QString ZqGMachine::getNameGProgram(bool full) const
{
    const QString file = m_GProgram ? m_GProgram->getFileName() : QString();
    return full ? file : QFileInfo(file).baseName();
}

// m_iProgram is the next line to read, so this turns true once the last line has been read. Its
// moves may still be waiting in GList or MillTraj; isActiv() looks at the queue.
bool ZqGMachine::isCompleteGProgram() const
{
    return m_GProgram && m_iProgram == m_GProgram->getRunLineCount();
}

uint ZqGMachine::getElementCountGProgram() const
{
    return m_GProgram ? uint(m_GProgram->getElementCount()) : 0;
}

uint ZqGMachine::getActivElementGProgram() const
{
    return m_GProgram ? m_GProgram->getActivElement() : 0;
}

void ZqGMachine::setActivElementGProgram(uint index)
{
    if (m_GProgram)
        m_GProgram->setActivElement(index);
}

uint ZqGMachine::getLastMovElementGProgram() const
{
    return m_GProgram ? m_GProgram->getLastMovElement() : 0;
}

// Only calls that runMScript() records count: M with digits or underscores, such as M6(), and a
// lathe's tool change. Takes listMutex, so the caller may hold no lock of rank List or later.
bool ZqGMachine::isRunMGCode() const
{
    return !getRunMGCodeCall().isEmpty();
}

bool ZqGMachine::getInProbe() const
{
    const ZqModulePlanner *mp = planner();
    return mp && isOn(mp->getInput(ZqModulePlanner::inPlanner_probe));
}

bool ZqGMachine::getInPause() const
{
    const ZqModulePlanner *mp = planner();
    return mp && isOn(mp->getInput(ZqModulePlanner::inPlanner_pause));
}

bool ZqGMachine::getInStop() const
{
    const ZqModulePlanner *mp = planner();
    return mp && isOn(mp->getInput(ZqModulePlanner::inPlanner_stop));
}

bool ZqGMachine::getInSDStop() const
{
    // The cast rests on the module type asked for; a null module stays null through it and reads
    // as off.
    const auto *axes = static_cast<const ZqModuleAxis *>(module(ZqModule::typeMAxis));
    return axes && isOn(axes->getInput(ZqModuleAxis::inMAXIS_SDStop));
}

bool ZqGMachine::getInEMGStop() const
{
    const auto *axes = static_cast<const ZqModuleAxis *>(module(ZqModule::typeMAxis));
    return axes && isOn(axes->getInput(ZqModuleAxis::inMAXIS_EMGStop));
}

// The device checks the index of every input and output.
bool ZqGMachine::getInput(int index) const
{
    return motDevice && motDevice->getIn(index);
}

bool ZqGMachine::getOutput(int index) const
{
    return motDevice && motDevice->getOut(index);
}

void ZqGMachine::setOutput(int index, bool set)
{
    if (!motDevice)
        return;
    // Marked before it is switched, so a reset falling between the two already finds the mark.
    noteMCodeOutput(index);
    motDevice->setOut(index, set);
}

void ZqGMachine::setOutPulse(int index, bool set, uint time)
{
    if (!motDevice)
        return;
    noteMCodeOutput(index);
    motDevice->setOutPulse(index, set, time);
}

void ZqGMachine::setOutTog(int index)
{
    if (!motDevice)
        return;
    noteMCodeOutput(index);
    motDevice->setOutTog(index);
}

// An output the machine script switches (its M-codes: coolant, a spindle
// relay) is not switched on again by the restore after a controller reset.
void ZqGMachine::noteMCodeOutput(int index)
{
    // motDevice is not checked here: each caller has done so first.
    if (MScript && MScript->isRunningHere())
        motDevice->holdOffAfterReset(index);
}

void ZqGMachine::setAOut(int index, float value)
{
    if (motDevice)
        motDevice->setAOut(index, value);
}

float ZqGMachine::getAOut(int index) const
{
    // 0 is also a valid output value, so it does not tell a caller that the device is absent.
    return motDevice ? motDevice->getAOut(index) : 0;
}

float ZqGMachine::getAIn(int index) const
{
    return motDevice ? motDevice->getAIn(index) : 0;
}

void ZqGMachine::resetProbe()
{
    if (ZqModulePlanner *mp = planner()) {
        mp->clearPointReceived(ZqModulePlanner::point_RProbe);
        mp->clearPointReceived(ZqModulePlanner::point_FProbe);
    }
}

void ZqGMachine::setActProbe(int act)
{
    if (ZqModulePlanner *mp = planner())
        mp->setActInProbe(quint8(act));
}

// Takes trajMutex, so the caller may hold no lock of rank Traj or later. Elements still queued
// count as activity even when the planner has nothing to do.
bool ZqGMachine::isActiv() const
{
    {
        ZqGMachineLocker traj(&trajMutex);
        if (!MillTraj.isEmpty())
            return true;
    }
    if (const ZqModulePlanner *mp = planner()) {
        // Read once, so both tests judge the same status. A planner on hold counts as active even
        // when it is empty.
        const quint8 flags = mp->getFlags();
        if (!(flags & ZqModulePlanner::PLF_EMPTY) || (flags & ZqModulePlanner::PLF_HOLD))
            return true;
    }
    return autoOn || pause;
}

// Rejected values leave the setting as it was.
void ZqGMachine::setF0GProbe(double F)
{
    // Zero is accepted, and not-a-number fails the comparison and is rejected. The value belongs
    // to SGProbe, not to this machine object.
    if (F >= 0)
        SGProbe::FFast = F;
}

void ZqGMachine::setF1GProbe(double F)
{
    if (F >= 0)
        SGProbe::FProbe1 = F;
}

void ZqGMachine::setF2GProbe(double F)
{
    if (F >= 0)
        SGProbe::FProbe2 = F;
}

void ZqGMachine::setBackDistGProbe(double _backDist)
{
    // Zero is rejected here, as for both safe distances, while the speeds and the head diameter
    // accept it.
    if (_backDist > 0)
        SGProbe::backDist = _backDist;
}

void ZqGMachine::setHeadDiamGProbe(double _headDiam)
{
    if (_headDiam >= 0)
        SGProbe::headDiam = _headDiam;
}

void ZqGMachine::setSafeDistXYGProbe(double _distXY)
{
    if (_distXY > 0)
        SGProbe::safeDistXY = _distXY;
}

void ZqGMachine::setSafeDistZGProbe(double _distZ)
{
    if (_distZ > 0)
        SGProbe::safeDistZ = _distZ;
}

void ZqGMachine::setSDStopGProbe(bool sd)
{
    SGProbe::typeStop = sd ? SGProbe::smoothStop : SGProbe::emergencyStop;
}

// Homing acts on the drives, which live in the GUI thread: a script of
// another thread waits for it there.
bool ZqGMachine::goGDriveFind(const QString &nameDrive)
{
    // The drive's name is looked up inside the call, so that too happens in the GUI thread.
    return inGuiThread("goGDriveFind", [=] { return goDriveFind(getNameGDrive(nameDrive)); });
}

bool ZqGMachine::goGDriveTeach(const QString &nameDrive)
{
    return inGuiThread("goGDriveTeach", [=] { return goDriveTeach(getNameGDrive(nameDrive)); });
}

bool ZqGMachine::goGDriveVerify(const QString &nameDrive)
{
    return inGuiThread("goGDriveVerify", [=] { return goDriveVerify(getNameGDrive(nameDrive)); });
}

// The machine thread's own reports call straight through: the GUI thread
// may be waiting for that thread (closing the link).
bool ZqGMachine::awayFromGuiThread() const
{
    QThread *current = QThread::currentThread();
    return current != thread() && current != const_cast<ZqGMachine *>(this)->getMachineThread();
}

// True tells the caller to return at once: its work was passed on. The method then runs again in
// the GUI thread, gets false here and goes on to its body. True also comes back when the wait ran
// out and nothing was done.
bool ZqGMachine::handedToGuiThread(const char *what, const std::function<void()> &call)
{
    if (!awayFromGuiThread())
        return false;
    // The constant true only fits the call to inGuiThread(), whose answer is not used.
    inGuiThread(what, [call] {
        call();
        return true;
    });
    return true;
}

// The caller waits, so it should hold no machine lock: runGCode(), for one, takes trajMutex in the
// GUI thread meanwhile.
bool ZqGMachine::inGuiThread(const char *what, const std::function<bool()> &call)
{
    // Methods that pass themselves on, as runGCode() does, come back through here without waiting
    // for their own thread.
    if (!awayFromGuiThread())
        return call();
    const std::optional<bool> result = ZqThreadCall::run(this, call, guiCallWaitMs);
    if (!result)
        qCWarning(lcMachine) << "script call" << what << "not done: the GUI thread did not take it in" << guiCallWaitMs << "ms";
    // No result becomes false, the same answer as a call that ran and refused.
    return result.value_or(false);
}
