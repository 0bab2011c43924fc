// Reading a line: its comments and expressions, its words and their numbers.
#include "zqgcode.h"
#include "zqgcode_p.h"

#include "zqgexpression.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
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

// An expression's value as its word reads it back exactly. A P counts in
// seconds whatever the value comes to, as a P written with a point does:
// the written value gets a point of its own.
QString expressionValue(QChar letter, double v)
{
    QString text = QString::number(v, 'G', QLocale::FloatingPointShortest);
    if (letter == QLatin1Char('P') && !text.contains(QLatin1Char('.'))) {
        const int exponent = text.indexOf(QLatin1Char('E'));
        text.insert(exponent < 0 ? text.size() : exponent, QLatin1Char('.'));
    }
    return text;
}

} // namespace

// The code of a line, shared by the parser and detectMCode: trimmed, every
// "(...)" comment taken out wherever it stands (an unclosed one runs to the
// end of the line), the rest cut at ";" and at "//", or at any "/" when
// slashEndsLine. The bracketed expression of a word is code, not comment:
// "X[Math.sqrt(2)]" keeps its parentheses.
QString ZqGCode::codeOf(const QString &line, bool slashEndsLine, CommentFault *fault)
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
                if (fault)
                    *fault = CommentFault::Unclosed;
                break;
            }
            i = close;
            continue;
        }
        if (c == ')' && fault && *fault == CommentFault::None)
            *fault = CommentFault::Unopened;
        if (c == ';' || (c == '/' && (slashEndsLine || (i + 1 < n && p[i + 1].unicode() == '/'))))
            break;
    }
    if (i > run)
        code.append(p + run, i - run);
    return code.trimmed();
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
    CommentFault fault = CommentFault::None;
    code = comment ? codeOf(line, false, &fault) : line.trimmed();
    // Never a line cut short at a "(" whose comment does not end.
    if (fault == CommentFault::Unclosed)
        return tr("Unclosed ( in the line");
    // "(a (b) c)": the comment ended at "b)", and " c)" would be read as code.
    if (fault == CommentFault::Unopened)
        return tr("Nested or unclosed comment in the line: a comment ends at its first )");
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
        const QChar name = code.at(letter);
        const QString expression = code.mid(open + 1, close - open - 1);
        // Brackets do not nest: the first ] closes the first [.
        if (expression.contains(QLatin1Char('[')))
            return tr("%1[%2]: a [ inside an expression; group with ( )").arg(name, expression);
        if (expression.size() > ZqGExpression::maxLength)
            return tr("Expression of %1 is %2 characters long (largest %3)")
                .arg(name)
                .arg(expression.size())
                .arg(ZqGExpression::maxLength);
        ZqGExpression::Fault fault;
        if (!ZqGExpression::shared().evaluate(expression, &v, &fault)) {
            if (fault == ZqGExpression::Fault::Infinite)
                return tr("%1[%2] has no finite value").arg(name, expression);
            if (fault == ZqGExpression::Fault::NotANumber)
                return tr("%1[%2] is not a number").arg(name, expression);
            return tr("Error load G string:") + code;
        }
        code.replace(letter + 1, close - letter, expressionValue(name, v));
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

bool ZqGCode::isProgramMark(const QString &line)
{
    CommentFault fault = CommentFault::None;
    return codeOf(line, false, &fault) == QLatin1String("%") && fault == CommentFault::None;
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
