// What the planner and the machine script report back during a run: the
// element in execution, the planner's state, finished M-code calls, and the
// step that feeds the planner again or closes the run list.
#include "zqgmachine.h"

#include "zqdrive.h"
#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTime>
#include <QTimer>

namespace {
enum : int { plannerStop = 0, plannerRun = 1 };
}

void ZqGMachine::connectRun(ZqModulePlanner *mp)
{
    connect(mp, &ZqModulePlanner::changedCurIdElement, this, &ZqGMachine::setCurIdElementPlanner,
            Qt::DirectConnection);
    connect(mp, &ZqModulePlanner::changedStatus, this, &ZqGMachine::updateStatusMPlanner, Qt::DirectConnection);
    if (MScript)
        connect(MScript, &ZqEVScript::complete, this, &ZqGMachine::setCompleteMScript,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Machine thread.
void ZqGMachine::setCurIdElementPlanner(uint uid, float kcomplete)
{
    ZqElementTraj current;
    {
        QMutexLocker lock(&sentMutex);
        int i = 0;
        while (i < sentList.size() && sentList.at(i).idPlanner != uid)
            ++i;
        if (i == sentList.size())
            return;
        sentList[i].progress = kcomplete;
        current = sentList.at(i);
        if (kcomplete == 1)
            sentList.erase(sentList.begin(), sentList.begin() + i + 1);
        else if (i > 0)
            sentList.erase(sentList.begin(), sentList.begin() + i);
    }
    // An M-code of the line now executing may run before the buffer drains.
    if (executingLineSeq.exchange(current.lineSeq) != current.lineSeq)
        QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    if (runGProgramFlag && !isRunMScript() && m_GProgram)
        m_GProgram->setLastMovElement(current);
}

// Machine thread.
void ZqGMachine::updateStatusMPlanner(int status)
{
    qCDebug(lcMachine) << "ZqGMachine::updateStatusMPlanner" << status;
    movPlanner = status == plannerRun;
    if (status == plannerStop) {
        QMutexLocker lock(&sentMutex);
        sentList.clear();
    }
    qCDebug(lcMachine) << "ZqGMachine::updateStatusMPlanner m_runList" << movPlanner;
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

void ZqGMachine::setFinished()
{
    qCDebug(lcMachine) << "ZqGMachine::setFinished() actDrive"
                       << "emptyMotion" << isEmptyMotion() << "runProgram" << runGProgramFlag << "auto" << autoOn
                       << "ready" << ready;
    if (!ready)
        return;
    bool closeRunList = false;
    {
        QMutexLocker lock(&mutexFinished);
        updateMovPlanner();
        if (autoOn) {
            updateAuto();
        } else if (isEmptyMotion() && readyRunList && !isRunMScript() && !ZqDrive::isActivDrives()
                   && !runGProgramFlag) {
            stopMovPlanner();
            readyRunList = false;
            closeRunList = true;
        }
    }
    if (closeRunList)
        emit changedReadyRunList(false);
    if (!autoOn)
        updatePosible();
    updateBusy();
}

void ZqGMachine::setCompleteMScript(const QString &call)
{
    qCDebug(lcMachine) << "ZqGMachine::setCompleteScript" << call;
    if (call.isNull())
        return;
    if (call == QLatin1String("CONTINUE()")) {
        continueMovList();
    } else if (call == QLatin1String("PAUSE()")) {
        pauseInMScript = false;
    } else if (call == curMScriptText) {
        {
            QMutexLocker lock(&listMutex);
            curMScriptText.clear();
        }
        const bool end = call == QLatin1String("M2()") || call == QLatin1String("M30()");
        if (end && runGProgramFlag)
            endProgram(call == QLatin1String("M30()"));
        if (end)
            QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    }
    if (isRunMScript())
        return;
    if (waitMScriptContinue) {
        waitMScriptContinue = false;
        QTimer::singleShot(0, this, &ZqGMachine::startMovPlanner);
    }
    setSafeProbe(safeProbe && actSafeProbe != 0);
    updateBusy();
    updatePosible();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
}

void ZqGMachine::endProgram(bool rewind)
{
    qint64 ms;
    {
        QMutexLocker lock(&sentMutex);
        ms = runTimer.isValid() ? runTimer.elapsed() : 0;
        runGProgramFlag = false;
    }
    if (!m_GProgram)
        return;
    if (rewind)
        m_GProgram->setActivElement(0);
    const QString time = QTime(0, 0).addSecs(int(ms / 1000)).toString(QStringLiteral("hh:mm:ss"));
    emit sendMessage(this, QFileInfo(m_GProgram->getFileName()).baseName() + tr("time: ") + time, 1);
}
