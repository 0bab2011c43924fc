// Single G-code commands and the machine script's M-code functions.
#include "zqgmachine_p.h"

#include "zqevscript.h"
#include "zqgcode.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimer>
#include "zqgmachinelocker.h"

bool ZqGMachine::runGCode(const QString &gtxt)
{
    if (awayFromGuiThread())
        return inGuiThread("runGCode", [=] { return runGCode(gtxt); });
    qCDebug(lcMachine) << "ZqGMachine::runGCode" << gtxt;
    if (refuseWithoutController() || refuseWithoutHome())
        return false;
    // No G-code line is this long: a paste that was cut, or no G-code at all.
    // The limit is the program file's, in bytes of UTF-8.
    for (const QStringRef &line : gtxt.splitRef(QLatin1Char('\n'))) {
        if (line.size() > ZqGProgram::maxLineBytes || line.toUtf8().size() > ZqGProgram::maxLineBytes) {
            postMessage(tr("The command is not run: a line of it is longer than %1 bytes, which no G-code "
                           "line needs.")
                            .arg(ZqGProgram::maxLineBytes),
                        -1);
            return false;
        }
    }
    if (isRunMScript() && ZqGCode::detectMCode(gtxt)) {
        qCDebug(lcMachine) << "error execute M in runGCode:" << ("(" + gtxt + ")");
        setMessage(this, tr("error execute M in runGCode:") + QLatin1Char('(') + gtxt + QLatin1Char(')'), -1);
        return false;
    }
    const QString readAhead = scriptBeforeReadAhead();
    if (!readAhead.isEmpty()) {
        setMessage(this, readAhead, -1);
        return false;
    }
    int result;
    int size;
    {
        ZqGMachineLocker traj(&trajMutex);
        // Nothing left to move, or a stop under way: the commands start where the machine stands
        // now (after a jog, a touch or a stop), not where the last translated line ended, once the
        // drives have read their positions at rest. The planner's empty flag is only as fresh as
        // its last status reply: elements sent since then count as motion.
        bool sentDone;
        {
            ZqGMachineLocker sent(&sentMutex);
            sentDone = sentList.isEmpty();
        }
        ZqGMachineLocker list(&listMutex);
        ZqModulePlanner *mp = planner();
        if (stopUnconfirmed || (sentDone && MillTraj.isEmpty() && commandLines.isEmpty() && mp && mp->isEmpty()))
            restPointWait = true;
        // Lines of earlier calls still wait their turn: this call's lines follow them.
        ++commandCall;
        for (const QString &line : gtxt.split(QLatin1Char('\n')))
            commandLines << CommandLine{line, commandCall};
        result = refillMovGList();
        size = MillTraj.size();
    }
    if (result == -1)
        return false;
    ZqGMachineLocker::whenReleased([this, size] { emit changedTrajSize(size); });
    readyRunList = true;
    ZqGMachineLocker::whenReleased([this] { emit changedReadyRunList(true); });
    if (isEmptyMotion()) {
        QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    } else if (!pause) {
        if (movPlanner)
            updateMovPlanner();
        else if (autoStartGCode || isRunMScript())
            startMovPlanner();
    }
    updateBusy();
    return true;
}

void ZqGMachine::runMScript(const QString &txt)
{
    {
        ZqGMachineLocker lock(&listMutex);
        if (MScript) {
            qCDebug(lcMachine) << "ZqGMachine::runMScript" << txt << (isRunMScript() ? "true" : "false");
            static const QRegularExpression mcall(QStringLiteral("^M(\\d|[_])+[(][)]$"));
            if (mcall.match(txt).hasMatch()) {
                bool read = false;
                const int n = QString(txt).remove(QStringLiteral("()")).remove(QLatin1Char('M')).toInt(&read, 10);
                qCDebug(lcMachine) << "detect MCode:" << n << read;
                ZqModulePlanner *mp = planner();
                if (read && (n == 2 || n == 30) && mp)
                    mp->clearPointReceived(ZqModulePlanner::point_stop);
                curMScriptText = txt;
            } else if (isToolChangeCall(txt)) {
                curMScriptText = txt;
            }
        }
    }
    // Queued after the lock: the engine tells its busy state straight to the machine.
    if (MScript)
        MScript->runFunction(txt, true);
    QTimer::singleShot(0, this, &ZqGMachine::updateBusy);
}

// An M-code script of the program sends moves while the program's elements
// after it wait, read ahead to close the open compensated corner before it:
// the moves would come after those elements, compensated as part of the
// program's path. The refusal's text, or none.
QString ZqGMachine::scriptBeforeReadAhead() const
{
    ZqGMachineLocker lock(&listMutex);
    if (!runGProgramFlag || curMScriptText.isEmpty() || GList.isEmpty() || !m_GCode.state().cornerOpen())
        return QString();
    return tr("The script %1 sends moves while the compensated corner before it is open: the program's moves after "
              "it are worked out already, and these would come after them. The run stops; end the compensation "
              "with G40 before this M code.")
        .arg(curMScriptText);
}

// A lathe's tool change holds the program as M6 does: no line after it is
// worked out before the answer, whose offsets those lines take.
bool ZqGMachine::isToolChangeCall(const QString &call)
{
    return call.startsWith(QLatin1String("changedTurnTool("));
}

QString ZqGMachine::getRunMGCodeCall() const
{
    ZqGMachineLocker lock(&listMutex);
    return curMScriptText;
}

void ZqGMachine::runMCode(int iM)
{
    runMScript(QStringLiteral("M%1()").arg(iM));
}

bool ZqGMachine::isRunMScript() const
{
    return MScript && MScript->isBusy();
}
