// What the words of a line say against each other, against the modes in
// force and against the tables: checked before the line changes anything.
#include "zqgcode.h"
#include "zqgcode_p.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

using namespace zqgcode;

namespace {

// G codes of which a line holds one at the most: two of a group contradict
// each other, and the one written last would win. G0 to G3 end a drill
// cycle, so they exclude G81 and G83 as well.
constexpr quint64 gGroups[] = {
    gBit<0> | gBit<1> | gBit<2> | gBit<3> | gBit<81> | gBit<83>,
    gBit<80> | gBit<81> | gBit<83>,
    gBit<17> | gBit<18> | gBit<19>,
    gBit<90> | gBit<91>,
    gBit<90, 1> | gBit<91, 1>,
    gBit<93> | gBit<94> | gBit<95>,
    gBit<98> | gBit<99>,
    gBit<40> | gBit<41> | gBit<42>,
    gBit<43> | gBit<44> | gBit<49>,
    gBit<54> | gBit<55> | gBit<56> | gBit<57> | gBit<58> | gBit<59> | gBit<154> | gBit<54, 1>,
    gBit<61> | gBit<61, 1> | gBit<64>,
    gBit<15> | gBit<16>,
    gBit<50> | gBit<51>,
    gBit<68> | gBit<69>,
    gBit<7> | gBit<8>,
    gBit<21> | gBit<22>,
    gBit<110> | gBit<111>,
    gBit<4> | gBit<28> | gBit<52> | gBit<53> | gBit<92> | gBit<92, 1> | gBit<92, 2> | gBit<92, 3>,
};

// M codes of which a line holds one at the most: spindle, coolant (mist and
// flood may run together), program stops.
constexpr std::array<int, 4> mGroups[] = {{3, 4, 5, -1}, {7, 9, -1, -1}, {8, 9, -1, -1}, {0, 1, 2, 30}};

// The number of an M word that may belong to a group; -1 for any other. A
// number with a fraction names a function of the machine's scripts.
int mGroupNumber(const QChar *number, int length)
{
    while (length > 1 && number->unicode() == '0') {
        ++number;
        --length;
    }
    return length <= 2 && isCodeNumber(number, length, false) ? digitsValue(number, length) : -1;
}

bool sameMGroup(int a, int b)
{
    if (a < 0 || b < 0)
        return false;
    const auto holds = [](const std::array<int, 4> &group, int n) {
        return std::find(group.begin(), group.end(), n) != group.end();
    };
    return std::any_of(std::begin(mGroups), std::end(mGroups),
                       [&](const std::array<int, 4> &group) { return holds(group, a) && holds(group, b); });
}

} // namespace

QString ZqGCode::conflict(const Word &a, const Word &b)
{
    return tr("Conflicting words %1 and %2").arg(wordText(a), wordText(b));
}

// What the words of a line say against each other or against the mode the
// line leaves in force.
QString ZqGCode::checkLine(const Words &words, const LineWords &seen) const
{
    if (seen.g & (seen.g - 1)) {
        for (const quint64 group : gGroups) {
            const quint64 in = seen.g & group;
            if (!(in & (in - 1)))
                continue;
            const Word *first = nullptr;
            for (const Word &w : words) {
                if (w.letter != 'G' || !((group >> w.code) & 1))
                    continue;
                if (first)
                    return conflict(*first, w);
                first = &w;
            }
        }
    }
    for (int i = 0; i < words.size(); ++i) {
        const Word &w = words[i];
        if (w.letter == 'M') {
            const int n = mGroupNumber(w.number, w.length);
            for (int k = 0; k < i; ++k) {
                if (words[k].letter == 'M' && sameMGroup(mGroupNumber(words[k].number, words[k].length), n))
                    return conflict(words[k], w);
            }
        } else if (w.letter == 'F' && w.value < 0) {
            // G59 stores the F of a V as a value, not as a feed.
            const bool stored = (seen.g & gBit<59>) && ((seen.letters & letterBit('V')) || isValidValue('V'));
            if (!stored)
                return tr("Negative feed in %1").arg(wordText(w));
        } else if (w.letter == 'S' && w.value < 0) {
            return tr("Negative spindle speed in %1").arg(wordText(w));
        }
    }
    constexpr quint32 axes = letterBit('X') | letterBit('Y') | letterBit('Z') | letterBit('A') | letterBit('B')
                             | letterBit('C');
    if ((seen.letters & letterBit('O')) && (seen.letters & axes)) {
        const Word &o = *std::find_if(words.cbegin(), words.cend(), [](const Word &w) { return w.letter == 'O'; });
        return tr("%1 shares its line with a move").arg(wordText(o));
    }
    // G53 goes to machine coordinates, which have no incremental form.
    if ((seen.g & gBit<53>) && ((seen.g & gBit<91>) || (m_state.GCode[91] && !(seen.g & gBit<90>))))
        return tr("G53 is not allowed under G91");
    return QString();
}

