// Starting a program run at its first or any later line, inside a line at a
// fraction of its last motion element or at a given point; loading,
// continuing and the lines queued before the program.
#include "zqgmachine_p.h"

#include "zqevscript.h"
#include "zqgdrive.h"
#include "zqgprogram.h"
#include "zqlogmachine.h"
#include "zqmoduleplanner.h"
#include "zqstartprogress.h"
#include "zqtextform.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include "zqgmachinelocker.h"

namespace {
// Lines re-read between two looks at the progress dialog.
constexpr int progressLines = 1001;

// An M-code the prelude repeats: its number and the element that called it.
struct MCodePair
{
    int n;
    ZqElementTraj element;
};

// The M-codes a later one of the same group switches off.
QList<int> overridden(int n)
{
    switch (n) {
    case 3: return {4, 5};
    case 4: return {3, 5};
    case 5: return {3, 4};
    case 7: return {8, 9};
    case 8: return {7, 9};
    case 9: return {7, 8};
    default: return {};
    }
}

QString num(double value)
{
    return ZqTextForm::gcodeNumber(value);
}

QString programName(const ZqGProgram *program)
{
    return QFileInfo(program->getFileName()).baseName();
}
} // namespace

struct ZqGMachine::StartAt
{
    int istart = 0;
    float k = 0;
    bool inside = false;
    bool useStartPoint = false;
    ZqGPoint startPoint;   // machine coordinates
    QList<MCodePair> pairs;
    // The last element of the line before the start, unless a script.
    QVector<ZqElementTraj> kept;
    std::unique_ptr<ZqStartProgress> progress;

    // A start at fraction k of line istart's last motion element, or at a
    // point inside it, re-reads that line too.
    static StartAt at(int istart, float k, bool useStartPoint, const ZqGPoint &startPoint)
    {
        StartAt s;
        s.useStartPoint = useStartPoint;
        s.startPoint = startPoint;
        if (istart == 0 || useStartPoint) {
            s.inside = useStartPoint;
        } else {
            s.inside = k > 0;
            s.k = qBound(0.0f, k, 1.0f);
        }
        s.istart = s.inside ? istart + 1 : istart;
        return s;
    }
};

void ZqGMachine::clearRunQueues(int line)
{
    ZqGMachineLocker traj(&trajMutex);
    ZqGMachineLocker list(&listMutex);
    programEnd = false;
    MillTraj.clear();
    GList.clear();
    m_iProgram = line;
    preRunLines.clear();
}

QString ZqGMachine::programLine(int i) const
{
    const QByteArray raw = m_GProgram->readElement(i);
    if (raw.isNull())
        return QString();
    const int nul = raw.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? raw : raw.left(nul));
}

// A program whose view shows edits not accepted would run the saved text,
// not the one the operator reads: the view asks first, so only a start from
// elsewhere (a script) meets this.
bool ZqGMachine::refuseEditedProgram()
{
    if (!m_GProgram || !m_GProgram->isEditedInView())
        return false;
    postMessage(tr("The program shown has edits that are not accepted: accept or discard them, then start again."),
                0);
    return true;
}

bool ZqGMachine::runGProgramKPoint(int istart, float k, bool useStartPoint, ZqGPoint startPoint, QString text)
{
    qCDebug(lcMachine) << "ZqGMachine::runGProgram" << istart << (m_GProgram ? programName(m_GProgram) : QString());
    if (!isPossiblyRunGProgram()) {
        qCDebug(lcMachine) << "ZqGMachine::runGProgram >> false isPossiblyRunGProgram()";
        return false;
    }
    if (refuseEditedProgram())
        return false;
    // Events are processed while the lines before the start are read: a
    // second start meanwhile is refused, and leaves the first's clock be.
    if (startingRun)
        return false;
    StartAt s = StartAt::at(istart, k, useStartPoint, startPoint);
    if (s.istart > m_GProgram->getRunLineCount()) {
        qCDebug(lcMachine) << "istart>m_GProgram->getRunLineCount()" << s.istart << m_GProgram->getRunLineCount();
        return false;
    }
    QScopedValueRollback<bool> starting(startingRun, true);
    restartRunClock();
    {
        ZqGMachineLocker lock(&sentMutex);
        runExecutedLine = -1;
        runBaseLine = -1;
    }
    ZqGCodeData before;
    clearRunQueues(0);
    listenToPlannerInputs();
    {
        ZqGMachineLocker list(&listMutex);
        before = m_GCode.getData();
        stoppedRun.reset();
        // Nothing of an earlier run, stopped or refused in its course, carries over.
        m_GCode.setData(ZqGCode::runStart(before), false);
        updateCurPointGCode();
        m_GCode.loadStr(m_GCode.state().strRunProgram);
    }
    if (!replayBeforeStart(s, text.isEmpty())) {
        ZqGMachineLocker list(&listMutex);
        m_GCode.setData(before, true);
        return false;
    }

    ZqElementTraj mark;
    mark.index = quint32(s.istart - 1);
    mark.gcodeData = getCurGCodeData();
    runGProgramFlag = true;
    reseedBacklash();

    {
        ZqGMachineLocker list(&listMutex);
        if (!text.isEmpty())
            preRunLines = SLineGProgram::toList({QString(), s.istart}, text.split(QLatin1Char('\n')));
        else if (s.istart > 0)
            preRunLines = startPrelude(s);
        m_iProgram = s.istart;
        preparedFrom = before;
    }
    restPointWait = true;
    runStartLine = s.istart;
    emit changedTrajSize(MillTraj.size());
    readyRunList = true;
    emit changedReadyRunList(true);
    // Once per run, and outside the planner's start lock.
    saveConfig();
    if (isRunMScript())
        startMovPlanner();
    m_GProgram->setLastMovElement(mark);
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    return true;
}

