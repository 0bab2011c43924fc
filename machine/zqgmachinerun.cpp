// Starting a program run from its first line, with optional lines run
// before it.
#include "zqgmachine.h"

#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

bool ZqGMachine::runGProgramKPoint(int istart, float k, bool useStartPoint, ZqGPoint startPoint, QString text)
{
    Q_UNUSED(k)
    Q_UNUSED(startPoint)
    qCDebug(lcMachine) << "ZqGMachine::runGProgram" << istart
                       << (m_GProgram ? QFileInfo(m_GProgram->getFileName()).baseName() : QString());
    if (!m_GProgram)
        return false;
    runTimer.restart();
    // The start inside a program needs the modal state rebuilt from the lines before it.
    if (istart != 0 || useStartPoint) {
        qCDebug(lcMachine) << "ZqGMachine::runGProgram >> start at a later line is not available";
        return false;
    }
    ZqModulePlanner *mp = planner();
    {
        QMutexLocker traj(&trajMutex);
        QMutexLocker list(&listMutex);
        programEnd = false;
        MillTraj.clear();
        GList.clear();
        m_iProgram = 0;
        preRunLines.clear();
        m_GCode.loadStr(m_GCode.state().strRunProgram);
        ZqElementTraj mark;
        mark.gcodeData = m_GCode.getData();
        m_GProgram->setLastMovElement(mark);
        runGProgramFlag = true;
        if (!text.isEmpty())
            preRunLines = SLineGProgram::toList(SLineGProgram{QString(), 0}, text.split(QLatin1Char('\n')));
    }
    if (mp && isEnable()) {
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_pause, 0);
        mp->setIgnoreInput(ZqModulePlanner::inPlanner_stop, 0);
    }
    emit changedTrajSize(0);
    readyRunList = true;
    emit changedReadyRunList(true);
    if (isRunMScript())
        startMovPlanner();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    return true;
}
