// Translation of one G-code line into trajectory elements. Everything that
// survives from line to line lives in the interpreter state; all element
// points are machine coordinates.
#include "zqgprogram.h"
#include "zqgprogramtranslate_p.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "zqgcode.h"

using namespace zqtranslate;

namespace {

ZqGPoint toMachine(ZqGCode *code, const ZqGPoint &p)
{
    return ZqGCode::offsetPoint(code->activeOffsets(), p, false);
}

// Most lines start with their G word: found at once.
bool containsG(const QString &line)
{
    return std::find(line.cbegin(), line.cend(), QLatin1Char('G')) != line.cend();
}

bool callsSubOrOutput(const QStringList &mList)
{
    for (const char *m : {"62", "63", "64", "65", "98"})
        if (mList.contains(QLatin1String(m)))
            return true;
    return false;
}

// How far the tool stands from where the tool offsets `tool` put the line's
// start point: they changed since a move placed the tool there.
ZqGPoint placedShift(const ZqGCodeState &st, bool placedHere, const ZqGPoint &tool)
{
    return placedHere && st.toolAtOffset != tool ? st.toolAtOffset - tool : ZqGPoint();
}

// The coordinates of `p` on the axes among X, Y and Z the line does not name.
ZqGPoint unnamedAxes(ZqGCode *code, const ZqGPoint &p)
{
    ZqGPoint r;
    r.x = code->isValidValue('X') ? 0 : p.x;
    r.y = code->isValidValue('Y') ? 0 : p.y;
    r.z = code->isValidValue('Z') ? 0 : p.z;
    return r;
}

// Where the tool stands: at the programmed point, or where the last
// compensated move left it while that move is pending (under G41/G42, and
// after G40 until the next move). Elements that do not move stand there.
const ZqGPoint &standing(const ZqGCodeState &st, const ZqGPoint &programmed)
{
    return st.compFinished ? programmed : st.compGPoint;
}

// Where the tool stands as the element at `i` begins; `otherwise` past the
// list's end or at a sub-program call, which stands nowhere: the line then
// has no motion.
ZqGPoint beginsAt(const QVector<ZqElementTraj> &list, int i, const ZqGPoint &otherwise)
{
    if (i >= list.size())
        return otherwise;
    const ZqElementTraj &e = list[i];
    switch (e.type) {
    case ZqElementTraj::typeArc:
    case ZqElementTraj::typeLine:
    case ZqElementTraj::typeULine:
        return e.startPoint;
    case ZqElementTraj::typeSubProgram:
        return otherwise;
    default:
        return e.point;
    }
}

// What waits for the moves before it (a tool change) would come before the
// move that closes an open compensated corner is worked out.
QString toolChangeAtCornerError(ZqGCode *code, const QString &change)
{
    return ZqGProgram::tr("%1 under cutter compensation G%2 with the corner of the last move still open: the tool "
                          "change would come before the move that closes the corner; switch it off first (G40)")
        .arg(change)
        .arg(isG(code, 41) ? 41 : 42);
}

// An element whose text is read before the line ends (the trace of a delay).
ZqElementTraj &appendText(QVector<ZqElementTraj> &list, const ZqElementTraj &tmpl, const QString &text)
{
    ZqElementTraj &e = appendFrom(list, tmpl);
    e.sourceText = text;
    return e;
}

// Every element the line made shares its text, but those of a drill cycle,
// which name their step. Each count of a shared text is an atomic write: the
// last element takes the text over instead of counting it once more.
void shareText(QVector<ZqElementTraj> &list, int from, QString text)
{
    const int end = list.size();
    for (int k = from; k < end; ++k) {
        QString &own = list[k].sourceText;
        if (!own.isNull())
            continue;
        if (k + 1 < end)
            own = text;
        else
            own = std::move(text);
    }
}

// Under G93 F is the inverse of a move's time, so every feed move gives its
// own; once G93 is off, an F left from it is no feed per minute.
QString inverseTimeFeedError(ZqGCode *code)
{
    if (code->lineHasWord('F'))
        return QString();
    if (isG(code, 93))
        return ZqGProgram::tr("Feed move under G93 without F: inverse time needs an F on every feed move");
    return ZqGProgram::tr("Feed move without F after G93: F%1 was an inverse time, not a feed")
        .arg(num(code->state().feed));
}

// Most feed moves run under G94 with a feed per minute: one look.
inline QString inverseTimeError(ZqGCode *code)
{
    return isG(code, 93) || code->state().inverseFeed ? inverseTimeFeedError(code) : QString();
}

// A feed move needs a feed: F0 (or no F since the start) never moves.
QString noFeedError(const ZqElementTraj &tmpl)
{
    return ZqGProgram::tr("No feed for the move: F%1").arg(num(tmpl.F));
}

// Inserts a script element at the line's first position and moves it on.
void insertScript(QVector<ZqElementTraj> &list, int &first, const ZqElementTraj &tmpl, const ZqGPoint &p,
                  const QString &text, ZqElementScript::typeElementScript type)
{
    list.insert(first, tmpl);
    list[first++].setScript(p, text, type);
}

} // namespace

