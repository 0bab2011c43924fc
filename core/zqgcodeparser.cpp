#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqlogcore.h"

#include "zqgexpression.h"

#include <QMutexLocker>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace zqgcode;

namespace {

// Blank, tab, LF, VT, FF or CR: one compare and one bit test, as every
// character of a line comes through here.
bool isSpaceChar(ushort c)
{
    constexpr quint64 blanks = (quint64(1) << ' ') | (quint64(1) << '\t') | (quint64(1) << '\n') | (quint64(1) << '\v')
                               | (quint64(1) << '\f') | (quint64(1) << '\r');
    return c <= ' ' && ((blanks >> c) & 1);
}

bool isDigitChar(ushort c)
{
    return c >= '0' && c <= '9';
}

bool isUpperChar(ushort c)
{
    return c >= 'A' && c <= 'Z';
}

const QChar *skipSpaces(const QChar *p, const QChar *end)
{
    while (p < end && isSpaceChar(p->unicode()))
        ++p;
    return p;
}

const QChar *skipDigits(const QChar *p, const QChar *end)
{
    while (p < end && isDigitChar(p->unicode()))
        ++p;
    return p;
}

// The characters a word's number is written with. The number is the whole
// run of them, so "X1.2.3" or "X1E,5" is one unreadable number, never a
// number followed by something the line then forgets.
bool isNumberChar(ushort c)
{
    return isDigitChar(c) || c == '.' || c == '-' || c == '+' || c == ',' || c == 'E' || c == 'e';
}

enum class NumberRead { Ok, Unreadable, OutOfRange };

// Powers of ten a double holds exactly.
constexpr double exactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Finds the end of a word's number: the whole run of number characters.
// The numbers CAM programs write ("-12.345": digits with an optional point,
// at most 2^53 as a whole, at most 22 of them after the point) are read in
// the same pass: one division of two exact doubles, so the correctly
// rounded value a full conversion gives. False for any other run.
bool scanNumber(const QChar *p, const QChar *end, const QChar **runEnd, double *value)
{
    const QChar *start = p;
    const bool negative = p < end && p->unicode() == '-';
    if (negative)
        ++p;
    quint64 mantissa = 0; // wraps past 19 digits, which are not read here
    const auto digits = [&] {
        for (unsigned digit; p < end && (digit = unsigned(p->unicode() - '0')) < 10; ++p)
            mantissa = mantissa * 10 + digit;
    };
    digits();
    const QChar *point = nullptr;
    if (p < end && p->unicode() == '.') {
        point = p++;
        digits();
    }
    // Any other number character makes the run one this scan does not read.
    const bool plain = !(p < end && isNumberChar(p->unicode()));
    while (p < end && isNumberChar(p->unicode()))
        ++p;
    *runEnd = p;
    const int digitCount = int(p - start) - negative - (point != nullptr);
    const int decimals = point ? int(p - point) - 1 : 0;
    if (!plain || digitCount == 0 || digitCount > 19 || mantissa > (quint64(1) << 53) || decimals > 22)
        return false;
    const double v = decimals > 0 ? double(mantissa) / exactTens[decimals] : double(mantissa);
    *value = negative ? -v : v;
    return true;
}

// The full conversion of a word's number: C locale, the whole run or
// nothing. An optional minus, digits with an optional point, an optional
// exponent.
NumberRead readNumber(const QChar *p, int length, double *value)
{
    QVarLengthArray<char, 64> text(length);
    for (int i = 0; i < length; ++i)
        text[i] = char(p[i].unicode());
    const auto r = std::from_chars(text.data(), text.data() + length, *value);
    if (r.ec == std::errc::result_out_of_range)
        return NumberRead::OutOfRange;
    return r.ec == std::errc() && r.ptr == text.data() + length ? NumberRead::Ok : NumberRead::Unreadable;
}

// Digits with an optional fraction, as G and M numbers are written.
bool isCodeNumber(const QChar *p, int length, bool fraction)
{
    const QChar *end = p + length;
    const QChar *q = skipDigits(p, end);
    if (q == p)
        return false;
    if (fraction && q < end && q->unicode() == '.') {
        const QChar *f = q + 1;
        q = skipDigits(f, end);
        if (q == f)
            return false;
    }
    return q == end;
}

int digitsValue(const QChar *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i].unicode() - '0');
    return v;
}

// The M words of the usual numbers, made once, so a line does not allocate
// its word texts.
constexpr int cachedMWords = 200;

// The number of an M word as written, without its leading zeros, as MList
// holds it. M0 and M00 keep their one zero, and M0.5 its 0 before the point:
// an empty text would call no stop function at all.
QString mWordText(const QChar *p, int length)
{
    static const std::array<QString, cachedMWords> texts = [] {
        std::array<QString, cachedMWords> t;
        for (int n = 0; n < cachedMWords; ++n)
            t[n] = QString::number(n);
        return t;
    }();
    int zeros = 0;
    while (zeros + 1 < length && p[zeros].unicode() == '0' && p[zeros + 1].isDigit())
        ++zeros;
    const QChar *rest = p + zeros;
    const int count = length - zeros;
    if (count <= 3 && skipDigits(rest, rest + count) == rest + count) {
        const int n = digitsValue(rest, count);
        if (n < cachedMWords)
            return texts[n];
    }
    return QString(rest, count);
}

