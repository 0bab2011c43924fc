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
    // The open compensated corner's move and the elements after it.
    QVector<ZqElementTraj> corner;
    // Where the start line's first move begins behind an open corner,
    // machine coordinates.
    std::optional<ZqGPoint> entryAt;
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
    runEntry.reset();
    runCornerHeld = false;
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
    clearRunQueues(0);
    listenToPlannerInputs();
    {
        ZqGMachineLocker list(&listMutex);
        // The operator's set-up: what the run gives the interpreter back to.
        const ZqGCodeData setUp = m_GCode.getData();
        m_GCode.keepSetUp();
        m_GCode.setData(ZqGCode::runStart(setUp), false);
        updateCurPointGCode();
        m_GCode.loadStr(m_GCode.state().strRunProgram);
    }
    QList<SLineGProgram> lines;
    QString refusal;
    ZqElementTraj mark;
    const bool replayed = replayBeforeStart(s, text.isEmpty());
    if (replayed) {
        mark.index = quint32(s.istart - 1);
        mark.gcodeData = getCurGCodeData();
        ZqGMachineLocker list(&listMutex);
        refusal = prepareStartLines(s, text, lines);
    }
    if (!replayed || !refusal.isEmpty()) {
        {
            ZqGMachineLocker list(&listMutex);
            runEntry.reset();
            m_GCode.returnToSetUp(true);
        }
        if (!refusal.isEmpty())
            emit sendMessage(this, refusal, -1);
        return false;
    }

    runGProgramFlag = true;
    reseedBacklash();
    {
        ZqGMachineLocker list(&listMutex);
        preRunLines = lines;
        m_iProgram = s.istart;
        runUnmoved = true;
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
            // The elements of the last line before the start keep their state: the run may go on inside one.
            const int from = list.size();
            error = replayLine(m_GCode, i, line, list, i == s.istart - 1);
            if (error.isEmpty() && collect)
                error = collectMCodes(list, from, s);
            // Only the last motion survives, for a start inside it, and the
            // open compensated corner's move with what came after it, which
            // the next move in the plane changes.
            const bool keep = !list.isEmpty() && list.last().type != ZqElementTraj::typeScript;
            int survive = keep ? list.size() - 1 : list.size();
            if (m_GCode.state().cornerOpen() && !list.isEmpty())
                survive = std::min(survive, ZqGProgram::heldFrom(list, list.size() - 1, &m_GCode));
            list.erase(list.begin(), list.begin() + survive);
        }
        if (!error.isEmpty()) {
            emit sendMessage(this, error, -1);
            return false;
        }
        if ((i + 1) % progressLines == 0) {
            if (s.progress->isCancelled())
                return false;
            s.progress->setValue(int(qint64(i) * 100 / s.istart));
        }
    }
    ZqGMachineLocker lock(&listMutex);
    if (!list.isEmpty() && list.last().type != ZqElementTraj::typeScript)
        s.kept = {list.last()};
    if (m_GCode.state().cornerOpen()) {
        s.corner = list;
        for (ZqElementTraj &e : s.corner)
            e.alreadyRun = true;
    }
    s.progress.reset();
    return true;
}