bool ZqGProgram::lineEndsProgram(const ZqGCode *code)
{
    return !code->MList.isEmpty() && code->MList.contains(QLatin1String("99"));
}

bool ZqGProgram::callsProgramEnd(const QVector<ZqElementTraj> &list, int from)
{
    if (list.size() <= from || list.last().type != ZqElementTraj::typeScript)
        return false;
    const QString &text = list.last().script.text;
    return text == QLatin1String("M30()") || text == QLatin1String("M2()");
}

bool ZqGProgram::endsAtM99(const ZqGCode *code, int line) const
{
    return lineEndsProgram(code) && !endsSubBlock(line);
}

bool ZqGProgram::callsSubProgram(ZqGCode *code)
{
    // Most lines hold no M word: no search.
    return !code->MList.isEmpty() && code->MList.contains(QLatin1String("98")) && code->isValidValue('P');
}

QString ZqGProgram::subProgramCall(ZqGCode *code, ZqElementSubGProgram &call)
{
    call.repeat = 1;
    if (!code->wholeValue('P', 0, INT_MAX, &call.number))
        return tr("Invalid sub-program number %1").arg(code->wordOf('P'));
    // Only an L of the call's own line: L stays valid from earlier lines.
    if (code->lineHasWord('L') && !code->wholeValue('L', 1, INT_MAX, &call.repeat))
        return tr("Invalid repeat count %1").arg(code->wordOf('L'));
    return QString();
}

bool ZqGProgram::returnsToALine(const ZqGCode *code)
{
    return lineEndsProgram(code) && code->lineHasWord('P');
}

QString ZqGProgram::returnToALineError(const QString &m99)
{
    return tr("%1: a return to a line is not supported; M99 returns after its call").arg(m99);
}

// A refused line changes nothing: the interpreter is again as the line
// found it, so whatever comes next starts where the tool is, and the line
// adds no element.
QString ZqGProgram::translate(QString text, QVector<ZqElementTraj> &list, ZqGCode *code, int index,
                              bool noStateCopy)
{
    if (text.isNull())
        return QString();
    const int from = list.size();
    QString error = translateLine(std::move(text), list, code, index, noStateCopy);
    if (!error.isEmpty()) {
        code->undoLine();
        if (list.size() > from)
            list.erase(list.begin() + from, list.end());
    } else {
        keepCorner(list, from, code);
    }
    return error;
}

// One line's translation, as its phases share it: what the line found, the
// template its elements are copied from, and where they stand in the list.
struct ZqGProgram::Translation
{
    Translation(QString &&line, QVector<ZqElementTraj> &elements, ZqGCode *interpreter)
        : text(std::move(line)), list(elements), code(interpreter), st(interpreter->state()), from(elements.size()),
          first(from), s0(interpreter->getValue('S')), t0(interpreter->getT()),
          placedHere(st.toolPlaced && st.curGPoint == st.toolAtPoint)
    {
    }