// The G codes of the dialect; any other refuses the line. A line's G words
// are kept as a set of places in this table.
struct DialectCode
{
    int n;
    int fraction; // -1: written without
};
constexpr DialectCode dialectCodes[] = {
    {0, -1},  {1, -1},  {2, -1},  {3, -1},  {4, -1},  {7, -1},  {8, -1},   {15, -1},  {16, -1},  {17, -1},
    {18, -1}, {19, -1}, {20, -1}, {21, -1}, {22, -1}, {28, -1}, {40, -1},  {41, -1},  {42, -1},  {43, -1},
    {44, -1}, {49, -1}, {50, -1}, {51, -1}, {52, -1}, {53, -1}, {54, -1},  {55, -1},  {56, -1},  {57, -1},
    {58, -1}, {59, -1}, {61, -1}, {64, -1}, {68, -1}, {69, -1}, {80, -1},  {81, -1},  {83, -1},  {90, -1},
    {91, -1}, {92, -1}, {93, -1}, {94, -1}, {95, -1}, {98, -1}, {99, -1},  {102, -1}, {103, -1}, {110, -1},
    {111, -1}, {154, -1}, {54, 1}, {61, 1}, {90, 1}, {91, 1}, {92, 1}, {92, 2}, {92, 3}};
constexpr int dialectCount = int(sizeof dialectCodes / sizeof dialectCodes[0]);
static_assert(dialectCount <= 64, "a line's G words are one 64-bit set");
constexpr int largestGCode = 154;

constexpr int dialectPlace(int n, int fraction)
{
    for (int i = 0; i < dialectCount; ++i) {
        if (dialectCodes[i].n == n && dialectCodes[i].fraction == fraction)
            return i;
    }
    return -1;
}

// The bit of a G code in a line's set; a code outside the dialect does not
// compile.
template <int n, int fraction = -1>
constexpr quint64 gBit = quint64(1) << dialectPlace(n, fraction);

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

// G words whose actions need the line's other words.
constexpr quint64 actionCodes = gBit<4> | gBit<16> | gBit<50> | gBit<51> | gBit<52> | gBit<54, 1> | gBit<64>
                                | gBit<68> | gBit<69> | gBit<81> | gBit<83> | gBit<92> | gBit<92, 1> | gBit<92, 2>
                                | gBit<92, 3> | gBit<154>;
// The codes that select a coordinate system.
constexpr quint64 systemCodes = gBit<54> | gBit<55> | gBit<56> | gBit<57> | gBit<58> | gBit<59> | gBit<154>
                                | gBit<54, 1>;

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

// The G words as GList holds them: "G" for G0, "G1", "G92.1".
const std::array<QString, dialectCount> &dialectTexts()
{
    static const std::array<QString, dialectCount> texts = [] {
        std::array<QString, dialectCount> t;
        for (int i = 0; i < dialectCount; ++i) {
            const DialectCode &c = dialectCodes[i];
            t[i] = QLatin1Char('G') + (c.n ? QString::number(c.n) : QString());
            if (c.fraction >= 0)
                t[i] += QLatin1Char('.') + QString::number(c.fraction);
        }
        return t;
    }();
    return texts;
}

// The place in the dialect's table of a G word's number (digits with an
// optional fraction), leading zeros aside; -1 when the dialect has none.
int dialectPlaceOf(const QChar *p, int length)
{
    static const std::array<qint8, largestGCode + 1> whole = [] {
        std::array<qint8, largestGCode + 1> t;
        t.fill(-1);
        for (int i = 0; i < dialectCount; ++i) {
            if (dialectCodes[i].fraction < 0)
                t[dialectCodes[i].n] = qint8(i);
        }
        return t;
    }();
    const QChar *end = p + length;
    while (p < end && p->unicode() == '0')
        ++p;
    const QChar *point = skipDigits(p, end);
    const int digits = int(point - p);
    if (digits > 3)
        return -1;
    const int n = digitsValue(p, digits);
    if (point == end)
        return n <= largestGCode ? whole[n] : -1;
    // One digit after the point, after a number: "G92.1", never "G.1".
    if (digits == 0 || end - point != 2 || !isDigitChar(point[1].unicode()))
        return -1;
    return dialectPlace(n, point[1].unicode() - '0');
}

