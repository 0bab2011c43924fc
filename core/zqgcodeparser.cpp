// The road of one line through the interpreter: read and checked whole, then
// applied word by word, the actions of its G words last.
#include "zqgcode.h"
#include "zqgcode_p.h"

#include <QMutexLocker>

#include <array>

using namespace zqgcode;

namespace {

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

} // namespace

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
    if (seen.g & (gBit<51> | gBit<68>)) {
        const QString error = checkTurnAndScale(words, seen);
        if (!error.isEmpty())
            return error;
    }
    if ((seen.letters & modeLetters) || (seen.g & modeCodes)) {
        const QString error = checkModes(words, seen);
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
    const bool feed = storeG59OrFeed();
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
    // An F written under G93 is the inverse of a time, never a feed per minute.
    if (feed)
        m_state.inverseFeed = m_state.GCode[93];
    applyPolar();
    // Most lines hold no G word with an action and run no cycle: nothing to
    // look at.
    if (!lineHas(actionCodes) && !isDrill())
        return QString();
    const QString error = applyLineActions(pms);
    if (!error.isEmpty())
        undoLine();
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

bool ZqGCode::lineGivesCycleValues() const
{
    return lineNamesCycle() || (isDrill() && !(lineWords.g & cycleValueBlockers));
}

bool ZqGCode::lineHoldsMoreThan(const char *letters) const
{
    quint32 mask = 0;
    for (const char *l = letters; *l; ++l)
        mask |= letterBit(*l);
    return (lineWords.letters & ~mask) || MList.size() > 1;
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

// True when the line's F is the feed.
bool ZqGCode::storeG59OrFeed()
{
    if (isValidValue('V') && isValidValue('F') && lineHas(gBit<59>)) {
        {
            QMutexLocker lock(&mutexData);
            m_state.G59Values.insert(truncInt(getValue('V')), getValue('F'));
        }
        GList.removeAll(QLatin1String("G59"));
        lineG &= ~gBit<59>;
        return false;
    }
    if (!isValidValue('F'))
        return false;
    m_state.feed = getValue('F');
    return true;
}

void ZqGCode::init()
{
    loadStr(m_state.strInit);
}