    // Each phase runs once for every line of every program: inlined into
    // translateLine, they add no calls to that path.
    Q_ALWAYS_INLINE QString check();
    Q_ALWAYS_INLINE void target(int index, bool noStateCopy);
    Q_ALWAYS_INLINE QString feed();
    Q_ALWAYS_INLINE QString toolWords();
    Q_ALWAYS_INLINE void modes();
    Q_ALWAYS_INLINE QString radiusArc();
    Q_ALWAYS_INLINE QString motion();
    Q_ALWAYS_INLINE QString move();
    Q_ALWAYS_INLINE void home();
    Q_ALWAYS_INLINE QString arc();
    Q_ALWAYS_INLINE QString straight();
    Q_ALWAYS_INLINE void still();
    Q_ALWAYS_INLINE void mWords();
    Q_ALWAYS_INLINE void placeTool();

    QString text;
    QVector<ZqElementTraj> &list;
    ZqGCode *code;
    ZqGCodeState &st;
    const int from;
    // The line's first position: the tool and spindle scripts go in there,
    // each moving it on.
    int first;
    // S and T before the line.
    const double s0;
    const int t0;
    // The tool stands at the line's start, placed by the last move.
    const bool placedHere;
    // The elements get the line's text once they are all made (see
    // shareText): the template carries none, so no copy of it counts.
    ZqElementTraj tmpl;
    // The line holds a G anywhere, comments included: it has no tool words.
    bool namesG = false;
    // A drill cycle is in force, and the line drills a hole.
    bool cycle = false;
    bool drills = false;
    // A G53 line after a change of tool offsets: the programmed point of
    // the axes it does not name, off which the tool stands by standsOff.
    ZqGPoint programmed;
    ZqGPoint standsOff;
    // The tool offsets in force, and how far the tool stands off the line's
    // start since they changed.
    ZqGPoint tool;
    ZqGPoint shift;
    bool shifted = false;
    // The line starts where a compensated move left the tool.
    bool startsOffPath = false;
    bool moved = true;
};

// The line's elements: the tool and spindle scripts (each put in at the
// line's first position), the output tasks, the motion, the other M words.
QString ZqGProgram::translateLine(QString text, QVector<ZqElementTraj> &list, ZqGCode *code, int index,
                                  bool noStateCopy)
{
    Translation line(std::move(text), list, code);
    QString error = line.check();
    if (!error.isEmpty())
        return error;
    line.target(index, noStateCopy);
    error = line.feed();
    if (error.isEmpty())
        error = line.toolWords();
    if (error.isEmpty())
        error = verifyM6X(line.tmpl, list, code);
    if (error.isEmpty()) {
        line.modes();
        error = line.radiusArc();
    }
    if (error.isEmpty())
        error = line.motion();
    if (!error.isEmpty())
        return error;
    line.mWords();
    shareText(list, line.from, std::move(line.text));
    line.placeTool();
    return QString();
}

// What refuses the line before it makes any element.
QString ZqGProgram::Translation::check()
{
    // Most lines are upper case already: read as they are, not copied.
    QString converted;
    QString error = code->loadUpper(text, converted);
    if (!error.isEmpty())
        return error;
    namesG = containsG(converted.isNull() ? text : converted);
    // A call is checked before the line makes any element.
    ZqElementSubGProgram call;
    if (callsSubProgram(code))
        error = subProgramCall(code, call);
    else if (!code->MList.isEmpty() && code->MList.contains(QLatin1String("98")))
        error = tr("M98 without P: no sub-program to call");
    else if (returnsToALine(code))
        error = returnToALineError(QStringLiteral("M99 ") + code->wordOf('P'));
    if (error.isEmpty() && code->lineSelectsToolOffsets())
        error = code->checkToolOffsets();
    cycle = isG(code, 81) || isG(code, 83);
    drills = cycle && drillsHole(code);
    if (error.isEmpty() && cycle && code->lineHasWord('L'))
        error = drillRepeatError(code);
    if (error.isEmpty() && cycle && code->getPlane() != 17 && (code->lineNamesCycle() || drills))
        error = drillPlaneError(code);
    if (error.isEmpty() && !code->MList.isEmpty() && code->MList.contains(QLatin1String("6")) && st.cornerOpen())
        error = toolChangeAtCornerError(code, QStringLiteral("M6"));
    return error;
}