// The run holds a lower-case ASCII letter or a character beyond ASCII.
// Eight characters at a time: every line of a program comes through here.
bool needsUpper(const QChar *p, const QChar *end)
{
    constexpr quint64 beyondAscii = 0xFF80FF80FF80FF80ULL;
    constexpr quint64 bit7 = 0x0080008000800080ULL;
    // In each character below 0x80, bit 7 of c + 0x1F is set from 'a' on,
    // and bit 7 of c + 0x05 past 'z'; neither carries further.
    const auto lower = [](quint64 v) { return (v + 0x001F001F001F001FULL) & ~(v + 0x0005000500050005ULL); };
    for (; end - p >= 8; p += 8) {
        quint64 v[2];
        std::memcpy(v, p, sizeof v);
        if (((v[0] | v[1]) & beyondAscii) || ((lower(v[0]) | lower(v[1])) & bit7))
            return true;
    }
    if (end - p >= 4) {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        if ((v & beyondAscii) || (lower(v) & bit7))
            return true;
        p += 4;
    }
    for (; p < end; ++p) {
        const ushort c = p->unicode();
        if (c >= 0x80 || ushort(c - 'a') < 26)
            return true;
    }
    return false;
}

// Letters that take a whole number of 0 or more: tool, offset rows, program
// number.
bool takesWholeNumber(char letter)
{
    return letter == 'T' || letter == 'D' || letter == 'H' || letter == 'O';
}

// Address letters whose word is any number, with no rule of its own: every
// letter of the values but P and the whole-number ones.
constexpr std::array<bool, 128> anyNumberLetters()
{
    std::array<bool, 128> t{};
    for (const char *c = ZqGCodeState::valueLetters; *c; ++c)
        t[size_t(*c)] = !(*c == 'P' || *c == 'T' || *c == 'D' || *c == 'H' || *c == 'O');
    return t;
}
constexpr std::array<bool, 128> anyNumberLetter = anyNumberLetters();

// The bit of such a letter in a line's set of letters, 0 for any other
// character: one look-up on the way of plain words.
constexpr std::array<quint32, 128> anyNumberBits()
{
    std::array<quint32, 128> t{};
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = anyNumberLetter[size_t(c)] ? quint32(1) << (c - 'A') : 0;
    return t;
}
constexpr std::array<quint32, 128> anyNumberBit = anyNumberBits();

// The last character before any blanks of the text followed by the run
// [from, to) is an address letter.
bool endsWithLetter(const QString &text, const QChar *from, const QChar *to)
{
    while (to > from && isSpaceChar(to[-1].unicode()))
        --to;
    if (to > from)
        return isUpperChar(to[-1].unicode());
    int i = text.size() - 1;
    while (i >= 0 && isSpaceChar(text.at(i).unicode()))
        --i;
    return i >= 0 && isUpperChar(text.at(i).unicode());
}

} // namespace

// The code of a line, shared by the parser and detectMCode: trimmed, every
// "(...)" comment taken out wherever it stands (an unclosed one runs to the
// end of the line and sets unclosed), the rest cut at ";" and at "//", or at
// any "/" when slashEndsLine. The bracketed expression of a word is code,
// not comment: "X[Math.sqrt(2)]" keeps its parentheses.
QString ZqGCode::codeOf(const QString &line, bool slashEndsLine, bool *unclosed)
{
    const QChar *p = line.constData();
    const int n = line.size();
    int i = 0;
    while (i < n && p[i].unicode() != '(' && p[i].unicode() != ';' && p[i].unicode() != '/')
        ++i;
    if (i == n)
        return line.trimmed();

    // Code is copied in runs; a comment ends a run and leaves a blank.
    QString code;
    code.reserve(n);
    int run = 0;
    for (i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c == '[' && endsWithLetter(code, p + run, p + i)) {
            const int close = line.indexOf(QLatin1Char(']'), i);
            if (close > 0) {
                i = close;
                continue;
            }
        }
        if (c == '(') {
            code.append(p + run, i - run).append(QLatin1Char(' '));
            const int close = line.indexOf(QLatin1Char(')'), i);
            run = close < 0 ? n : close + 1;
            if (close < 0) {
                if (unclosed)
                    *unclosed = true;
                break;
            }
            i = close;
            continue;
        }
        if (c == ';' || (c == '/' && (slashEndsLine || (i + 1 < n && p[i + 1].unicode() == '/'))))
            break;
    }
    if (i > run)
        code.append(p + run, i - run);
    return code.trimmed();
}

QString ZqGCode::loadStr(const QString &line)
{
    return loadWords(line, nullptr);
}

QString ZqGCode::loadUpper(const QString &line, QString &upper)
{
    return loadWords(line, &upper);
}

