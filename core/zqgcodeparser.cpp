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

// The characters a word's number is written with. The number is the whole
// run of them, so "X1.2.3" or "X1E,5" is one unreadable number, never a
// number followed by something the line then forgets.
bool isNumberChar(ushort c)
{
    return isDigitChar(c) || c == '.' || c == '-' || c == '+' || c == ',' || c == 'E' || c == 'e';
}

const QChar *skipNumber(const QChar *p, const QChar *end)
{
    while (p < end && isNumberChar(p->unicode()))
        ++p;
    return p;
}

enum class NumberRead { Ok, Unreadable, OutOfRange };

// The one conversion of a word's number: C locale, the whole run or nothing.
// An optional minus, digits with an optional point, an optional exponent.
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

// The G codes of the dialect, as GList holds them; any other refuses the line.
bool isDialectGCode(const QString &word)
{
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (int n : {0,  1,  2,  3,  4,  7,  8,  15, 16, 17, 18,  19,  20,  21,  22,  28, 40,
                      41, 42, 43, 44, 49, 50, 51, 52, 53, 54, 55,  56,  57,  58,  59,  61, 64,
                      68, 69, 80, 81, 83, 90, 91, 92, 93, 94, 95,  98,  99,  102, 103, 110, 111, 154})
            s.insert(n ? QStringLiteral("G%1").arg(n) : QStringLiteral("G"));
        for (const char *f : {"G54.1", "G61.1", "G90.1", "G91.1", "G92.1", "G92.2", "G92.3"})
            s.insert(QLatin1String(f));
        return s;
    }();
    return codes.contains(word);
}

// Letters that take a whole number of 0 or more: tool, offset rows, program
// number.
bool takesWholeNumber(char letter)
{
    return letter == 'T' || letter == 'D' || letter == 'H' || letter == 'O';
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
    // A NUL would end the line early for whoever reads it as a C string.
    if (line.contains(QChar(0)))
        return tr("NUL byte in the line");
    QString code = codeOf(line, false);
    if (code.contains(QLatin1Char('['))) {
        const QString error = evaluateBrackets(code);
        if (!error.isEmpty())
            return error;
    }
    Words words;
    QString error = readWords(code, words);
    if (error.isEmpty())
        error = checkDwell(words);
    if (!error.isEmpty())
        return error;

    resetGValid();
    resetMValid();
    resetValValid();
    const int pms = applyWords(words);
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

QString ZqGCode::upperCode(const QString &line)
{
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
// cannot be read. Nothing of the state changes here.
QString ZqGCode::readWords(const QString &code, Words &words) const
{
    const QChar *p = code.constData();
    const QChar *end = p + code.size();
    while (p < end) {
        const ushort c = p->unicode();
        // "%" marks the start and end of a program on tape.
        if (isSpaceChar(c) || c == '%') {
            ++p;
            continue;
        }
        if (!isUpperChar(c))
            return tr("Unexpected %1 in the line").arg(*p);
        const QChar *number = skipSpaces(p + 1, end);
        p = skipNumber(number, end);
        const int length = int(p - number);
        Word w;
        w.letter = char(c);
        w.number = number;
        w.length = length;
        const auto written = [&w] { return QLatin1Char(w.letter) + QString(w.number, w.length); };
        if (length == 0)
            return tr("No number after %1").arg(written());
        switch (readNumber(number, length, &w.value)) {
        case NumberRead::OutOfRange:
            return tr("Number out of range in %1").arg(written());
        case NumberRead::Unreadable:
            return tr("Unreadable number in %1").arg(written());
        case NumberRead::Ok:
            break;
        }
        const QString error = checkWord(w);
        if (!error.isEmpty())
            return error.arg(written());
        words.append(w);
    }
    return QString();
}

// The rules of single letters; an error text has %1 for the word.
QString ZqGCode::checkWord(Word &w) const
{
    const QChar *number = w.number;
    const int length = w.length;
    switch (w.letter) {
    case 'G':
        if (!isCodeNumber(number, length, true))
            return tr("Unknown G code %1");
        w.text = wordText(number, length, true);
        return isDialectGCode(w.text) ? QString() : tr("Unknown G code %1");
    case 'M':
        if (!isCodeNumber(number, length, true))
            return tr("Unreadable M code %1");
        w.text = wordText(number, length, false);
        return QString();
    case 'P':
        w.point = std::find(number, number + length, QLatin1Char('.')) != number + length;
        return QString();
    case 'N':
        return QString();
    default:
        break;
    }
    if (valueIndex(w.letter) < 0)
        return tr("Unknown word %1");
    if (takesWholeNumber(w.letter) && !isWhole(w.value, 0, INT_MAX))
        return tr("%1 is not a whole number from 0 to ") + QString::number(INT_MAX);
    // Turning: T1 or T12 names the tool; T102 and T0102 add the offset row 02.
    if (w.letter == 'T' && m_state.typeCode == 1) {
        if (!isCodeNumber(number, length, false) || length > 4)
            return tr("%1 is no turning tool word: 1 to 4 digits");
        const int toolDigits = length <= 2 ? length : length - 2;
        w.value = digitsValue(number, toolDigits);
        if (length > 2)
            w.turnOffset = digitsValue(number + toolDigits, 2);
    }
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
            g4 = g4 || w.text == QLatin1String("G4");
            dwell = dwell || g4 || w.text == QLatin1String("G81") || w.text == QLatin1String("G83");
        } else if (w.letter == 'P') {
            p = &w;
        } else if (w.letter == 'X') {
            x = &w;
        }
    }
    const auto fits = [](double ms) { return ms >= 0 && ms <= INT_MAX; };
    if (dwell && p && !fits(p->point ? p->value * 1000 : p->value))
        return tr("Dwell out of range in P%1").arg(QString(p->number, p->length));
    if (g4 && x && !fits(x->value * 1000))
        return tr("Dwell out of range in X%1").arg(QString(x->number, x->length));
    return QString();
}

int ZqGCode::applyWords(const Words &words)
{
    int pms = 0;
    for (const Word &w : words) {
        switch (w.letter) {
        case 'G':
            GList.append(w.text);
            break;
        case 'M':
            MList.append(w.text);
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
    return pms;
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