// G4 and the drill cycles wait P milliseconds (seconds when P has a point;
// X seconds for G4). A wait that is negative or does not fit is refused,
// never wrapped round to weeks.
QString ZqGCode::checkDwell(const Words &words)
{
    bool dwell = false;
    bool g4 = false;
    const Word *p = nullptr;
    const Word *x = nullptr;
    for (const Word &w : words) {
        if (w.letter == 'G') {
            const quint64 bit = quint64(1) << w.code;
            g4 = g4 || bit == gBit<4>;
            dwell = dwell || g4 || (bit & (gBit<81> | gBit<83>));
        } else if (w.letter == 'P') {
            p = &w;
        } else if (w.letter == 'X') {
            x = &w;
        }
    }
    if (g4) {
        const QString error = checkDwellWords(words);
        if (!error.isEmpty())
            return error;
    }
    const auto fits = [](double ms) { return ms >= 0 && ms <= INT_MAX; };
    if (dwell && p && !fits(p->point ? p->value * 1000 : p->value))
        return tr("Dwell out of range in P%1").arg(QString(p->number, p->length));
    if (g4 && x && !fits(x->value * 1000))
        return tr("Dwell out of range in X%1").arg(QString(x->number, x->length));
    return QString();
}

// A G4 line waits and moves nothing: its one time word is P, or X in
// seconds when it has no P. An axis or arc word besides would be a move the
// line cannot make, and the position would go where no element went.
QString ZqGCode::checkDwellWords(const Words &words)
{
    const auto find = [&words](char letter) {
        return std::find_if(words.cbegin(), words.cend(), [letter](const Word &w) { return w.letter == letter; });
    };
    const auto p = find('P');
    const auto x = find('X');
    if (p != words.cend() && x != words.cend())
        return p < x ? conflict(*p, *x) : conflict(*x, *p);
    QStringList moves;
    for (const Word &w : words) {
        if (std::strchr("XYZABCIJKR", w.letter) && !(w.letter == 'X' && p == words.cend()))
            moves << wordText(w);
    }
    if (moves.isEmpty())
        return QString();
    return tr("G4 dwell line with motion words %1").arg(moves.join(QLatin1Char(' ')));
}

// The line that starts a drill cycle sets its bottom and its R plane: taken
// over from a cycle before, they would drill to a depth no line of this
// cycle gave.
QString ZqGCode::checkCycleStart(const Words &words, const LineWords &seen) const
{
    if (isDrill())
        return QString();
    const bool z = seen.letters & letterBit('Z');
    const bool r = seen.letters & letterBit('R');
    if (z && r)
        return QString();
    const Word &cycle = *std::find_if(words.cbegin(), words.cend(), [](const Word &w) {
        return w.letter == 'G' && ((quint64(1) << w.code) & (gBit<81> | gBit<83>));
    });
    const QString missing = !z && !r ? QStringLiteral("Z and R") : QLatin1String(z ? "R" : "Z");
    return tr("%1 starts a drill cycle without %2").arg(wordText(cycle), missing);
}