// With upper, the line is read as its upper-case form. A line read in
// place with plain numbers only holds no lower-case letter: it is that form
// already, and only any other line is looked at and converted.
QString ZqGCode::loadWords(const QString &line, QString *upper)
{
    m_state.lastGPoint = m_state.curGPoint;
    // getActivSC() without its call: every line comes through here.
    startSC = m_state.GCode[53] ? 0 : m_state.activSC;
    lineStart.saved = false;
    Words words;
    LineWords seen;
    // Most lines are words and blanks only: read in place. Anything else (a
    // comment, a bracket, a NUL, a character no word has, an error) takes
    // the whole way, which also gives the error text. The words point into
    // the line, into upper or into code.
    const QString *text = &line;
    bool read = readWords(line.constData(), line.constData() + line.size(), words, seen, nullptr);
    if (upper && (!read || seen.fullNumber) && !isUpperAscii(line)) {
        *upper = upperCode(line);
        text = upper;
        words.clear();
        seen = LineWords();
        read = readWords(text->constData(), text->constData() + text->size(), words, seen, nullptr);
    }
    QString code;
    if (!read) {
        words.clear();
        seen = LineWords();
        const QString error = readCode(*text, code, words, seen);
        if (!error.isEmpty())
            return error;
    }
    // Plain lines of one G word and coordinates have nothing to compare.
    if (seen.compare) {
        const QString error = checkLine(words, seen);
        if (!error.isEmpty())
            return error;
    }
    if (seen.g & (gBit<4> | gBit<81> | gBit<83>)) {
        const QString error = checkDwell(words);
        if (!error.isEmpty())
            return error;
    }
    if (seen.g & (gBit<81> | gBit<83>)) {
        const QString error = checkCycleStart(words, seen);
        if (!error.isEmpty())
            return error;
    }

    saveLineStart(seen);
    lineWords = seen;
    lineG = seen.g;
    m_state.firstDrill = false;
    resetMValid();
    resetValValid();
    const int pms = applyWords(words);
    storeG59OrFeed();
    for (const Word &w : qAsConst(words)) {
        if (w.letter != 'G')
            continue;
        const quint64 bit = quint64(1) << w.code;
        // A G59 that stored a value is no longer in the line.
        if (!lineHas(bit))
            continue;
        // G54.1 would select G54 even when its P is refused below.
        if (bit == gBit<54, 1> && extraSCIndex() < 0)
            continue;
        const DialectCode &c = dialectCodes[w.code];
        applyGCode(c.n, c.fraction >= 0, c.fraction >= 0 ? c.fraction : 0);
    }
    applyPolar();
    // Most lines hold no G word with an action: nothing to look at.
    if (!lineHas(actionCodes))
        return QString();
    const QString error = applyLineActions(pms);
    if (!error.isEmpty())
        undoLine();
    return error;
}

void ZqGCode::saveLineStart(const LineWords &seen)
{
    LineStart &k = lineStart;
    k.move = m_state;
    k.saved = true;
    // Values are kept as the line writes them.
    k.valuesKept = 0;
    k.setSaved = false;
    // Most lines hold no word, and run in no mode, that writes more.
    if ((seen.g & (actionCodes | systemCodes)) || (seen.letters & letterBit('T')) || m_state.GCode[16]
        || m_state.GCode[81] || m_state.GCode[83] || k.sc || k.tools || k.g59)
        saveLineRest(seen);
}

// The rest only for the words and modes that write it (ZqGCodeSetState): a
// line action, a system, a T; a hole of a cycle, a move under G16. A T names
// a tool row, a system code makes its row, G68 and G69 turn a system, G59 V
// stores F: those rows are kept under their locks.
void ZqGCode::saveLineRest(const LineWords &seen)
{
    LineStart &k = lineStart;
    const ZqGCodeState &s = m_state;
    const bool tools = seen.letters & letterBit('T');
    k.setSaved = (seen.g & (actionCodes | systemCodes)) || tools || s.GCode[16] || s.GCode[81] || s.GCode[83];
    if (k.setSaved)
        k.set = s;
    const bool sc = seen.g & (systemCodes | gBit<68> | gBit<69>);
    keepForUndo(mutexSC, sc, k.sc, k.dataSC, m_state.dataSC);
    keepForUndo(mutexTools, tools, k.tools, k.dataTools, m_state.dataTools);
    keepForUndo(mutexData, seen.g & gBit<59>, k.g59, k.G59Values, m_state.G59Values);
}

void ZqGCode::undoLine()
{
    if (!lineStart.saved)
        return;
    LineStart &k = lineStart;
    k.saved = false;
    // The rows and the stored value the line may have written, by its words.
    const int toolRow = getT();
    const int scRow = m_state.activSC;
    const int g59Key = truncInt(getValue('V'));
    const auto differs = [&](char letter) {
        const int i = valueIndex(letter);
        return m_state.values[i] != startValue(i);
    };
    const bool toolsTold = differs('T') || differs('D') || differs('H')
                           || (k.setSaved && (m_state.offsetTool != k.set.offsetTool
                                              || m_state.offsetTurnTool != k.set.offsetTurnTool));
    const bool scTold = k.setSaved && m_state.activSC != k.set.activSC;
    static_cast<ZqGCodeMoveState &>(m_state) = k.move;
    for (quint32 kept = k.valuesKept; kept; kept &= kept - 1) {
        const int i = qCountTrailingZeroBits(kept);
        m_state.values[i] = k.values[i];
    }
    if (k.setSaved)
        static_cast<ZqGCodeSetState &>(m_state) = k.set;
    m_state.lastGPoint = m_state.curGPoint;
    if (k.g59) {
        QMutexLocker lock(&mutexData);
        if (k.G59Values.contains(g59Key))
            m_state.G59Values.insert(g59Key, k.G59Values.value(g59Key));
        else
            m_state.G59Values.remove(g59Key);
    }
    if (k.tools)
        undoRow(Table::Tools, k.dataTools, toolRow);
    if (k.sc)
        undoRow(Table::SC, k.dataSC, scRow);
    clearLineG();
    MList.clear();
    lineWords = LineWords();
    startSC = getActivSC();
    if (toolsTold)
        emit changedTool(-1);
    if (scTold)
        emit changedSC(-1);
}

