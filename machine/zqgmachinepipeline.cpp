// The element pipeline: command and program lines translated with the
// machine's interpreter, short arcs made lines, huge arcs split, runs of
// short lines joined, then each batch corrected into the send queue.
#include "zqgmachine.h"

#include "zqevscript.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqtextform.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
// Last: it checks every emit below.
#include "zqgmachinelocker.h"

namespace {
// The send queue is refilled only while it holds this many or fewer.
constexpr int readAhead = 19;
// Arcs shorter than this many main steps in their plane are sent as lines.
constexpr double minArcSteps = 16;

bool isScript(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeScript;
}

bool isEmptyElement(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeEmpty;
}
}

int ZqGMachine::updateMovGList()
{
    ZqGMachineLocker traj(&trajMutex);
    ZqGMachineLocker list(&listMutex);
    return refillMovGList();
}

// trajMutex and listMutex held. 1 read, 0 waiting for the drives at rest,
// -1 after an error.
int ZqGMachine::refillMovGList()
{
    qCDebug(lcMachine) << "ZqGMachine::updateMovGList()";
    if (MillTraj.size() > readAhead)
        return 1;
    for (;;) {
        if (GList.isEmpty() && (!runGProgramFlag || programEnd) && commandLines.isEmpty())
            return 1;
        // Nothing passes a script element that waits to be run.
        if (ZqElementTraj::isExistScript(MillTraj))
            return 1;
        if (!GList.isEmpty() && isScript(GList.first())) {
            addElementTraj({GList.takeFirst()});
            return 1;
        }
        const bool readsLine
            = !commandLines.isEmpty() || (runGProgramFlag && !programEnd && curMScriptText.isEmpty());
        if (readsLine) {
            const int rest = takeRestPoint();
            if (rest != 1)
                return rest;
        }
        // The last element waits for the next line, which may continue its run
        // of lines. So does everything from the move of an open compensated
        // corner on: it stays in place, the line is read after it, and only
        // what the line made, or changed by closing the corner, goes through
        // the corrections.
        const int held = GList.isEmpty() ? 0 : ZqGProgram::heldFrom(GList, GList.size() - 1, &m_GCode);
        const bool inPlace = held < GList.size() - 1;
        QVector<ZqElementTraj> batch;
        if (!inPlace) {
            batch = GList.mid(held);
            GList.resize(held);
        }
        QVector<ZqElementTraj> &list = inPlace ? GList : batch;
        const int from = list.size();
        bool lastCommand = false;
        if (commandLines.isEmpty()) {
            if (!runGProgramFlag || !curMScriptText.isEmpty()) {
                if (!inPlace)
                    GList += batch;
                return 1;
            }
            updateMovGProgram(list);
            if (!runGProgramFlag)
                return 1;   // a G-code error ended the run
        } else if (!readCommandLine(list, lastCommand)) {
            // What was read before the failing line still runs.
            if (!inPlace)
                GList += batch;
            if (commandLines.isEmpty())
                flushGList();
            return -1;
        }
        const int start
            = !inPlace ? 0 : ZqGProgram::heldFrom(list, list.size() - 1, &m_GCode) < from ? from : held;
        correct(list, start);
        if (!inPlace)
            GList += batch;
        handOnJoined();
        if ((programEnd && runGProgramFlag) || lastCommand)
            flushGList();
        else
            handOnToScript();
        if (MillTraj.size() > readAhead)
            return 1;
    }
}

// The corrections of the elements from `from` on: their points, short arcs
// made lines and huge ones split, empty elements dropped.
void ZqGMachine::correct(QVector<ZqElementTraj> &list, int from)
{
    for (int i = from; i < list.size(); ++i)
        list[i].calcPoints(nullptr, &m_GModel, 0, 0);
    filterArcs(list, from);
    ZqGProgram::removeElements(list, from, isEmptyElement, &m_GCode);
    for (int i = from; i < list.size(); ++i)
        list[i].calcPoints(nullptr, &m_GModel, 0, 0);
}

