#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqlogcore.h"

#include "zqgexpression.h"

#include <QMutexLocker>
#include <QVarLengthArray>

#include <array>
#include <charconv>
#include <cmath>

using namespace zqgcode;

namespace {

bool isSpaceChar(ushort c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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

// Length of the number of a word at p: an optional minus, digits with an
// optional point, an optional exponent of "E", a sign ("+", "," or "-") and
// digits; 0 when no number starts there.
int numberLength(const QChar *p, const QChar *end)
{
    const QChar *q = p;
    if (q < end && q->unicode() == '-')
        ++q;
    const QChar *digits = q;
    q = skipDigits(q, end);
    bool any = q > digits;
    if (q < end && q->unicode() == '.') {
        const QChar *fraction = ++q;
        q = skipDigits(q, end);
        any = any || q > fraction;
    }
    if (!any)
        return 0;
    if (q < end && q->unicode() == 'E') {
        const QChar *e = q + 1;
        if (e < end && (e->unicode() == '+' || e->unicode() == ',' || e->unicode() == '-'))
            ++e;
        const QChar *exponent = skipDigits(e, end);
        if (exponent > e)
            q = exponent;
    }
    return int(q - p);
}

// A number of a word read in the C locale; malformed or out of range reads as 0.
template<typename T>
T wordNumber(const QChar *p, int length)
{
    QVarLengthArray<char, 64> text(length);
    for (int i = 0; i < length; ++i)
        text[i] = char(p[i].unicode());
    T v = 0;
    const auto r = std::from_chars(text.data(), text.data() + length, v);
    return r.ec == std::errc() && r.ptr == text.data() + length ? v : 0;
}

int digitsValue(const QChar *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i].unicode() - '0');
    return v;
}

// The G and M words of the usual numbers, made once, so a line does not
// allocate its word texts.
constexpr int cachedWords = 200;
struct WordTexts
{
    std::array<QString, cachedWords> g; // "G", "G1" ... as GList holds them
    std::array<QString, cachedWords> m; // "", "1" ... as MList holds them
};

const WordTexts &wordTexts()
{
    static const WordTexts texts = [] {
        WordTexts t;
        for (int n = 0; n < cachedWords; ++n) {
            t.m[n] = n ? QString::number(n) : QString();
            t.g[n] = QLatin1Char('G') + t.m[n];
        }
        return t;
    }();
    return texts;
}

// The number of a G or M word as written, without its leading zeros.
QString wordText(const QChar *p, int length, bool gWord)
{
    int zeros = 0;
    while (zeros < length && p[zeros].unicode() == '0')
        ++zeros;
    const QChar *rest = p + zeros;
    const int count = length - zeros;
    if (count <= 3 && skipDigits(rest, rest + count) == rest + count) {
        const int n = digitsValue(rest, count);
        if (n < cachedWords)
            return gWord ? wordTexts().g[n] : wordTexts().m[n];
    }
    const QString text(rest, count);
    return gWord ? QLatin1Char('G') + text : text;
}

bool hasPoint(const QChar *p, int length)
{
    return std::find(p, p + length, QLatin1Char('.')) != p + length;
}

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
// end of the line), the rest cut at ";" and at "//", or at any "/" when
// slashEndsLine. The bracketed expression of a word is code, not comment:
// "X[Math.sqrt(2)]" keeps its parentheses.
QString ZqGCode::codeOf(const QString &line, bool slashEndsLine)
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
            if (close < 0)
                break;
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
    m_state.lastGPoint = m_state.curGPoint;
    QString code = codeOf(line, false);
    if (code.contains(QLatin1Char('[')) && !evaluateBrackets(code))
        return tr("Error load G string:") + code;

    resetGValid();
    resetMValid();
    resetValValid();
    const int pms = readWords(code);
    storeG59OrFeed();
    for (int i = 0; i < GList.size(); ++i) {
        const QString word = GList.at(i);
        // G54.1 would select G54 even when its P is refused below.
        if (word == QLatin1String("G54.1") && extraSCIndex() < 0)
            continue;
        applyGWord(word);
    }
    applyPolar();
    return GList.isEmpty() ? QString() : applyLineActions(pms);
}