// The one row the line wrote, as the line found it; rows that another
// thread wrote meanwhile stay as they are.
void ZqGCode::undoRow(Table t, const ZqData &found, int key)
{
    const bool existed = found.contains(key);
    const QVariantMap was = found.getData(key);
    {
        QMutexLocker lock(&tableMutex(t));
        const ZqData &live = qAsConst(*this).table(t);
        if (existed ? live.getData(key) == was : !live.contains(key))
            return;
        if (existed)
            table(t).setData(key, was);
        else
            table(t).takeData(key);
    }
    emitChanged(t, key);
}

// The whole way of a line: NUL, comments and brackets first, then its words.
QString ZqGCode::readCode(const QString &line, QString &code, Words &words, LineWords &seen)
{
    bool comment = false;
    bool bracket = false;
    for (const QChar c : line) {
        switch (c.unicode()) {
        case 0:
            // A NUL would end the line early for whoever reads it as a C string.
            return tr("NUL byte in the line");
        case '(':
        case ';':
        case '/':
            comment = true;
            break;
        case '[':
            bracket = true;
            break;
        default:
            break;
        }
    }
    bool unclosed = false;
    code = comment ? codeOf(line, false, &unclosed) : line.trimmed();
    // Never a line cut short at a "(" whose comment does not end.
    if (unclosed)
        return tr("Unclosed ( in the line");
    // "%" marks the start and the end of a program on tape.
    if (code == QLatin1String("%"))
        return QString();
    if (comment ? code.contains(QLatin1Char('[')) : bracket) {
        const QString error = evaluateBrackets(code);
        if (!error.isEmpty())
            return error;
    }
    QString error;
    readWords(code.constData(), code.constData() + code.size(), words, seen, &error);
    return error;
}

bool ZqGCode::lineHasG4() const
{
    return lineHas(gBit<4>);
}

bool ZqGCode::lineNamesCycle() const
{
    return lineWords.g & (gBit<81> | gBit<83>);
}

bool ZqGCode::isUpperAscii(const QString &line)
{
    return !needsUpper(line.constData(), line.constData() + line.size());
}

QString ZqGCode::upperCode(const QString &line)
{
    // Most lines are upper-case ASCII already: nothing to convert.
    if (isUpperAscii(line))
        return line;
    if (!line.contains(QLatin1Char('[')))
        return line.toUpper();
    QString upper = line;
    bool inside = false;
    for (QChar &c : upper) {
        if (c == QLatin1Char('['))
            inside = true;
        else if (c == QLatin1Char(']'))
            inside = false;
        else if (!inside)
            c = c.toUpper();
    }
    return upper;
}

// Replaces each "letter [expression]" by the letter and the expression's
// value, written so that the word reads back the exact double.
QString ZqGCode::evaluateBrackets(QString &code)
{
    int open = code.indexOf(QLatin1Char('['));
    while (open >= 0) {
        const int close = code.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            return tr("Unclosed [ in the line");
        int letter = open - 1;
        while (letter >= 0 && isSpaceChar(code.at(letter).unicode()))
            --letter;
        if (letter < 0 || !isUpperChar(code.at(letter).unicode())) {
            open = code.indexOf(QLatin1Char('['), open + 1);
            continue;
        }
        double v = 0;
        if (!ZqGExpression::shared().evaluate(code.mid(open + 1, close - open - 1), &v))
            return tr("Error load G string:") + code;
        code.replace(letter + 1, close - letter, QString::number(v, 'G', QLocale::FloatingPointShortest));
        open = code.indexOf(QLatin1Char('['), letter + 1);
    }
    return QString();
}