bool ZqGMachine::hasScript(int from, int to) const
{
    for (int i = std::max(from, 0); i < to; ++i) {
        if (isScript(GList.at(i)))
            return true;
    }
    return false;
}

// Translates the first command line into batch; false after a G-code error,
// which drops the rest of the call that line came from.
bool ZqGMachine::readCommandLine(QVector<ZqElementTraj> &batch, bool &lastCommand)
{
    const CommandLine line = commandLines.takeFirst();
    const int from = batch.size();
    QString error = ZqGProgram::translate(line.text, batch, &m_GCode, 0, false);
    if (error.isEmpty())
        error = commandSubProgram(batch, from, line);
    if (!error.isEmpty()) {
        batch.erase(batch.begin() + from, batch.end());
        while (!commandLines.isEmpty() && commandLines.first().call == line.call)
            commandLines.removeFirst();
        postMessage(error, -1);
        return false;
    }
    markLine(batch, from);
    lastCommand = commandLines.isEmpty();
    return true;
}

// A command calls a sub-program of the loaded program as a program line
// does: its lines are read next, after the line, wherever the call stands
// on it. One that is not there refuses the line, and what the line set is
// taken back.
QString ZqGMachine::commandSubProgram(QVector<ZqElementTraj> &batch, int from, const CommandLine &line)
{
    const QVector<ZqElementSubGProgram> calls = ZqGProgram::takeCalls(batch, from, &m_GCode);
    if (line.callExpanded)
        return QString();
    QString error;
    QList<SLineGProgram> lines;
    for (ZqElementSubGProgram sub : calls) {
        if (m_GProgram)
            lines += m_GProgram->getSubGProgramStrList(sub, error, 10);
        else
            error = ZqGProgram::tr("The sub-program O%1 is not found: no program is loaded.").arg(sub.number);
        if (!error.isEmpty()) {
            m_GCode.undoLine();
            return error;
        }
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        commandLines.prepend(CommandLine{it->text, line.call, it->callExpanded});
    return QString();
}

void ZqGMachine::markLine(QVector<ZqElementTraj> &batch, int from)
{
    ++lineSeqCounter;
    for (int i = from; i < batch.size(); ++i)
        batch[i].lineSeq = lineSeqCounter;
}

void ZqGMachine::filterArcs(QVector<ZqElementTraj> &list, int from)
{
    const double mainDim = correction.getMainDimXYZ();
    QVector<ZqElementTraj> out;
    for (int i = from; i < list.size(); ++i) {
        ZqElementTraj &e = list[i];
        if (e.type != ZqElementTraj::typeArc) {
            out << e;
        } else if (e.movDistancePlane < float(minArcSteps * mainDim)) {
            e.setLine(e.startPoint, e.endPoint);
            out << e;
        } else if (e.R >= maxArcR) {
            out += e.convertArcToLines(errorArc);
        } else {
            out << e;
        }
    }
    list.resize(from);
    list += out;
}

void ZqGMachine::handOnJoined()
{
    const int held = ZqGProgram::heldFrom(GList, GList.size() - 1, &m_GCode);
    if (useGModel) {
        handOn(held, false);
        return;
    }
    QVector<ZqElementTraj> out;
    const int a = ZqElementTraj::simpliTrajectory(out, GList.mid(0, held + 1),
                                                  float(minArcSteps * correction.getMainDimXYZ()), true, 0, 0, 0, 0);
    if (a < held) {
        addElementTraj(out);
        GList.erase(GList.begin(), GList.begin() + a + 1);
    }
}

// Hands GList on one element at a time up to and including a script element.
void ZqGMachine::flushGList()
{
    handOn(GList.size(), true);
}

// A script goes on with everything before it, but not past the move of an
// open compensated corner: a script after that move waits with it until the
// next move in the plane closes the corner, and runs before that move.
void ZqGMachine::handOnToScript()
{
    const int held = ZqGProgram::heldFrom(GList, GList.size() - 1, &m_GCode);
    const int before = held < GList.size() - 1 ? held : GList.size();
    if (hasScript(0, before))
        handOn(before, true);
}

// Hands the first count elements of GList on one at a time, up to and
// including a script element when toScript; drops them from GList at once,
// as a vector moves its whole rest for each element taken from its front.
void ZqGMachine::handOn(int count, bool toScript)
{
    int n = 0;
    while (n < count) {
        const bool script = isScript(GList.at(n));
        addElementTraj({GList.at(n++)});
        if (toScript && script)
            break;
    }
    GList.erase(GList.begin(), GList.begin() + n);
}

// Appends the elements of the next pre-run or program line to list.
void ZqGMachine::updateMovGProgram(QVector<ZqElementTraj> &list)
{
    if (!runGProgramFlag)
        return;
    qCDebug(lcMachine) << "ZqGMachine::updateMovGProgram() m_iProgram" << m_iProgram;
    if (programEnd)
        return;
    SLineGProgram line;
    const bool mainLine = preRunLines.isEmpty();
    if (mainLine)
        line = {programLine(m_iProgram), m_iProgram++};
    else
        line = preRunLines.takeFirst();
    const int from = list.size();
    const QString error = ZqGProgram::translate(line.text, list, &m_GCode, line.index, false);
    if (!error.isEmpty()) {
        stopOnProgramError(line.index, line.text, error);
        return;
    }
    const bool ends = mainLine && m_GProgram->endsAtM99(&m_GCode, line.index);
    markLine(list, from);
    if (line.toolAnswered)
        dropToolChange(list, from);
    else if (m_GCode.state().typeCode == typeTurn && holdToolLine(list, from))
        readAfterToolChange(line);
    if (ZqGProgram::callsProgramEnd(list, from))
        programEnd = true;
    ZqGProgram::removeElements(list, from, isEmptyElement, &m_GCode);
    // A call of a sub-program that is not there ends the run as any refused line does.
    const QString subError = expandSubPrograms(list, from, !line.callExpanded);
    if (!subError.isEmpty()) {
        stopOnProgramError(line.index, line.text, subError);
        return;
    }
    // The end comes after the last line and every line queued before it
    // (a start's prelude, a sub-program), not when the index reaches it.
    if (!programEnd && preRunLines.isEmpty() && (ends || m_iProgram >= m_GProgram->getRunLineCount())) {
        programEnd = true;
        ZqElementTraj end;
        // Where the last line ended, in machine coordinates as every element.
        end.setScript(m_GCode.getCurPoint(), QStringLiteral("M30()"), ZqElementScript::typeSpindle);
        end.index = quint32(line.index);
        end.lineSeq = lineSeqCounter;
        list << end;
    }
}

// A lathe's tool change that shares its line with a move (or more): the rest
// of the line was worked out with the old tool's offsets. Only the change
// stays; true when something was taken off after it.
bool ZqGMachine::holdToolLine(QVector<ZqElementTraj> &list, int from)
{
    for (int i = from; i < list.size(); ++i) {
        if (!isScript(list.at(i)) || !isToolChangeCall(list.at(i).script.text))
            continue;
        bool more = false;
        for (int k = i + 1; k < list.size(); ++k)
            more = more || list.at(k).type != ZqElementTraj::typeEmpty;
        if (more)
            list.erase(list.begin() + i + 1, list.end());
        return more;
    }
    return false;
}

// The line is read again, from the state before it, once its change has
// been answered: its words then take the new tool's offsets.
void ZqGMachine::readAfterToolChange(SLineGProgram line)
{
    m_GCode.undoLine();
    line.toolAnswered = true;
    preRunLines.prepend(line);
}

void ZqGMachine::dropToolChange(QVector<ZqElementTraj> &list, int from)
{
    // A line holds one tool change at the most.
    ZqGProgram::removeElements(
        list, from, [](const ZqElementTraj &e) { return isScript(e) && isToolChangeCall(e.script.text); },
        &m_GCode);
}

// The calls among the line's elements from `from` on, wherever they stand
// on it, leave the list; their lines are read next unless the line's call
// is expanded already. The error when a call cannot be expanded.
QString ZqGMachine::expandSubPrograms(QVector<ZqElementTraj> &list, int from, bool expand)
{
    const QVector<ZqElementSubGProgram> calls = ZqGProgram::takeCalls(list, from, &m_GCode);
    if (!expand)
        return QString();
    for (ZqElementSubGProgram call : calls) {
        QString error;
        const QList<SLineGProgram> lines = m_GProgram->getSubGProgramStrList(call, error, 10);
        if (!error.isEmpty())
            return error;
        for (const SLineGProgram &l : lines) {
            preRunLines << l;
            preRunLines.last().index = m_iProgram - 1;
        }
    }
    return QString();
}

// Reading ends at the failing line: what was read before it is dropped with
// the queue, and the reset the message asks for comes before anything more
// could be sent. The line is named by its index, as the program view numbers
// it: the read position has already moved past it.
void ZqGMachine::stopOnProgramError(int line, const QString &text, const QString &error)
{
    // An offset the tables held before the line is no fault of the line.
    QString report = ZqGProgram::tableOffsetError(&m_GCode, error);
    if (report.isEmpty())
        report = QFileInfo(m_GProgram->getFileName()).baseName() + QLatin1Char(' ')
                 + tr("Error G code in line %1: %2\n%3")
                       .arg(line)
                       .arg(ZqTextForm::excerpt(text), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
    qCDebug(lcMachine) << "ZqGMachine::updateMovGProgram error" << report;
    if (preparedFrom) {
        // Tables edited since the start stay.
        ZqGCodeData back = *preparedFrom;
        const ZqGCodeData now = m_GCode.getData();
        back->dataTools = now->dataTools;
        back->dataSC = now->dataSC;
        m_GCode.setData(back, true);
        preparedFrom.reset();
    }
    runGProgramFlag = false;
    MillTraj.clear();
    GList.clear();
    preRunLines.clear();
    QMetaObject::invokeMethod(this, [this, report] { setMessage(this, report, -1); }, Qt::QueuedConnection);
}

// trajMutex and listMutex held.
void ZqGMachine::addElementTraj(QVector<ZqElementTraj> list)
{
    if (list.isEmpty())
        return;
    heightMap.addHeighMapPoints(list);
    QList<ZqElementTraj> out;
    out.reserve(list.size());
    for (const ZqElementTraj &e : qAsConst(list)) {
        if (isScript(e))
            addScriptElement(e, out);
        else
            out << e;
    }
    correction.addCorrections(out, MillTraj, trajPoint, useGModel);
}

void ZqGMachine::addScriptElement(const ZqElementTraj &e, QList<ZqElementTraj> &out)
{
    const QString &call = e.script.text;
    if (e.script.type == ZqElementScript::typeImmediate) {
        if (LScript)
            LScript->runScript(call, true);
        return;
    }
    const bool repeated = (call == QLatin1String("M3()") && spindleState == 1)
                          || (call == QLatin1String("M4()") && spindleState == -1)
                          || (call == QLatin1String("M5()") && spindleState == 0);
    if (repeated && runGProgramFlag && ignoreRScriptM345) {
        qCDebug(lcMachine) << "ignore script" << call;
        postMessage(tr("Re-execution of the script was ignored: %1").arg(call), 1);
        return;
    }
    const bool plasma = m_GCode.state().typeCode == typePlasma;
    const auto spindleTask = [&e](float value) {
        ZqElementTraj task = e;
        task.setM6XOutTask(e.getStartPoint(), ZqElementM6X::typeSpindle, 0, value, 0, ZqElementM6X::execTaskNone);
        return task;
    };
    if (plasma && call == QLatin1String("M5()"))
        out << spindleTask(0);
    if (!MScript || !MScript->isFuncDefined(call)) {
        postMessage(tr("function script undefined:") + call + QLatin1Char(' '), runGProgramFlag ? 1 : 0);
        return;
    }
    out << e;
    if (plasma && (call == QLatin1String("M3()") || call == QLatin1String("M4()"))) {
        ZqElementTraj task = spindleTask(call == QLatin1String("M3()") ? 1 : -1);
        task.setWaitScript(true);
        out << task;
    }
}