// Replaces each "letter [expression]" by the letter and the expression's
// value, written so that the word reads back the exact double.
bool ZqGCode::evaluateBrackets(QString &code)
{
    int open = code.indexOf(QLatin1Char('['));
    while (open >= 0) {
        const int close = code.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            return true;
        int letter = open - 1;
        while (letter >= 0 && isSpaceChar(code.at(letter).unicode()))
            --letter;
        if (letter < 0 || !isUpperChar(code.at(letter).unicode())) {
            open = code.indexOf(QLatin1Char('['), open + 1);
            continue;
        }
        if (!expression)
            expression = std::make_unique<ZqGExpression>();
        double v = 0;
        if (!expression->evaluate(code.mid(open + 1, close - open - 1), &v))
            return false;
        code.replace(letter + 1, close - letter, QString::number(v, 'G', QLocale::FloatingPointShortest));
        open = code.indexOf(QLatin1Char('['), letter + 1);
    }
    return true;
}

// Reads the address words into the values and the word lists; returns the
// dwell the P words give, in milliseconds.
int ZqGCode::readWords(const QString &code)
{
    int pms = 0;
    const QChar *p = code.constData();
    const QChar *end = p + code.size();
    while (p < end) {
        const ushort letter = p->unicode();
        const QChar *num = skipSpaces(p + 1, end);
        const int length = isUpperChar(letter) ? numberLength(num, end) : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        p = num + length;
        switch (letter) {
        case 'G':
            GList.append(wordText(num, length, true));
            break;
        case 'M':
            MList.append(wordText(num, length, false));
            break;
        case 'P': {
            // P1.5 is seconds, P1500 milliseconds.
            const double v = wordNumber<double>(num, length);
            pms = truncInt(hasPoint(num, length) ? v * 1000 : v);
            setValue('P', v);
            break;
        }
        case 'T': {
            if (m_state.typeCode == 1)
                readToolWord(num, length);
            else
                setValue('T', wordNumber<int>(num, length));
            const int tool = getT();
            bool exists;
            rowOf(Table::Tools, tool, &exists);
            if (!exists)
                setDataTool(tool, QStringLiteral("index"), tool);
            break;
        }
        default:
            if (valueIndex(char(letter)) >= 0)
                setValue(char(letter), wordNumber<double>(num, length));
            break;
        }
    }
    return pms;
}

// Turning: T1 or T12 names the tool; T102 and T0102 add the offset row 02.
void ZqGCode::readToolWord(const QChar *digits, int length)
{
    const int count = int(skipDigits(digits, digits + length) - digits);
    if (count > 4)
        return;
    const int toolDigits = count <= 2 ? count : count - 2;
    setValue('T', digitsValue(digits, toolDigits));
    if (count > 2)
        m_state.offsetTurnTool = digitsValue(digits + toolDigits, 2);
}

void ZqGCode::applyGWord(const QString &word)
{
    const int length = word.size();
    bool plain = length <= 5;
    int n = 0;
    for (int i = 1; plain && i < length; ++i) {
        const ushort c = word.at(i).unicode();
        plain = isDigitChar(c);
        n = n * 10 + (c - '0');
    }
    if (plain)
        applyGCode(n, false, 0);
    else
        setGCode(word.mid(1));
}

void ZqGCode::storeG59OrFeed()
{
    const QLatin1String g59("G59");
    if (isValidValue('V') && isValidValue('F') && GList.contains(g59)) {
        {
            QMutexLocker lock(&mutexData);
            m_state.G59Values.insert(truncInt(getValue('V')), getValue('F'));
        }
        GList.removeAll(g59);
    } else if (isValidValue('F')) {
        m_state.feed = getValue('F');
    }
}