// Cuts the code into words and checks each; the error names the first that
// cannot be read or that a word before it contradicts. Without error, only a
// line of readable words and blanks is read: anything else gives false and
// no text. Nothing of the state changes here; seen gets the line's G codes
// and letters.
bool ZqGCode::readWords(const QChar *p, const QChar *end, Words &words, LineWords &seen, QString *error) const
{
    constexpr quint32 signedLetters = letterBit('F') | letterBit('S');
    // Gathered in locals, which stay in registers on the way of plain words;
    // what checkLine must compare follows from them once the line is read.
    quint64 g = 0;
    quint32 letters = 0;
    quint32 negatives = 0; // letters of a negative value
    bool fullNumber = false;
    while (p < end) {
        const ushort c = p->unicode();
        if (isSpaceChar(c)) {
            ++p;
            continue;
        }
        if (!isUpperChar(c)) {
            if (error)
                *error = tr("Unexpected %1 in the line").arg(*p);
            return false;
        }
        // Written in its place in the list: a word put together on the stack
        // and copied there is read back whole right after its fields were
        // stored one by one, and that read waits on the stores.
        words.append(Word());
        Word &w = words.last();
        w.letter = char(c);
        w.number = skipSpaces(p + 1, end);
        const bool read = scanNumber(w.number, end, &p, &w.value);
        w.length = int(p - w.number);
        // A coordinate, feed or other plain value read by the scan is whole;
        // a letter's second word is not: "X6 X9" is refused below.
        const quint32 plain = anyNumberBit[c];
        if (read && (plain & ~letters)) {
            letters |= plain;
            negatives |= w.value < 0 ? plain : 0;
            continue;
        }
        fullNumber = fullNumber || !read;
        const quint32 bit = letterBit(w.letter);
        if (const char *problem = readWord(w, read)) {
            if (error)
                *error = tr(problem).arg(wordText(w));
            return false;
        }
        // G words may not repeat a code, M words may repeat, others not at all.
        const bool repeated = w.letter == 'G' ? (g >> w.code) & 1 : w.letter != 'M' && (letters & bit);
        const bool misplaced = w.letter == 'N' && words.size() > 1;
        if (repeated || misplaced) {
            if (error)
                *error = misplaced ? tr("%1 is not at the start of the line").arg(wordText(w))
                                   : conflict(*repeatedWord(words, w), w);
            return false;
        }
        letters |= bit;
        if (w.letter == 'G')
            g |= quint64(1) << w.code;
        negatives |= w.value < 0 ? bit : 0;
    }
    // Two G codes, G53, an M or O word, a negative F or S.
    const bool compare = (g & (g - 1)) || (g & gBit<53>) || (letters & (letterBit('M') | letterBit('O')))
                         || (negatives & signedLetters);
    seen = {g, letters, compare, fullNumber};
    return true;
}

// The earlier word of the line that w repeats: the same letter and code.
const ZqGCode::Word *ZqGCode::repeatedWord(const Words &words, const Word &w)
{
    const auto same = [&w](const Word &e) { return e.letter == w.letter && e.code == w.code; };
    return &*std::find_if(words.cbegin(), words.cend(), same);
}

QString ZqGCode::wordText(const Word &w)
{
    return QLatin1Char(w.letter) + QString(w.number, w.length);
}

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