// listMutex held while `code` is the machine's. Line i into list, with the
// sub-programs it calls wherever the calls stand on it; the operator message
// of an error, else nothing. `stateCopy`: the elements keep the interpreter
// state they were made with.
QString ZqGMachine::replayLine(ZqGCode &code, int i, const QString &line, QVector<ZqElementTraj> &list,
                               bool stateCopy)
{
    const int from = list.size();
    const QString error = ZqGProgram::translate(line, list, &code, i, false);
    const QString tables = ZqGProgram::tableOffsetError(&code, error);
    if (!tables.isEmpty())
        return tables;
    if (!error.isEmpty())
        return tr("Error in G code on line %1: %2\n%3.")
            .arg(i)
            .arg(ZqTextForm::excerpt(line), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
    for (const ZqElementSubGProgram &call : ZqGProgram::takeCalls(list, from, &code)) {
        const QString subError = replaySubProgram(code, i, list, line, call, stateCopy);
        if (!subError.isEmpty())
            return subError;
    }
    return QString();
}

// The sub-program of `call` on line i, translated after the line. Its lines
// come with their own calls expanded: a call left on one of them is dropped.
QString ZqGMachine::replaySubProgram(ZqGCode &code, int i, QVector<ZqElementTraj> &list, const QString &line,
                                     ZqElementSubGProgram call, bool stateCopy)
{
    QString error;
    const QList<SLineGProgram> sub = m_GProgram->getSubGProgramStrList(call, error, 10);
    if (!error.isEmpty())
        return error;
    for (const SLineGProgram &l : sub) {
        const int from = list.size();
        error = ZqGProgram::translate(l.text, list, &code, i, !stateCopy);
        if (!error.isEmpty())
            return tr("Error in sub program on line %1: %2\n%3.")
                .arg(i)
                .arg(ZqTextForm::excerpt(line), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
        ZqGProgram::takeCalls(list, from, &code);
    }
    return QString();
}

// The last M-code of each group stays, in the order of last occurrence.
QString ZqGMachine::collectMCodes(const QVector<ZqElementTraj> &list, int from, StartAt &s)
{
    static const QRegularExpression callChars(QStringLiteral("[M()]"));
    for (int i = from; i < list.size(); ++i) {
        const ZqElementTraj &e = list.at(i);
        if (e.type != ZqElementTraj::typeScript)
            continue;
        const int n = QString(e.script.text).remove(callChars).toInt();
        if (n == 2 || n == 30) {
            const QString inSub = startInsideSubProgram(s);
            return inSub.isEmpty() ? tr("Error start program. Line start after M2/M30.") : inSub;
        }
        const QList<int> off = overridden(n);
        for (int k = s.pairs.size() - 1; k >= 0; --k)
            if (s.pairs.at(k).n == n || off.contains(s.pairs.at(k).n))
                s.pairs.removeAt(k);
        s.pairs.append({n, e});
    }
    return QString();
}

// The chosen line lies in a sub-program's block after the program's end:
// it runs only where a line calls it, with that line's state. The refusal
// names the lines of the program that call it; empty outside a block.
QString ZqGMachine::startInsideSubProgram(const StartAt &s) const
{
    const int chosen = s.inside ? s.istart - 1 : s.istart;
    const int number = m_GProgram->subBlockOf(chosen);
    if (number < 0)
        return QString();
    QStringList calls;
    for (int i : m_GProgram->findSubCalls(number))
        calls << QString::number(i);
    if (calls.isEmpty())
        return tr("Line %1 is in the sub-program O%2, which no line of the program calls: a run cannot start "
                  "inside a sub-program.")
            .arg(chosen)
            .arg(number);
    return tr("Line %1 is in the sub-program O%2: a run cannot start inside a sub-program. Start at a line that "
              "calls it instead: %3.")
        .arg(chosen)
        .arg(number)
        .arg(calls.join(QStringLiteral(", ")));
}

// listMutex held. The lines queued before the program: the given text or,
// at a later line, the approach, and there the entry into the state the run
// had at its start line. Checked whole before anything moves, with the
// start line, as the run will read them: the refusal, else nothing.
QString ZqGMachine::prepareStartLines(StartAt &s, const QString &text, QList<SLineGProgram> &lines)
{
    const QList<SLineGProgram> given = SLineGProgram::toList({QString(), s.istart}, text.split(QLatin1Char('\n')));
    if (s.istart == 0) {
        if (!text.isEmpty())
            lines = given;
        return QString();
    }
    if (s.inside && !s.corner.isEmpty())
        return tr("Line %1 runs under cutter compensation with its corner still open: a run cannot start inside "
                  "it. Start at line %1 instead.")
            .arg(s.istart - 1);
    const RunEntry entry{m_GCode.getData(), s.corner};
    QString error = readEntry(s);
    if (!error.isEmpty())
        return error;
    lines = text.isEmpty() ? startPrelude(s) : given;
    error = checkStartLines(s, lines);
    if (!error.isEmpty())
        return error;
    SLineGProgram enter;
    enter.index = s.istart;
    enter.entersRun = true;
    lines << enter;
    runEntry = entry;
    return QString();
}

// listMutex held. The start line, and the lines after it up to the move
// that closes an open compensated corner, read from the state the run had
// there as the run will read them: an error of theirs refuses the start
// now, and the corner tells where the start line's first move begins.
QString ZqGMachine::readEntry(StartAt &s)
{
    ZqGCode code(m_GCode.getData());
    QVector<ZqElementTraj> list = s.corner;
    for (int i = s.istart; i < m_GProgram->getRunLineCount(); ++i) {
        const int from = list.size();
        const QString error = replayLine(code, i, programLine(i), list, false);
        if (!error.isEmpty())
            return error;
        if (!ZqGProgram::cornerRanBefore(list, &code) || ZqGProgram::callsProgramEnd(list, from)
            || m_GProgram->endsAtM99(&code, i))
            break;
    }
    for (const ZqElementTraj &e : qAsConst(list))
        if (e.alreadyRun)
            s.entryAt = e.getEndPoint();
    return QString();
}

// listMutex held. The lines before the program read from the interpreter's
// state after the lines before the start, as the run will read them.
QString ZqGMachine::checkStartLines(const StartAt &s, const QList<SLineGProgram> &lines)
{
    ZqGCode code(m_GCode.getData());
    QVector<ZqElementTraj> list;
    for (const SLineGProgram &l : lines) {
        const QString error = ZqGProgram::translate(l.text, list, &code, l.index, true);
        if (!error.isEmpty())
            return tr("Error in the approach to line %1: %2\n%3.")
                .arg(s.istart)
                .arg(ZqTextForm::excerpt(l.text), ZqTextForm::excerpt(error, ZqTextForm::reasonLength));
    }
    return QString();
}

// The way to the start: lift Z, the M-codes in force, move over the start
// point in machine coordinates, go down fast and then at a feed over the
// last stretch; inside a line, the rest of its element in its modes. The
// entry line after it takes the run's own state up.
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

    // The approach is no compensated move and drills no hole: the entry
    // line takes the run's compensation and cycle up again.
    add(QStringLiteral("G40 G80"));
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
    // Inside a line the rest of its last element runs from the start point
    // first; behind an open compensated corner the start line's first move
    // begins where the corner puts it.
    const bool inside = kept && s.inside
                        && (kept->type == ZqElementTraj::typeLine || kept->type == ZqElementTraj::typeArc);
    ZqGPoint start = s.entryAt ? *s.entryAt : m_GCode.getCurPoint();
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
        // The approach's own feed is for the approach only: the rest of a
        // line started inside runs at the program's.
        if (feedG1StartAt > 0 && inside)
            out += SLineGProgram::toList({QString(), s.istart}, m_GCode.getContextGValueList(QStringLiteral("F")));
    }
    addMCodes(afterMove, "detect after MCode M");
    // The run's own state is taken up after M1001 (the entry line); the
    // rest of a line started inside runs in its modes before that.
    if (inside)
        for (const QString &g : m_GCode.getContextGCodeList())
            add(g);
    add(QStringLiteral("M1001"));
    // The lines up to the T word read with the tool in place; the program's
    // tool and words are in the lines above.
    if (!turnTool.isEmpty())
        dropToolRequest();

    if (!inside)
        return out;
    // The end of the start element in absolute work coordinates, also when
    // the program runs in G91, which the entry line then takes up again.
    const QString absolute = m_GCode.isGCode(91) ? QStringLiteral("G90 ") : QString();
    ZqGPoint end = m_GCode.getPointActivSC(kept->endPoint, true);
    end.z -= h;
    if (kept->type == ZqElementTraj::typeLine) {
        add(absolute + end.toGString(ZqGPoint(1, 1, 1, 1, 1, 1, 0, 0, 0)));
    } else {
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
    }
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
    const int line = m_GProgram ? int(m_GProgram->getLastMovElement()) : 0;
    return line > 0 && runGProgramKPoint(line, 0, false, ZqGPoint(), text);
}

QList<SLineGProgram> ZqGMachine::getPreRunLines()
{
    ZqGMachineLocker list(&listMutex);
    return preRunLines;
}