// What the modes in force say against the line's words: the R or Q of a
// cycle line without a hole, and what cutter compensation cannot follow.
QString ZqGCode::checkModes(const Words &words, const LineWords &seen) const
{
    // A cycle drills at work coordinates: its hole would be drilled at the
    // work point the machine coordinates name, the G53 dropped.
    const bool cycleAfter = (seen.g & (gBit<81> | gBit<83>)) || (isDrill() && !(seen.g & cycleEnders));
    if ((seen.g & gBit<53>) && cycleAfter)
        return tr("G53 on a line of the drill cycle G%1: a move in machine coordinates needs G0 or G1; end the "
                  "cycle first (G80)")
            .arg((seen.g & gBit<83>) || (!(seen.g & gBit<81>) && m_state.GCode[83]) ? 83 : 81);
    if (isDrill() && (seen.letters & (letterBit('R') | letterBit('Q')))) {
        const QString error = checkCycleHole(words, seen);
        if (!error.isEmpty())
            return error;
    }
    if (m_state.GCode[41] || m_state.GCode[42] || (seen.g & (gBit<41> | gBit<42>)))
        return checkCompensation(words, seen);
    return QString();
}

// A later line of a running cycle sets R and Q for the hole it drills and
// the holes after it: on a line that drills no hole they would wait, unseen,
// for whichever hole comes next.
QString ZqGCode::checkCycleHole(const Words &words, const LineWords &seen) const
{
    constexpr quint32 holeLetters = letterBit('X') | letterBit('Y') | letterBit('Z') | letterBit('A')
                                    | letterBit('B') | letterBit('C');
    if ((seen.g & (cycleEnders | cycleValueBlockers)) || (seen.letters & holeLetters))
        return QString();
    QStringList values;
    for (const Word &w : words) {
        if (w.letter == 'R' || w.letter == 'Q')
            values << wordText(w);
    }
    return tr("%1 on a drill cycle line without a hole: give its X, Y or Z").arg(values.join(QLatin1Char(' ')));
}

// The work system a system word selects; the active one for a G59 that
// stores a value and for a G154 or G54.1 whose P selects none (refused as
// such).
int ZqGCode::systemOf(const Word &g, const Words &words, const LineWords &seen) const
{
    const quint64 bit = quint64(1) << g.code;
    if (bit & (gBit<154> | gBit<54, 1>)) {
        const auto p = std::find_if(words.cbegin(), words.cend(), [](const Word &w) { return w.letter == 'P'; });
        const int n = p == words.cend() ? 0 : truncInt(p->value);
        return n >= 1 && n <= 99 ? n + 6 : m_state.activSC;
    }
    const bool stores = bit == gBit<59> && (seen.letters & letterBit('F'))
                        && ((seen.letters & letterBit('V')) || isValidValue('V'));
    return stores ? m_state.activSC : dialectCodes[g.code].n - 53;
}

// The compensated path runs on from move to move: a move to the reference
// point or in machine coordinates, a plane of its own, a new tool radius
// (from none as well) or a new offset or work system would leave it where
// the tool is not, or ramp the tool between offsets: the held move stays
// in the frame it was worked out in.
QString ZqGCode::checkCompensation(const Words &words, const LineWords &seen) const
{
    const ZqGCodeState &s = m_state;
    const bool before = s.GCode[41] || s.GCode[42];
    const bool after = (seen.g & (gBit<41> | gBit<42>)) || (before && !(seen.g & gBit<40>));
    if (!after)
        return QString();
    const bool left = (seen.g & gBit<41>) || (!(seen.g & gBit<42>) && s.GCode[41]);
    // G20 selects the XY plane as G17 does.
    const auto planeOf = [](int code) {
        const int n = dialectCodes[code].n;
        return n == 18 || n == 19 ? n : 17;
    };
    // A cycle's holes are drilled where the line names them; an offset
    // path cannot take them.
    const bool cycleGoesOn = isDrill() && !(seen.g & cycleEnders);
    for (const Word &w : words) {
        const quint64 bit = w.letter == 'G' ? quint64(1) << w.code : 0;
        const bool plane = (bit & planeCodes) && planeOf(w.code) != getPlane();
        const bool radius = w.letter == 'D' && w.value != getValue('D');
        const bool frame = (bit & offsetCodes) || ((bit & systemCodes) && systemOf(w, words, seen) != s.activSC);
        if ((bit & (gBit<28> | gBit<53> | gBit<81> | gBit<83>)) || (before && (plane || radius || frame)))
            return tr("%1 under cutter compensation %2: switch it off first (G40)")
                .arg(wordText(w), QLatin1String(left ? "G41" : "G42"));
        if ((bit & (gBit<41> | gBit<42>)) && cycleGoesOn)
            return tr("%1 while a drill cycle runs: end it first (G80)").arg(wordText(w));
    }
    return QString();
}