// Translates the lines before the start with the machine's interpreter so
// that its modal state is the program's at the start line; collects the
// M-codes still in force. False, reported, on an error; false on cancel.
bool ZqGMachine::replayBeforeStart(StartAt &s, bool collect)
{
    if (s.istart > 0)
        s.progress = std::make_unique<ZqStartProgress>(startWindow.data(), tr("preparation for launch"));
    QVector<ZqElementTraj> list;
    for (int i = 0; i < s.istart; ++i) {
        const QString line = programLine(i);
        QString error;
        {
            // A stop report sets the interpreter's modal state from the machine thread.
            ZqGMachineLocker lock(&listMutex);
            error = replayLine(i, line, list, s, collect);
        }
        if (!error.isEmpty()) {
            emit sendMessage(this, error, -1);
            return false;
        }
        // Only the last motion survives: the start may lie inside it.
        const bool keep = !list.isEmpty() && list.last().type != ZqElementTraj::typeScript;
        list.erase(list.begin(), keep ? list.end() - 1 : list.end());
        if ((i + 1) % progressLines == 0) {
            if (s.progress->isCancelled())
                return false;
            s.progress->setValue(int(qint64(i) * 100 / s.istart));
        }
    }
    s.kept = list;
    s.progress.reset();
    return true;
}