// The number of a word, unless the scan read it, and the rules of single
// letters: null, or the error's text with %1 for the word.
const char *ZqGCode::readWord(Word &w, bool read) const
{
    const QChar *number = w.number;
    const int length = w.length;
    if (length == 0)
        return QT_TR_NOOP("No number after %1");
    if (!read) {
        switch (readNumber(number, length, &w.value)) {
        case NumberRead::OutOfRange:
            return QT_TR_NOOP("Number out of range in %1");
        case NumberRead::Unreadable:
            return QT_TR_NOOP("Unreadable number in %1");
        case NumberRead::Ok:
            break;
        }
    }
    switch (w.letter) {
    case 'G':
        if (isCodeNumber(number, length, true))
            w.code = dialectPlaceOf(number, length);
        return w.code >= 0 ? nullptr : QT_TR_NOOP("Unknown G code %1");
    case 'M':
        return isCodeNumber(number, length, true) ? nullptr : QT_TR_NOOP("Unreadable M code %1");
    case 'P':
        w.point = std::find(number, number + length, QLatin1Char('.')) != number + length;
        return nullptr;
    case 'N':
        return w.value < 0 ? QT_TR_NOOP("Negative line number in %1") : nullptr;
    default:
        break;
    }
    if (valueIndex(w.letter) < 0)
        return QT_TR_NOOP("Unknown word %1");
    static_assert(INT_MAX == 2147483647, "the text names the largest int");
    if (takesWholeNumber(w.letter) && !isWhole(w.value, 0, INT_MAX))
        return QT_TR_NOOP("%1 is not a whole number from 0 to 2147483647");
    // Turning: T1 or T12 names the tool; T102 and T0102 add the offset row 02.
    if (w.letter == 'T' && m_state.typeCode == 1) {
        if (!isCodeNumber(number, length, false) || length > 4)
            return QT_TR_NOOP("%1 is no turning tool word: 1 to 4 digits");
        const int toolDigits = length <= 2 ? length : length - 2;
        w.value = digitsValue(number, toolDigits);
        if (length > 2)
            w.turnOffset = digitsValue(number + toolDigits, 2);
    }
    return nullptr;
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

int ZqGCode::applyWords(const Words &words)
{
    int pms = 0;
    int gWords = 0;
    for (const Word &w : words) {
        switch (w.letter) {
        case 'G':
            setLineGWord(gWords++, dialectTexts()[w.code]);
            break;
        case 'M':
            MList.append(mWordText(w.number, w.length));
            break;
        case 'P':
            pms = truncInt(w.point ? w.value * 1000 : w.value);
            setValue('P', w.value);
            break;
        case 'T': {
            setValue('T', w.value);
            if (w.turnOffset >= 0)
                m_state.offsetTurnTool = w.turnOffset;
            const int tool = getT();
            bool exists;
            rowOf(Table::Tools, tool, &exists);
            if (!exists)
                setDataTool(tool, QStringLiteral("index"), tool);
            break;
        }
        default:
            if (valueIndex(w.letter) >= 0)
                setValue(w.letter, w.value);
            break;
        }
    }
    if (gWords < GList.size())
        GList.erase(GList.begin() + gWords, GList.end());
    return pms;
}

// GList holds the line's G words. Runs of lines with the same G word keep
// the list as it is: a word is written only where it differs.
void ZqGCode::setLineGWord(int i, const QString &text)
{
    if (i < GList.size()) {
        if (GList.at(i).constData() == text.constData())
            return;
        GList.erase(GList.begin() + i, GList.end());
    }
    GList.append(text);
}

void ZqGCode::storeG59OrFeed()
{
    if (isValidValue('V') && isValidValue('F') && lineHas(gBit<59>)) {
        {
            QMutexLocker lock(&mutexData);
            m_state.G59Values.insert(truncInt(getValue('V')), getValue('F'));
        }
        GList.removeAll(QLatin1String("G59"));
        lineG &= ~gBit<59>;
    } else if (isValidValue('F')) {
        m_state.feed = getValue('F');
    }
}

// Under G16 the X and Y words are radius and angle about the polar centre.
void ZqGCode::applyPolar()
{
    ZqGCodeState &s = m_state;
    if (!s.GCode[16])
        return;
    const bool x = isValidValue('X');
    const bool y = isValidValue('Y');
    // The X of a dwell is its time, never a radius.
    if ((!x && !y) || lineHas(gBit<16> | gBit<4>))
        return;
    const bool absolute = s.GCode[90];
    if (x)
        s.radiusG16 = absolute ? getValue('X') : s.radiusG16 + getValue('X');
    if (y)
        s.angleG16 = absolute ? getValue('Y') : s.angleG16 + getValue('Y');
    const double a = s.angleG16 * M_PI / 180.0;
    double px = std::cos(a) * s.radiusG16 + s.centerG16.x;
    double py = std::sin(a) * s.radiusG16 + s.centerG16.y;
    if (!absolute) {
        px -= s.curGPoint.x;
        py -= s.curGPoint.y;
    }
    setValue('X', px);
    setValue('Y', py);
}

// The actions of the line's G words that need its other words. Of G64,
// G154/G54.1, G68, G51, the offsets and G16 only the first present acts.
QString ZqGCode::applyLineActions(int pms)
{
    ZqGCodeState &s = m_state;
    if (lineHas(gBit<81> | gBit<83>)) {
        s.drillPms = pms;
        if (isValidValue('Z'))
            s.drillZ = takeValue('Z');
        if (isValidValue('Q'))
            s.drillQ = takeValue('Q');
        if (isValidValue('R'))
            s.drillR = takeValue('R');
        qCDebug(lcCore) << "Drill Pms=" << pms;
    }
    if (lineHas(gBit<4>)) {
        if (isValidValue('X'))
            pms = truncInt(takeValue('X') * 1000);
        s.delayG4ms = pms;
        qCDebug(lcCore) << "G4 Pms=" << pms;
    }
    if (applyG64())
        clearLineG();
    if (lineHas(gBit<154> | gBit<54, 1>)) {
        const int isc = extraSCIndex();
        if (isc < 0) {
            const QString p = isValidValue('P') ? QString::number(truncInt(getValue('P'))) : QString();
            return tr("Error G154 P") + p;
        }
        setSC(isc);
        clearLineG();
    }
    if (applyG68() || applyG51() || applyOffsets() || applyG16())
        clearLineG();
    return QString();
}

bool ZqGCode::applyG64()
{
    const bool p = isValidValue('P');
    const bool q = isValidValue('Q');
    if (!lineHas(gBit<64>) || (!p && !q))
        return false;
    const float tolerance = p ? float(getValue('P')) : 0.0f;
    const float tail = q ? float(getValue('Q')) : 0.0f;
    if (tolerance >= 0 && tail >= 0) {
        m_state.smoothG64P = tolerance;
        m_state.smoothG64Q = tail;
    }
    return true;
}

// Index of the system that G154 P or G54.1 P selects, -1 without a P of 1..99.
int ZqGCode::extraSCIndex() const
{
    if (!isValidValue('P'))
        return -1;
    const int n = truncInt(getValue('P'));
    return n >= 1 && n <= 99 ? n + 6 : -1;
}

// G68 turns the active system about X, Y (plus the G52 offset) by R; the
// start point keeps its machine position.
bool ZqGCode::applyG68()
{
    ZqGCodeState &s = m_state;
    if (lineHas(gBit<68>) && isValidValue('X') && isValidValue('Y')
        && isValidValue('R')) {
        startInSelectedSC();
        const ZqGPoint p0 = getPointActivSC(s.lastGPoint, false);
        ZqGPoint centre = s.offsetG52;
        centre.x += takeValue('X');
        centre.y += takeValue('Y');
        setRotPointSC(s.activSC, 0, centre);
        setRotSC(s.activSC, takeValue('R'));
        s.lastGPoint = getPointActivSC(p0, true);
        return true;
    }
    if (lineHas(gBit<69>))
        setRotSC(s.activSC, 0);
    return false;
}

// G92 and G68 reckon with the start point in the system the line selects:
// read in the system before the line, it is expressed there first.
void ZqGCode::startInSelectedSC()
{
    if (startSC == m_state.activSC)
        return;
    movPointToActivSC(startSC, m_state.lastGPoint);
    startSC = m_state.activSC;
}

bool ZqGCode::applyG51()
{
    ZqGPoint &scale = m_state.scaleG51;
    if (lineHas(gBit<51>)) {
        for (int i = 0; i < 3; ++i) {
            if (isValidValue("XYZ"[i]))
                scale.*axes[i] = getValue("XYZ"[i]);
        }
        return true;
    }
    if (lineHas(gBit<50>))
        scale.x = scale.y = scale.z = 1;
    return false;
}

// G52 and the G92 family move the offset and the start point against each
// other, so the start point keeps its machine position.
bool ZqGCode::applyOffsets()
{
    ZqGCodeState &s = m_state;
    ZqGPoint &start = s.lastGPoint;
    ZqGPoint &offset = s.offsetG52;
    const bool g52 = lineHas(gBit<52>);
    if (!g52 && lineHas(gBit<92>))
        startInSelectedSC();
    if (g52 || lineHas(gBit<92>)) {
        for (int i = 0; i < 3; ++i) {
            if (!isValidValue("XYZ"[i]))
                continue;
            const double v = takeValue("XYZ"[i]);
            // G52 sets the offset itself; G92 makes the start point read v.
            const double newOffset = g52 ? v : offset.*axes[i] + start.*axes[i] - v;
            start.*axes[i] += offset.*axes[i] - newOffset;
            offset.*axes[i] = newOffset;
        }
        s.activOffsetG52 = g52 ? offset != ZqGPoint() : true;
        if (!g52)
            s.savedOffsetG92 = offset;
        return true;
    }
    const bool clear = lineHas(gBit<92, 1>);
    if (clear || lineHas(gBit<92, 2>)) {
        s.activOffsetG52 = false;
        start = start + offset;
        if (clear)
            s.savedOffsetG92 = ZqGPoint();
        offset = ZqGPoint();
        return true;
    }
    if (lineHas(gBit<92, 3>)) {
        s.activOffsetG52 = true;
        for (int i = 0; i < 3; ++i) {
            start.*axes[i] += offset.*axes[i] - s.savedOffsetG92.*axes[i];
            offset.*axes[i] = s.savedOffsetG92.*axes[i];
        }
        return true;
    }
    return false;
}

bool ZqGCode::applyG16()
{
    ZqGCodeState &s = m_state;
    if (!lineHas(gBit<16>))
        return false;
    s.centerG16 = s.curGPoint;
    const bool absolute = s.GCode[90];
    if (isValidValue('X'))
        s.centerG16.x = takeValue('X') + (absolute ? 0 : s.curGPoint.x);
    if (isValidValue('Y'))
        s.centerG16.y = takeValue('Y') + (absolute ? 0 : s.curGPoint.y);
    return true;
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

bool ZqGCode::isProgramMark(const QString &line)
{
    bool unclosed = false;
    return codeOf(line, false, &unclosed) == QLatin1String("%") && !unclosed;
}

bool ZqGCode::detectMCode(const QString &line)
{
    const QString code = codeOf(line, true);
    const QChar *end = code.constData() + code.size();
    for (const QChar *p = code.constData(); p < end; ++p) {
        if (p->unicode() != 'M')
            continue;
        const QChar *num = skipSpaces(p + 1, end);
        // M[...] becomes an M word once its expression is evaluated.
        if (num < end && (isDigitChar(num->unicode()) || num->unicode() == '['))
            return true;
    }
    return false;
}

QStringList ZqGCode::splitCommand(const QString &text)
{
    QStringList words;
    QString word;
    bool number = false;
    for (const char c : text.toLatin1()) {
        if (!number) {
            if (isDigit(c) || c == '-' || c == '.') {
                word += QLatin1Char(c);
                number = true;
            } else if (isLetter(c)) {
                word += QLatin1Char(c);
            }
        } else if (isDigit(c) || c == '.' || c == 'E') {
            word += QLatin1Char(c);
        } else {
            words << word;
            word.clear();
            number = false;
            if (isLetter(c))
                word += QLatin1Char(c);
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

void ZqGCode::init()
{
    loadStr(m_state.strInit);
}
