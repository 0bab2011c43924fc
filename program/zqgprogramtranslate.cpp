// Translation of one G-code line into trajectory elements, with the drill
// cycles. Everything that survives from line to line lives in the
// interpreter state; all element points are machine coordinates.
#include "zqgprogram.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "zqgcode.h"

namespace {

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

bool isG(ZqGCode *code, int n)
{
    return code->state().GCode.test(size_t(n));
}

bool hasAxisWord(ZqGCode *code)
{
    for (char letter : {'X', 'Y', 'Z', 'A', 'B', 'C'})
        if (code->isValidValue(letter))
            return true;
    return false;
}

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

// G41/G42 with a tool radius; a NaN radius counts as one.
bool compensationRequested(ZqGCode *code)
{
    return (isG(code, 41) || isG(code, 42)) && !(std::fabs(code->getDToolOfst()) / 2 == 0);
}

// A compensated move enters anew when none is pending or the list holds no previous move.
bool compensatedEntry(ZqGCode *code, const QVector<ZqElementTraj> &list)
{
    return code->state().compFinished || list.isEmpty();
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

void finishMove(ZqGCodeState &st)
{
    st.compFinished = true;
    st.compGPoint = st.curGPoint;
}

// Elements are made in the list from the line's template: one copy each.
ZqElementTraj &appendFrom(QVector<ZqElementTraj> &list, const ZqElementTraj &tmpl)
{
    list.append(tmpl);
    return list.last();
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

// The centre word off the arc's plane.
char offPlaneWord(ZqGCode *code)
{
    const int plane = code->getPlane();
    return plane == 17 ? 'K' : plane == 18 ? 'J' : 'I';
}

// An arc takes its centre from R or from the I, J, K of its plane: a word
// of the other kind, or one off the plane, would be dropped without a word.
QString arcWordsError(ZqGCode *code)
{
    if (code->isValidValue('R')) {
        for (char letter : {'I', 'J', 'K'})
            if (code->isValidValue(letter))
                return ZqGProgram::tr("Conflicting words %1 and %2").arg(code->wordOf('R'), code->wordOf(letter));
    }
    const char off = offPlaneWord(code);
    if (code->isValidValue(off))
        return ZqGProgram::tr("Arc centre word %1 outside the G%2 plane").arg(code->wordOf(off)).arg(code->getPlane());
    return QString();
}

// A drill cycle drills each hole once: a repeat count is refused rather
// than dropped. The L of a sub-program call is the call's.
QString drillRepeatError(ZqGCode *code)
{
    int repeat = 0;
    if (code->MList.contains(QLatin1String("98")) || code->wholeValue('L', 1, 1, &repeat))
        return QString();
    return ZqGProgram::tr("Repeat count %1 is not supported on a drill cycle").arg(code->wordOf('L'));
}

// A line of a running cycle drills a hole when it names one, or when a
// later line's only axis word is Z: it drills again where the tool stands,
// to that depth (the cycle took the Z). A Z that G52, G92 or G51 read sets
// an offset or a factor and drills nothing.
bool drillsHole(ZqGCode *code)
{
    return hasAxisWord(code)
           || (!code->state().firstDrill && code->lineHasWord('Z') && code->lineGivesCycleValues());
}

// The bottom of a cycle at or above its R plane, with the words that put
// them there.
QString drillDepthError(ZqGCode *code)
{
    const ZqGCodeState &st = code->state();
    const double factor = st.scaleG51.z;
    const QString scale = factor == 1 ? QString() : ZqGProgram::tr(" under G51 Z%1").arg(num(factor));
    const int cycle = isG(code, 83) ? 83 : 81;
    if (isG(code, 91))
        return ZqGProgram::tr("Drill cycle G%1: the bottom Z%2 does not lie below the R plane%3 (under G91 Z counts "
                              "from R)")
            .arg(cycle)
            .arg(num(st.drillZ), scale);
    return ZqGProgram::tr("Drill cycle G%1: the R plane R%2 does not lie above the bottom Z%3%4")
        .arg(cycle)
        .arg(num(st.drillR), num(st.drillZ), scale);
}

// The canned cycles drill along Z: in another plane the hole's axis and the
// levels would not match.
QString drillPlaneError(ZqGCode *code)
{
    return ZqGProgram::tr("Drill cycle G%1 under G%2: cycles drill along Z, in the G17 plane only")
        .arg(isG(code, 83) ? 83 : 81)
        .arg(code->getPlane());
}

// A circle scales into a circle only by one factor for both axes of its
// plane: under uneven G51 factors it would be an ellipse, which no arc
// element follows. Factors of one size and opposite signs mirror it: a
// circle still, turning the other way than its G2 or G3 says.
QString arcScaleError(ZqGCode *code)
{
    const int plane = code->getPlane();
    const ZqGPoint f = ZqGCode::convertPlane(code->state().scaleG51, plane, true);
    if (f.x == f.y)
        return QString();
    const char *axes = plane == 17 ? "XY" : plane == 18 ? "ZX" : "YZ";
    const QString factors = QStringLiteral("%1%2 %3%4")
                                .arg(QLatin1Char(axes[0]))
                                .arg(num(f.x))
                                .arg(QLatin1Char(axes[1]))
                                .arg(num(f.y));
    if (f.x == -f.y)
        return ZqGProgram::tr("Arc under the mirror G51 %1: the mirrored arc would turn against its G%2; mirror "
                              "the arc in the program instead")
            .arg(factors)
            .arg(isG(code, 3) ? 3 : 2);
    return ZqGProgram::tr("Arc under the uneven G51 factors %1: a circle cannot be scaled into an ellipse").arg(factors);
}

// An arc whose start and end lie at radii about its centre that setArc
// refuses; after G40 it starts where the compensated tool stands, and an arc
// from there is no arc about its centre.
QString arcStartEndError(ZqGCode *code, const ZqGPoint &start, const ZqGPoint &centre, const ZqGPoint &end,
                         bool afterCompensation)
{
    const int plane = code->getPlane();
    const auto radius = [plane, &centre](const ZqGPoint &p) {
        const ZqGPoint d = ZqGCode::convertPlane(p - centre, plane, true);
        return std::hypot(d.x, d.y);
    };
    if (afterCompensation)
        return ZqGProgram::tr("Arc after G40 starts where the compensated tool stands, %1 from its centre against "
                              "%2 at its end: leave compensation with a straight move")
            .arg(num(radius(start)), num(radius(end)));
    return ZqGProgram::arcRadiiError(code, radius(start), radius(end));
}

// Under G90.1 I, J and K are the centre itself: a missing one would put the
// centre on the start point's coordinate.
QString absoluteCentreError(ZqGCode *code)
{
    const int plane = code->getPlane();
    const char *words = plane == 17 ? "IJ" : plane == 18 ? "IK" : "JK";
    for (int i = 0; i < 2; ++i) {
        if (!code->isValidValue(words[i]))
            return ZqGProgram::tr("Arc under G90.1 without %1: the centre needs both %2 and %3")
                .arg(QLatin1Char(words[i]))
                .arg(QLatin1Char(words[0]))
                .arg(QLatin1Char(words[1]));
    }
    return QString();
}

// What an arc's words say against the modes in force, before its centre is
// worked out: both kinds of centre word, one off the plane, a scale that
// would make an ellipse, an absolute centre without one of its words.
QString arcError(ZqGCode *code)
{
    QString error = arcWordsError(code);
    const bool centreWords = code->isValidValue('I') || code->isValidValue('J') || code->isValidValue('K');
    const bool radius = code->isValidValue('R');
    if (error.isEmpty() && (radius || centreWords))
        error = arcScaleError(code);
    if (error.isEmpty() && !radius && centreWords && isG(code, ZqGCodeState::flagG90_1))
        error = absoluteCentreError(code);
    return error;
}

// A centre on the arc's start or end gives no circle to follow.
QString zeroRadiusError(ZqGCode *code, const ZqGPoint &center)
{
    const ZqGCodeState &st = code->state();
    const int plane = code->getPlane();
    const ZqGPoint c = ZqGCode::convertPlane(center, plane, true);
    const auto onCentre = [&c, plane](const ZqGPoint &p) {
        const ZqGPoint q = ZqGCode::convertPlane(p, plane, true);
        return q.x == c.x && q.y == c.y;
    };
    const bool start = onCentre(st.lastGPoint);
    if (!start && !onCentre(st.curGPoint))
        return QString();
    QStringList words;
    for (const char letter : {'I', 'J', 'K'})
        if (code->isValidValue(letter))
            words << code->wordOf(letter);
    return ZqGProgram::tr("Arc centre %1 lies on the arc's %2 point: its radius is 0")
        .arg(words.join(QLatin1Char(' ')), start ? ZqGProgram::tr("start") : ZqGProgram::tr("end"));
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

// A cycle's levels are fixed, not its time: its F is a feed per minute.
QString drillInverseTimeError(ZqGCode *code)
{
    return ZqGProgram::tr("Drill cycle G%1 under G93: a cycle feeds per minute, not in inverse time (G94)")
        .arg(isG(code, 83) ? 83 : 81);
}

// Most feed moves run under G94 with a feed per minute: one look.
inline QString inverseTimeError(ZqGCode *code)
{
    return isG(code, 93) || code->state().inverseFeed ? inverseTimeFeedError(code) : QString();
}

// Bit 63 set when the value lies beyond the bound, is infinite or is not a
// number: the bits of finite magnitudes order as the magnitudes do, and an
// infinity or a NaN lies above them all. Every line's points come through
// here, so the values are or-ed together and looked at once.
quint64 bitsOf(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

quint64 beyond(double v)
{
    return bitsOf(ZqGProgram::maxValue) - (bitsOf(v) & ~(quint64(1) << 63));
}

quint64 beyond(const ZqGPoint &p)
{
    return beyond(p.x) | beyond(p.y) | beyond(p.z) | beyond(p.a) | beyond(p.b) | beyond(p.c);
}

// Where the element takes the tool: a move's end, any other element's point.
// Its start is where the tool stood, or a compensated corner that the
// corner's own checks bound.
const ZqGPoint &toolPoint(const ZqElementTraj &e)
{
    switch (e.type) {
    case ZqElementTraj::typeArc:
    case ZqElementTraj::typeLine:
    case ZqElementTraj::typeULine:
        return e.endPoint;
    default:
        return e.point;
    }
}

// The tool's point, and an arc's centre.
quint64 beyond(const ZqElementTraj &e)
{
    const quint64 at = beyond(toolPoint(e));
    return e.type == ZqElementTraj::typeArc ? at | beyond(e.centerPoint) : at;
}

// Everything the line left lies within the bound: the feed, the offset,
// where its elements take the tool. Every line makes an element at the
// position it reaches, so that is where the position is looked at.
bool withinBound(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl, const ZqGCodeState &st)
{
    quint64 past = beyond(st.feed) | beyond(tmpl.F);
    // The offset is zero while not in force.
    if (st.activOffsetG52)
        past |= beyond(st.offsetG52);
    const int end = list.size();
    for (int k = from; k < end; ++k)
        past |= beyond(list[k]);
    return !(past >> 63);
}

// Every digit of a value beyond the bound, without an exponent while the
// digits fit: 1000000000.5 would read 1e+09, the bound itself.
QString fullNumber(double v)
{
    return QString::number(v, std::fabs(v) < 1e15 ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QString outOfRange(const QString &what, double v)
{
    return ZqGProgram::tr("%1%2 out of range (largest %3)").arg(what, fullNumber(v), fullNumber(ZqGProgram::maxValue));
}

// The error naming the point's first coordinate out of range, or none.
QString rangeText(const QString &what, const ZqGPoint &p)
{
    const double v[] = {p.x, p.y, p.z, p.a, p.b, p.c};
    for (int i = 0; i < 6; ++i) {
        if (!(std::fabs(v[i]) <= ZqGProgram::maxValue))
            return outOfRange(what + QLatin1Char(' ') + QLatin1Char("XYZABC"[i]), v[i]);
    }
    return QString();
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

QString ZqGProgram::translateLine(QString text, QVector<ZqElementTraj> &list, ZqGCode *code, int index,
                                  bool noStateCopy)
{
    ZqGCodeState &st = code->state();
    const int from = list.size();
    const double s0 = code->getValue('S');
    const int t0 = code->getT();
    // The tool stands at the line's start, placed by the last move.
    const bool placedHere = st.toolPlaced && st.curGPoint == st.toolAtPoint;
    // The elements get the line's text once they are all made (see
    // shareText): the template carries none, so no copy of it counts.
    ZqElementTraj tmpl;
    const QString &line = text;
    // Most lines are upper case already: read as they are, not copied.
    QString converted;
    QString error = code->loadUpper(line, converted);
    const QString &upper = converted.isNull() ? line : converted;
    // A call is checked before the line makes any element.
    ZqElementSubGProgram call;
    if (error.isEmpty() && callsSubProgram(code))
        error = subProgramCall(code, call);
    else if (error.isEmpty() && !code->MList.isEmpty() && code->MList.contains(QLatin1String("98")))
        error = tr("M98 without P: no sub-program to call");
    else if (error.isEmpty() && returnsToALine(code))
        error = returnToALineError(QStringLiteral("M99 ") + code->wordOf('P'));
    if (error.isEmpty() && code->lineSelectsToolOffsets())
        error = code->checkToolOffsets();
    const bool cycle = isG(code, 81) || isG(code, 83);
    const bool drills = cycle && drillsHole(code);
    if (error.isEmpty() && cycle && code->lineHasWord('L'))
        error = drillRepeatError(code);
    if (error.isEmpty() && cycle && code->getPlane() != 17 && (code->lineNamesCycle() || drills))
        error = drillPlaneError(code);
    if (error.isEmpty() && !code->MList.isEmpty() && code->MList.contains(QLatin1String("6")) && st.cornerOpen())
        error = toolChangeAtCornerError(code, QStringLiteral("M6"));
    if (!error.isEmpty())
        return error;
    if (!noStateCopy)
        tmpl.gcodeData = code->getData();

    // After a change of tool offsets a G53 line moves the axes it names; the
    // others keep their programmed point, off which the tool stands by
    // standsOff, where the old offsets put it.
    ZqGPoint programmed;
    ZqGPoint standsOff;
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

    double feed = code->getFeed();
    if (isG(code, 95)) {
        if (!(tmpl.S > 0))
            return tr("G95 feed per revolution F%1 without a spindle speed: S%2").arg(num(feed), num(tmpl.S));
        if (!(feed > 0))
            return tr("G95 without a feed per revolution: F%1").arg(num(feed));
        feed *= tmpl.S;
    }
    tmpl.F = feed;
    // G93: F is the inverse of the move's time, for lines and arcs alike.
    tmpl.inverseTime = isG(code, 93);

    int first = list.size();
    if (!containsG(upper)) {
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
    }

    error = verifyM6X(tmpl, list, code);
    if (!error.isEmpty())
        return error;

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

    const bool arcMode = isG(code, 2) || isG(code, 3);
    if (arcMode && isG(code, 80)) {
        error = arcError(code);
        if (error.isEmpty() && code->isValidValue('R'))
            error = code->calcCenterPointR(st.lastGPoint, st.curGPoint);
        if (!error.isEmpty())
            return error;
    }

    // Tool offsets changed since the tool was placed: the moves start where
    // the old ones left it.
    const ZqGPoint tool = code->activeOffsets().tool;
    const ZqGPoint shift = placedShift(st, placedHere, tool);
    const bool shifted = shift != ZqGPoint();
    const bool startsOffPath = !st.compFinished;
    bool moved = true;
    if (code->lineHasG4()) {
        moved = false;
        code->resetGCode(4);
        appendText(list, tmpl, text).setDelay(toMachine(code, standing(st, st.curGPoint)), quint32(st.delayG4ms));
    } else if (isG(code, 28)) {
        // From where the tool is: after G40 that is the compensated end.
        tmpl.F = -1;
        appendFrom(list, tmpl).setLine(toMachine(code, st.toolStart()), toMachine(code, st.curGPoint));
        st.lastGPoint = st.curGPoint;
        st.curGPoint = code->getPointG28(st.lastGPoint);
        appendFrom(list, tmpl).setLine(toMachine(code, st.lastGPoint), toMachine(code, st.curGPoint));
        finishMove(st);
        code->resetGCode(28);
    } else if (drills) {
        error = isG(code, 93) ? drillInverseTimeError(code) : inverseTimeError(code);
        if (error.isEmpty())
            error = calcDrill(tmpl, text, list, code);
    } else if (arcMode && (code->isValidValue('I') || code->isValidValue('J') || code->isValidValue('K'))) {
        const double inf = std::numeric_limits<double>::infinity();
        if (st.lastGPoint.x == inf || st.lastGPoint.y == inf || st.lastGPoint.z == inf)
            return tr("arc starting point is undefined");
        if (shifted)
            return toolOffsetsChangedError(tr("Arc"));
        if (!(tmpl.F > 0))
            return noFeedError(tmpl);
        error = inverseTimeError(code);
        if (error.isEmpty())
            error = code->fixedArcIJK(st.lastGPoint, st.curGPoint);
        if (error.isEmpty())
            error = zeroRadiusError(code, code->getPointIJK(st.lastGPoint));
        if (error.isEmpty())
            error = convertArc(tmpl, list, code);
    } else if (hasAxisWord(code)) {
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
    } else {
        moved = false;
        const ZqGPoint at = toMachine(code, standing(st, st.curGPoint));
        if (tmpl.S != s0)
            appendText(list, tmpl, text).setDelay(at, 0);
        else if (code->MList.isEmpty())
            appendFrom(list, tmpl).setEmpty(at);
    }
    if (error.isEmpty() && shifted && moved)
        startWhereTheToolIs(list, from, shift);
    if (error.isEmpty() && !withinBound(list, from, tmpl, st))
        error = rangeError(list, from, tmpl, code);
    if (!error.isEmpty())
        return error;

    const ZqGPoint after = toMachine(code, standing(st, st.curGPoint));
    for (const QString &m : qAsConst(code->MList)) {
        if (m == QLatin1String("3") || m == QLatin1String("4") || m == QLatin1String("5")) {
            // Before the line's motion: where the tool stands as it begins.
            const ZqGPoint at = startsOffPath ? beginsAt(list, first, after) : toMachine(code, st.lastGPoint);
            insertScript(list, first, tmpl, at, QStringLiteral("M%1()").arg(m), ZqElementScript::typeSpindle);
        } else if (m == QLatin1String("98") && callsSubProgram(code)) {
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
    shareText(list, from, std::move(text));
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
    return QString();
}

QString ZqGProgram::arcRadiiError(ZqGCode *code, double start, double end)
{
    return tr("Arc G%1 in the G%2 plane starts %3 from its centre against %4 at its end: its start and end must lie "
              "on one circle")
        .arg(isG(code, 3) ? 3 : 2)
        .arg(code->getPlane())
        .arg(num(start), num(end));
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

// Positions, offsets and feeds past the bound, or not numbers, never reach
// an element or the next line: an overflow that became infinity, a huge
// offset every later move would add. Called once withinBound() found one:
// it names what withinBound() looks at (and the position).
QString ZqGProgram::rangeError(const QVector<ZqElementTraj> &list, int from, const ZqElementTraj &tmpl,
                               ZqGCode *code)
{
    const ZqGCodeState &st = code->state();
    for (const double f : {st.feed, tmpl.F}) {
        if (!(std::fabs(f) <= maxValue))
            return outOfRange(tr("Feed F"), f);
    }
    QString error = offsetError(code);
    if (error.isEmpty())
        error = rangeText(tr("G52/G92 offset"), st.offsetG52);
    if (error.isEmpty())
        error = rangeText(tr("Position"), st.curGPoint);
    const int end = list.size();
    for (int k = from; k < end && error.isEmpty(); ++k) {
        const ZqElementTraj &e = list[k];
        error = rangeText(tr("Position"), toolPoint(e));
        if (error.isEmpty() && e.type == ZqElementTraj::typeArc)
            error = rangeText(tr("Arc centre"), e.centerPoint);
    }
    return error;
}

QString ZqGProgram::offsetError(ZqGCode *code)
{
    const ZqGCode::PointOffsets &o = code->activeOffsets();
    const int iSC = code->getActivSC();
    QString error;
    if (iSC > 0)
        error = rangeText(tr("Offset of %1 in the SC table:").arg(code->getSCGStr(iSC)), o.system.offset);
    if (error.isEmpty())
        error = rangeText(tr("Offset of tool T%1 in the tool table:").arg(code->getOffsetTool()), o.tool);
    if (error.isEmpty()) {
        ZqGPoint length;
        length.z = code->getHToolOfst();
        error = rangeText(tr("Length of tool %1 in the tool table:").arg(code->wordOf('H')), length);
    }
    return error;
}

QString ZqGProgram::tableOffsetError(ZqGCode *code, const QString &error)
{
    return !error.isEmpty() && error == offsetError(code) ? error : QString();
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

QString ZqGProgram::convertArc(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    if (compensationRequested(code))
        return compensatedEntry(code, list) ? convert_arc_comp1(tmpl, list, code)
                                            : convert_arc_comp2(tmpl, list, code);
    ZqGCodeState &st = code->state();
    const ZqGPoint center = code->getPointIJK(st.lastGPoint);
    const ZqGCode::PointOffsets &o = code->activeOffsets();
    const ZqGPoint start = ZqGCode::offsetPoint(o, st.toolStart(), false);
    const ZqGPoint c = ZqGCode::offsetPoint(o, center, false);
    const ZqGPoint end = ZqGCode::offsetPoint(o, st.curGPoint, false);
    const QString error = appendFrom(list, tmpl).setArc(start, c, end, isG(code, 3), code->getPlane());
    if (!error.isEmpty()) {
        list.removeLast();
        return arcStartEndError(code, start, c, end, !st.compFinished);
    }
    finishMove(st);
    return QString();
}

// G81 and G83: up to R when below it, over the hole, rapid to R, feed down
// (G83 in pecks of at most Q with retracts between), optional dwell, retract
// to R (G99) or the higher of R and the level where the cycle began. Under
// G91, R counts from the level where the cycle began and Z from R.
QString ZqGProgram::calcDrill(const ZqElementTraj &tmpl, const QString &text, QVector<ZqElementTraj> &list,
                              ZqGCode *code)
{
    ZqGCodeState &st = code->state();
    const bool peck = isG(code, 83);
    // Every level follows the tool length in force at the hole: the start
    // level keeps its programmed height. R and Z are positions, scaled by
    // G51 as a Z word is; Q is a depth.
    const double H = code->getHToolOfst();
    const double startZ = st.firstDrill ? st.lastGPoint.z : st.drillStartZ + (H - st.drillStartH);
    const bool incremental = isG(code, 91);
    const double R = st.drillR * st.scaleG51.z;
    const double Z = st.drillZ * st.scaleG51.z;
    const double rLevel = incremental ? startZ + R : R + H;
    const double bottom = incremental ? rLevel + Z : Z + H;
    if (!(tmpl.F > 0))
        return QStringLiteral("F<=0");
    if (peck && !(st.drillQ > 0))
        return QStringLiteral("(G83)drill Q<=0");
    // A plane R at or below the bottom would take the rapids into the hole.
    if (!(rLevel > bottom))
        return drillDepthError(code);
    // Counted before any conversion: a tiny Q must not make millions of moves.
    const double pecks = peck ? std::ceil((rLevel - bottom) / st.drillQ) : 1;
    if (!(pecks <= maxPecks))
        return tr("(G83) Q%1 makes more than %2 pecks").arg(num(st.drillQ)).arg(maxPecks);

    const ZqGPoint hole = code->getPointGCode(st.lastGPoint, true);
    st.drillStartZ = startZ;
    st.drillStartH = H;
    const double feed = float(tmpl.F);
    const quint32 dwell = quint32(st.drillPms);

    const ZqGCode::PointOffsets &offsets = code->activeOffsets();
    // From where the tool is: after G40 that is the compensated end.
    ZqGPoint cur = ZqGCode::offsetPoint(offsets, st.toolStart(), false);
    ZqGPoint over = ZqGCode::offsetPoint(offsets, hole, false);
    over.z = cur.z;
    auto level = [&](double z) {
        ZqGPoint p = hole;
        p.z = z;
        ZqGPoint m = over;
        m.z = ZqGCode::offsetPoint(offsets, p, false).z;
        return m;
    };
    auto move = [&](const ZqGPoint &to, double F, const char *comment) {
        ZqElementTraj &e = appendFrom(list, tmpl);
        e.resetMovDistance();
        e.type = ZqElementTraj::typeLine;
        e.startPoint = cur;
        e.endPoint = to;
        e.F = F;
        e.sourceText = text + QLatin1String(comment);
        cur = to;
    };
    auto pause = [&](const char *comment) {
        ZqElementTraj &e = appendFrom(list, tmpl);
        e.sourceText = text + QLatin1String(comment);
        e.setDelay(cur, dwell);
    };

    // Below the R plane the tool rises to it first: the way over to the hole
    // runs at the clearance the line asks for, never below it.
    if (st.lastGPoint.z < rLevel) {
        ZqGPoint up = cur;
        up.z = level(rLevel).z;
        move(up, -1, "//fast plane R");
        over.z = up.z;
    }
    move(over, -1, "");
    move(level(rLevel), -1, "//fast plane R");
    if (!peck) {
        move(level(bottom), feed, "//drill to Z");
        if (dwell)
            pause("//drill to Z");
    } else {
        const double depth = rLevel - bottom;
        const int n = std::max(1, int(pecks));
        const double step = depth / n;
        for (int i = 1; i <= n; ++i) {
            const double reached = rLevel - i * step;
            move(level(reached), feed, "//drill to Z");
            if (dwell)
                pause("//drill to Z");
            if (i < n) {
                move(level(rLevel), -1, "//back R");
                const double back = st.ofstBackLongDrill;
                if (back <= 0)
                    move(level(reached), -1, "//back to drill");
                else if (reached + back <= rLevel)
                    move(level(reached + back), -1, "//back to drill");
            }
        }
        if (dwell)
            pause("//dwell P");
    }
    // G98: the higher of the start level and R, never below the R plane.
    const double retract = isG(code, 99) ? rLevel : std::max(st.drillStartZ, rLevel);
    move(level(retract), -1, "//back R");
    st.curGPoint = hole;
    st.curGPoint.z = retract;
    finishMove(st);
    return QString();
}
