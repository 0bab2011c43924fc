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

const quint64 ZqGCode::toolOffsetCodes = gBit<41> | gBit<42> | gBit<43> | gBit<44>;

QString ZqGCode::checkToolOffsets() const
{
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