// The line's target point, and the template's index and speed.
void ZqGProgram::Translation::target(int index, bool noStateCopy)
{
    if (!noStateCopy)
        tmpl.gcodeData = code->getData();
    // After a change of tool offsets a G53 line moves the axes it names; the
    // others keep their programmed point, off which the tool stands by
    // standsOff, where the old offsets put it.
    if (isG(code, 53)) {
        code->resetGCode(53);
        const ZqGPoint placed = placedShift(st, placedHere, code->activeOffsets().tool);
        st.curGPoint = code->getPointG53(st.lastGPoint, placed);
        standsOff = unnamedAxes(code, placed);
        if (standsOff != ZqGPoint())
            programmed = code->getPointG53(st.lastGPoint);
        tmpl.activSC = false;
    } else {
        code->startInSelectedSC();
        st.curGPoint = code->getPointGCode(st.lastGPoint, true);
        tmpl.activSC = true;
    }
    tmpl.index = quint32(index);
    tmpl.S = code->getValue('S');
}

QString ZqGProgram::Translation::feed()
{
    double f = code->getFeed();
    if (isG(code, 95)) {
        if (!(tmpl.S > 0))
            return tr("G95 feed per revolution F%1 without a spindle speed: S%2").arg(num(f), num(tmpl.S));
        if (!(f > 0))
            return tr("G95 without a feed per revolution: F%1").arg(num(f));
        f *= tmpl.S;
    }
    tmpl.F = f;
    // G93: F is the inverse of the move's time, for lines and arcs alike.
    tmpl.inverseTime = isG(code, 93);
    return QString();
}

// A line without G changes the tool by its T and picks an offset row by its P.
QString ZqGProgram::Translation::toolWords()
{
    if (namesG)
        return QString();
    // Only a tool line's P picks an offset row; the P of an output task
    // or a sub-program call names something else.
    int row = -1;
    if (code->isValidValue('P') && code->isValidValue('T') && !callsSubOrOutput(code->MList)
        && !code->wholeValue('P', 0, INT_MAX, &row))
        return tr("Invalid tool offset row %1").arg(code->wordOf('P'));
    const int t = code->getT();
    const ZqGPoint at = toMachine(code, standing(st, st.lastGPoint));
    if (st.typeCode == 1) {
        const bool change = t != t0 || st.offsetTurnTool != code->getOffsetTool();
        if (change && st.cornerOpen())
            return toolChangeAtCornerError(code, QStringLiteral("T%1 (offset %2)").arg(t).arg(st.offsetTurnTool));
        if (change)
            insertScript(list, first, tmpl, at,
                         QStringLiteral("changedTurnTool(%1,%2,%3,%4)")
                             .arg(t)
                             .arg(st.offsetTurnTool)
                             .arg(t0)
                             .arg(code->getOffsetTool()),
                         ZqElementScript::typeMCode);
    } else if (st.typeCode == 0 && t != t0) {
        insertScript(list, first, tmpl, at, QStringLiteral("changedGCodeT(%1,%2)").arg(t).arg(t0),
                     ZqElementScript::typeImmediate);
    }
    if (row >= 0)
        code->setOffsetTool(row);
    return QString();
}

// Exact stop, blending and backlash as the line's modes set them.
void ZqGProgram::Translation::modes()
{
    if (isG(code, 64)) {
        if (st.smoothG64P >= 0 && st.smoothG64Q >= 0) {
            tmpl.exactStop = false;
            tmpl.smoothP = st.smoothG64P;
            tmpl.smoothQ = st.smoothG64Q;
        }
    } else {
        tmpl.exactStop = isG(code, ZqGCodeState::flagG61_1);
    }
    tmpl.backlash = isG(code, 111);
}

// An arc's words against the modes; an R arc gets its I, J and K.
QString ZqGProgram::Translation::radiusArc()
{
    if (!(isG(code, 2) || isG(code, 3)) || !isG(code, 80))
        return QString();
    QString error = arcError(code);
    if (error.isEmpty() && code->isValidValue('R'))
        error = code->calcCenterPointR(st.lastGPoint, st.curGPoint);
    return error;
}