// G68 and G51 set a mode and move nothing: one that cannot act would be
// dropped without a word, and its X, Y or Z would move the machine instead.
// G68 needs X, Y and R and a work system to turn. G51 reads only factors of
// X, Y and Z, none of them 0 (every later word of its axis would be 0).
// Only the first of G64 (with P or Q), G154 or G54.1, G68 and G51 on a line
// acts: a G68 or G51 after another is refused.
QString ZqGCode::checkTurnAndScale(const Words &words, const LineWords &seen) const
{
    const auto has = [&seen](char letter) { return bool(seen.letters & letterBit(letter)); };
    const char *first = (seen.g & gBit<64>) && (has('P') || has('Q')) ? "G64"
                        : (seen.g & gBit<154>)                      ? "G154"
                        : (seen.g & gBit<54, 1>)                    ? "G54.1"
                        : (seen.g & gBit<68>) && (seen.g & gBit<51>) ? "G68"
                                                                      : nullptr;
    if (first)
        return tr("%1 and %2 on one line: only %1 would act; give %2 a line of its own")
            .arg(QLatin1String(first), QLatin1String(seen.g & gBit<51> ? "G51" : "G68"));
    // Under G16 either of X and Y gives both.
    const bool polar = m_state.GCode[16] && !(seen.g & (gBit<15> | gBit<16>)) && (has('X') || has('Y'));
    const bool x = has('X') || polar;
    const bool y = has('Y') || polar;
    if (seen.g & gBit<68>) {
        if (!x || !y || !has('R'))
            return tr("G68 without %1: it turns about X, Y by the angle R")
                .arg(QLatin1String(!x ? "X" : !y ? "Y" : "R"));
        if (!(seen.g & systemCodes) && m_state.activSC == 0)
            return tr("G68 turns a work coordinate system: select one first (G54 to G59, G154)");
    }
    if (!(seen.g & gBit<51>))
        return QString();
    QStringList unread;
    for (const Word &w : words) {
        if ((w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z') && w.value == 0)
            return tr("G51 factor %1 would put every %2 at 0").arg(wordText(w), QString(QLatin1Char(w.letter)));
        if (std::strchr("IJKABCRPQLV", w.letter))
            unread << wordText(w);
    }
    if (!unread.isEmpty())
        return tr("G51 does not read %1: its factors are X, Y and Z").arg(unread.join(QLatin1Char(' ')));
    return QString();
}

const quint64 ZqGCode::toolOffsetCodes = gBit<41> | gBit<42> | gBit<43> | gBit<44>;

QString ZqGCode::checkToolOffsets() const
{
    // G43 and G44 take the length of the tool H names: with no H in force
    // they would offset by nothing at all.
    if ((lineWords.g & (gBit<43> | gBit<44>)) && !isValidValue('H'))
        return tr("%1 without H: no tool length is selected")
            .arg(QLatin1String(m_state.GCode[43] ? "G43" : "G44"));
    const auto holds = [this](char letter, const QString &column) {
        // The offsets take the tool number modulo 65536: a larger number
        // would name another tool.
        const int tool = truncInt(getValue(letter));
        bool number = false;
        if (tool <= 65535)
            getDataTool(tool, column, QVariant()).toDouble(&number);
        return tool == 0 || number;
    };
    // The line's words as read: a line action may have taken its G words
    // out of lineG already.
    const bool length = (m_state.GCode[43] || m_state.GCode[44])
                        && (lineHasWord('H') || (lineWords.g & (gBit<43> | gBit<44>)));
    if (length && !holds('H', QStringLiteral("H")))
        return tr("No length for tool %1 in the tool table").arg(wordOf('H'));
    const bool radius = (m_state.GCode[41] || m_state.GCode[42])
                        && (lineHasWord('D') || (lineWords.g & (gBit<41> | gBit<42>)));
    if (radius && !holds('D', QStringLiteral("D")))
        return tr("No diameter for tool %1 in the tool table").arg(wordOf('D'));
    return QString();
}