// listMutex held. Line i into list, with the sub-program it calls; the
// operator message of an error, else nothing.
QString ZqGMachine::replayLine(int i, const QString &line, QVector<ZqElementTraj> &list, StartAt &s, bool collect)
{
    const QString error = ZqGProgram::translate(line, list, &m_GCode, i, false);
    const QString tables = ZqGProgram::tableOffsetError(&m_GCode, error);
    if (!tables.isEmpty())
        return tables;
    if (!error.isEmpty())
        return tr("Error in G code on line %1: %2\n%3.")
            .arg(i)
            .arg(ZqTextForm::excerpt(line), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
    if (!list.isEmpty() && list.last().type == ZqElementTraj::typeSubProgram) {
        const QString subError = replaySubProgram(i, list, line, s);
        if (!subError.isEmpty())
            return subError;
    }
    return collect ? collectMCodes(list, s) : QString();
}

// The sub-program line i calls, translated in place of the call.
QString ZqGMachine::replaySubProgram(int i, QVector<ZqElementTraj> &list, const QString &line, const StartAt &s)
{
    ZqElementTraj call = list.last();
    ZqGProgram::removeElements(list, list.size() - 1, [](const ZqElementTraj &) { return true; }, &m_GCode);
    QString error;
    const QList<SLineGProgram> sub = m_GProgram->getSubGProgramStrList(call.subProgram, error, 10);
    if (!error.isEmpty())
        return error;
    // The elements of the last line before the start keep their state: the run may go on inside one.
    const bool noStateCopy = i != s.istart - 1;
    for (const SLineGProgram &l : sub) {
        error = ZqGProgram::translate(l.text, list, &m_GCode, i, noStateCopy);
        if (!error.isEmpty())
            return tr("Error in sub program on line %1: %2\n%3.")
                .arg(i)
                .arg(ZqTextForm::excerpt(line), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
    }
    return QString();
}

// The last M-code of each group stays, in the order of last occurrence.
QString ZqGMachine::collectMCodes(const QVector<ZqElementTraj> &list, StartAt &s)
{
    static const QRegularExpression callChars(QStringLiteral("[M()]"));
    for (const ZqElementTraj &e : list) {
        if (e.type != ZqElementTraj::typeScript)
            continue;
        const int n = QString(e.script.text).remove(callChars).toInt();
        if (n == 2 || n == 30)
            return tr("Error start program. Line start after M2/M30.");
        const QList<int> off = overridden(n);
        for (int i = s.pairs.size() - 1; i >= 0; --i)
            if (s.pairs.at(i).n == n || off.contains(s.pairs.at(i).n))
                s.pairs.removeAt(i);
        s.pairs.append({n, e});
    }
    return QString();
}

// The way to the start: lift Z, the M-codes in force, move over the start
// point in machine coordinates, go down fast and then at a feed over the
// last stretch, the modal state, then into the start element.
QList<SLineGProgram> ZqGMachine::startPrelude(const StartAt &s)
{
    const QString turnTool = turnToolWord();
    QList<SLineGProgram> out;
    const auto add = [&](const QString &line) { out.append({line, s.istart}); };
    const bool plasma = m_GCode.state().typeCode == typePlasma;
    const QList<int> beforeMove = plasma ? QList<int>{6, 5, 7, 8, 9} : QList<int>{6, 3, 4, 5, 7, 8, 9};
    const QList<int> afterMove = plasma ? QList<int>{3, 4} : QList<int>{};

    // The M-codes each on the line that called them; a tool change with the values it was called with.
    const auto addMCodes = [&](const QList<int> &which, const char *trace) {
        for (const MCodePair &p : s.pairs) {
            if (!which.contains(p.n))
                continue;
            qCDebug(lcMachine) << trace << p.n << p.element.script.text;
            if (p.n == 6)
                for (const QString &v : ZqGCode(p.element.gcodeData).getContextGValueList(QString()))
                    add(v);
            out.append({QStringLiteral("M%1").arg(p.n), int(p.element.index)});
        }
    };

    add(QStringLiteral("G40"));
    add(QStringLiteral("M1000"));
    // Up before the tool change and the M-codes: a tool change asked for
    // must not find the tool still over the part.
    if (isEnableG28StartAt()) {
        double zUp = m_GCode.getPositionG28(QStringLiteral("Z"));
        const double z = getCurrentPosition(false).z;
        if (zUp > z) {
            if (ZqGDrive *d = getDrive(QStringLiteral("Z"), false))
                zUp = d->checkPositionMax(zUp);
            if (zUp >= z)
                add(QStringLiteral("G90 G53 G0 Z%1 //add veskar -up z").arg(num(zUp)));
        }
    }
    if (!turnTool.isEmpty())
        add(turnTool);
    addMCodes(beforeMove, "detect before MCode M");

    const ZqElementTraj *kept = s.kept.isEmpty() ? nullptr : &s.kept.first();
    ZqGPoint start = m_GCode.getCurPoint();
    if (kept && s.inside)
        start = s.useStartPoint ? s.startPoint : kept->getMiddlePoint(s.k);
    // Work coordinates; Z without the tool length, which the interpreter adds
    // to the absolute Z of the approach lines also when the program runs in G91.
    const double h = m_GCode.getHToolOfst();
    const ZqGPoint work = m_GCode.getPointActivSC(start, true);
    const double startZ = work.z - h;
    // Over the start with the offsets of the lathe's tool there, which the
    // tool change before makes the ones in force.
    if (m_GCode.state().typeCode == typeTurn)
        m_GCode.movPointToActivToolOfst(m_GCode.state().offsetTurnTool, start);

    for (const QString &v : m_GCode.getContextGValueList(QString()))
        add(v);
    add(QStringLiteral("G90 G53 G0 X%1 Y%2 //add veskar -mov xy").arg(num(start.x), num(start.y)));
    add(QStringLiteral("G90 G53 G0 A%1 B%2 C%3 //add veskar -mov abc").arg(num(start.a), num(start.b), num(start.c)));
    if (m_GCode.isGCode(0) || distG1StartAt == 0) {
        add(QStringLiteral("G90 G0 Z%1 //add veskar -mov z down G0 only").arg(num(startZ)));
    } else {
        add(QStringLiteral("G90 G0 Z%1 //add veskar -mov z down G0").arg(num(startZ + distG1StartAt)));
        const double feed = feedG1StartAt > 0 ? feedG1StartAt : m_GCode.getFeed();
        add(QStringLiteral("G90 G1 Z%1 F%2 //add veskar -mov z down G1").arg(num(startZ), num(feed)));
        // The approach's own feed is for the approach only.
        if (feedG1StartAt > 0)
            out += SLineGProgram::toList({QString(), s.istart}, m_GCode.getContextGValueList(QStringLiteral("F")));
    }
    addMCodes(afterMove, "detect after MCode M");
    for (const QString &g : m_GCode.getContextGCodeList())
        add(g);
    add(QStringLiteral("M1001"));
    // The lines up to the T word read with the tool in place; the program's
    // tool and words are in the lines above.
    if (!turnTool.isEmpty())
        dropToolRequest();

    if (!kept || !s.inside)
        return out;
    // The end of the start element in absolute work coordinates, also when
    // the program runs in G91, which then applies again.
    const bool incremental = m_GCode.isGCode(91);
    const QString absolute = incremental ? QStringLiteral("G90 ") : QString();
    ZqGPoint end = m_GCode.getPointActivSC(kept->endPoint, true);
    end.z -= h;
    if (kept->type == ZqElementTraj::typeLine) {
        add(absolute + end.toGString(ZqGPoint(1, 1, 1, 1, 1, 1, 0, 0, 0)));
    } else if (kept->type == ZqElementTraj::typeArc) {
        ZqGPoint centre = m_GCode.getPointActivSC(kept->centerPoint, true);
        centre.z -= h;
        if (!m_GCode.isGCode(ZqGCodeState::flagG90_1)) {
            ZqGPoint from = work;
            from.z = startZ;
            centre = centre - from;
        }
        // Only the centre words of the arc's plane: one off the plane is refused.
        const QString i = QStringLiteral("I") + num(centre.x);
        const QString j = QStringLiteral("J") + num(centre.y);
        const QString k = QStringLiteral("K") + num(centre.z);
        const QString words = kept->plane == 18 ? i + QLatin1Char(' ') + k
                            : kept->plane == 19 ? j + QLatin1Char(' ') + k
                                                : i + QLatin1Char(' ') + j;
        add(absolute + QLatin1String(kept->ccw ? "G3" : "G2") + end.toGString(getMaskGPoint()) + words);
    } else {
        return out;
    }
    if (incremental)
        add(QStringLiteral("G91"));
    return out;
}

// On a lathe, the T word that asks for the tool and offset row the program
// has at the start line when another stands in place; empty when none is
// needed or a T word cannot name them (two digits each).
QString ZqGMachine::turnToolWord() const
{
    const ZqGCodeState &st = m_GCode.state();
    const int tool = m_GCode.getT();
    const int row = st.offsetTurnTool;
    if (st.typeCode != typeTurn || (tool == m_GCode.getCurTool() && row == st.offsetTool))
        return QString();
    if (tool < 0 || tool > 99 || row < 0 || row > 99)
        return QString();
    return QStringLiteral("T%1%2").arg(tool, 2, 10, QLatin1Char('0')).arg(row, 2, 10, QLatin1Char('0'));
}

// The backlash state a run starts from: each drive as its last direction left it.
void ZqGMachine::reseedBacklash()
{
    ZqGPoint offset = correction.getBacklashOffset();
    for (const char *name : {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"}) {
        if (const ZqGDrive *d = getDrive(QLatin1String(name), false))
            offset.set(QLatin1String(name), d->isFlag(DRF_PLUSDIR) ? d->getHalfBacklash() : -d->getHalfBacklash());
    }
    correction.setBacklashOffset(offset);
}

bool ZqGMachine::loadGProgram(const QString &file, bool build)
{
    if (awayFromGuiThread())
        return inGuiThread("loadGProgram", [=] { return loadGProgram(file, build); });
    if (!runGProgramFlag && m_GProgram && m_GProgram->loadFile(file, build))
        return true;
    qCDebug(lcMachine) << "no load GProgram";
    emit sendMessage(this, tr("Error load file program:") + file, 0);
    return false;
}

bool ZqGMachine::continueGProgram(const QString &text)
{
    if (!isPossiblyRunGProgram() || refuseEditedProgram())
        return false;
    const int line = int(m_GProgram->getLastMovElement());
    clearRunQueues(line);
    {
        ZqGMachineLocker list(&listMutex);
        if (stoppedRun)
            m_GCode.setData(ZqGCode::resumed(m_GCode.getData(), *std::exchange(stoppedRun, std::nullopt)), false);
        preRunLines = SLineGProgram::toList({QString(), line}, text.split(QLatin1Char('\n')))
            + SLineGProgram::toList({QString(), line}, ZqGCode(m_GProgram->getLastMovGCodeData()).getContextGCodeList());
        // Reading goes on: without it the lines would never be read.
        runGProgramFlag = true;
    }
    listenToPlannerInputs();
    restPointWait = true;
    readyRunList = true;
    emit changedReadyRunList(true);
    if (isRunMScript())
        startMovPlanner();
    QTimer::singleShot(0, this, &ZqGMachine::setFinished);
    return true;
}

QList<SLineGProgram> ZqGMachine::getPreRunLines()
{
    ZqGMachineLocker list(&listMutex);
    return preRunLines;
}