// The line's one motion, then what every motion is checked for.
QString ZqGProgram::Translation::motion()
{
    // Tool offsets changed since the tool was placed: the moves start where
    // the old ones left it.
    tool = code->activeOffsets().tool;
    shift = placedShift(st, placedHere, tool);
    shifted = shift != ZqGPoint();
    startsOffPath = !st.compFinished;
    QString error = move();
    if (error.isEmpty() && shifted && moved)
        startWhereTheToolIs(list, from, shift);
    if (error.isEmpty() && !withinBound(list, from, tmpl, st))
        error = rangeError(list, from, tmpl, code);
    return error;
}

// A dwell, G28, a drilled hole, an arc, a straight move or none.
QString ZqGProgram::Translation::move()
{
    if (code->lineHasG4()) {
        moved = false;
        code->resetGCode(4);
        appendText(list, tmpl, text).setDelay(toMachine(code, standing(st, st.curGPoint)), quint32(st.delayG4ms));
        return QString();
    }
    if (isG(code, 28)) {
        home();
        return QString();
    }
    if (drills) {
        const QString error = isG(code, 93) ? drillInverseTimeError(code) : inverseTimeError(code);
        return error.isEmpty() ? calcDrill(tmpl, text, list, code) : error;
    }
    const bool arcMode = isG(code, 2) || isG(code, 3);
    if (arcMode && (code->isValidValue('I') || code->isValidValue('J') || code->isValidValue('K')))
        return arc();
    if (hasAxisWord(code))
        return straight();
    moved = false;
    still();
    return QString();
}

// G28: through the line's point to the stored one, at rapid.
void ZqGProgram::Translation::home()
{
    // From where the tool is: after G40 that is the compensated end.
    tmpl.F = -1;
    appendFrom(list, tmpl).setLine(toMachine(code, st.toolStart()), toMachine(code, st.curGPoint));
    st.lastGPoint = st.curGPoint;
    st.curGPoint = code->getPointG28(st.lastGPoint);
    appendFrom(list, tmpl).setLine(toMachine(code, st.lastGPoint), toMachine(code, st.curGPoint));
    finishMove(st);
    code->resetGCode(28);
}

QString ZqGProgram::Translation::arc()
{
    const double inf = std::numeric_limits<double>::infinity();
    if (st.lastGPoint.x == inf || st.lastGPoint.y == inf || st.lastGPoint.z == inf)
        return tr("arc starting point is undefined");
    if (shifted)
        return toolOffsetsChangedError(tr("Arc"));
    if (!(tmpl.F > 0))
        return noFeedError(tmpl);
    QString error = inverseTimeError(code);
    if (error.isEmpty())
        error = code->fixedArcIJK(st.lastGPoint, st.curGPoint);
    if (error.isEmpty())
        error = zeroRadiusError(code, code->getPointIJK(st.lastGPoint));
    if (error.isEmpty())
        error = convertArc(tmpl, list, code);
    return error;
}

QString ZqGProgram::Translation::straight()
{
    QString error;
    if (isG(code, 0))
        tmpl.F = -1;
    else if (!(tmpl.F > 0))
        return noFeedError(tmpl);
    else
        error = inverseTimeError(code);
    if (error.isEmpty() && shifted && compensationRequested(code))
        error = toolOffsetsChangedError(tr("Compensated move"));
    if (error.isEmpty())
        error = convertLine(tmpl, list, code);
    return error;
}

// No axis words: a new speed waits for the moves before it; a line with
// neither a speed nor an M word still marks its place.
void ZqGProgram::Translation::still()
{
    const ZqGPoint at = toMachine(code, standing(st, st.curGPoint));
    if (tmpl.S != s0)
        appendText(list, tmpl, text).setDelay(at, 0);
    else if (code->MList.isEmpty())
        appendFrom(list, tmpl).setEmpty(at);
}