// Under G16 the X and Y words are radius and angle about the polar centre.
void ZqGCode::applyPolar()
{
    ZqGCodeState &s = m_state;
    const bool x = isValidValue('X');
    const bool y = isValidValue('Y');
    if (!s.GCode[16] || (!x && !y) || GList.contains(QLatin1String("G16")))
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
    if (GList.contains(QLatin1String("G81")) || GList.contains(QLatin1String("G83"))) {
        s.drillPms = pms;
        if (isValidValue('Z'))
            s.drillZ = takeValue('Z');
        if (isValidValue('Q'))
            s.drillQ = takeValue('Q');
        if (isValidValue('R'))
            s.drillR = takeValue('R');
        qCDebug(lcCore) << "Drill Pms=" << pms;
    }
    if (GList.contains(QLatin1String("G4"))) {
        if (isValidValue('X'))
            pms = truncInt(takeValue('X') * 1000);
        s.delayG4ms = pms;
        qCDebug(lcCore) << "G4 Pms=" << pms;
    }
    if (applyG64())
        GList.clear();
    if (GList.contains(QLatin1String("G154")) || GList.contains(QLatin1String("G54.1"))) {
        const int isc = extraSCIndex();
        if (isc < 0) {
            const QString p = isValidValue('P') ? QString::number(truncInt(getValue('P'))) : QString();
            return tr("Error G154 P") + p;
        }
        setSC(isc);
        GList.clear();
    }
    if (applyG68() || applyG51() || applyOffsets() || applyG16())
        GList.clear();
    return QString();
}

bool ZqGCode::applyG64()
{
    const bool p = isValidValue('P');
    const bool q = isValidValue('Q');
    if (!GList.contains(QLatin1String("G64")) || (!p && !q))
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
    if (GList.contains(QLatin1String("G68")) && isValidValue('X') && isValidValue('Y')
        && isValidValue('R')) {
        const ZqGPoint p0 = getPointActivSC(s.lastGPoint, false);
        ZqGPoint centre = s.offsetG52;
        centre.x += takeValue('X');
        centre.y += takeValue('Y');
        setRotPointSC(s.activSC, 0, centre);
        setRotSC(s.activSC, takeValue('R'));
        s.lastGPoint = getPointActivSC(p0, true);
        return true;
    }
    if (GList.contains(QLatin1String("G69")))
        setRotSC(s.activSC, 0);
    return false;
}

bool ZqGCode::applyG51()
{
    ZqGPoint &scale = m_state.scaleG51;
    if (GList.contains(QLatin1String("G51"))) {
        for (int i = 0; i < 3; ++i) {
            if (isValidValue("XYZ"[i]))
                scale.*axes[i] = getValue("XYZ"[i]);
        }
        return true;
    }
    if (GList.contains(QLatin1String("G50")))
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
    const bool g52 = GList.contains(QLatin1String("G52"));
    if (g52 || GList.contains(QLatin1String("G92"))) {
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
    const bool clear = GList.contains(QLatin1String("G92.1"));
    if (clear || GList.contains(QLatin1String("G92.2"))) {
        s.activOffsetG52 = false;
        start = start + offset;
        if (clear)
            s.savedOffsetG92 = ZqGPoint();
        offset = ZqGPoint();
        return true;
    }
    if (GList.contains(QLatin1String("G92.3"))) {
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
    if (!GList.contains(QLatin1String("G16")))
        return false;
    s.centerG16 = s.curGPoint;
    const bool absolute = s.GCode[90];
    if (isValidValue('X'))
        s.centerG16.x = takeValue('X') + (absolute ? 0 : s.curGPoint.x);
    if (isValidValue('Y'))
        s.centerG16.y = takeValue('Y') + (absolute ? 0 : s.curGPoint.y);
    return true;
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
        if (numberLength(num, end) > 0 || (num < end && num->unicode() == '['))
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