// The spindle scripts before the motion; the other M words, the
// sub-program call among them, after it.
void ZqGProgram::Translation::mWords()
{
    const ZqGPoint after = toMachine(code, standing(st, st.curGPoint));
    for (const QString &m : qAsConst(code->MList)) {
        if (m == QLatin1String("3") || m == QLatin1String("4") || m == QLatin1String("5")) {
            // Before the line's motion: where the tool stands as it begins.
            const ZqGPoint at = startsOffPath ? beginsAt(list, first, after) : toMachine(code, st.lastGPoint);
            insertScript(list, first, tmpl, at, QStringLiteral("M%1()").arg(m), ZqElementScript::typeSpindle);
        } else if (m == QLatin1String("98") && callsSubProgram(code)) {
            ZqElementSubGProgram call;
            subProgramCall(code, call);
            appendFrom(list, tmpl).setSubProgram(after, call.number, call.repeat);
        } else if (m == QLatin1String("99")) {
            // Ends a sub-program's block or the program (lineEndsProgram):
            // never a script.
            continue;
        } else {
            appendFrom(list, tmpl).setScript(after, QStringLiteral("M%1()").arg(QString(m).replace('.', '_')),
                                             ZqElementScript::typeMCode);
        }
    }
}

// Where the line leaves the tool, and by which offsets it was placed there.
void ZqGProgram::Translation::placeTool()
{
    if (moved) {
        st.toolPlaced = true;
        st.toolAtOffset = tool;
    } else if (!placedHere) {
        st.toolPlaced = false;
    }
    if (standsOff != ZqGPoint()) {
        st.curGPoint = programmed;
        if (st.compFinished)
            st.compGPoint = programmed;
        st.toolPlaced = true;
        st.toolAtOffset = tool + standsOff;
    }
    st.toolAtPoint = st.curGPoint;
}

QString ZqGProgram::toolOffsetsChangedError(const QString &move)
{
    return tr("%1 right after a change of tool offsets: the tool stands where the old offsets put it; bring it "
              "into place with a straight move first")
        .arg(move);
}

// The line's first move starts where the tool stands, by the offsets it was
// placed with: a move to the same programmed point then still moves.
void ZqGProgram::startWhereTheToolIs(QVector<ZqElementTraj> &list, int from, const ZqGPoint &shift)
{
    const int end = list.size();
    for (int k = from; k < end; ++k) {
        ZqElementTraj &e = list[k];
        if (e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeEmpty) {
            e.setLine(e.startPoint + shift, e.endPoint);
            return;
        }
    }
}

QString ZqGProgram::verifyM6X(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    if (code->MList.isEmpty())
        return QString();
    // Before the line's motion: where the tool stands.
    const ZqGPoint at = toMachine(code, standing(code->state(), code->state().curGPoint));
    QStringList kept;
    for (const QString &m : qAsConst(code->MList)) {
        const int n = m.toInt();
        if (m != QString::number(n) || n < 62 || n > 68 || n == 66) {
            kept << m;
            continue;
        }
        if (n >= 67)
            return tr("M%1 - not supported").arg(m);
        if (!code->isValidValue('P'))
            return QStringLiteral("M%1 P?").arg(m);
        int p = 0;
        if (!code->wholeValue('P', 0, 255, &p))
            return tr("M%1 %2 - output number out of range 0 to 255").arg(m, code->wordOf('P'));
        code->takeValue('P');
        const float value = (n == 62 || n == 64) ? 1 : 0;
        auto exec = ZqElementM6X::execTaskNone;
        double taskValue = 0;
        if (n <= 63) {
            for (auto [letter, kind] : {std::pair{'I', ZqElementM6X::execTaskI}, std::pair{'K', ZqElementM6X::execTaskK},
                                        std::pair{'J', ZqElementM6X::execTaskJ}}) {
                if (code->isValidValue(letter)) {
                    exec = kind;
                    taskValue = code->takeValue(letter);
                    break;
                }
            }
        } else {
            taskValue = code->takeValue('I');
        }
        appendFrom(list, tmpl).setM6XOutTask(at, ZqElementM6X::typeDigitalOut, static_cast<unsigned char>(p), value,
                                             taskValue, exec);
    }
    code->MList = kept;
    return QString();
}

QString ZqGProgram::convertLine(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    if (compensationRequested(code))
        return compensatedEntry(code, list) ? convert_straight_comp1(tmpl, list, code)
                                            : convert_straight_comp2(tmpl, list, code);
    ZqGCodeState &st = code->state();
    const ZqGCode::PointOffsets &o = code->activeOffsets();
    appendFrom(list, tmpl).setLine(ZqGCode::offsetPoint(o, st.toolStart(), false),
                                   ZqGCode::offsetPoint(o, st.curGPoint, false));
    finishMove(st);
    return QString();
}
